// pexora-easy-wizard-shot: the easy program's splash and the six pages of its wizard over the
// scripted scanner library (a model-9 strip of six frames and an APS cartridge found monochrome),
// saved as PNGs into a folder for people to look at (run under Xvfb by the tests; never compared).
//   pexora-easy-wizard-shot FOLDER
// Scenes: easy-splash, easy-page1-film ... easy-page6-summary.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/easy/easy_library_scanner.h"
#include "app/easy/wizard/easy_wizard.h"
#include "app/qt/program_start.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/screenshot.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"

namespace {

using namespace pexora;

// The entry at index n names the picture of the wizard page at index n, so the order here must
// follow the order in which the sheet adds its pages, and the page loop in main counts on six
// entries.
constexpr const char* kScenes[] = {"easy-page1-film",    "easy-page2-index", "easy-page3-frames",
                                   "easy-page4-purpose", "easy-page5-ice",   "easy-page6-summary"};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-easy-wizard-shot FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QApplication application(argc, argv);
    qt::SetUpApplication("Pexora Scan Easy");
    const std::filesystem::path home = std::filesystem::path(argv[1]) / "easy-home";
    std::filesystem::create_directories(home);

    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    core::fixtures::ScriptedScannerLibrary library;
    core::CoreContext context{core::EasyProgramProfile()};
    core::fixtures::prepareContext(context, home, 9);
    library.scanners = {core::fixtures::MakeScannerInfo(9, "PQ Kestrel2", "1.00")};
    // The prescan figures are the full ones divided by 8 and the index figures divided by 32,
    // rounded down: 2688 gives 336 and 84, and 2820 gives 352 and 88.
    library.ability.fullSize = {2688, 4032, 2820, {}};
    library.ability.prescanSize = {336, 504, 352, {}};
    library.ability.indexSize = {84, 126, 88, {}};
    core::fixtures::SetHolder(library, HOLDER_STRIP, 6);
    core::CEasyLibraryScanner scanner(context, core::fixtures::ScriptedScannerLibrary::api(), 0, library.scanners[0],
                                      pexora::test::hostCallbacks());
    core::SetupModelTables(context, 9);
    context.currentScanner = &scanner;

    qt::CSplashDialog splash(platform::realClock(), 0, QString::fromStdString(context.LoadString(qt::kStartupSplashMessage)));
    splash.ShowNow();
    bool ok = qt::harness::SaveScene(splash, folder, "easy-splash");
    splash.hide();

    easy::EasyWizardSettings settings;
    settings.frameFlags = {};
    // Flags count from 0, so these two choose frames 2 and 4 of the strip.
    settings.frameFlags[1] = settings.frameFlags[3] = 1;
    settings.doIndex = 0;
    settings.ice = 1;
    easy::C7146EasySheet sheet(context, scanner, settings);
    qt::CWizardSheet& window = sheet.Window();
    // DoModal blocks until the wizard closes, so the page turning is queued beforehand and runs
    // inside its event loop; the reject at the end is what lets DoModal return.
    QTimer::singleShot(0, &window, [&] {
        for (int page = 0; page < 6; ++page) {
            if (page > 0) window.Model().Next();
            // SaveScene stands before the && so that one failed picture does not keep the later
            // pages from being saved.
            ok = qt::harness::SaveScene(window, folder, kScenes[page]) && ok;
        }
        window.reject();
    });
    sheet.DoModal();
    // The exit code is 0 only when the splash and all six pages were saved, 1 when a picture
    // failed, and 2 for a wrong command line.
    return ok ? 0 : 1;
}
