// The easy program's windows over its shared modules, off screen: the image view's trimming drag
// with the easy rule, Shift held on the keyboard while the mouse drags; and the user-interface
// thread's latency while the easy profile's index scan, prescan and final scan of the simulated
// model 9 run in the progress dialogs.
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

#include "app/core/batch/headless_scan.h"
#include "app/easy/easy_selection_rule.h"
#include "app/easy/tests/easy_model9_session.h"
#include "app/qt/export_dialogs.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/ui_models/tests/test_bitmaps.h"

namespace pexora::core::easy_testing {
namespace {

constexpr qint64 kWorstGap = 250;   // milliseconds

// A mouse move with the buttons and keys the user holds, as the window system sends it.
void MoveHolding(QWidget* surface, QPoint to, Qt::KeyboardModifiers keys) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     keys);
    QApplication::sendEvent(surface, &move);
}

TEST(EasyTrimmingView, ShiftHeldDuringTheDragKeepsTheRectangleSquare) {
    QWidget parent;
    auto* view = new qt::CImageCtrl(&parent, 2356, false);
    parent.resize(200, 200);
    view->setGeometry(0, 0, 200, 200);
    ui::ImageViewModel& model = view->Model();
    model.SetImage(std::make_unique<CDibBitmap>(ui::testing::Gradient(200, 200)));
    model.SetZoomMode(ui::ZoomMode::Fitted, true);
    model.SetToolMode(ui::view_tool::kSelection);
    model.SetSelectionDragRule(ui::EasyProgramSelectionRule());
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const auto display = model.GetImageDisplayRect();
    ASSERT_EQ(display, (Rect{0, 0, 200, 200})) << "one image pixel per client pixel";
    QWidget* surface = view->viewport();

    struct Case {
        const char* what;
        Qt::KeyboardModifiers keys;
        Rect after;
    };
    const Case cases[] = {
        {"Shift held: taller than wide gives up part of its height", Qt::ShiftModifier, {50, 50, 80, 80}},
        {"no key: as dragged", Qt::NoModifier, {50, 50, 80, 120}},
    };
    for (const Case& c : cases) {
        model.SetSelection({}, true);
        QTest::mousePress(surface, Qt::LeftButton, c.keys, {50, 50});
        MoveHolding(surface, {65, 90}, c.keys);
        MoveHolding(surface, {80, 120}, c.keys);
        QTest::mouseRelease(surface, Qt::LeftButton, c.keys, {80, 120});
        EXPECT_EQ(model.Selection(), c.after) << c.what;
    }
}

// The progress dialogs of the easy profile's scans run their device work off the user-interface
// thread: the probe's ticks keep coming through the index scan, the prescan and the final scan
// with its save.
class EasyModel9OnScreen : public EasyModel9Session {
protected:
    QWidget window;
    qt::QtProgressRunner qtRunner{&window};

    void SetUp() override {
        EasyModel9Session::SetUp();
        activeRunner = &qtRunner;
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(EasyModel9OnScreen, TheUserInterfaceStaysFreeDuringTheEasyScans) {
    CFrameStore& store = context.frames();
    qt::harness::LatencyProbe probe;
    probe.Start();

    CIndexScanProgress index(services());
    ASSERT_EQ(qtRunner.RunModal(index), kIdOk);
    ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
    CFrameScanProgress preview(services(), std::vector<std::int32_t>{0});
    ASSERT_EQ(qtRunner.RunModal(preview), kIdOk);
    EXPECT_TRUE(store.HasPreviewCache(film::k35mm, 0));

    RunnerScanDialog scan(context, *scanner, qtRunner);
    qt::RunnerExportDialog exporter(context, qtRunner);
    FrameStoreBatchFrames batchFrames(context, store);
    SaveAs save;
    save.path = (root / "out" / "frame.tif").string();
    fs::create_directories(root / "out");
    CBatchQueue batch(context, *scanner, {&save, &scan, &exporter, &batchFrames, [](int) {}});
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    ASSERT_TRUE(batch.Run()) << (messages.shown().empty() ? "" : messages.shown().back().text);
    EXPECT_TRUE(fs::exists(root / "out" / "frame01.tif"));

    probe.Stop();
    std::printf("[ figure ] easy profile on the simulated model 9, index scan, prescan and final scan: "
                "worst gap %lld ms over %d ticks\n",
                static_cast<long long>(probe.WorstGap()), probe.Ticks());
    EXPECT_LT(probe.WorstGap(), kWorstGap);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core::easy_testing
