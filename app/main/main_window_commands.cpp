// The main window's internal commands, its keyboard and its quit rule: routing to the shown
// pages, the window's own commands, the accelerators of table 5000 and the scanner operations
// that the keyboard reaches (set-up, optics lock).
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <string>

#include "app/core/batch/batch_queue.h"
#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/frames/main_window_commands.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_select.h"
#include "app/main/main_window.h"
#include "app/main/models/command_routing.h"
#include "app/main/models/main_window_states.h"
#include "app/main/pages/main_window_page.h"
#include "app/qt/accel_helper.h"
#include "app/qt/display.h"
#include "app/qt/progress_dialog.h"

namespace pexora::app {
namespace {

namespace cmd = mainui::command;

constexpr int kOpticsLockQuestion = 9161;   // "光学部をロック位置に移動します"
constexpr int kOpticsLockDone = 9097;       // "移動が完了しました\n..."
constexpr std::int32_t kHolderAps = 4;

// The scanner types whose set-up runs in the set-up dialog; the others set up on this thread.
constexpr std::int32_t kSetupDialogTypes[] = {4, 8, 9};

// The pages that batches disable and enable, with the window itself.
constexpr int kBatchPages[] = {mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kExposureTab};

// A control that takes the Delete key itself: an edit box, or the edit part of a combo box.
bool EditsText(const QWidget& widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) return !line->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QTextEdit*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget);
}

} // namespace

void CPQDlog::OnCommand(int command) {
    Trace("command " + std::to_string(command));
    const auto shown = [this](int tab) {
        const MainWindowPage* page = Page(tab);
        return page && page->isVisible();
    };
    bool handled = false;
    for (int tab : mainui::PagesOfferedCommand(command, shown))
        if (Page(tab)->HandleCommand(command)) {
            handled = true;
            break;
        }
    if (!handled) HandleOwnCommand(command);
    CheckQuit();
}

void CPQDlog::HandleOwnCommand(int command) {
    switch (command) {
    case cmd::kRewindAtQuit: RewindAtQuit(); break;
    case cmd::kCheckOut: NotifyPages({mainui::kCorrectionTab}, PageNotice::CheckOut); break;
    case cmd::kRebuildFrames:
        if (!isVisible()) break;
        Frames().RebuildFramesKeepJobs(context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                       context_.GetCurrentFilmType());
        ReloadPages();
        break;
    case cmd::kUiDisable: UiEnable(false); break;
    case cmd::kUiEnable: UiEnable(true); break;
    case cmd::kEndNavigation: NotifyPages({mainui::kCorrectionTab}, PageNotice::EndNavigation); break;
    case cmd::kStartNavigation: NotifyPages({mainui::kCorrectionTab}, PageNotice::StartNavigation); break;
    case cmd::kScannerSetup: ScannerSetup(); break;
    case cmd::kOpticsLock: OpticsLock(); break;
    case cmd::kFrameChanged:
        NotifyPages({mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kGemTab},
                    PageNotice::FrameChanged);
        break;
    case cmd::kReloadIndex: NotifyPages({mainui::kIndexTab}, PageNotice::ReloadGallery); break;
    case cmd::kReloadPreview: NotifyPages({mainui::kPreviewTab}, PageNotice::ReloadImage); break;
    case core::command::kWizardStart:
    case core::command::kWizardNextScan:
        // Device work, as the device buttons': the timer leaves the controls alone meanwhile.
        controlsReady_ = false;
        if (command == core::command::kWizardStart) OnWizStart();
        else OnWizNextScan();
        controlsReady_ = true;
        break;
    case core::command::kWizardDone: OnWizDone(); break;
    case core::command::kWizardStartFailed: OnWizStartFail(); break;
    default: break;   // 32775 and the routed commands no page took: nothing
    }
}

void CPQDlog::NotifyPages(std::initializer_list<int> tabs, PageNotice notice) {
    for (int tab : tabs)
        if (MainWindowPage* page = Page(tab)) page->Notify(notice);
}

void CPQDlog::ReloadPage(int tab) {
    if (MainWindowPage* page = Page(tab)) page->Reload();
}

void CPQDlog::UiEnable(bool enable) {
    if (enable && context_.modelConfig.customWizard == 1 && wizardRunActive_) {
        // The wizard's next frame, once the batch that ended has returned; the pages stay disabled.
        commands_.Post(cmd::kWizardNextScan);
    } else {
        for (int tab : kBatchPages)
            if (MainWindowPage* page = Page(tab)) qt::EnableAllChildren(*page, enable);
    }
    setEnabled(enable);
    if (enable && !wizardRunActive_ && !(batch_ && batch_->Failed()) &&
        context_.GetPreferences().Word(core::pref::kQuitAfterScan) == 1)
        quitRequested_ = true;
}

void CPQDlog::CheckQuit() {
    if (!quitRequested_ || closePosted_ || destroyed_) return;
    if (batch_ && !batch_->Entries().empty()) return;
    if (context_.modelConfig.rewindAtQuit == 1 && !rewindAtQuitDone_) {
        if (rewindAtQuitPosted_) return;
        rewindAtQuitPosted_ = true;
        commands_.Post(cmd::kRewindAtQuit);
        return;
    }
    // Posted, so that the command or the batch that asked ends first.
    closePosted_ = true;
    QTimer::singleShot(0, this, [this] {
        closePosted_ = false;
        if (isVisible()) close();
    });
}

void CPQDlog::RewindAtQuit() {
    if (rewindAtQuitDone_) return;
    scanner_.refreshViaHook = 0;
    if (scanner_.CanAutoRewind() && context_.GetPreferences().Word(core::pref::kApsRewindAtEject) == 1 &&
        scanner_.GetHolderKind() == kHolderAps)
        Rewind();
    rewindAtQuitDone_ = true;
}

void CPQDlog::ScannerSetup() {
    controlsReady_ = false;
    const std::int32_t type = context_.modelConfig.ScannerType;
    if (std::find(std::begin(kSetupDialogTypes), std::end(kSetupDialogTypes), type) != std::end(kSetupDialogTypes)) {
        core::CSetupProgress setup(context_, Progress(), scanner_);
        Progress().RunModal(setup);
    } else {
        scanner_.Initialize();
    }
    controlsReady_ = true;
}

void CPQDlog::OpticsLock() {
    controlsReady_ = false;
    if (context_.ShowMessage(kOpticsLockQuestion, core::kBoxOkCancel) == core::kAnswerOk) {
        core::COpticsLockProgress lock(context_, Progress(), scanner_);
        if (Progress().RunModal(lock) == core::kIdOk) {
            context_.ShowMessage(kOpticsLockDone);
            quitRequested_ = true;
        }
    }
    controlsReady_ = true;
}

bool CPQDlog::FilterKey(QWidget& receiver, QKeyEvent& key) {
    // Delete belongs to the edit box that has the focus; the table's other keys are commands.
    const bool deleteInEdit = key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier && EditsText(receiver);
    if (!deleteInEdit && accelerators_ && accelerators_->Translate(key)) return true;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;   // no button is pressed and nothing closes from the keyboard
    default: return false;
    }
}

} // namespace pexora::app
