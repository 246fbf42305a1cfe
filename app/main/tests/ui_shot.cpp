// pexora-ui-shot: shows one window of the main program in a chosen state and saves it as a PNG,
// for people to look at (run under Xvfb by the tests; never compared pixel for pixel).
//   pexora-ui-shot --scene SCENE --out FILE.png
// Scenes: splash, about, main (the main window at its default size), index (the index page with
// six thumbnails), maximised, options (the film and option controls in three states), locktabs
// (the main window's tab row with disabled, coloured and locked tabs, a strip of three states),
// exposure and gem (the main window on those tabs, with values), preview and preview-ae (the
// main window on the preview tab with a preview, its trimming rectangle or, Shift held, its AE
// rectangle), evs-save and evs-load (the
// exposure-setting dialogs over a few saved settings), the tone controls' scenes of tone_shots.h,
// the size panel's and job dialogs' of job_shots.h, and the preferences dialog on a model-8
// scanner with colour matching through a monitor profile (preferences) and on a model-4 scanner
// with its APS options (preferences-aps).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/prefs/preferences.h"
#include "app/core/util/modifier_keys.h"
#include "app/main/ev_setting_dialogs.h"
#include "app/main/main_window.h"
#include "app/main/models/ev_settings.h"
#include "app/main/models/exposure_page_model.h"
#include "app/main/models/main_window_states.h"
#include "app/main/pages/index_page.h"
#include "app/main/pages/main_window_page.h"
#include "app/main/pages/preview_page.h"
#include "app/main/tests/job_shots.h"
#include "app/main/tests/tone_shots.h"
#include "app/main/preferences_dialog.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/screenshot.h"

