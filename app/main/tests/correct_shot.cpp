// pexora-correct-shot: the correction page on a prescanned frame of a film in the simulated
// scanner, saved as PNGs into a folder for people to look at (run under Xvfb by the tests; never
// compared pixel for pixel).
//   pexora-correct-shot FOLDER
// Scenes: correct-page (before and after side by side, a correction of hue, saturation and a
// selective colour, three snapshots, the second chosen), correct-palettes (the same window with
// the hue/saturation/lightness, selective-colour and unsharp-mask palettes floating over it).
#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/main/pages/correct_page.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;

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
    if (!film.Connected() || !film.IndexScan() || !film.Preview(1)) {
        std::fprintf(stderr, "pexora-correct-shot: %s\n", film.Error().c_str());
        return 1;
    }
    core::CoreContext& context = film.Context();
    core::CFrameStore& store = film.Store();
    store.SetCurrentFrame(qt::testing::SimulatedFilm::kFormat, 1);
    core::CPreferences& prefs = context.GetPreferences();
    prefs.Word(core::pref::kOriginalShown) = 1;
    prefs.Word(core::pref::kCorrectionShowAll) = 1;

    QWidget window;
    window.setWindowTitle("Pexora Scan");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* page = new app::CPQCorrectPage(context, &window, &window);
    layout->addWidget(page);
    window.resize(760, 460);
    window.move(20, 20);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    page->Reload();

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
        {&palettes.Hsl(), {150, 60}}, {&palettes.SelectiveColour(), {430, 120}}, {&palettes.Unsharp(), {240, 250}}};
    for (const auto& [palette, place] : places) {
        palette->show();
        palette->move(origin + place);
        palette->raise();
    }
    Settle();
    saved = qt::harness::SaveScene(window, folder, "correct-palettes") && saved;
    page->CloseStep();
    return saved ? 0 : 1;
}
