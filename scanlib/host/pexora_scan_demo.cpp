// pexora-scan-demo: plays the scanning program's part on the configured scanner. It loads the
// scanner library by name, opens a session with the host's services, warms the scanner up, runs
// an index scan of every frame, a prescan and a final scan of one frame, writes the index and
// prescan images as PPM files and the final scan through the Exporter folder's TIFF plug-in, and
// prints where it put them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pexora/scanlib_records.h"
#include "platform/registry.h"
#include "scanlib/host/scan_host.h"

namespace fs = std::filesystem;
using pexora::scanhost::QfsLib;
using pexora::test::ProgressRecorder;

namespace {

// Goes to stdout with status 0 for --help, and to stderr with status 2 after an unknown argument.
const char kUsage[] =
    "usage: pexora-scan-demo [--output FOLDER] [--frame N] [--resolution DPI]\n"
    "Scans on the configured scanner (see pexora-setup): an index scan of every frame, a prescan\n"
    "and a final scan of one frame.\n"
    "  --output FOLDER   where the images go (default: ./pexora-scans)\n"
    "  --frame N         the frame to preview and scan (default 1)\n"
    "  --resolution DPI  of the final scan (default: a quarter of the scanner's full resolution;\n"
    "                    0 scans the whole frame at full resolution)\n";

// A gamma curve for people to look at, as the program's own tone tables would be.
std::vector<std::uint16_t> displayCurve() {
    std::vector<std::uint16_t> table(65536);
    // Both ends stay fixed, 0 to 0 and 65535 to 65535, while the middle is lifted: entry 32768
    // becomes about 47,800.
    for (std::size_t j = 0; j < table.size(); ++j)
        table[j] = static_cast<std::uint16_t>(std::lround(65535.0 * std::pow(static_cast<double>(j) / 65535.0, 1 / 2.2)));
    return table;
}

// Any holder other than the two named counts as 35 mm, so the caller gets a usable format for
// every holder kind.
FilmFormatBit formatOf(HolderKind holder) {
    switch (holder) {
    case HOLDER_MEDIUM: return FILM_FORMAT_6X6;
    case HOLDER_APS: return FILM_FORMAT_APS;
    default: return FILM_FORMAT_35MM;
    }
}

// The whole argument as a number within [low, high]; "x", "3x" and "" are refused.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    // from_chars stops at the first character that is no digit, so "3x" parses as 3 with end on
    // the "x"; comparing end with the end of the text refuses it. An empty text gives an error
    // code instead.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Returns 1 so that a caller can report and set the exit status in one expression, as in return
// fail(...) or status = fail(...).
int fail(const std::string& why) {
    std::fprintf(stderr, "pexora-scan-demo: %s\n", why.c_str());
    return 1;
}

bool writePicture(const fs::path& file, const pexora::exporters::host::Picture& picture) {
    return pexora::exporters::host::writePnm(file, picture);
}

} // namespace

