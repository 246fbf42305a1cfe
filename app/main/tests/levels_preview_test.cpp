// The levels panels and the tone curve on a real preview: frame 2 of the simulated six-frame
// strip previewed through lib/libQFSLib.so, the real device layer and transport by the core's
// preview dialog, its histograms counted as the tone-curve palette counts them, and levels set
// from them by the core's automatic levels. The panels paint the preview's histogram, their input
// sliders' handles stand over the histogram's columns of the same levels, and the red curve's
// black end sits at the red input black. With PEXORA_UI_SHOTS set to a folder the window is saved
// there for people to look at.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/tests/connected_scanner.h"
#include "app/core/tests/recording_frames.h"
#include "app/main/levels_panel.h"
#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/drawing.h"
#include "app/qt/histogram/histogram_ctrl.h"
#include "app/qt/level_slider/level_slider.h"
#include "app/qt/tests/harness/screenshot.h"

namespace pexora::app {
namespace {

using namespace mainui;

// Red, green, blue and master (the mean of the three) counts of every pixel.
std::array<HistogramCounts, 4> CountHistograms(const core::CDibBitmap& bitmap) {
    std::array<HistogramCounts, 4> counts{};
    const core::BitmapSize size = bitmap.GetSize();
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) {
            const core::ColourRef c = bitmap.ColourAt(x, y);
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            ++counts[core::kRed][static_cast<std::size_t>(r)];
            ++counts[core::kGreen][static_cast<std::size_t>(g)];
            ++counts[core::kBlue][static_cast<std::size_t>(b)];
            ++counts[core::kMaster][static_cast<std::size_t>((r + g + b) / 3)];
        }
    return counts;
}

class PreviewLevels : public core::fixtures::ConnectedScannerTest {
protected:
    core::HeadlessProgressRunner runner;
    std::unique_ptr<core::fixtures::RecordingFrames> frames;

    void SetUp() override {
        ConnectedScannerTest::SetUp();
        scanners.configure("holder=strip&frames=6&warmup=0", "holder=slide&warmup=0");
        core::CLibraryScanner& scanner = open(0);
        core::InstallSetupDialog(scanner, context, runner);
        context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive);
        frames = std::make_unique<core::fixtures::RecordingFrames>(scanner, runner, core::film::k35mm, 6);
    }
    void TearDown() override {
        if (connection) connection->DisconnectScanners();
    }
};

TEST_F(PreviewLevels, PanelsAndCurveShowTheHistogramAndLevelsOfAPreviewOfTheStrip) {
    auto& scanner = dynamic_cast<core::CLibraryScanner&>(*connection->GetCurrentScanner());
    core::CFrameScanProgress preview({context, scanner, runner, *frames}, 1, -1, -1, false, false);
    ASSERT_EQ(runner.RunModal(preview), core::kIdOk);
    ASSERT_EQ(frames->previews.count(2), 1u);
    const core::CDibBitmap& bitmap = frames->previews.at(2);
    const core::BitmapSize size = bitmap.GetSize();
    const std::array<HistogramCounts, 4> counts = CountHistograms(bitmap);
    const std::int64_t pixels = std::int64_t{size.cx} * size.cy;
    ASSERT_GT(pixels, 1000);
    EXPECT_EQ(std::accumulate(counts[core::kMaster].begin(), counts[core::kMaster].end(), std::int64_t{0}), pixels);

    LevelsRecords levels{};
    core::SetDefaultLevels4(levels.data());
    core::AutoLevelsFromHistogram(true, counts[core::kRed].data(), counts[core::kGreen].data(),
                                  counts[core::kBlue].data(), levels.data(), static_cast<std::int32_t>(pixels / 10000 + 1));
    ASSERT_GT(levels[core::kRed].inputBlack, 0);   // the preview leaves the darkest reds empty

    QWidget window;
    window.setFixedSize(470, 280);
    CLevelPanel master(context, kLevelPanelTallTemplate, &window);
    CLevelPanel red(context, kLevelPanelTemplate, &window);
    master.move(280, 4);
    red.move(280 + master.width() + 4, 4);
    window.setFixedWidth(red.x() + red.width() + 4);
    const std::pair<CLevelPanel*, int> panels[] = {{&master, core::kMaster}, {&red, core::kRed}};
    for (auto [panel, channel] : panels) {
        panel->SetChannel(channel);
        panel->SetData(&levels, &counts[static_cast<std::size_t>(channel)]);
    }
    qt::CCurveCtrl curve;
    curve.Create(QRect(8, 8, 256, 256), window, 9113);
    curve.SetLevels(levels);
    curve.SetChannel(core::kRed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (const QByteArray folder = qgetenv("PEXORA_UI_SHOTS"); !folder.isEmpty())
        qt::harness::SaveScreenshot(window, QString::fromLocal8Bit(folder) + "/levels-preview.png");

    for (auto [panel, channel] : panels) {
        SCOPED_TRACE(channel);
        const HistogramCounts& bins = counts[static_cast<std::size_t>(channel)];
        const core::LevelsSetting& l = levels[static_cast<std::size_t>(channel)];
        EXPECT_EQ(panel->Model().EditText(kLevelsInBlackEdit), std::to_string(l.inputBlack));
        EXPECT_EQ(panel->Model().EditText(kLevelsInWhiteEdit), std::to_string(l.inputWhite));

        // The fullest bin fills its column to the top of the frame's interior, an empty bin
        // leaves its column to the background. Bin 255's column is the frame's right edge (the
        // preview's clipped highlights land there), so both are looked for below it.
        qt::CHistogramCtrl& histogram = panel->Histogram();
        const QImage shown = histogram.grab().toImage();
        const QColor colour = qt::ToQColor(histogram.Model().Color());
        const int interiorWidth = histogram.width() - 2;
        const auto column = [&](int bin) { return 1 + interiorWidth * bin / 255; };
        const int fullest = static_cast<int>(std::max_element(bins.begin(), bins.begin() + 255) - bins.begin());
        ASSERT_GE(bins[static_cast<std::size_t>(fullest)], pixels / 128);
        EXPECT_EQ(shown.pixelColor(column(fullest), 1), colour);
        EXPECT_EQ(shown.pixelColor(column(fullest), histogram.height() - 2), colour);
        // An empty bin whose column no other bin shares.
        const auto alone = [&](int bin) {
            return (bin == 0 || column(bin - 1) != column(bin)) && column(bin + 1) != column(bin);
        };
        int empty = 0;
        while (empty < 254 && (bins[static_cast<std::size_t>(empty)] != 0 || !alone(empty))) ++empty;
        ASSERT_EQ(bins[static_cast<std::size_t>(empty)], 0);
        EXPECT_NE(shown.pixelColor(column(empty), histogram.height() - 2), colour) << empty;

        // The input slider's black and white handles stand over the histogram's columns of the
        // input black and white.
        const qt::CLevelSlider& slider = panel->InputSlider();
        for (std::int32_t level : {l.inputBlack, l.inputWhite}) {
            const int handleX = slider.x() + slider.Model().XOf(level);
            const int columnX = histogram.x() + column(level);
            EXPECT_LE(std::abs(handleX - columnX), 2) << level;
        }
    }

    // The red curve's black end is at the red input and output black.
    const core::LevelsSetting& r = levels[core::kRed];
    const qt::PixelPoint end = curve.Model().PixelOf(r.inputBlack, r.outputBlack);
    EXPECT_EQ(curve.Model().Scene().points.front().centre, end);
    EXPECT_EQ(curve.grab().toImage().pixelColor(end.x, end.y - 2), QColor(192, 0, 0));
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::app
