// The operations of the dialogs that run the scanner's non-imaging work: manual focus (3016),
// optics lock (3041), rewind (3023) and set-up (3041), which the scanner runs when the library
// answers that the scanner is setting itself up. The manual-focus rules are pure functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/core/area/frame_setting.h"
#include "app/core/scan/work_progress.h"
#include "app/core/util/geometry.h"
#include "pexora/device_records.h"

namespace pexora::core {

class CScanner;
class CLibraryScanner;

namespace progress {
inline constexpr int kManualFocusDialog = 3016;
inline constexpr int kLockDialog = 3041;   // optics lock and set-up
inline constexpr int kRewindDialog = 3023;
inline constexpr int kFocusOk = 2200;
inline constexpr int kFocusCancel = 2198;
inline constexpr int kFocusScrollBar = 2116;
inline constexpr int kFocusMeter = 2117;
inline constexpr int kFocusMin = -200;
inline constexpr int kFocusMax = 200;
inline constexpr int kLockingOptics = 9120;
inline constexpr int kRewinding = 9137;
inline constexpr int kSettingUp = 9086;
} // namespace progress

// ---- manual focus rules ----

struct ManualFocusState {
    bool started = false;   // the first record has come
    bool cancel = false;
    bool applied = false;   // OK was pressed
    std::int32_t position = 0;   // the scroll bar's position
    std::int32_t peak = 0;       // best measure seen
    std::int32_t current = 0;    // last measure
};

// One record of the focus check: the answer to the library, with the record and the state moved.
// The first record only starts; later ones stop on cancel, finish once OK was pressed, and
// otherwise ask for the scroll bar's position and take the measure.
std::int32_t ManualFocusStep(ManualFocusState& state, std::int32_t status, FocusCheckInfo& record);

enum class FocusScroll { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, ThumbTrack, Left, Right, EndScroll };
// The scroll bar's new position, clamped to its range; Left is the neutral position 0.
std::int32_t ScrollFocus(std::int32_t position, FocusScroll action, std::int32_t thumb);

// The meter: a 3-D frame around the control, inside it a white band up to the peak and the
// button face after it, and a narrower black band up to the current measure.
struct MeterBands {
    Rect frame;
    Rect white;
    Rect face;
    Rect black;
};
MeterBands FocusMeterBands(const Rect& control, std::int32_t peak, std::int32_t current);

class CManualFocusProgress final : public WorkProgress {
public:
    // target is borrowed; OK gives it the working copy marked focus-measured.
    CManualFocusProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner, CFrameSetting& target,
                         std::int32_t x, std::int32_t y);

    void OnInitDialog() override;
    void OnShown() override;
    // UI thread: OK (2200) and the scroll bar.
    void OnOk();
    void Scroll(FocusScroll action, std::int32_t thumb = 0);
    ManualFocusState state() const;

private:
    static std::int32_t FocusCallback(std::int32_t status, void* info, std::intptr_t user);

    CScanner& scanner_;
    CFrameSetting& target_;
    CFrameSetting working_;
    std::int32_t x_, y_;
    mutable std::mutex mutex_;
    ManualFocusState state_;
};

class COpticsLockProgress final : public WorkProgress {
public:
    COpticsLockProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner);
    void OnInitDialog() override;
    void OnShown() override;
    bool UserCanCancel() const override { return false; }

private:
    CScanner& scanner_;
};

class CRewindProgress final : public WorkProgress {
public:
    CRewindProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner);
    void OnShown() override;

private:
    static std::int32_t RewindCallback(std::int32_t status, void* info, std::intptr_t user);
    CScanner& scanner_;
};

class CSetupProgress final : public WorkProgress {
public:
    CSetupProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner);
    // Hides every other open progress dialog; they stay hidden until they end.
    void OnInitDialog() override;
    void OnShown() override;
    bool UserCanCancel() const override { return false; }

private:
    CScanner& scanner_;
};

// The scanner's answer to status 45: the set-up dialog, run on the UI thread until the scanner
// is ready, whichever thread the action ran on.
void InstallSetupDialog(CLibraryScanner& scanner, CoreContext& context, ProgressRunner& runner);

} // namespace pexora::core