// Exit status: 0 when everything worked, 2 for a bad argument, 1 for any other failure. Once
// status is 1 nothing sets it back, so a later success cannot hide an earlier failure.
int main(int argc, char** argv) {
    fs::path output = fs::current_path() / "pexora-scans";
    std::int16_t frame = 1;
    // Negative means not given. Zero cannot serve for that, since the user may pass 0 to ask for
    // full resolution.
    int resolution = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The i + 1 < argc test keeps ++i inside argv; an option that comes last without its value
        // falls through to the unknown argument branch.
        if (arg == "--output" && i + 1 < argc) output = argv[++i];
        else if (arg == "--frame" && i + 1 < argc) {
            const auto number = wholeNumber(argv[++i], 1, 40);
            // The comma expression prints first and then yields 2 as the return value. i has
            // already moved on, so argv[i] is the refused value and not the option's name.
            if (!number) return std::fprintf(stderr, "pexora-scan-demo: --frame takes a frame number 1-40, not \"%s\"\n", argv[i]), 2;
            frame = static_cast<std::int16_t>(*number);
        } else if (arg == "--resolution" && i + 1 < argc) {
            const auto number = wholeNumber(argv[++i], 0, 100000);
            if (!number) return std::fprintf(stderr, "pexora-scan-demo: --resolution takes dots per inch, not \"%s\"\n", argv[i]), 2;
            resolution = *number;
        }
        else if (arg == "--help" || arg == "-h") return std::printf("%s", kUsage), 0;
        else return std::fprintf(stderr, "pexora-scan-demo: unknown argument %s\n%s", argv[i], kUsage), 2;
    }

    const auto registry = pexora::platform::openRegistry();
    const auto home = registry.string(pexora::platform::kProductKey, "HomePath");
    if (!home) return fail("no HomePath in " + pexora::platform::registryFile().string() + ": run pexora-setup first");
    const fs::path exporterFolder = fs::path(*home) / "Exporter";

    QfsLib lib;
    if (!lib.bind()) return fail("the scanner library does not load: " + lib.module.error());
    // Set up before init(), so the ledger is in place for the library's whole run; the scope,
    // declared later, is destroyed before the ledger it refers to.
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope(ledger);
    const HostCallbacks host = pexora::test::hostCallbacks();

    if (lib.init() != 0) return fail("the scanner library cannot start");
    int status = 0;
    // A lambda called on the spot, so that each early return leaves only the scanning steps and
    // still reaches lib.end() and the memory report. Once newScanner() has succeeded, every return
    // in here must be preceded by deleteScanner(0).
    [&] {
        // Only the low 16 bits are taken as the count; a result with just higher bits set reads as
        // no scanner.
        if ((lib.total() & 0xFFFF) == 0) { status = fail("no scanner found: run pexora-setup"); return; }
        ScannerInfo info{};
        lib.info(0, &info);
        std::printf("scanner: model %d\n", info.modelType);
        if (const std::int32_t s = lib.newScanner(0, &host); s != 0) { status = fail("opening the scanner: status " + std::to_string(s)); return; }

        // Runs one action on scanner 0 with the recorder attached to the request. It reports a
        // non-zero status itself, so callers only set status and clean up.
        auto act = [&](ActionCode code, void* params, ProgressRecorder& recorder, const std::string& what) {
            ActionRequest request{code, params, nullptr, 0};
            recorder.attachTo(request);
            std::printf("%s ...\n", what.c_str());
            // Flushed so that the step's name shows before the action starts, even when stdout is
            // a pipe and buffered.
            std::fflush(stdout);
            const std::int32_t s = lib.action(0, &request);
            if (s != 0) std::fprintf(stderr, "pexora-scan-demo: %s: status %d\n", what.c_str(), s);
            return s;
        };
        ProgressRecorder warmUp;
        if (act(ACTION_INITIALIZE, nullptr, warmUp, "warming up") != 0) { status = 1; lib.deleteScanner(0); return; }

        ScannerState state{};
        lib.state(0, &state);
        const FilmFormatBit format = formatOf(state.holderKind);
        HostImageAbility ability{};
        if (lib.imageAbility(0, format, &ability) != 0) { status = fail("no image sizes for the holder"); lib.deleteScanner(0); return; }

        std::error_code error;
        // The error_code overload reports failure without throwing, so the session can still be
        // closed; a folder that already exists is no error.
        fs::create_directories(output, error);
        if (error) { status = fail("cannot create " + output.string()); lib.deleteScanner(0); return; }

        // Must outlive every job below: the parameters hold bare pointers into this table, and all
        // three colours share it.
        const auto curve = displayCurve();
        auto job = [&](std::uint8_t bytesPerSample) {
            ScanJobParams p{};
            p.filmFormat = format;
            p.filmType = format == FILM_FORMAT_APS ? FILM_MODE_AUTO : FILM_MODE_COLOUR_POSITIVE;
            p.frameNumber = frame;
            p.bytesPerSample = bytesPerSample;
            p.exposure[3] = -0.5;  // the scene is lit for the nominal exposure
            p.options = SCAN_OPTION_TONE_TABLES;
            for (int c = 0; c < 3; ++c) p.toneTables[c] = {const_cast<std::uint16_t*>(curve.data()), TABLE_SIZE_65536, TABLE_SIZE_65536};
            p.colorSpace = COLOR_SPACE_NO_MATCHING;
            return p;
        };

        // Index scan: one thumbnail per frame, each delivered as the frame's own image.
        ScanJobParams index = job(1);
        ProgressRecorder indexHost;
        if (act(ACTION_INDEX_SCAN, &index, indexHost, "index scan") != 0) { status = 1; lib.deleteScanner(0); return; }
        // Keyed by frame number, so blocks of different frames may arrive interleaved and the
        // files are still written in frame order.
        std::map<int, ProgressRecorder::Image> thumbnails;
        for (const auto& call : indexHost.calls()) {
            if (!call.record.hasData) continue;
            auto& image = thumbnails[call.record.frameNumber];
            image.pixelsPerLine = call.record.pixelsPerLine;
            image.channels = call.record.channels;
            image.bytesPerSample = call.record.bytesPerSample;
            const std::size_t lineBytes = static_cast<std::size_t>(call.record.pixelsPerLine) * call.record.channels * call.record.bytesPerSample;
            const std::size_t end = static_cast<std::size_t>(call.record.firstLine + call.record.lineCount) * lineBytes;
            if (image.bytes.size() < end) image.bytes.resize(end);
            std::copy(call.lines.begin(), call.lines.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(call.record.firstLine * lineBytes));
            image.lines = std::max(image.lines, call.record.firstLine + call.record.lineCount);
        }
        for (const auto& [number, image] : thumbnails) {
            const fs::path file = output / ("index-frame" + std::to_string(number) + ".ppm");
            // A failed write marks the run as failed but the remaining thumbnails are still
            // written.
            if (!writePicture(file, pexora::scanhost::toPicture(image))) { status = fail("cannot write " + file.string()); continue; }
            std::printf("  wrote %s (%d x %d)\n", file.c_str(), image.pixelsPerLine, image.lines);
        }

        // Prescan of the frame.
        ScanJobParams prescan = job(1);
        ProgressRecorder prescanHost;
        if (act(ACTION_PRESCAN, &prescan, prescanHost, "prescan of frame " + std::to_string(frame)) != 0) {
            status = 1; lib.deleteScanner(0); return;
        }
        const auto preview = prescanHost.image();
        const fs::path previewFile = output / ("prescan-frame" + std::to_string(frame) + ".ppm");
        // Failing to save the preview does not stop the final scan, unlike a failed prescan
        // action.
        if (writePicture(previewFile, pexora::scanhost::toPicture(preview)))
            std::printf("  wrote %s (%d x %d)\n", previewFile.c_str(), preview.pixelsPerLine, preview.lines);
        else status = fail("cannot write " + previewFile.string());

        // Final scan of the whole frame, 16 bits per sample, through the TIFF plug-in.
        ScanJobParams final = job(2);
        const int full = ability.fullSize.resolution;
        // With a full resolution of 4000 the default is 1000. A value of 0 skips the block below
        // and leaves resolution and crop at zero.
        const int dpi = resolution < 0 ? full / 4 : resolution;
        if (dpi > 0) {
            final.resolution = static_cast<std::int16_t>(dpi);
            // The crop is the full size scaled to the chosen resolution: 6000 pixels at 1000 of
            // 4000 dpi give 1500. The product is formed in 64 bits because it can exceed 32 before
            // the division.
            final.cropWidth = static_cast<std::int32_t>(static_cast<std::int64_t>(ability.fullSize.width) * dpi / full);
            final.cropHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(ability.fullSize.height) * dpi / full);
        }
        ProgressRecorder finalHost;
        if (act(ACTION_SCAN, &final, finalHost, "final scan of frame " + std::to_string(frame)) != 0) { status = 1; lib.deleteScanner(0); return; }
        const auto image = finalHost.image();
        const fs::path tiff = output / ("scan-frame" + std::to_string(frame) + ".tif");
        // An empty result means success; otherwise the text is the reason, passed on to fail().
        // The resolution handed over is the one scanned at, which is the full one when dpi is 0.
        const std::string written = pexora::scanhost::exportPicture(exporterFolder, tiff, pexora::scanhost::toPicture(image),
                                                                    static_cast<float>(dpi > 0 ? dpi : full));
        if (written.empty()) std::printf("  wrote %s (%d x %d, 16 bits per sample)\n", tiff.c_str(), image.pixelsPerLine, image.lines);
        else status = fail(written);

        lib.deleteScanner(0);
    }();
    lib.end();
    // Checked only after the session is closed and the library ended, so that blocks freed there
    // do not count as left over. It prints a report but leaves the exit status alone.
    if (!ledger.clean()) std::fprintf(stderr, "pexora-scan-demo: memory left with the host:\n%s", ledger.report().c_str());
    return status;
}