namespace {

using namespace pexora;

int Usage() {
    std::fprintf(stderr, "usage: pexora-ui-shot --scene splash|about|main|index|maximised|options|locktabs|exposure|"
                         "gem|preview|preview-ae|evs-save|evs-load|preferences|preferences-aps|TONE-SCENE|JOB-SCENE --out FILE.png\n");
    return 2;
}

bool Saved(QWidget& window, const std::string& out) {
    if (!qt::harness::SaveScreenshot(window, QString::fromStdString(out))) {
        std::fprintf(stderr, "pexora-ui-shot: could not save %s\n", out.c_str());
        return false;
    }
    std::printf("%s: %dx%d\n", out.c_str(), window.width(), window.height());
    return true;
}

// Pictures of the same size one below the other, saved as one PNG.
bool SaveStrip(std::initializer_list<QPixmap> pictures, const std::string& out) {
    const QPixmap& first = *pictures.begin();
    QImage strip(first.width(), first.height() * static_cast<int>(pictures.size()), QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    int top = 0;
    for (const QPixmap& picture : pictures) {
        painter.drawPixmap(0, top, picture);
        top += first.height();
    }
    painter.end();
    if (!strip.save(QString::fromStdString(out))) return false;
    std::printf("%s: %dx%d\n", out.c_str(), strip.width(), strip.height());
    return true;
}

// Three pictures of the window's tab row one below the other: GEM off with an adjusted exposure
// and a correction (red labels); ROC on over the adjusted exposure (dark red, disabled); locked.
bool SaveTabStates(app::CPQDlog& window, const std::string& out) {
    window.show();
    qt::CLockTabCtrl& tabs = *window.Tabs();
    const auto shoot = [&] {
        QApplication::processEvents();
        return tabs.grab(QRect(0, 0, tabs.width(), tabs.tabBar()->height() + 8));
    };
    const auto apply = [&](const mainui::ControlStates& states) {
        for (int tab = 0; tab < mainui::kMainTabCount; ++tab)
            tabs.EnableTabWithColour(tab, states.tabs[tab].enabled, states.tabs[tab].colour);
    };
    mainui::ControlStateInputs inputs;
    inputs.holderCarriesSeveralFrames = true;
    inputs.selectedFrames = 1;
    inputs.exposureAdjusted = true;
    inputs.corrected = true;
    apply(mainui::ComputeControlStates(inputs));
    const QPixmap coloured = shoot();
    inputs.rocOn = true;
    apply(mainui::ComputeControlStates(inputs));
    const QPixmap roc = shoot();
    tabs.SetLocked(true);
    const QPixmap locked = shoot();

    return SaveStrip({coloured, roc, locked}, out);
}

// Three pictures of the window's film and option controls one below the other: colour-positive
// film with ROC, GEM and ICE on; monochrome film, which switches them off; colour film captured
// as 16-bit linear, which keeps ROC off.
bool SaveOptionStates(app::CPQDlog& window, core::CoreContext& context, const std::string& out) {
    window.show();
    QTest::qWaitForWindowExposed(&window);
    const QWidget& group = *qt::FindControl(window, 2024);
    auto& types = *qt::Control<QComboBox>(window, 2113);
    const auto choose = [&](core::FilmTypeCode type) {
        for (int i = 0; i < context.modelConfig.typeCount; ++i)
            if (core::GetFilmTypeCode(context.modelConfig, window.FormatPosition(), i) == type) {
                types.setCurrentIndex(i);
                emit types.activated(i);
            }
        window.UpdateOptionButtons();
    };
    const auto shoot = [&] {
        QApplication::processEvents();
        return window.grab(QRect(0, 0, window.width(), group.geometry().bottom() + 4));
    };
    choose(core::film::kColourPositive);
    for (int id : {2271, 2123, 2093})
        if (auto* button = qt::Control<QAbstractButton>(window, id); button && !button->isChecked()) button->click();
    const QPixmap allOn = shoot();
    choose(core::film::kMonoNegative);
    const QPixmap mono = shoot();
    choose(core::film::kColourPositive);
    context.GetPreferences().Word(core::pref::kCaptureMode) = 2;
    window.UpdateOptionButtons();
    const QPixmap linear = shoot();

    return SaveStrip({allOn, mono, linear}, out);
}

// The two exposure-setting dialogs over three saved settings, the save dialog with a name typed.
bool SaveExposureDialog(core::CoreContext& context, bool save, const std::string& out) {
    mainui::MakeEVSettingFolder(context);
    core::CExposureAdjust values;
    values.master = 0.3;
    for (const char* name : {"夜景 +0.3", "Portra 400", "逆光補正"}) mainui::WriteEVSetting(context, name, values);
    std::string name = context.LoadString(mainui::kNewExposureName);
    std::unique_ptr<QDialog> dialog;
    if (save) dialog = std::make_unique<app::CEVSaveDialog>(context, name, values);
    else dialog = std::make_unique<app::CEVLoadDialog>(context);
    dialog->show();
    QTest::qWaitForWindowExposed(dialog.get());
    return Saved(*dialog, out);
}

// The main window on the exposure or GEM tab, frame 3 of a colour strip with values set.
bool SavePage(app::testing::ScriptedMainWindowSetup& setup, app::CPQDlog& window, bool exposure, const std::string& out) {
    core::CoreContext& context = setup.context;
    context.frames().Init(*setup.scanner, nullptr);
    context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourNegative);
    context.frames().RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourNegative, 6);
    context.frames().SetCurrentFrame(core::film::k35mm, 2);
    core::CExposureAdjust values;
    values.master = 0.7, values.red = -0.3, values.blue = 1.2;
    context.frames().GetCurrentFrame()->SetExposure(values);
    context.GetPreferences().Word(core::PrefKey::kGemLevel) = 45;
    window.show();
    const int tab = exposure ? mainui::kExposureTab : mainui::kGemTab;
    window.Tabs()->setTabEnabled(tab, true);
    window.Tabs()->setCurrentIndex(tab);
    if (app::MainWindowPage* page = window.Page(tab)) page->Reload();
    QTest::qWaitForWindowExposed(&window);
    QApplication::processEvents();
    const bool saved = Saved(window, out);
    context.frames().Free();
    return saved;
}

