// The progress dialogs off screen: built from their templates; Enter never ends them, Enter on
// the focused Cancel button and Escape cancel; optics lock and set-up ignore both; the manual
// focus close box cancels; the set-up dialog hides the dialog it runs over.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/core/tests/scripted_scanner_fixture.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/dialog_runs.h"
#include "platform/clock.h"

namespace pexora::qt {
namespace {

using namespace core;

// A worker that runs until the test lets it go.
class HeldWork final : public WorkProgress {
public:
    HeldWork(CoreContext& context, ProgressRunner& runner, int dialogId, bool cancellable)
        : WorkProgress(context, runner, dialogId), cancellable_(cancellable) {}
    // The worker blocks in the lambda until Release() and then reports success, so a test decides
    // how long the operation runs. The lambda reads this object's members, so the object must
    // outlive the worker.
    void OnShown() override {
        StartWorker([this] {
            std::unique_lock lock(mutex_);
            // The flag is tested before the first sleep, so a Release() that comes before the
            // worker gets here is not lost, and a spurious wake-up just sleeps again.
            changed_.wait(lock, [this] { return released_; });
            return true;
        });
    }
    bool UserCanCancel() const override { return cancellable_; }
    // Called on the test's thread while the worker waits on its own. The flag changes under the
    // mutex the wait uses; without this call the worker never returns and the dialog stays up.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    bool cancellable_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

class ProgressDialogTest : public fixtures::ScriptedScannerTest {
protected:
    platform::ManualClock clock;
    QtProgressRunner runner;

    void SetUp() override {
        fixtures::ScriptedScannerTest::SetUp();
        context.clock.put(clock);
    }
    // Runs the operation's dialog and acts on it once it is shown.
    int run(WorkProgress& operation, const std::function<void(CProgressDialog&)>& act) {
        return RunAndAct(runner, operation, act);
    }
    QString text(int id) const { return QString::fromStdString(context.LoadString(id)); }
};

TEST_F(ProgressDialogTest, EnterNeverEndsTheDialogWhileCancelOnItAndEscapeCancel) {
    enum class Key { EnterOnDialog, EnterOnCancel, Escape };
    const struct {
        const char* name;
        Key key;
        bool cancels;
    } cases[] = {
        {"Enter on the dialog", Key::EnterOnDialog, false},
        {"Enter on the focused Cancel", Key::EnterOnCancel, true},
        {"Escape", Key::Escape, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh work, because released_ is never set back to false.
        HeldWork work(context, runner, 3021, true);
        const int result = run(work, [&](CProgressDialog& dialog) {
            auto* cancel = Control<QPushButton>(dialog, progress::kCancelButton);
            ASSERT_NE(cancel, nullptr);
            EXPECT_FALSE(cancel->isEnabled()) << "created disabled";
            EXPECT_EQ(dialog.windowTitle(), "Pexora Scan");
            // A disabled button takes neither focus nor key presses, so without this the
            // Enter-on-Cancel case would prove nothing.
            dialog.EnableCancel(true);
            switch (c.key) {
            case Key::EnterOnDialog: QTest::keyClick(&dialog, Qt::Key_Return); break;
            case Key::EnterOnCancel:
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Return);
                break;
            case Key::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            }
            QTest::qWait(450);   // two timer turns: the worker still runs, so the dialog stays
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(work.cancelled(), c.cancels);
            // An accepted cancel shows in the status text and the disabled button before the
            // worker returns, while the dialog itself stays up.
            if (c.cancels) {
                EXPECT_EQ(Control<QLabel>(dialog, progress::kStatusText)->text(), text(progress::kCancelAccepted));
                EXPECT_FALSE(cancel->isEnabled());
            }
            work.Release();
        });
        // The worker returns true in each case, so kIdCancel can come only from the recorded
        // cancel, not from a failed worker.
        EXPECT_EQ(result, c.cancels ? kIdCancel : kIdOk);
    }
}

TEST_F(ProgressDialogTest, OpticsLockAndSetUpIgnoreEnterAndEscape) {
    HeldWork work(context, runner, 3041, false);
    const int result = run(work, [&](CProgressDialog& dialog) {
        EXPECT_EQ(Control<QPushButton>(dialog, progress::kCancelButton), nullptr);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        // The close request must be ignored like the two keys; the wait after it gives a late
        // close time to show.
        dialog.close();
        QTest::qWait(250);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(work.cancelled());
        work.Release();
    });
    EXPECT_EQ(result, kIdOk);
}

TEST_F(ProgressDialogTest, TheManualFocusCloseBoxCancels) {
    CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    FocusCheckInfo measure{};
    measure.measure = 20;
    library.reportFocusDuringNextAction({measure});
    CManualFocusProgress focus(context, runner, *scanner, frame, -1, -1);
    const int result = run(focus, [&](CProgressDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("マニュアルフォーカス"));
        auto* bar = Control<QScrollBar>(dialog, progress::kFocusScrollBar);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), -200);
        EXPECT_EQ(bar->maximum(), 200);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(focus.state().position, 1);
        // On a plain scroll bar this action would go to the minimum, -200 here; the position is
        // expected to return from 1 to 0 instead.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(focus.state().position, 0) << "Home is the neutral position";
        dialog.close();
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(focus.cancelled());
    // The script had a measure of 20 to report, yet the cancelled run leaves 0 in the frame
    // setting.
    EXPECT_EQ(frame.focusMeasured, 0);
}

TEST_F(ProgressDialogTest, TheSetUpDialogHidesTheDialogItRunsOver) {
    context.modelConfig.ScannerType = 8;
    HeldWork work(context, runner, 3024, true);
    CSetupProgress setup(context, runner, *scanner);
    bool outerHidden = false;
    int setupResult = 0;
    const int result = run(work, [&](CProgressDialog& dialog) {
        EXPECT_TRUE(dialog.isVisible());
        // The timer is queued first because RunModal() does not return until the set-up dialog
        // ends. It fires inside that nested run, where Current() is the inner dialog and the
        // locals captured by reference are still alive.
        QTimer::singleShot(50, [&] {
            CProgressDialog* inner = runner.Current();
            ASSERT_NE(inner, &dialog);
            EXPECT_EQ(Control<QLabel>(*inner, progress::kStatusText)->text(), text(progress::kSettingUp));
            outerHidden = dialog.isHidden();
        });
        setupResult = runner.RunModal(setup);
        EXPECT_TRUE(dialog.isHidden()) << "hidden until it ends";
        // The outer worker is held until now, so the outer dialog cannot end by itself while the
        // set-up dialog runs over it.
        work.Release();
    });
    EXPECT_TRUE(outerHidden);
    EXPECT_EQ(setupResult, kIdOk);
    EXPECT_EQ(result, kIdOk);
}

} // namespace
} // namespace pexora::qt
