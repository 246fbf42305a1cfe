// pexora-scsi-scan: scans one frame of the first scanner the transport finds (a SCSI-command
// model) with the device layer's SCSI driver and writes it as a binary PPM that any image viewer
// opens. With --log, the simulated scanner's command log of the run is written beside it.
//
//   pexora-scsi-scan [--frame N] [--resolution DPI] [--log FILE] [--device PATH] OUTPUT.ppm
//
// The scanners come from the registry stand-in ($PEXORA_REGISTRY); calibration data goes to the
// model folder under its HomePath.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devicelayer/scsi/scsi_scanner.h"
#include "pexora/sim_api.h"
#include "pexora/status_codes.h"
#include "platform/module.h"

namespace {

namespace fs = std::filesystem;
using pexora::devicelayer::ScsiScanner;

// The block arrives zeroed, with its size already filled in by the caller; a null result from
// calloc is reported as -1, which makes AllocBuffers give everything back.
std::int32_t HeapAlloc(MemBlock* block) noexcept {
    block->ptr = std::calloc(block->size, 1);
    block->reserved = 0;
    return block->ptr ? 0 : -1;
}
void HeapFree(MemBlock* block) noexcept { std::free(block->ptr); }
std::uint32_t Budget() noexcept { return 0x400000; }

// The image as it arrives, line by line, in image order.
struct Image {
    // Both dimensions and the size of rgb must be set before the scan starts, because Receive
    // checks lines against them and writes straight into the vector.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;   // 8 bits per sample

    // Serves as the progress callback of the scan; user carries the address of the Image. Each
    // call with data fills one row, and a line that does not fit the image is answered with 1.
    static std::int32_t Receive(std::int32_t, void* info, std::intptr_t user) {
        auto& image = *reinterpret_cast<Image*>(user);
        const auto& p = *static_cast<const ProgressInfo*>(info);
        if (!p.hasData) return 0;
        // These checks keep the row inside rgb and guarantee three colours per pixel. Channels
        // beyond the third are allowed and skipped by the stride below.
        if (p.firstLine < 0 || p.firstLine >= image.height || p.pixelsPerLine != image.width || p.channels < 3)
            return 1;
        std::uint8_t* row = image.rgb.data() + std::size_t(p.firstLine) * image.width * 3;
        for (std::int32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // With 4 channels of 2 bytes, pixel 5 colour 1 starts at (5 * 4 + 1) * 2 = 42, so
                // byte 43 is taken and stored at 5 * 3 + 1 = 16 in the row.
                const std::size_t i = (std::size_t(x) * p.channels + c) * p.bytesPerSample;
                // The high byte of a 16-bit little-endian sample.
                row[std::size_t(x) * 3 + c] = p.bytesPerSample == 2 ? p.data[i + 1] : p.data[i];
            }
        return 0;
    }
};

// Written to a temporary file beside the target and renamed over it.
bool WriteFileAtomically(const fs::path& file, const std::string& header, const std::vector<std::uint8_t>& body) {
    // Staying in the target's folder keeps the rename within one file system.
    const fs::path temp = file.string() + ".tmp";
    {
        // The inner scope closes the stream, flushing it, before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << header;
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        if (!out) return false;
    }
    // The error_code form reports a failed rename as false instead of throwing.
    std::error_code ec;
    fs::rename(temp, file, ec);
    return !ec;
}

// Returns the process exit code, so main can report and leave in one statement; usage errors exit
// with 2 instead.
int Fail(const char* what, std::int32_t status) {
    std::fprintf(stderr, "%s failed with status %d.\n", what, status);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::int16_t frame = 1;
    // Zero means no choice was made; an eighth of the full resolution is then used.
    std::int16_t resolution = 0;
    std::string logFile, device = "\\\\.\\Scanner0", output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option at the end without its value matches no branch and, as it starts with two
        // dashes, is not taken as the output either, so it reaches the usage text. A second output
        // name does too.
        const bool hasValue = i + 1 < argc;
        if (arg == "--frame" && hasValue) frame = static_cast<std::int16_t>(std::atoi(argv[++i]));
        else if (arg == "--resolution" && hasValue) resolution = static_cast<std::int16_t>(std::atoi(argv[++i]));
        else if (arg == "--log" && hasValue) logFile = argv[++i];
        else if (arg == "--device" && hasValue) device = argv[++i];
        else if (output.empty() && arg.rfind("--", 0) != 0) output = arg;
        else {
            std::fprintf(stderr, "usage: pexora-scsi-scan [--frame N] [--resolution DPI] [--log FILE] [--device PATH] OUTPUT.ppm\n");
            return 2;
        }
    }
    if (output.empty()) return Fail("No output file given; reading the arguments", 2);

    // Held from the start, so the simulated scanners' world and log outlive the transport's use.
    auto sim = pexora::platform::Module::load("pexorasim");
    pexora::devicelayer::TransportBinding transport;
    // libInit is called only after Bind has found all five entry points; otherwise the pointer
    // could be null.
    if (!transport.Bind(pexora::devicelayer::kTransportModule) || transport.libInit() != 0)
        return Fail("Loading the scanner transport", 1);
    ScannerInfo info{};
    if (transport.getTotalScanner() < 1 || transport.getScannerInfo(0, &info) != 0)
        return Fail("Finding a scanner", STATUS_NO_SCANNER);
    if (info.modelType != MODEL_BRINDLE && info.modelType != MODEL_BRINDLE_PRO)
        return Fail("The first scanner is not a SCSI-command model; choosing it", STATUS_NO_SCANNER);