// The main window on the preview tab: frame 3 of a colour strip with a landscape-like preview,
// corrected a little, a trimming rectangle selected, or with Shift held its AE rectangle.
bool SavePreviewPage(app::testing::ScriptedMainWindowSetup& setup, app::CPQDlog& window, bool aeMode,
                     const std::string& out) {
    core::CoreContext& context = setup.context;
    core::CFrameStore& frames = context.frames();
    frames.Init(*setup.scanner, nullptr);
    context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive);
    frames.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 6);
    frames.SetCurrentFrame(core::film::k35mm, 2);
    core::CFilmFrame& frame = *frames.GetCurrentFrame();
    const int width = frame.GetScanSetting().area.guiWidth, height = frame.GetScanSetting().area.guiHeight;
    core::CDibBitmap preview;
    if (!preview.Create({width, height}, 24)) return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = preview.GetBits() + static_cast<std::size_t>(height - 1 - y) * preview.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height * 2 / 5 + (x * 7) % 23;
            const bool border = x < 6 || x >= width - 6 || y < 4 || y >= height - 4;
            row[3 * x] = static_cast<std::uint8_t>(border ? 8 : sky ? 235 - y / 4 : 50 + x / 8);         // blue
            row[3 * x + 1] = static_cast<std::uint8_t>(border ? 8 : sky ? 180 - y / 5 : 110 + y / 6);    // green
            row[3 * x + 2] = static_cast<std::uint8_t>(border ? 8 : sky ? 110 + x / 6 : 70 + y / 5);     // red
        }
    }
    if (frames.SavePreviewCache(core::film::k35mm, frame.Number(), preview) < 0) return false;
    frame.working.saturation = 15;
    frame.DragTrimRect(mainui::preview_page::kDragWhole, {width / 6, height / 8, width * 5 / 6, height * 7 / 8});
    frame.SetAeRectFromView({width / 3, height / 3, width * 2 / 3, height / 2});
    core::ScriptedModifierKeys keys;
    keys.shift = aeMode;
    context.setModifierKeys(&keys);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    window.Tabs()->setTabEnabled(mainui::kPreviewTab, true);
    window.SelectTab(mainui::kPreviewTab);
    auto& page = dynamic_cast<app::CPQTrimPage&>(*window.Page(mainui::kPreviewTab));
    frames.SetCurrentFrame(core::film::k35mm, 2);
    page.Notify(app::PageNotice::FrameChanged);
    QTest::qWaitFor([&] { return !page.Busy(); }, 20000);
    page.Tick();
    QApplication::processEvents();
    const bool saved = Saved(window, out);
    context.setModifierKeys(nullptr);
    frames.Free();
    return saved;
}

} // namespace

// The index page with a landscape-like thumbnail for each of the strip's frames (one turned and one
// mirrored) and two frames selected.
void ShowIndexThumbnails(app::CPQDlog& window) {
    core::CoreContext& context = window.Context();
    core::CFrameStore& frames = context.frames();
    const core::FilmFormatCode format = context.GetCurrentFilmFormat();
    for (int i = 0; i < frames.GetFrameCount(format); ++i) {
        core::CDibBitmap image;
        const int width = 150, height = 100;
        if (!image.Create({width, height}, 24)) return;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = image.GetBits() + static_cast<std::size_t>(height - 1 - y) * image.GetRowBytes();
            for (int x = 0; x < width; ++x) {
                const bool sky = y < height / 2 + (x * (i + 1)) % 17;
                row[3 * x] = static_cast<std::uint8_t>(sky ? 230 - y : 40 + 30 * i);         // blue
                row[3 * x + 1] = static_cast<std::uint8_t>(sky ? 170 - y / 2 : 120 + x / 3); // green
                row[3 * x + 2] = static_cast<std::uint8_t>(sky ? 90 + 20 * i : 60 + y);      // red
            }
        }
        frames.SaveIndexCache(format, i, image);
    }
    if (core::CFilmFrame* frame = frames.GetFrame(format, 1)) frame->Rotate(90);
    if (core::CFilmFrame* frame = frames.GetFrame(format, 4)) frame->Flip(true, false);
    auto& page = dynamic_cast<app::CPQIndexPage&>(*window.Page(0));
    page.Reload();
    page.SelectFrames({2, 3});
    QApplication::processEvents();
}

