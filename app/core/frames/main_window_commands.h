// The internal commands the core sends to the main window (WM_COMMAND ids 32768-32803 of the
// hidden menu), and the seam they go through: the program forwards them to its window, tests
// record them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace pexora::core {

namespace command {
inline constexpr std::int32_t kRewindAtQuit = 32768;
inline constexpr std::int32_t kBlackPicker = 32769;       // an eyedropper mode, never sent
inline constexpr std::int32_t kCurveChannel3 = 32771;     // Ctrl+3 .. Ctrl+0: the tone curve's channel
inline constexpr std::int32_t kCurveChannel2 = 32772;
inline constexpr std::int32_t kCurveChannel1 = 32773;
inline constexpr std::int32_t kCurveChannel0 = 32774;
inline constexpr std::int32_t kFilmColourCheck = 32775;
inline constexpr std::int32_t kCorrectionCheckOut = 32776;
inline constexpr std::int32_t kRebuildFrames = 32777;     // Ctrl+Shift+R
inline constexpr std::int32_t kDeleteKey = 32782;         // Delete
inline constexpr std::int32_t kDisableInterface = 32783;
inline constexpr std::int32_t kEnableInterface = 32784;
inline constexpr std::int32_t kEndNavigation = 32785;
inline constexpr std::int32_t kScannerSetup = 32786;      // Ctrl+Shift+I
inline constexpr std::int32_t kFrameChanged = 32787;
inline constexpr std::int32_t kGreyPicker = 32788;        // an eyedropper mode, never sent
inline constexpr std::int32_t kIndexScanProgress = 32789;
inline constexpr std::int32_t kOpticsLock = 32790;        // Ctrl+Shift+L
inline constexpr std::int32_t kRedrawCorrected = 32791;   // no sender
inline constexpr std::int32_t kIndexReload = 32792;
inline constexpr std::int32_t kPreviewReload = 32793;
inline constexpr std::int32_t kNothing = 32794;           // Ctrl+Shift+H
inline constexpr std::int32_t kSelectAll = 32795;         // Ctrl+A
inline constexpr std::int32_t kSelectAllAreas = 32796;    // Ctrl+Shift+A
inline constexpr std::int32_t kStartNavigation = 32797;
inline constexpr std::int32_t kCheckButtons = 32798;      // no sender
inline constexpr std::int32_t kWhitePicker = 32799;       // an eyedropper mode, never sent
inline constexpr std::int32_t kWizardNextScan = 32800;
inline constexpr std::int32_t kWizardDone = 32801;
inline constexpr std::int32_t kWizardStart = 32802;
inline constexpr std::int32_t kWizardStartFailed = 32803;

inline constexpr std::int32_t kFirst = 32768;
inline constexpr std::int32_t kLast = 32803;
} // namespace command

class MainWindowCommands {
public:
    virtual ~MainWindowCommands() = default;
    // Handled before it returns: at once on the user-interface thread; from a worker thread the
    // worker waits until the user-interface thread has handled it.
    virtual void Send(std::int32_t id) = 0;
    // Queued for the user-interface thread; callable from worker threads.
    virtual void Post(std::int32_t id) = 0;
};

// Records every command in order; sent and posted ones alike.
class RecordedCommands final : public MainWindowCommands {
public:
    struct Entry {
        std::int32_t id;
        bool posted;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    void Send(std::int32_t id) override { add({id, false}); }
    void Post(std::int32_t id) override { add({id, true}); }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::int32_t> ids() const {
        std::lock_guard lock(mutex_);
        std::vector<std::int32_t> out;
        for (const auto& e : entries_) out.push_back(e.id);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    void add(Entry e) {
        std::lock_guard lock(mutex_);
        entries_.push_back(e);
    }
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace pexora::core
