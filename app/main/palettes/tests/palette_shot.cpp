// pexora-palette-shot: shows the hue/saturation/lightness, selective-colour and unsharp-mask
// palettes over the corrections of a frame of a film in the simulated scanner and saves one PNG
// per palette into a folder, for people to look at (run under Xvfb by the tests; never compared
// pixel for pixel).
//   pexora-palette-shot FOLDER
// Scenes: hsl (hue 30, saturation 25, lightness -10, the spectrum before and after), selective
// (the cyan range with all four inks changed), unsharp (amount 150, radius 1.5, threshold 4,
// shadow protection 24).
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdio>
#include <string>

#include "app/core/frames/frame_store.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;

bool Save(QWidget& window, const std::string& folder, const char* scene) {
    const bool saved = qt::harness::SaveScene(window, QString::fromStdString(folder), scene);
    window.hide();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-palette-shot FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    qt::testing::SimulatedFilm film;
    if (!film.Connected()) {
        std::fprintf(stderr, "pexora-palette-shot: %s\n", film.Error().c_str());
        return 1;
    }
    core::CFrameStore& store = film.Store();
    store.SetCurrentFrame(qt::testing::SimulatedFilm::kFormat, 0);
    core::CCorrectParam& working = *store.CheckOutCorrection();
    working.hue = 30;
    working.saturation = 25;
    working.lightness = -10;
    working.selectiveColor[core::kRangeCyan] = {-35, 20, 10, -5};
    working.usmAmount = 150;
    working.usmRadius = 15;
    working.usmThreshold = 4;
    working.usmShadow = 24;
    store.CommitCorrection();

    mainui::testing::PageStandIn page(store);
    app::CorrectionPalettes palettes(film.Context(), page, nullptr);
    palettes.SelectiveColour().Model().SelectRange(core::kRangeCyan);
    const bool saved = Save(palettes.Hsl(), folder, "hsl") && Save(palettes.SelectiveColour(), folder, "selective") &&
                       Save(palettes.Unsharp(), folder, "unsharp");
    return saved ? 0 : 1;
}
