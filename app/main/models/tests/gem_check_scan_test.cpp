// The GEM page's check scan through lib/libQFSLib.so, the real device layer and transport with the
// simulated model-8 scanner holding a six-frame strip: frame 2 previewed, then checked over an area
// of its preview. The scan is 8 bits over that area even with 16-bit capture chosen; the frame's
// trimming rectangle, size locks and the capture mode come back after OK, Cancel and a failing
// device.
#include <gtest/gtest.h>

#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/prefs/preferences.h"
#include "app/main/models/gem_check_scan.h"
#include "app/main/tests/model8_strip.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;

class GemCheckScan : public app::testing::Model8StripTest {
protected:
    void SetUp() override {
        Model8StripTest::SetUp();
        PreviewCurrentFrame();
        core::CPreferences& prefs = context.GetPreferences();
        prefs.Word(core::PrefKey::kCaptureMode) = 1;   // 16 bits chosen
        prefs.Word(core::PrefKey::kGemOn) = 1;
        prefs.Word(core::PrefKey::kGemLevel) = 60;
        frame().GetScanSetting().area.inputLock = 1;
        frame().GetScanSetting().area.outputLock = 1;
    }
    // A small area in the middle of the trimmed preview (the grain reduction is slow work).
    core::Rect middleArea() {
        const core::Rect trim = frame().GetTrimRectInView();
        const std::int32_t x = (trim.left + trim.right) / 2, y = (trim.top + trim.bottom) / 2;
        return {x - 8, y - 5, x + 8, y + 5};
    }
    void expectRestored(const core::Rect& trim, const char* what) {
        EXPECT_EQ(frame().GetTrimRectInView(), trim) << what;
        EXPECT_EQ(frame().GetScanSetting().area.inputLock, 1) << what;
        EXPECT_EQ(frame().GetScanSetting().area.outputLock, 1) << what;
        EXPECT_EQ(context.GetPreferences().Word(core::PrefKey::kCaptureMode), 1) << what;
    }
};

TEST_F(GemCheckScan, ScansTheAreaIn8BitsAndPutsTheFrameBack) {
    const core::Rect trim = frame().GetTrimRectInView();
    const core::Rect area = middleArea();
    core::CImageBuffer image;
    ASSERT_EQ(RunGemCheckScan(services(), area, image), core::kIdOk) << runner.last()->text();
    EXPECT_EQ(image.GetBitsPerChannel(), 8);
    EXPECT_EQ(image.GetType(), core::imagetype::kRgb8);
    // The area's shape, at the output resolution: much larger than the preview's pixels.
    const double areaRatio = double(area.right - area.left) / (area.bottom - area.top);
    EXPECT_NEAR(double(image.GetWidth()) / image.GetHeight(), areaRatio, 0.05 * areaRatio);
    EXPECT_GT(image.GetWidth(), area.right - area.left);
    expectRestored(trim, "after OK");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GemCheckScan, CancelAndADeviceFailurePutTheFrameBackToo) {
    const core::Rect trim = frame().GetTrimRectInView();
    {
        runner.CancelAtCallback(2);
        core::CImageBuffer image;
        EXPECT_EQ(RunGemCheckScan(services(), middleArea(), image), core::kIdCancel);
        runner.CancelAtCallback(-1);
        expectRestored(trim, "after Cancel");
    }
    {
        ASSERT_TRUE(scanners.sim.injectFault(core::fixtures::kModel8Path, "SET_WINDOW#* -> transport-failure"));
        core::CImageBuffer image;
        EXPECT_EQ(RunGemCheckScan(services(), middleArea(), image), core::kIdCancel);
        expectRestored(trim, "after a failure");
        EXPECT_FALSE(messages.shown().empty());   // the failure was shown
    }
}

} // namespace
} // namespace pexora::mainui
