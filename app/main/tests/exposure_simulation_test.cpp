// The exposure tab's simulation through lib/libQFSLib.so, the real device layer and transport with
// the simulated model-8 scanner holding a six-frame strip: frame 2 previewed, the master value
// changed, and the simulation previews it again with the library told to keep its cache, so the
// device scans nothing; afterwards the frame holds the values without that flag.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/pages/exposure_page.h"
#include "app/main/tests/model8_strip.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/harness/screenshot.h"

namespace pexora::app {
namespace {

namespace film = core::film;
using namespace mainui;

class ExposureSimulation : public testing::Model8StripTest {
protected:
    // The current frame previewed as the main window does it; the image reads the device saw.
    std::size_t previewAndCountScans() {
        const std::size_t from = scanners.sim.log(core::fixtures::kModel8Path).size();
        core::CFrameScanProgress preview({context, *scanner, runner, *frames}, context.frames().GetCurrentFrameIndex(),
                                         -1, -1, false, false);
        EXPECT_EQ(runner.RunModal(preview), core::kIdOk) << runner.last()->text();
        keepCacheSeen.push_back(context.frames().GetCurrentFrame()->GetExposure().flag2);
        const std::string log = scanners.sim.log(core::fixtures::kModel8Path).substr(from);
        // Image lines: the reads of data type 0.
        const std::string imageRead = "READ [28 00 00";
        std::size_t reads = 0;
        for (std::size_t at = log.find(imageRead); at != std::string::npos; at = log.find(imageRead, at + 1)) ++reads;
        return reads;
    }
    std::vector<int> keepCacheSeen;
};

TEST_F(ExposureSimulation, PreviewsAgainFromTheLibrarysCacheWithTheNewValues) {
    ASSERT_GT(previewAndCountScans(), 0u);   // the first preview scans the frame
    CExposurePage page(context, nullptr);
    page.show();
    page.Reload();
    std::size_t simulationScans = 99;
    page.SetPreviewer([&] { simulationScans = previewAndCountScans(); });
    auto* master = qt::Control<QLineEdit>(page, kExposureMasterBox);
    master->setFocus();
    master->selectAll();
    QTest::keyClicks(master, "0.8");
    QTest::keyClick(master, Qt::Key_Return);
    qt::Control<QAbstractButton>(page, kExposureSimulate)->click();

    EXPECT_EQ(simulationScans, 0u) << "the library kept its cache: the device scanned nothing";
    EXPECT_EQ(keepCacheSeen, (std::vector<int>{0, 1}));
    const core::CExposureAdjust after = context.frames().GetCurrentFrame()->GetExposure();
    EXPECT_EQ(after.flag2, 0);
    EXPECT_DOUBLE_EQ(after.master, 0.8);
    EXPECT_TRUE(context.frames().HasPreviewCache(film::k35mm, 1));
    // Without the flag the same preview goes to the device again.
    EXPECT_GT(previewAndCountScans(), 0u);
    EXPECT_TRUE(messages.shown().empty());
}

// The page shows the frame's corrected preview, made on the image worker exactly as the frame
// store corrects it, and reads out the pixel under the cursor before and after the correction.
// With PEXORA_UI_SHOTS set to a folder the page is saved there for people to look at.
TEST_F(ExposureSimulation, ShowsTheCorrectedPreviewAndReadsOutThePixelUnderTheCursor) {
    ASSERT_GT(previewAndCountScans(), 0u);
    core::CFilmFrame& frame = *context.frames().GetCurrentFrame();
    frame.working.hue = 40;
    frame.working.saturation = 30;
    CExposurePage page(context, nullptr);
    page.resize(620, 340);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.Reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Rendering(); }, 20000));
    const core::CDibBitmap* shown = page.View()->Model().Image();
    ASSERT_NE(shown, nullptr);
    core::CDibBitmap expected;
    ASSERT_TRUE(context.frames().LoadFrameImageEx(film::k35mm, 1, expected, 0xFF));
    ASSERT_EQ(shown->GetSize(), expected.GetSize());
    core::CDibBitmap raw;
    ASSERT_TRUE(context.frames().LoadFrameImageEx(film::k35mm, 1, raw, 15));
    std::size_t differing = 0;
    for (int y = 0; y < expected.GetSize().cy; y += 7)
        for (int x = 0; x < expected.GetSize().cx; x += 7) {
            ASSERT_EQ(shown->ColourAt(x, y), expected.ColourAt(x, y)) << x << "," << y;
            differing += shown->ColourAt(x, y) != raw.ColourAt(x, y);
        }
    EXPECT_GT(differing, 0u) << "the correction changed the picture";

    QWidget* viewport = page.View()->viewport();
    const QPoint centre = viewport->rect().center();
    QTest::mouseMove(viewport, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Readout().rfind("R:", 0) == 0 && page.Readout().size() > 9; }, 5000))
        << page.Readout();
    core::Point pixel;
    ASSERT_TRUE(page.View()->Model().ClientToPixel({centre.x(), centre.y()}, pixel));
    const core::ColourRef before = raw.ColourAt(pixel.x, pixel.y), after = expected.ColourAt(pixel.x, pixel.y);
    const auto channel = [](core::ColourRef c, int shift) { return std::to_string((c >> shift) & 0xFF); };
    if (const QByteArray folder = qgetenv("PEXORA_UI_SHOTS"); !folder.isEmpty())
        qt::harness::SaveScreenshot(page, QString::fromLocal8Bit(folder) + "/exposure-preview.png");
    EXPECT_EQ(page.Readout(), "R:" + channel(before, 0) + "/" + channel(after, 0) + "\nG:" + channel(before, 8) + "/" +
                                  channel(after, 8) + "\nB:" + channel(before, 16) + "/" + channel(after, 16));
}

} // namespace
} // namespace pexora::app
