// The progress dialogs without windows: the calling thread plays the UI thread, running queued
// calls and the dialog's timer until the operation ends; each dialog is a recording view that
// keeps what it was told and can press Cancel when shown or at the n-th callback. Tests and the
// headless host use it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/scan/work_progress.h"

namespace pexora::core {

class HeadlessProgressRunner;

// What one dialog was told, in order ("text <t>", "cancel on", "cancel off", "bar on",
// "progress p/r", "meter", "hidden", "ended <result>").
class RecordingProgressView final : public ProgressView {
public:
    RecordingProgressView(HeadlessProgressRunner& runner, WorkProgress& operation, int cancelAtCallback)
        : runner_(runner), operation_(operation), cancelAtCallback_(cancelAtCallback) {}

    void SetStatusText(const std::string& text) override;
    void EnableCancel(bool enable) override;
    void ShowProgressBar(bool show) override;
    void SetProgress(std::int32_t position, std::int32_t range) override;
    void RepaintMeter() override { record("meter"); }
    void Hide() override;
    void CallbackReached(int n) override;
    void Ended(int result) { record("ended " + std::to_string(result)); }

    int DialogId() const { return dialogId_; }
    std::vector<std::string> events() const;
    std::string text() const;
    bool cancelEnabled() const;
    bool hidden() const;

private:
    void record(std::string event);

    HeadlessProgressRunner& runner_;
    WorkProgress& operation_;
    int dialogId_ = operation_.DialogId();
    int cancelAtCallback_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::string text_;
    bool cancelEnabled_ = false;
    bool hidden_ = false;
};

class HeadlessProgressRunner final : public ProgressRunner {
public:
    // The constructing thread is the UI thread.
    HeadlessProgressRunner() : uiThread_(std::this_thread::get_id()) {}

    int RunModal(WorkProgress& operation) override;
    void Post(std::function<void()> call) override;
    // From another thread the call waits for a dialog's loop to run it. Without a dialog running
    // nothing would ever run it: the call is then withdrawn and Send returns without it.
    void Send(std::function<void()> call) override;
    bool OnUiThread() const override { return std::this_thread::get_id() == uiThread_; }

    // Script of the next dialogs: Cancel pressed once the dialog is shown (callback 0) or when
    // the operation reaches its n-th callback; -1 never (the default).
    void CancelAtCallback(int n) { cancelAt_ = n; }
    // Also hands every dialog's events to the listener as they come, on whichever thread they
    // come; set before the first dialog runs.
    void SetListener(std::function<void(const std::string& event)> listener) { listener_ = std::move(listener); }
    void Tell(const std::string& event) const {
        if (listener_) listener_(event);
    }
    // Every dialog run so far, in order of opening.
    std::vector<std::shared_ptr<RecordingProgressView>> dialogs() const;
    std::shared_ptr<RecordingProgressView> last() const;

private:
    // Runs the queued calls, waiting at most that long for the first.
    void RunQueued(std::chrono::milliseconds wait);

    std::thread::id uiThread_;
    std::atomic<int> loopsRunning_{0};
    int cancelAt_ = -1;
    std::function<void(const std::string&)> listener_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::shared_ptr<RecordingProgressView>> dialogs_;
};

} // namespace pexora::core
