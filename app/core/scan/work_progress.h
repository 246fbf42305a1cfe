// The protocol between a progress dialog and the worker thread that runs its device or file
// operation, without any toolkit: the started, finished and cancel flags, the worker started once
// under a guard that always sets finished, the 200 ms timer's decision to end the dialog, and a
// cancel that shows its text and disables Cancel at once. The dialog itself is a ProgressView
// (the Qt window in the program, a recording one in tests); the UI thread is a ProgressRunner.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/scanner/scanner_select.h"

namespace pexora::core {

class CoreContext;
class WorkProgress;

// Controls of the progress templates.
namespace progress {
inline constexpr int kCancelButton = 2;
inline constexpr int kStatusText = 2026;
inline constexpr int kProgressBar = 2255;
inline constexpr int kRightText = 2351;
inline constexpr int kCancelAccepted = 9121;   // "the cancel is taken, the work stops"
inline constexpr int kTimerMilliseconds = 200;
// What a callback answers to stop the library.
inline constexpr std::int32_t kStop = 8;
} // namespace progress

// The window of one progress operation. Every call may come from the worker or the library's
// threads; an implementation carries it to the UI thread as a queued call.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void EnableCancel(bool enable) = 0;
    virtual void ShowProgressBar(bool show) = 0;
    virtual void SetProgress(std::int32_t position, std::int32_t range) = 0;
    // The manual focus meter should be painted again.
    virtual void RepaintMeter() {}
    // Hidden while the set-up dialog runs over it.
    virtual void Hide() = 0;
    // The operation reached its n-th callback (n from 1) with the block handled: a scripted view
    // may press Cancel here; a window does nothing.
    virtual void CallbackReached(int /*n*/) {}
};

// The UI thread of the progress dialogs: runs a dialog modally and carries calls to the thread.
class ProgressRunner {
public:
    virtual ~ProgressRunner() = default;
    // UI thread: shows the dialog, starts its operation and returns IDOK or IDCANCEL.
    virtual int RunModal(WorkProgress& operation) = 0;
    // Any thread: runs the call on the UI thread later.
    virtual void Post(std::function<void()> call) = 0;
    // Any thread: runs the call on the UI thread and returns once it ran (at once on the UI thread).
    virtual void Send(std::function<void()> call) = 0;
    virtual bool OnUiThread() const = 0;

    // A dialog run from any thread: a worker reaches it through Send.
    int RunModalFromAnyThread(WorkProgress& operation);
    // The open dialogs, newest first (UI thread only).
    const std::vector<WorkProgress*>& OpenDialogs() const { return open_; }

protected:
    void Opened(WorkProgress& operation);
    void Closed(WorkProgress& operation);

private:
    std::vector<WorkProgress*> open_;
};

class WorkProgress {
public:
    WorkProgress(CoreContext& context, ProgressRunner& runner, int dialogId);
    virtual ~WorkProgress();   // the worker has finished by then; it is joined here
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    int DialogId() const { return dialogId_; }
    CoreContext& context() const { return context_; }
    ProgressRunner& runner() const { return runner_; }

    // ---- UI thread, called by the runner in this order ----
    void Attach(ProgressView& view) { view_ = &view; }
    void MarkStarted() { started_ = true; }
    // Dialog initialisation; may end the dialog at once (EndDialog).
    virtual void OnInitDialog() {}
    // The dialog became visible: the operation's worker starts here.
    virtual void OnShown() {}
    // The 200 ms timer: the result once the dialog should end.
    std::optional<int> OnTimer();
    // Cancel button, Escape or the close box: shows the cancel text, disables Cancel and sets
    // the flag; the dialog ends when the worker has finished.
    virtual void OnCancel();
    // Whether the user can cancel at all (optics lock and set-up cannot).
    virtual bool UserCanCancel() const { return true; }
    virtual void OnClosed() {}

    // ---- any thread ----
    bool cancelled() const { return cancel_; }
    void SetCancel() { cancel_ = true; }
    bool finished() const { return finished_; }
    bool started() const { return started_; }
    std::optional<int> EndRequested() const;
    // The view; valid between Attach and the end of RunModal.
    ProgressView& view() const { return *view_; }

protected:
    // Starts the worker once. work returns false on failure, which sets cancel like an
    // exception out of it does; finished is always its last step.
    void StartWorker(std::function<bool()> work);
    bool WorkerStarted() const { return worker_.joinable(); }
    // Ends the dialog with that result at the next timer (any thread).
    void EndDialog(int result) { endResult_ = result; }
    // The status text of a string-table id.
    void SetStatusTextId(int id);
    // Counts a callback whose block was handled and tells the view (for scripted cancels).
    void CallbackHandled();
    // Shows a string-table message with OK on the UI thread, the caller waiting for it.
    void ShowMessageOnUi(int stringId);

private:
    CoreContext& context_;
    ProgressRunner& runner_;
    int dialogId_;
    ProgressView* view_ = nullptr;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<int> endResult_{0};
    std::atomic<int> callbacks_{0};
    std::thread worker_;
};

} // namespace pexora::core
