/*
 * Runs scanner operations on worker threads behind progress dialogs and feeds the answers back
 * through library callbacks. Manual focus is a loop: each callback hands the current scroll
 * position to the library and takes in a measure, while the UI thread moves that position or sets
 * the applied flag, both sides sharing one state under a mutex. Callbacks receive the dialog as an
 * integer and cast it back, so a dialog has to outlive the scanner call it started. The set-up
 * dialog instead polls initialisation until it succeeds or its attempts run out.
 */
#include "app/core/scan/device_progress.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_errors.h"
#include "app/core/util/minimum_duration.h"

namespace pexora::core {

// ---- manual focus rules ----------------------------------------------------------------------

std::int32_t ManualFocusStep(ManualFocusState& s, std::int32_t status, FocusCheckInfo& record) {
    if (status != 0) return progress::kStop;
    const bool first = !s.started;
    s.started = true;
    if (!first) {
        // Cancel is tested before applied, so it wins when both are set. Neither is looked at on
        // the first record, which is always answered with a position.
        if (s.cancel) return progress::kStop;
        if (s.applied) {
            record.done = 1;   // the library keeps the last position for the frame
            return 0;
        }
    }
    // The narrowing loses nothing as long as the position stays within -200 to 200, which
    // OnInitDialog and ScrollFocus ensure by clamping.
    record.focusPosition = static_cast<std::int16_t>(s.position);
    record.done = 0;
    s.current = record.measure;
    s.peak = std::max(s.peak, s.current);
    return 0;
}

// The thumb value counts only for the two thumb actions, and EndScroll leaves the position as it
// was. Clamping comes last, so a PageRight from 198 gives 202 and then 200.
std::int32_t ScrollFocus(std::int32_t position, FocusScroll action, std::int32_t thumb) {
    switch (action) {
    case FocusScroll::LineLeft: position -= 1; break;
    case FocusScroll::LineRight: position += 1; break;
    case FocusScroll::PageLeft: position -= 4; break;
    case FocusScroll::PageRight: position += 4; break;
    case FocusScroll::ThumbPosition:
    case FocusScroll::ThumbTrack: position = thumb; break;
    case FocusScroll::Left: position = 0; break;
    case FocusScroll::Right: position = progress::kFocusMax; break;
    case FocusScroll::EndScroll: break;
    }
    return std::clamp(position, progress::kFocusMin, progress::kFocusMax);
}

// Measures are percentages, clamped to 0-100 and multiplied before the integer division. For a
// control from 0 to 206 the inner part runs from 3 to 203, 200 wide: a peak of 75 ends the white
// band at 153, and a current measure of 50 ends the black one at 103. A control narrower than 6
// counts as width 0.
MeterBands FocusMeterBands(const Rect& control, std::int32_t peak, std::int32_t current) {
    MeterBands bands;
    bands.frame = control;
    const Rect inner{control.left + 3, control.top + 3, control.right - 3, control.bottom - 3};
    const std::int32_t width = std::max(inner.width(), 0);
    const std::int32_t peakRight = inner.left + width * std::clamp(peak, 0, 100) / 100;
    bands.white = {inner.left, inner.top, peakRight, inner.bottom};
    bands.face = {peakRight, inner.top, inner.right, inner.bottom};
    bands.black = {inner.left, inner.top + 3, inner.left + width * std::clamp(current, 0, 100) / 100,
                   inner.bottom - 3};
    return bands;
}

// ---- manual focus ----------------------------------------------------------------------------

CManualFocusProgress::CManualFocusProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner,
                                           CFrameSetting& target, std::int32_t x, std::int32_t y)
    : WorkProgress(context, runner, progress::kManualFocusDialog), scanner_(scanner), target_(target),
      working_(target), x_(x), y_(y) {}

void CManualFocusProgress::OnInitDialog() {
    std::lock_guard lock(mutex_);
    // The stored manual position is where the check starts.
    state_.position = std::clamp<std::int32_t>(target_.reserved16, progress::kFocusMin, progress::kFocusMax);
    state_.peak = state_.current;
}

void CManualFocusProgress::OnShown() {
    StartWorker([this] {
        const bool ok = scanner_.FocusCheck(working_, x_, y_, FocusCallback, reinterpret_cast<std::intptr_t>(this));
        // The wait comes before EndDialog, so the dialog is not ended while the scanner is still
        // busy with its check.
        scanner_.WaitUntilIdle(true);
        EndDialog(ok ? kIdOk : kIdCancel);
        return ok;
    });
}

