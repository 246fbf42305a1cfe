// pexora-correct-shot: the correction page on a prescanned frame of a film in the simulated
// scanner, saved as PNGs into a folder for people to look at (run under Xvfb by the tests; never
// compared pixel for pixel).
//   pexora-correct-shot FOLDER
// The main window on its correction tab. Scenes: correct-page (before and after side by side, a correction of hue, saturation and a
// selective colour, three snapshots, the second chosen), correct-palettes (the same window with
// the hue/saturation/lightness, selective-colour and unsharp-mask palettes floating over it).
#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>
#include <string>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/main/main_window.h"
#include "app/main/models/main_window_states.h"
#include "app/main/pages/correct_page.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;

// The screen where the window is, with whatever floats over it (the server's pixels under Xvfb;
// elsewhere the window alone).
bool SaveScreenArea(QWidget& window, const QString& folder, const char* scene) {
    QTest::qWait(200);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb" && window.screen())
        shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull()) shot = window.grab();
    const QString path = folder + "/" + scene + ".png";
    if (shot.isNull() || !shot.save(path, "PNG")) return false;
    std::printf("%s: %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return true;
}

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(30);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-correct-shot FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    qt::testing::SimulatedFilm film;
    if (!film.Connected()) {
        std::fprintf(stderr, "pexora-correct-shot: %s\n", film.Error().c_str());
        return 1;
    }
    core::CoreContext& context = film.Context();
    core::CFrameStore& store = film.Store();
    store.SetCurrentFrame(qt::testing::SimulatedFilm::kFormat, 1);
    core::CPreferences& prefs = context.GetPreferences();
    prefs.Word(core::pref::kOriginalShown) = 1;
    prefs.Word(core::pref::kCorrectionShowAll) = 1;

    // The main window on the correction tab, over the frames just scanned.
    app::CPQDlog window(context, film.Scanner());
    window.resize(900, 600);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    // The strip scanned and frame 2 prescanned into the frames the window set up.
    if (!film.IndexScan() || !film.Preview(1)) {
        std::fprintf(stderr, "pexora-correct-shot: the film could not be scanned\n");
        return 1;
    }
    window.Tabs()->setTabEnabled(mainui::kCorrectionTab, true);
    window.SelectTab(mainui::kCorrectionTab);
    store.SetCurrentFrame(qt::testing::SimulatedFilm::kFormat, 1);
    auto* page = dynamic_cast<app::CPQCorrectPage*>(window.Page(mainui::kCorrectionTab));
    if (!page) return 1;
    page->Reload();
    if (!page->BeforeImage()) {
        std::fprintf(stderr, "pexora-correct-shot: the frame has no preview\n");
        return 1;
    }

    // Three snapshots on the way to the correction shown.
    const auto edit = [&](auto change) {
        change(*store.CheckOutCorrection());
        store.CommitCorrection();
        store.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    };
    edit([](core::CCorrectParam& w) { w.saturation = -60; });
    qt::Control<QAbstractButton>(*page, mainui::correct_page::kSnapshot)->click();
    edit([](core::CCorrectParam& w) { w.saturation = 35, w.hue = 20; });
    qt::Control<QAbstractButton>(*page, mainui::correct_page::kSnapshot)->click();
    edit([](core::CCorrectParam& w) { w.lightness = 25, w.hue = -40; });
    qt::Control<QAbstractButton>(*page, mainui::correct_page::kSnapshot)->click();
    page->Gallery().Model().SetSelected(1, true);
    qt::NotifyEvent chosen(page->Gallery(), {mainui::correct_page::kGallery, ui::gallery_notice::kSelectionChanged});
    QCoreApplication::sendEvent(page, &chosen);
    edit([](core::CCorrectParam& w) { w.selectiveColor[core::kRangeRed] = {-30, 10, 0, 0}; });
    page->RenderNow();
    Settle();
    bool saved = qt::harness::SaveScene(window, folder, "correct-page");

    app::CorrectionPalettes& palettes = page->Palettes();
    palettes.SelectiveColour().Model().SelectRange(core::kRangeRed);
    const QPoint origin = window.geometry().topLeft();
    const std::pair<app::CPaletteWindow*, QPoint> places[] = {
        {&palettes.Hsl(), {150, 130}}, {&palettes.SelectiveColour(), {565, 130}}, {&palettes.Unsharp(), {300, 385}}};
    for (const auto& [palette, place] : places) {
        palette->show();
        palette->move(origin + place);
        palette->raise();
    }
    Settle();
    saved = SaveScreenArea(window, folder, "correct-palettes") && saved;
    window.done(0);
    return saved ? 0 : 1;
}
