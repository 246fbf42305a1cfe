/*
 * Runs an operation's work on a thread of its own and turns its outcome into the dialog's result
 * on the UI thread. The two sides share atomic flags: the worker sets cancel on failure and then
 * finished, and the timer reads them, joins the thread and answers OK or Cancel. A result asked
 * for earlier waits until a running worker is done.
 */
#include "app/core/scan/work_progress.h"

#include <algorithm>

#include "app/core/core_context.h"

namespace pexora::core {

int ProgressRunner::RunModalFromAnyThread(WorkProgress& operation) {
    if (OnUiThread()) return RunModal(operation);
    int result = kIdCancel;
    // The lambda captures locals by reference, which relies on Send returning only after the call
    // ran; Post would let it outlive them.
    Send([&] { result = RunModal(operation); });
    return result;
}

void ProgressRunner::Opened(WorkProgress& operation) { open_.insert(open_.begin(), &operation); }

void ProgressRunner::Closed(WorkProgress& operation) { std::erase(open_, &operation); }

WorkProgress::WorkProgress(CoreContext& context, ProgressRunner& runner, int dialogId)
    : context_(context), runner_(runner), dialogId_(dialogId) {}

WorkProgress::~WorkProgress() {
    if (worker_.joinable()) worker_.join();
}

void WorkProgress::StartWorker(std::function<bool()> work) {
    if (worker_.joinable()) return;
    worker_ = std::thread([this, work = std::move(work)] {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
            ok = false;
        }
        // Set before finished, because OnTimer reads cancel once it has seen finished; the other
        // order could report a failed operation as OK.
        if (!ok) cancel_ = true;
        finished_ = true;   // the worker's last step: the timer may end the dialog from here on
    });
}

std::optional<int> WorkProgress::EndRequested() const {
    const int result = endResult_;
    return result != 0 ? std::optional<int>(result) : std::nullopt;
}

std::optional<int> WorkProgress::OnTimer() {
    // A worker that was started ends the dialog only once it has finished, whatever asked first.
    if (worker_.joinable()) {
        if (!started_ || !finished_) return std::nullopt;
        worker_.join();   // finished was its last step
        // A result given to EndDialog wins over the cancel flag, even when the work failed; 0
        // stands for no request.
        if (const auto early = EndRequested()) return early;
        return cancel_ ? kIdCancel : kIdOk;
    }
    return EndRequested();
}

void WorkProgress::OnCancel() {
    if (!UserCanCancel()) return;
    SetStatusTextId(progress::kCancelAccepted);
    view().EnableCancel(false);
    cancel_ = true;
}

void WorkProgress::SetStatusTextId(int id) { view().SetStatusText(context_.LoadString(id)); }

void WorkProgress::CallbackHandled() { view().CallbackReached(++callbacks_); }

void WorkProgress::ShowMessageOnUi(int stringId) {
    runner_.Send([this, stringId] { context_.ShowMessage(stringId, kBoxOk); });
}

} // namespace pexora::core
