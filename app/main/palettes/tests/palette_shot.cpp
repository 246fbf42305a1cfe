// pexora-palette-shot: shows the correction palettes over the corrections of a frame of a film in
// the simulated scanner and a painted picture, and saves one PNG per scene into a folder, for
// people to look at (run under Xvfb by the tests; never compared pixel for pixel).
//   pexora-palette-shot FOLDER
// Scenes: hsl (hue 30, saturation 25, lightness -10, the spectrum before and after), selective
// (the cyan range with all four inks changed), unsharp (amount 150, radius 1.5, threshold 4,
// shadow protection 24), tone-narrow and tone-wide (a master curve point, red levels 20-230, the
// picture's histograms), balance (brightness 10, contrast 20, red 30, blue -15), variation-balance,
// variation-contrast and variation-saturation (the three modes' thumbnails of the picture).
#include <QApplication>
#include <QElapsedTimer>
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

// Sky over a green field with a red house: something in every channel and every tone.
void PaintPicture(core::CDibBitmap& bitmap) {
    const core::BitmapSize size = bitmap.GetSize();
    for (int y = 0; y < size.cy; ++y) {
        // The bitmap's rows are stored from the bottom up.
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * bitmap.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            int r = 0, g = 0, b = 0;
            if (y < size.cy / 2) {
                r = 90 + y * 80 / size.cy, g = 140 + y * 60 / size.cy, b = 230 - y * 40 / size.cy;
            } else {
                r = 40 + x * 40 / size.cx, g = 110 + (x * 7 + y * 3) % 40, b = 30;
            }
            if (x > size.cx / 3 && x < size.cx / 2 && y > size.cy / 3 && y < size.cy * 3 / 4) r = 180, g = 40, b = 30;
            row[3 * x] = static_cast<std::uint8_t>(b);
            row[3 * x + 1] = static_cast<std::uint8_t>(g);
            row[3 * x + 2] = static_cast<std::uint8_t>(r);
        }
    }
}

// The variation palette in a mode, once its thumbnails are there.
bool SaveVariation(app::CVarPalette& variation, int mode, const std::string& folder, const char* scene) {
    variation.Model().SetMode(mode);
    variation.show();
    QElapsedTimer waited;
    waited.start();
    while ((variation.Rendering() || waited.elapsed() < 200) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Save(variation, folder, scene);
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
    working.brightness = 10;
    working.contrast = 20;
    working.balanceRed = 30;
    working.balanceBlue = -15;
    store.CommitCorrection();
    core::CDibBitmap picture;
    picture.Create({300, 200}, 24);
    PaintPicture(picture);

    mainui::testing::PageStandIn page(store);
    app::CorrectionPalettes palettes(film.Context(), page, nullptr);
    palettes.SelectiveColour().Model().SelectRange(core::kRangeCyan);
    palettes.SetImages({&picture, &picture, 128});
    mainui::TonePaletteModel& tone = palettes.Tone().Model();
    tone.Reload();
    tone.Curve().AddOrReplacePoint(100, 140);
    tone.Levels()[core::kRed].inputBlack = 20;
    tone.Levels()[core::kRed].inputWhite = 230;
    tone.PanelNotice(mainui::kTonePanelIds[1], mainui::kLevelsValueSet);
    tone.WritePending();
    auto widen = [&](bool wide) {
        tone.SetShowChannels(wide);
        palettes.Tone().show();
        return true;
    };
    const bool saved = Save(palettes.Hsl(), folder, "hsl") && Save(palettes.SelectiveColour(), folder, "selective") &&
                       Save(palettes.Unsharp(), folder, "unsharp") && widen(false) &&
                       Save(palettes.Tone(), folder, "tone-narrow") && widen(true) &&
                       Save(palettes.Tone(), folder, "tone-wide") && Save(palettes.Balance(), folder, "balance") &&
                       SaveVariation(palettes.Variation(), mainui::kVariationBalance, folder, "variation-balance") &&
                       SaveVariation(palettes.Variation(), mainui::kVariationBrightnessContrast, folder, "variation-contrast") &&
                       SaveVariation(palettes.Variation(), mainui::kVariationSaturation, folder, "variation-saturation");
    return saved ? 0 : 1;
}
