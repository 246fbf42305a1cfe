// The easy wizard's windows off screen on the simulated model 9: the whole wizard by keyboard
// (Tab to a control, Space to press it), Enter and Escape closing nothing, page 3's index scan
// after its timer with the thumbnails arriving in order, a run of two frames to files, a
// preview cancelled in its progress dialog, the save dialog answered by keyboard; the
// user-interface thread's worst gap meanwhile.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/easy/tests/installed_home.h"
#include "app/easy/wizard/easy_wizard.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/modal_driver.h"

namespace pexora::core::easy_testing {
namespace {

using easy::C7146EasySheet;
using easy::EasyWizardSettings;
constexpr qint64 kWorstGap = 250;   // milliseconds

// Moves the focus with Tab until it reaches the control; false when the chain never gets there.
bool TabTo(QWidget& window, QWidget* target) {
    // A progress dialog that has closed leaves no window active off screen.
    if (!window.isActiveWindow()) {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) return false;
    }
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Tab to the control, then Space.
void Press(QWidget& window, QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(TabTo(window, target)) << "no Tab reaches control " << qt::ControlId(*target);
    QTest::keyClick(target, Qt::Key_Space);
}

class EasyWizardWindow : public EasyInstalledSession {
protected:
    EasyWizardSettings settings;

