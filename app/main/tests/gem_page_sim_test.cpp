// The Digital GEM tab through lib/libQFSLib.so, the real device layer and transport with the
// simulated model-8 scanner holding a six-frame strip: frame 2 previewed, shown corrected with its
// check area selected; the check button scans that area (or the whole preview when nothing is
// selected) and shows it on the right; the frame's trimming, locks and capture mode come back; the
// check image goes when another frame is current by the time the tab is shown again.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/pages/exposure_page.h"
#include "app/main/pages/gem_page.h"
#include "app/main/tests/model8_strip.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/screenshot.h"

namespace pexora::app {
namespace {

namespace film = core::film;
using namespace mainui;

class GemPageSim : public testing::Model8StripTest {
protected:
    void SetUp() override {
        Model8StripTest::SetUp();
        PreviewCurrentFrame();
        // The grain reduction itself is the library's (and slow); its check scan is tested with
        // it on beside the scan helper.
        core::CPreferences& prefs = context.GetPreferences();
        prefs.Word(core::PrefKey::kGemOn) = 0;
        prefs.Word(core::PrefKey::kCaptureMode) = 1;
        frame().GetScanSetting().area.inputLock = 1;
        frame().GetScanSetting().area.outputLock = 1;
    }
    void expectRestored(const core::Rect& trim) {
        EXPECT_EQ(frame().GetTrimRectInView(), trim);
        EXPECT_EQ(frame().GetScanSetting().area.inputLock, 1);
        EXPECT_EQ(frame().GetScanSetting().area.outputLock, 1);
        EXPECT_EQ(context.GetPreferences().Word(core::PrefKey::kCaptureMode), 1);
    }
};

TEST_F(GemPageSim, ChecksTheSelectedAreaOrTheWholePreviewAndDropsTheCheckOnAnotherFrame) {
    CGemPage page(context, nullptr);
    page.SetScanServices([this] { return std::optional<core::ProgressServices>(services()); });
    page.resize(620, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.Reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Rendering(); }, 20000));
    ASSERT_NE(page.AreaView()->Model().Image(), nullptr);
    const core::Rect area = page.AreaView()->Model().Selection();
    EXPECT_EQ(area, frame().GetGemAreaInView());
    ASSERT_GT(area.width(), 0);
    const core::Rect trim = frame().GetTrimRectInView();

    qt::Control<QAbstractButton>(page, kGemCheckButton)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Rendering(); }, 20000));
    const core::CDibBitmap* checked = page.CheckView()->Model().Image();
    ASSERT_NE(checked, nullptr) << runner.last()->text();
    EXPECT_EQ(checked->GetBitsPerPixel(), 24);
    const core::BitmapSize areaSize = checked->GetSize();
    EXPECT_GT(areaSize.cx, area.width());   // at the output resolution
    expectRestored(trim);
    if (const QByteArray folder = qgetenv("PEXORA_UI_SHOTS"); !folder.isEmpty())
        qt::harness::SaveScreenshot(page, QString::fromLocal8Bit(folder) + "/gem-preview.png");

    page.AreaView()->Model().SetSelection({}, true);
    qt::Control<QAbstractButton>(page, kGemCheckButton)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Rendering(); }, 20000));
    ASSERT_NE(page.CheckView()->Model().Image(), nullptr);
    const core::BitmapSize wholeSize = page.CheckView()->Model().Image()->GetSize();
    const core::BitmapSize preview = page.AreaView()->Model().Image()->GetSize();
    EXPECT_GT(wholeSize.cx, areaSize.cx);
    EXPECT_NEAR(double(wholeSize.cx) / wholeSize.cy, double(preview.cx) / preview.cy, 0.05);
    expectRestored(trim);

    context.frames().SetCurrentFrame(film::k35mm, 2);
    page.hide();
    page.show();
    EXPECT_EQ(page.CheckView()->Model().Image(), nullptr);
    EXPECT_TRUE(messages.shown().empty());
}

// With the program's progress dialogs the UI thread keeps serving events while a check scan and a
// simulation prescan run, and the dialog's Cancel (Escape) ends a check scan with the frame put
// back and the last check image kept.
TEST_F(GemPageSim, TheUiThreadStaysResponsiveAndCancelWorks) {
    QWidget window;
    window.resize(620, 360);
    qt::QtProgressRunner qtRunner(&window);
    core::InstallSetupDialog(*scanner, context, qtRunner);   // the device's own dialogs too
    const auto qtServices = [&] { return core::ProgressServices{context, *scanner, qtRunner, *frames}; };
    CGemPage gem(context, &window);
    gem.resize(620, 360);
    gem.SetScanServices([&] { return std::optional<core::ProgressServices>(qtServices()); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    gem.Reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gem.Rendering(); }, 20000));
    const core::Rect trim = frame().GetTrimRectInView();

    qt::harness::LatencyProbe probe;
    QElapsedTimer took;
    took.start();
    probe.Start();
    qt::Control<QAbstractButton>(gem, kGemCheckButton)->click();
    probe.Stop();
    std::printf("[ figure ] check scan: %lld ms, worst gap %lld ms\n", static_cast<long long>(took.elapsed()),
                static_cast<long long>(probe.WorstGap()));
    EXPECT_LT(probe.WorstGap(), 250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gem.Rendering(); }, 20000));
    const core::CDibBitmap* kept = gem.CheckView()->Model().Image();
    ASSERT_NE(kept, nullptr);
    expectRestored(trim);

    // Escape on the dialog as soon as it shows.
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (qt::CProgressDialog* dialog = qtRunner.Current(); dialog && dialog->isVisible()) dialog->reject();
    });
    cancel.start();
    qt::Control<QAbstractButton>(gem, kGemCheckButton)->click();
    cancel.stop();
    EXPECT_EQ(gem.CheckView()->Model().Image(), kept);
    expectRestored(trim);

    CExposurePage exposure(context, &window);
    exposure.SetPreviewer([&] {
        core::CFrameScanProgress preview(qtServices(), context.frames().GetCurrentFrameIndex(), -1, -1, false, false);
        EXPECT_EQ(qtRunner.RunModal(preview), core::kIdOk);
    });
    exposure.Reload();
    {
        // The frame previewed through these dialogs first, as a user does before simulating. The
        // first preview dialog of the process is the core's and only reported here.
        qt::harness::LatencyProbe first;
        first.Start();
        core::CFrameScanProgress preview(qtServices(), context.frames().GetCurrentFrameIndex(), -1, -1, false, false);
        EXPECT_EQ(qtRunner.RunModal(preview), core::kIdOk);
        first.Stop();
        std::printf("[ figure ] first preview through the dialogs: worst gap %lld ms\n",
                    static_cast<long long>(first.WorstGap()));
    }
    took.restart();
    probe.Start();
    qt::Control<QAbstractButton>(exposure, kExposureSimulate)->click();
    probe.Stop();
    std::printf("[ figure ] simulation prescan: %lld ms, worst gap %lld ms\n", static_cast<long long>(took.elapsed()),
                static_cast<long long>(probe.WorstGap()));
    EXPECT_LT(probe.WorstGap(), 250);
    EXPECT_EQ(frame().GetExposure().flag2, 0);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::app
