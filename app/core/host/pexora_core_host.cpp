// pexora-core-host: runs the scanning core without its windows on the configured scanner (the
// embedded default after pexora-setup): connects the scanner, runs an index scan of the holder,
// a preview of the first chosen frame and a batch of the chosen frames written as TIFF through
// the Exporter folder's plug-ins, printing the progress as it goes. Arguments are checked before
// anything moves; every failure is told with the program's own message text.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/util/registry_reader.h"

namespace fs = std::filesystem;
using namespace pexora::core;

namespace {

const char kUsage[] =
    "usage: pexora-core-host [--output FOLDER] [--frames N[,N...]] [--resolution DPI]\n"
    "Runs the scanning core on the configured scanner (see pexora-setup): an index scan of the\n"
    "holder, a preview of the first chosen frame and a batch of the chosen frames to TIFF.\n"
    "  --output FOLDER   where the images go (default: ./pexora-scans)\n"
    "  --frames LIST     the frames to scan, e.g. 1,2 (default 1,2)\n"
    "  --resolution DPI  of the scans (default: the scanner's lowest)\n";

std::mutex g_print;

void Say(const std::string& line) {
    std::lock_guard lock(g_print);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Refuse(const std::string& reason) {
    std::fprintf(stderr, "pexora-core-host: %s\n", reason.c_str());
    return 2;
}

// A whole decimal number and nothing else.
bool ParseNumber(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, out);
    return !text.empty() && error == std::errc() && next == end;
}

// Messages go to the terminal as their text; a question is answered Cancel, since nobody is there
// to put the holder right.
class ConsoleMessages final : public MessageService {
public:
    int Show(const Message& message) override {
        std::string text = message.text;
        for (char& c : text)
            if (c == '\n') c = ' ';
        std::lock_guard lock(g_print);
        std::fprintf(stderr, "pexora-core-host: %s\n", text.c_str());
        return message.boxType == kBoxOkCancel ? kAnswerCancel : kAnswerOk;
    }
};

// Prints a line whenever the progress text or the tenth of the way changes.
class ProgressPrinter {
public:
    explicit ProgressPrinter(const CLibraryScanner& scanner) : scanner_(scanner) {}
    void operator()(const ProgressInfo& r) {
        const std::string text = scanner_.GetProgressText(r);
        const int tenth = r.percent / 10;
        if (text.empty() || (text == last_ && tenth == lastTenth_)) return;
        last_ = text;
        lastTenth_ = tenth;
        Say("  " + text + " " + std::to_string(r.percent) + "%");
    }

private:
    const CLibraryScanner& scanner_;
    std::string last_;
    int lastTenth_ = -1;
};

// The scan dialog's status texts and progress as its headless view is told them.
void PrintEvent(const std::string& event) {
    static std::mutex mutex;
    static std::string text;
    static int lastTenth = -1;
    std::lock_guard lock(mutex);
    if (event.starts_with("text ")) {
        text = event.substr(5);
        lastTenth = -1;
    } else if (event.starts_with("progress ")) {
        const auto slash = event.find('/');
        if (event.substr(slash + 1) != "100") return;   // the copy's block count, not a percentage
        const int percent = std::stoi(event.substr(9, slash - 9));
        if (text.empty() || percent / 10 == lastTenth) return;
        lastTenth = percent / 10;
        Say("  " + text + " " + std::to_string(percent) + "%");
    }
}

ProgressPrinter* g_printer = nullptr;
std::int32_t PrintProgress(std::int32_t status, void* info, std::intptr_t) {
    if (status == 0 && info && g_printer) (*g_printer)(*static_cast<const ProgressInfo*>(info));
    return 0;
}

// The chosen frames at the chosen resolution, each with its default area.
class ChosenFrames final : public BatchFrameSource {
public:
    ChosenFrames(CScanner& scanner, CoreContext& context, int resolution)
        : scanner_(scanner), context_(context), resolution_(resolution) {}
    bool GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& correction) override {
        setting = Frame(static_cast<std::int16_t>(index + 1));
        correction = CCorrectParam();
        return true;
    }
    std::int32_t MeanLuminance(std::int32_t) override { return 128; }
    void ClearMeasurements() override {}
    CFrameSetting Frame(std::int16_t number) {
        CFrameSetting setting(scanner_, context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                              context_.GetCurrentFilmType(), number);
        setting.area.inputRes = static_cast<std::uint16_t>(resolution_);
        setting.SetGeometryRequest(1, false);   // the input resolution
        return setting;
    }

private:
    CScanner& scanner_;
    CoreContext& context_;
    int resolution_;
};

FilmFormatCode FormatOfHolder(std::int32_t holder) {
    switch (holder) {
    case HOLDER_MEDIUM: return film::kB660;
    case HOLDER_APS: return film::kAps;
    case HOLDER_SLIDE_FEEDER: return film::kSlideFeeder;
    default: return film::k35mm;
    }
}

// The input resolution the geometry keeps for a request (it keeps the scanner's range).
int KeptResolution(CScanner& scanner, CoreContext& context, int dpi) {
    CFrameSetting setting(scanner, context.GetCurrentFilmFormat(), context.GetCurrentGlass(),
                          context.GetCurrentFilmType(), 1);
    setting.area.inputRes = static_cast<std::uint16_t>(dpi);
    setting.SetGeometryRequest(1, false);
    return setting.area.inputRes;
}

} // namespace