    void SetUp() override {
        EasyInstalledSession::SetUp();
        if (HasFatalFailure()) return;
        settings.frameFlags.fill(0);
        settings.frameFlags[0] = 1;
    }
};

TEST_F(EasyWizardWindow, TheWholeWizardByKeyboardWithItsIndexScanAndARunWhileTheInterfaceAnswers) {
    C7146EasySheet sheet(context, *scanner, settings, {&save});
    qt::CWizardSheet& window = sheet.Window();
    QPushButton* next = window.Button(ui::kWizardNextButton);
    qt::harness::LatencyProbe probe;
    qint64 indexGap = -1, runGap = -1;
    std::vector<int> pages;
    int scansSeen = 0;

    qt::harness::ModalDriver driver;
    driver.When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(), [&](QWidget&) {
        // Enter and Escape on the first page close nothing.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.Model().ActiveIndex(), 0);
        Press(window, next);                                   // page 2, an index scan chosen
        pages.push_back(window.Model().ActiveIndex());
        probe.Start();
        Press(window, next);                                   // page 3: Next waits for the timer
        pages.push_back(window.Model().ActiveIndex());
        EXPECT_FALSE(next->isEnabled());
        // The timer runs the index scan in its progress dialog; this loop waits until it is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.indexPending == 0; }, 60000));
        probe.Stop();
        indexGap = probe.WorstGap();
        EXPECT_TRUE(next->isEnabled());
    });
    // The index scan's dialog: nothing to do but let it run.
    driver.When(qt::harness::ModalDriver::Is<qt::CProgressDialog>(), [&](QWidget&) { ++scansSeen; });
    QTimer::singleShot(0, &window, [&] {
        // Wait for the driver's first step, then go on from page 3 by keyboard.
        ASSERT_TRUE(QTest::qWaitFor([&] { return indexGap >= 0; }, 90000));
        easy::CEasySelectFramePage& frames = sheet.FramePage();
        EXPECT_EQ(frames.Arrivals(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
        // Frames 2 and 4 chosen in the gallery, the second with Ctrl held.
        qt::CGalleryCtrl* gallery = frames.Gallery();
        for (const auto& [k, keys] : {std::pair{1, Qt::NoModifier}, std::pair{3, Qt::ControlModifier}}) {
            const Rect cell = gallery->Model().CellRect(k);
            QTest::mouseClick(gallery->viewport(), Qt::LeftButton, keys,
                              QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        }
        EXPECT_EQ(frames.Model().Selection(), (std::vector<std::int32_t>{1, 3}));
        Press(window, next);                                   // page 4
        Press(window, next);                                   // page 5 (colour film)
        pages.push_back(window.Model().ActiveIndex());
        Press(window, next);                                   // page 6
        pages.push_back(window.Model().ActiveIndex());
        EXPECT_EQ(next->text(), "実行");
        ASSERT_EQ(window.Model().ActiveIndex(), 5);
        EXPECT_EQ(qt::Control<QLabel>(*window.Page(5), 2435)->text(), "2");
        EXPECT_EQ(qt::Control<QLabel>(*window.Page(5), 2437)->text(), "15型以下のモニタで見る");
        probe.Start();
        Press(window, next);                                   // the run; the wizard closes after it
    });
    const int result = sheet.DoModal();
    probe.Stop();
    runGap = probe.WorstGap();
    EXPECT_EQ(result, ui::kWizardOk);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_TRUE(fs::exists(out / "scan02.tif"));
    EXPECT_TRUE(fs::exists(out / "scan04.tif"));
    EXPECT_GE(scansSeen, 1);
    EXPECT_LT(indexGap, kWorstGap);
    EXPECT_LT(runGap, kWorstGap);
    std::printf("[ figure ] easy wizard: worst gap %lld ms during the index scan, %lld ms during the run\n", indexGap,
                runGap);
}

TEST_F(EasyWizardWindow, CancelInThePreviewsProgressDialogStopsTheRunAndKeepsTheLastPage) {
    settings.doIndex = 0;
    C7146EasySheet sheet(context, *scanner, settings, {&save});
    qt::CWizardSheet& window = sheet.Window();
    bool cancelled = false;
    int activeAfter = -1;
    qt::harness::ModalDriver driver;
    driver.When(qt::harness::ModalDriver::Is<qt::CProgressDialog>(), [&](QWidget& dialog) {
        // Cancel as soon as the dialog lets it be pressed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qt::FindControl(dialog, 2) && qt::FindControl(dialog, 2)->isEnabled(); }, 30000));
        qt::harness::ClickControl(dialog, 2);
        cancelled = true;
    });
    QTimer::singleShot(0, &window, [&] {
        for (int i = 0; i < 5; ++i) window.Model().Next();
        ASSERT_EQ(window.Model().ActiveIndex(), 5);
        window.Model().Next();   // the run
        activeAfter = window.Model().ActiveIndex();
        window.reject();
    });
    EXPECT_EQ(sheet.DoModal(), ui::kWizardCancel);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(activeAfter, 5);
    EXPECT_FALSE(fs::exists(out / "scan01.tif"));
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(EasyWizardWindow, TheSaveDialogByKeyboardAndNoFrameChosenEndsTheWizardWithNothingScanned) {
    settings.doIndex = 0;
    settings.frameFlags.fill(0);
    C7146EasySheet sheet(context, *scanner, settings);   // the program's own save dialog
    qt::CWizardSheet& window = sheet.Window();
    const fs::path chosen = out / "nothing.tif";
    bool typed = false;
    qt::harness::ModalDriver driver;
    driver.When(qt::harness::ModalDriver::Is<QFileDialog>(), [&](QWidget& dialog) {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* name = QApplication::focusWidget();
        ASSERT_TRUE(name);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QString::fromStdString(chosen.string()));
        QTest::keyClick(name, Qt::Key_Return);
        typed = true;
    });
    const std::size_t from = recorder->mark();
    QTimer::singleShot(0, &window, [&] {
        window.Model().Next();
        window.Model().Next();
        sheet.FramePage().Model().SelectionChanged({});      // page 3: every frame cleared
        for (int i = 0; i < 4; ++i) window.Model().Next();   // to the summary, then the run
    });
    EXPECT_EQ(sheet.DoModal(), ui::kWizardOk);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(fs::is_empty(out));
    for (const auto& call : recorder->since(from)) EXPECT_NE(call.name, "QFSAction");
}

} // namespace
} // namespace pexora::core::easy_testing