int main(int argc, char** argv) {
    std::string scene, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--scene")) scene = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
        else return Usage();
    }
    if (scene.empty() || out.empty()) return Usage();

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    platform::ManualClock clock;   // the windows stay as long as the picture takes

    if (scene == "splash" || scene == "about") {
        core::CoreContext context;
        const bool splash = scene == "splash";
        qt::CSplashDialog window(clock, splash ? qt::kStartupSplashMilliseconds : qt::kAboutBoxMilliseconds,
                                 splash ? QString::fromStdString(context.LoadString(qt::kStartupSplashMessage)) : QString());
        if (splash) window.ShowNow();
        return Saved(window, out) ? 0 : 1;
    }
    if (scene == "preferences" || scene == "preferences-aps") {
        QTemporaryDir folder;
        const bool aps = scene == "preferences-aps";
        app::testing::ScriptedMainWindowSetup setup(folder.path().toStdString(), aps ? 4 : 8);
        core::CPreferences& prefs = setup.context.GetPreferences();
        prefs.Word(core::PrefKey::kColorMatching) = aps ? 0 : 1;
        prefs.Word(core::PrefKey::kUseMonitorProfile) = aps ? 0 : 1;
        prefs.Word(core::PrefKey::kApsRewindAtEject) = aps ? 1 : 0;
        prefs.SetMonitorProfilePath("/home/user/.local/share/icc/Studio Monitor D65.icm");
        app::CPrefsDialog dialog(setup.context, *setup.scanner);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
        return Saved(dialog, out) ? 0 : 1;
    }
    const bool pageScene = scene == "exposure" || scene == "gem";
    const bool previewScene = scene == "preview" || scene == "preview-ae";
    const bool evsScene = scene == "evs-save" || scene == "evs-load";
    if (scene != "main" && scene != "index" && scene != "maximised" && scene != "locktabs" && scene != "options" &&
        !pageScene && !previewScene && !evsScene && !app::shots::IsJobScene(scene)) {
        core::CoreContext context;
        const std::unique_ptr<QWidget> tone = app::shots::MakeToneScene(scene, context);
        if (!tone) return Usage();
        return Saved(*tone, out) ? 0 : 1;
    }

    // The main window over a scripted model-8 scanner, its settings in a folder of its own.
    QTemporaryDir folder;
    app::testing::ScriptedMainWindowSetup setup(folder.path().toStdString());
    setup.context.clock.put(clock);
    if (app::shots::IsJobScene(scene)) {
        std::unique_ptr<QWidget> window = app::shots::MakeJobScene(scene, setup);
        window->show();
        const bool saved = QTest::qWaitForWindowExposed(window.get()) && Saved(*window, out);
        window.reset();
        setup.context.frames().Free();
        return saved ? 0 : 1;
    }
    app::CPQDlog window(setup.context, *setup.scanner);
    if (scene == "locktabs") return SaveTabStates(window, out) ? 0 : 1;
    if (scene == "options") return SaveOptionStates(window, setup.context, out) ? 0 : 1;
    if (evsScene) return SaveExposureDialog(setup.context, scene == "evs-save", out) ? 0 : 1;
    if (pageScene) return SavePage(setup, window, scene == "exposure", out) ? 0 : 1;
    if (previewScene) return SavePreviewPage(setup, window, scene == "preview-ae", out) ? 0 : 1;
    if (scene == "maximised") {
        window.showMaximized();
        // Without a window manager (a bare X server) nobody else makes it as large as the screen.
        if (const QScreen* screen = window.screen(); screen && window.size() != screen->availableGeometry().size())
            window.setGeometry(screen->availableGeometry());
    } else {
        window.show();
    }
    if (scene == "index") ShowIndexThumbnails(window);
    // The help line under the mouse: over the help line itself (the scanner and the versions) at
    // the default size, over the index-scan button maximised.
    QTest::qWaitForWindowExposed(&window);
    const QWidget* hovered = qt::FindControl(window, scene == "main" ? app::kHelpText : 2165);
    QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
    window.Tick();
    return Saved(window, out) ? 0 : 1;
}