int main(int argc, char** argv) {
    fs::path output = fs::current_path() / "pexora-scans";
    std::vector<int> frameNumbers{1, 2};
    int resolution = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "--output" && hasValue) {
            output = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            frameNumbers.clear();
            std::string_view list = argv[++i];
            while (true) {
                const std::size_t comma = list.find(',');
                const std::string_view item = list.substr(0, comma);
                int n = 0;
                if (!ParseNumber(item, n) || n < 1)
                    return Refuse("frame \"" + std::string(item) + "\" is not a frame number (1, 2, ...)");
                frameNumbers.push_back(n);
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
        } else if (arg == "--resolution" && hasValue) {
            const std::string_view value = argv[++i];
            if (!ParseNumber(value, resolution) || resolution < 1)
                return Refuse("resolution \"" + std::string(value) + "\" is not a number of dots per inch");
        } else if (arg == "--output" || arg == "--frames" || arg == "--resolution") {
            return Refuse(std::string(arg) + " needs a value");
        } else {
            return Refuse("unknown argument " + std::string(arg) + " (see --help)");
        }
    }

    // The output folder must take files before the scanner is touched.
    std::error_code error;
    fs::create_directories(output, error);
    const fs::path probe = output / ".pexora-write-test";
    if (error || !std::ofstream(probe)) return Refuse("cannot write into " + output.string());
    fs::remove(probe, error);

    CoreContext context;
    ConsoleMessages messages;
    context.setMessageService(&messages);
    std::error_code ec;
    context.programFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    SetRegistryRoot(context, kLocalMachineRoot);
    SetRegistryBaseKey(context, text::kRegistryBaseKey);
    if (ConfiguredHomePath(context).empty()) return Refuse("no home folder is configured: run pexora-setup first");

    FirstScannerChooser chooser;
    ScannerConnection connection(context, chooser);
    if (!connection.ConnectScanners()) return 1;   // the reason has been shown
    auto* scanner = dynamic_cast<CLibraryScanner*>(connection.GetCurrentScanner());
    if (!scanner || !SetupModelTables(context, scanner->GetModelType()))
        return Refuse("the scanner's model is not supported");
    const std::int32_t holder = scanner->GetHolderKind();
    if (holder == HOLDER_NONE) return Refuse("no holder is in the scanner");
    context.SetCurrentFilm(FormatOfHolder(holder), film::kWithoutGlass, film::kColourPositive);

    // Frames and resolution against the holder and the scanner, still before anything moves.
    std::int32_t frameCount = 0;
    if (!scanner->QueryFrameCount(frameCount)) return 1;
    for (int n : frameNumbers)
        if (n > frameCount)
            return Refuse("frame " + std::to_string(n) + " is not on the holder (frames 1 to " + std::to_string(frameCount) + ")");
    const int lowest = KeptResolution(*scanner, context, 1);
    const int highest = KeptResolution(*scanner, context, 65535);
    if (resolution == 0) resolution = lowest;
    if (resolution < lowest || resolution > highest)
        return Refuse("resolution " + std::to_string(resolution) + " is out of range (" + std::to_string(lowest) +
                      " to " + std::to_string(highest) + " dpi)");
    ChosenFrames chosen(*scanner, context, resolution);

    Say("scanner: " + scanner->GetModelName() + ", " + std::to_string(frameCount) + " frames");
    ProgressPrinter printer(*scanner);
    g_printer = &printer;
    // The scans' dialogs run on this thread; a scanner that answers that it is setting itself up
    // gets the set-up run on the same runner until it is ready.
    HeadlessScanDialog scan(context, *scanner);
    scan.runner().SetListener([](const std::string& event) { PrintEvent(event); });
    InstallSetupDialog(*scanner, context, scan.runner());
    Say("setting up ...");
    if (!scanner->Initialize()) return 1;

    Say("index scan ...");
    CFrameSetting index = chosen.Frame(1);
    if (!scanner->BeginIndexScan() || !scanner->IndexScan(index, &PrintProgress)) return 1;

    Say("preview of frame " + std::to_string(frameNumbers.front()) + " ...");
    CFrameSetting preview = chosen.Frame(static_cast<std::int16_t>(frameNumbers.front()));
    if (!scanner->BeginPreviewScan() || !scanner->PreviewScan(preview, -1, -1, false, false, &PrintProgress)) return 1;

    HeadlessExportDialog exporter(context);
    BatchServices services;
    services.scan = &scan;
    services.exporter = &exporter;
    services.frames = &chosen;
    CBatchQueue batch(context, *scanner, services);
    for (int n : frameNumbers) batch.AddFrame(n - 1, context.GetPreferences());
    Say("scanning " + std::to_string(frameNumbers.size()) + " frames at " + std::to_string(resolution) + " dpi ...");
    const std::string base = (output / "scan").string();
    if (!batch.RunTo(base, "tif", 92)) return 1;
    for (int n : frameNumbers) {
        char name[16];
        std::snprintf(name, sizeof name, "%2.2d.tif", n);
        Say("  wrote " + base + name);
    }
    connection.DisconnectScanners();
    return 0;
}