    const HostCallbacks host{&HeapAlloc, &HeapFree, &Budget};
    int exitCode = 0;
    {
        // The scanner lives in this inner scope so that its destructor has run, and its buffers
        // are back with the host, before libEnd is called below.
        ScsiScanner scanner(host, 0, transport);
        if (scanner.AllocBuffers() != 0) return Fail("Allocating the scanner buffers", STATUS_NO_MEMORY);
        // This needs the base block from AllocBuffers. The result is not checked, so a scan goes
        // ahead without stored base data.
        scanner.LoadBaseData();

        std::int32_t r = scanner.Initialize();
        // Only STATUS_NOT_READY is retried, up to 600 times after the first call; any other status
        // ends the loop at once.
        for (int tries = 0; r == STATUS_NOT_READY && tries < 600; ++tries) r = scanner.Initialize();
        if (r != STATUS_OK) return Fail("Initialising", r);
        ScannerState state{};
        if ((r = scanner.GetState(&state)) != STATUS_OK) return Fail("Reading the scanner state", r);
        if (state.holderKind != HOLDER_STRIP && state.holderKind != HOLDER_SLIDE &&
            state.holderKind != HOLDER_SLIDE_FEEDER)
            return Fail("Looking for a 35 mm holder", STATUS_HOLDER_MISMATCH);
        // The request carries a pointer to the 16-bit frame number, not the number itself.
        ActionRequest move{ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
        if ((r = scanner.MoveToFrame(move)) != STATUS_OK) return Fail("Moving to the frame", r);

        ImageAbility ability{};
        scanner.GetImageAbility(1, &ability);
        if (resolution <= 0) resolution = static_cast<std::int16_t>(ability.fullSize.resolution / 8);
        // For a full resolution of 4000 the default is 500 and the reduction 8, so a full width of
        // 5010 gives 626.25, cut to 626 pixels.
        const double reduction = static_cast<double>(ability.fullSize.resolution) / resolution;
        Image image;
        image.width = static_cast<std::int32_t>(ability.fullSize.width / reduction);
        image.height = static_cast<std::int32_t>(ability.fullSize.height / reduction);
        // Lines that never arrive stay black, as the buffer starts at zero.
        image.rgb.assign(std::size_t(image.width) * image.height * 3, 0);

        BaseScanParams p{};
        p.scanType = BASE_SCAN_FINAL;
        p.filmFormat = 1;
        p.filmType = 5;
        p.frameNumber = frame;
        // Receive refuses lines of another width, so the request and the image share the same
        // numbers.
        p.pixelsPerLine = image.width;
        p.lineCount = image.height;
        p.resolution = resolution;
        // Samples are requested at 16 bits although the file holds 8; Receive keeps the high byte.
        p.bytesPerSample = 2;
        p.scanKind = SCAN_KIND_COLOUR;
        p.sampleCount = 1;
        for (double& e : p.exposure) e = 1.0;
        // The focus position is taken from the scanner's resolution and focus page, after the move
        // to the frame and before the scan that uses it.
        std::array<std::uint8_t, pexora::devicelayer::scsi::kModeBufferLength> list{};
        pexora::devicelayer::scsi::ScsiCommands(transport.execCommand, 0)
            .ModeSense(pexora::devicelayer::scsi::PAGE_RESOLUTION_FOCUS, list);
        p.focusPosition = static_cast<std::int16_t>(pexora::devicelayer::scsi::ModeData16(list, 2));
        // Receive gets the image back through the last field, so image must stay where it is while
        // the scan runs.
        ActionRequest scan{ACTION_BASE_SCAN, &p, &Image::Receive, reinterpret_cast<std::intptr_t>(&image)};
        if ((r = scanner.BaseScan(scan)) != STATUS_OK) return Fail("Scanning", r);
        scanner.Home();

        // The maximum value 255 tells a viewer that each sample is one byte, which matches rgb.
        const std::string header =
            "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
        if (!WriteFileAtomically(output, header, image.rgb)) return Fail("Writing the image file", STATUS_FILE_ERROR);
        std::printf("Scanned frame %d at %d dpi: %d x %d pixels into %s\n", frame, resolution, image.width,
                    image.height, output.c_str());
    }
    transport.libEnd();

    if (!logFile.empty()) {
        const auto log = sim.bind<decltype(&pexsim_log)>("pexsim_log");
        if (!log) return Fail("Reading the simulator's command log", 1);
        // The first call, with no buffer, asks only for the length; one more byte leaves room for
        // a terminator. A log of 10 characters gets 11 bytes and is then cut to the count the
        // second call returns.
        std::string text(log(device.c_str(), nullptr, 0) + 1, '\0');
        text.resize(log(device.c_str(), text.data(), text.size()));
        if (!WriteFileAtomically(logFile, "", std::vector<std::uint8_t>(text.begin(), text.end())))
            return Fail("Writing the command log", STATUS_FILE_ERROR);
    }
    return exitCode;
}
