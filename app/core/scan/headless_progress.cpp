/*
 * Plays an operation's dialog as a loop on the calling thread and records what its view is told.
 * RunModal attaches a view, opens the operation, then alternates between running queued calls and
 * ticking the timer until OnTimer gives a result. Other threads get in through the queue: Post
 * adds a call and returns, while Send also waits until the call has run or been withdrawn. The
 * runner and each view have a mutex of their own, and neither is held while a queued call or the
 * listener runs.
 */
#include "app/core/scan/headless_progress.h"

#include <chrono>

namespace pexora::core {

using namespace std::chrono_literals;

void RecordingProgressView::record(std::string event) {
    // Comes before the lock, so the listener can read this view without a deadlock, though
    // events() does not hold the event yet. It must also come before the move below.
    runner_.Tell(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void RecordingProgressView::SetStatusText(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (text == text_) return;   // an unchanged text is not set again
        text_ = text;
    }
    // Stays outside the block above because record locks the same non-recursive mutex.
    record("text " + text);
}

void RecordingProgressView::EnableCancel(bool enable) {
    {
        std::lock_guard lock(mutex_);
        cancelEnabled_ = enable;
    }
    record(enable ? "cancel on" : "cancel off");
}

void RecordingProgressView::ShowProgressBar(bool show) { record(show ? "bar on" : "bar off"); }

void RecordingProgressView::SetProgress(std::int32_t position, std::int32_t range) {
    record("progress " + std::to_string(position) + "/" + std::to_string(range));
}

void RecordingProgressView::Hide() {
    {
        std::lock_guard lock(mutex_);
        hidden_ = true;
    }
    record("hidden");
}

void RecordingProgressView::CallbackReached(int n) {
    if (n != cancelAtCallback_) return;
    // The user's Cancel lands on the UI thread before the callback looks at the flag.
    runner_.Send([this] { operation_.OnCancel(); });
}

std::vector<std::string> RecordingProgressView::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::string RecordingProgressView::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

bool RecordingProgressView::cancelEnabled() const {
    std::lock_guard lock(mutex_);
    return cancelEnabled_;
}

bool RecordingProgressView::hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
}

int HeadlessProgressRunner::RunModal(WorkProgress& operation) {
    auto view = std::make_shared<RecordingProgressView>(*this, operation, cancelAt_);
    {
        std::lock_guard lock(mutex_);
        dialogs_.push_back(view);
    }
    operation.Attach(*view);
    Opened(operation);
    operation.MarkStarted();
    operation.OnInitDialog();
    int result = kIdCancel;
    // A count rather than a flag, since a call run by one loop may open another dialog.
    ++loopsRunning_;
    if (const auto early = operation.EndRequested()) {
        result = *early;
    } else {
        operation.OnShown();
        if (cancelAt_ == 0) operation.OnCancel();
        for (;;) {
            // Waits up to 10 ms for a first call, so the timer ticks about that often when nothing
            // is queued.
            RunQueued(10ms);
            if (const auto end = operation.OnTimer()) {
                result = *end;
                break;
            }
        }
    }
    // From here a sender may withdraw its call, while the last drain below may still run it;
    // SentCall lets only one of the two happen.
    --loopsRunning_;
    operation.OnClosed();
    Closed(operation);
    RunQueued(0ms);   // what the worker posted before it finished
    view->Ended(result);
    return result;
}

void HeadlessProgressRunner::RunQueued(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (wait.count() > 0) changed_.wait_for(lock, wait, [this] { return !queue_.empty(); });
    while (!queue_.empty()) {
        auto call = std::move(queue_.front());
        queue_.pop_front();
        // Released during the call, so that the call can itself post, send or open a dialog.
        lock.unlock();
        call();
        lock.lock();
    }
}

void HeadlessProgressRunner::Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
    changed_.notify_all();
}

namespace {

// A call sent to the UI thread: taken by the loop that runs it, or withdrawn by the sender when
// no loop will.
class SentCall {
public:
    bool Take() { return Move(State::Queued, State::Running); }
    bool Withdraw() { return Move(State::Queued, State::Withdrawn); }
    void Done() {
        std::lock_guard lock(mutex_);
        state_ = State::Done;
        changed_.notify_all();
    }
    bool WaitDone(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [this] { return state_ == State::Done; });
    }

private:
    enum class State { Queued, Running, Done, Withdrawn };
    bool Move(State from, State to) {
        // Test and change share one lock, so whichever of Take and Withdraw comes first makes the
        // other fail.
        std::lock_guard lock(mutex_);
        if (state_ != from) return false;
        state_ = to;
        return true;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Queued;
};

} // namespace

void HeadlessProgressRunner::Send(std::function<void()> call) {
    if (OnUiThread()) {
        call();
        return;
    }
    auto sent = std::make_shared<SentCall>();
    // Capturing the call by reference works because Send does not return before it is done or
    // withdrawn. The shared state is captured by value, as a withdrawn entry outlives Send in the
    // queue.
    Post([sent, &call] {
        if (!sent->Take()) return;   // withdrawn: the sender and its call are gone
        call();
        sent->Done();
    });
    while (!sent->WaitDone(10ms)) {
        // If the call is already running, Withdraw fails and the wait goes on.
        if (loopsRunning_ == 0 && sent->Withdraw()) return;
    }
}

std::vector<std::shared_ptr<RecordingProgressView>> HeadlessProgressRunner::dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

std::shared_ptr<RecordingProgressView> HeadlessProgressRunner::last() const {
    std::lock_guard lock(mutex_);
    return dialogs_.empty() ? nullptr : dialogs_.back();
}

} // namespace pexora::core