std::int32_t CManualFocusProgress::FocusCallback(std::int32_t status, void* info, std::intptr_t user) {
    auto* self = reinterpret_cast<CManualFocusProgress*>(user);
    if (!info) return progress::kStop;
    std::int32_t answer;
    {
        // The lock covers only the step. It is released before the repaint because state() takes
        // the same non-recursive mutex, and a repaint reading it would otherwise block.
        std::lock_guard lock(self->mutex_);
        self->state_.cancel = self->cancelled();
        answer = ManualFocusStep(self->state_, status, *static_cast<FocusCheckInfo*>(info));
    }
    self->view().RepaintMeter();
    self->CallbackHandled();
    return answer;
}

void CManualFocusProgress::OnOk() {
    {
        std::lock_guard lock(mutex_);
        // The worker sees this at its next callback, where ManualFocusStep marks the record done
        // instead of asking for another position.
        state_.applied = true;
    }
    target_ = working_;
    // Set after the copy, which overwrites the whole target and would lose the mark.
    target_.focusMeasured = 1;
}

// Only the stored position moves here; the library gets it with the next record.
void CManualFocusProgress::Scroll(FocusScroll action, std::int32_t thumb) {
    std::lock_guard lock(mutex_);
    state_.position = ScrollFocus(state_.position, action, thumb);
}

ManualFocusState CManualFocusProgress::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// ---- optics lock, rewind, set-up -------------------------------------------------------------

COpticsLockProgress::COpticsLockProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner)
    : WorkProgress(context, runner, progress::kLockDialog), scanner_(scanner) {}

void COpticsLockProgress::OnInitDialog() { SetStatusTextId(progress::kLockingOptics); }

void COpticsLockProgress::OnShown() {
    StartWorker([this] { return scanner_.LockOptics(); });
}

CRewindProgress::CRewindProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner)
    : WorkProgress(context, runner, progress::kRewindDialog), scanner_(scanner) {}

void CRewindProgress::OnShown() {
    SetStatusTextId(progress::kRewinding);
    StartWorker([this] { return scanner_.Rewind(RewindCallback, reinterpret_cast<std::intptr_t>(this)); });
}

std::int32_t CRewindProgress::RewindCallback(std::int32_t, void*, std::intptr_t user) {
    auto* self = reinterpret_cast<CRewindProgress*>(user);
    self->SetStatusTextId(progress::kRewinding);
    self->CallbackHandled();
    // A cancel takes effect only when the library next calls back.
    return self->cancelled() ? progress::kStop : 0;
}

CSetupProgress::CSetupProgress(CoreContext& context, ProgressRunner& runner, CScanner& scanner)
    : WorkProgress(context, runner, progress::kLockDialog), scanner_(scanner) {}

void CSetupProgress::OnInitDialog() {
    SetStatusTextId(progress::kSettingUp);
    for (WorkProgress* other : runner().OpenDialogs())
        if (other != this) other->view().Hide();
}

void CSetupProgress::OnShown() {
    StartWorker([this] {
        // The scanner asks for the holder to be removed or the door closed until it is ready.
        // Each attempt lasts at least a poll; after as many as the device wait allows the set-up
        // gives up with the time-out message.
        platform::Clock& clock = context().clock.get();
        for (std::uint32_t attempt = 0; attempt < kDeviceWaitLimit / kStatePollMilliseconds; ++attempt) {
            // Set up before Initialize() so that the time the attempt itself takes counts towards
            // the minimum.
            CMinimumDuration poll(clock, kStatePollMilliseconds);
            if (scanner_.Initialize()) return true;
            poll.Wait();
        }
        ShowScannerError(context(), STATUS_TIMEOUT, kBoxOk);
        return true;
    });
}

void InstallSetupDialog(CLibraryScanner& scanner, CoreContext& context, ProgressRunner& runner) {
    // The hook holds references, so the scanner, context and runner must outlive it. The dialog is
    // a local of the hook, so its modal run has to be over before the hook returns.
    scanner.SetSetupHook([&scanner, &context, &runner] {
        CSetupProgress setup(context, runner, scanner);
        runner.RunModalFromAnyThread(setup);
    });
}

} // namespace pexora::core
