/*
 * Drives a film scanner over SCSI by reading and writing small mode pages and by sending
 * test-unit-ready and object-position commands. Page reads go through SensePage, which returns a
 * status together with whether the full page arrived, so callers can still decode a page that came
 * with a busy answer. Commands that move something are followed by a wait on WaitReady, either in
 * the same method or left to the caller. Two flags outlive a call: holderChanged_, raised by
 * whichever read meets a holder change and consumed by GetState, and feederLoaded_, set once a
 * slide has been fed and cleared by BaseFinish.
 */
#include "devicelayer/scsi/scsi_scanner.h"

#include "devicelayer/core/scsi_base_data.h"
#include "devicelayer/core/tick_clock.h"
#include "pexora/status_codes.h"

namespace pexora::devicelayer {

using namespace scsi;

namespace {

// Waits in ticks of 1/60 s.
constexpr std::uint32_t kPauseMechanical = 6;
// At 60 ticks a second this is half a second; the waits below come to 0.2 s, 1 s, 30 s and 90 s.
constexpr std::uint32_t kPauseFeederStill = 30;
constexpr std::uint32_t kReadyPoll = 12;
constexpr std::uint32_t kWaitShort = 60;
constexpr std::uint32_t kWaitNormal = 1800;
constexpr std::uint32_t kWaitFrameMove = 5400;

// Page 0x28 data byte 1.
constexpr std::uint8_t kWarmingUp = 0x20;
// Page 0x21 data byte 2.
constexpr std::uint8_t kFeederMoving = 0x80;
constexpr std::uint8_t kFeederAttached = 0x02;
constexpr std::uint8_t kFeederEmpty = 0x04;
// Page 0x20 data byte 1.
constexpr std::uint8_t kCartridgePresent = 0x10;
// Page 0x20 and 0x21 select codes.
constexpr std::uint8_t kApsLoad = 0x80;
// Select codes are written as data byte 0, while the status bits above are read from bytes 1 and
// 2, so 0x80 can mean both "moving" and "feed next" without a clash.
constexpr std::uint8_t kApsRewind = 0xC0;
constexpr std::uint8_t kFeederNext = 0x80;
constexpr std::uint8_t kFeederRelease = 0xC0;
constexpr std::uint8_t kFeederEnd = 0xE0;
constexpr std::uint8_t kInitialise = 0x0A;

// Page 0x24 holder code → HolderKind.
constexpr std::array<HolderKind, 5> kHolderByCode{HOLDER_MEDIUM, HOLDER_APS, HOLDER_STRIP, HOLDER_SLIDE,
                                                  HOLDER_SLIDE_FEEDER};
// Page 0x20 frame-count bits (>> 2) → frames; film bits → FilmModeCode.
constexpr std::array<std::uint16_t, 4> kApsFramesByCode{40, 15, 25, 40};
constexpr std::array<std::int32_t, 4> kApsFilmByCode{6, 10, 5, 6};

// Frames of a holder for the state query; 0 for the kinds that find their count elsewhere.
std::uint16_t FramesOfHolder(HolderKind kind) {
    // The default covers strip holders and also HOLDER_NONE, so GetState reports 6 frames when the
    // holder could not be identified. APS and the slide feeder are handled in GetState before this
    // is reached.
    switch (kind) {
    case HOLDER_SLIDE: return 4;
    case HOLDER_MEDIUM: return 1;
    default: return 6;
    }
}

} // namespace

// profile_ can be empty after construction, which is why the methods that use it test it first.
ScsiScanner::ScsiScanner(const HostCallbacks& host, std::int32_t index, const TransportBinding& transport,
                         platform::ClockSlot* clock)
    : ScannerBase(host, index),
      commands_(transport.execCommand, index),
      clock_(clock),
      profile_(ProfileAndSizesOfScsiModel(transport)) {}

ScsiScanner::~ScsiScanner() = default;

void ScsiScanner::Pause(std::uint32_t ticks) { SleepTicks(clock(), ticks); }

std::int32_t ScsiScanner::SelectPage(std::uint8_t page, std::initializer_list<std::uint8_t> data) {
    return commands_.ModeSelect(BuildModeList(page, data));
}

// Busy and STATUS_CODE_46 can accompany a valid page, so the status alone does not decide; the
// page must also have arrived in full.
bool ScsiScanner::PageAnswer::readable() const {
    return whole && (status == STATUS_OK || status == STATUS_BUSY || status == STATUS_CODE_46);
}

ScsiScanner::PageAnswer ScsiScanner::SensePage(std::uint8_t page, std::array<std::uint8_t, kModeBufferLength>& list) {
    // A check condition that decodes as nothing wrong (the attention after a reset) comes
    // without the page: ask once more rather than read the cleared list.
    PageAnswer a{STATUS_FAILED, false};
    // A second read happens only when the first returned STATUS_OK with too few bytes. Any other
    // status leaves the loop at once and is handed to the caller, together with whole.
    for (int attempt = 0; attempt < 2 && !(a.status == STATUS_OK && a.whole); ++attempt) {
        // Cleared on each attempt, so bytes of a short first answer can't mix with the second.
        list.fill(0);
        std::uint32_t moved = 0;
        a.status = commands_.ModeSense(page, list, &moved);
        a.whole = moved >= ModeListLength(page);
        if (a.status != STATUS_OK) break;
    }
    return a;
}

// Polls until the unit is ready, treating STATUS_CODE_46 as ready too. The limit is checked only
// after a busy answer, so a timeout of 0 still sends one probe, which GetState relies on. Any
// status other than busy, a holder change included, ends the wait and is returned as it is.
std::int32_t ScsiScanner::WaitReady(std::uint32_t timeoutTicks) {
    const std::uint32_t start = GetTicks(clock());
    for (;;) {
        const std::int32_t r = commands_.TestUnitReady();
        if (r == STATUS_OK || r == STATUS_CODE_46) return STATUS_OK;
        if (r != STATUS_BUSY) return r;
        if (GetTicks(clock()) - start >= timeoutTicks) return STATUS_BUSY;
        Pause(kReadyPoll);
    }
}

// Returns STATUS_NOT_READY while the device warms up, STATUS_OK once the warm-up bit is clear, and
// STATUS_BUSY if no page came. With waitOutBusy, busy answers are retried for about a second.
std::int32_t ScsiScanner::ReadReady(bool waitOutBusy) {
    std::array<std::uint8_t, kModeBufferLength> list;
    const std::uint32_t start = GetTicks(clock());
    for (;;) {
        const PageAnswer a = SensePage(PAGE_DEVICE_CONTROL, list);
        // A warming device answers busy with the page, and its warm-up bit is read from it; a
        // busy answer without the page says nothing about readiness.
        if (a.status == STATUS_BUSY && !a.whole) {
            if (!waitOutBusy || GetTicks(clock()) - start >= kWaitShort) return STATUS_BUSY;
            Pause(kReadyPoll);
            continue;
        }
        if (!a.readable()) return a.status == STATUS_OK ? STATUS_FAILED : a.status;
        // For example, a data byte of 0x21 has bit 0x20 set and gives STATUS_NOT_READY, while 0x01
        // gives STATUS_OK. This holds even if the page came with a busy status.
        return (ModeData(list, 1) & kWarmingUp) ? STATUS_NOT_READY : STATUS_OK;
    }
}

// kind is set to HOLDER_NONE first and overwritten only on success, so callers never see a stale
// holder after a failure.
std::int32_t ScsiScanner::ReadHolderKind(HolderKind& kind, bool waitOutBusy) {
    kind = HOLDER_NONE;
    std::array<std::uint8_t, kModeBufferLength> list;
    const std::uint32_t start = GetTicks(clock());
    // Limits the reread after a holder change to one; a second change in the same call falls
    // through to the readable() test and is returned to the caller.
    bool changeMet = false;
    for (;;) {
        const PageAnswer a = SensePage(PAGE_HOLDER, list);
        // A busy answer may carry a cleared page that would read as the medium-format holder.
        if (a.status == STATUS_BUSY) {
            if (!waitOutBusy || GetTicks(clock()) - start >= kWaitShort) return STATUS_BUSY;
            Pause(kReadyPoll);
            continue;
        }
        if (a.status == STATUS_HOLDER_CHANGED && !changeMet) {
            // A holder change whose attention answered this read: kept for the state query that
            // asks, like one met by the ready checks, and the page is read again.
            holderChanged_ = 1;
            changeMet = true;
            continue;
        }
        if (!a.readable()) return a.status == STATUS_OK ? STATUS_FAILED : a.status;
        // Only the low four bits are the code: 0x13 gives 3, HOLDER_SLIDE. Codes 5 to 15 lie past
        // the table and become HOLDER_NONE.
        const std::uint8_t code = ModeData(list, 1) & 0x0F;
        kind = code < kHolderByCode.size() ? kHolderByCode[code] : HOLDER_NONE;
        return STATUS_OK;
    }
}

// Both outputs are written only on STATUS_OK. A missing cartridge gives STATUS_HOLDER_MISMATCH and
// leaves them untouched.
std::int32_t ScsiScanner::ReadApsCartridge(std::uint16_t& frameCount, std::int32_t& filmType) {
    std::array<std::uint8_t, kModeBufferLength> list;
    if (!SensePage(PAGE_APS, list).readable()) return STATUS_FAILED;
    const std::uint8_t b = ModeData(list, 1);
    if (!(b & kCartridgePresent)) return STATUS_HOLDER_MISMATCH;
    // Bits 2 and 3 index the frame table and bits 0 and 1 the film table. A byte of 0x1A has the
    // cartridge bit, frame index 2 (25 frames) and film index 2 (code 5).
    frameCount = kApsFramesByCode[(b & 0x0C) >> 2];
    filmType = kApsFilmByCode[b & 0x03];
    return STATUS_OK;
}

// Waits for the unit first, then reads the feeder page. STATUS_NO_FILM is an ordinary result
// meaning the feeder is attached but empty, and callers act on it separately from real errors.
std::int32_t ScsiScanner::ReadFeeder(std::int32_t& slideNumber) {
    if (const std::int32_t r = WaitReady(kWaitShort); r != STATUS_OK) return r;
    std::array<std::uint8_t, kModeBufferLength> list;
    const PageAnswer a = SensePage(PAGE_FEEDER, list);
    // STATUS_CODE_46 passes readable() but is refused here, unlike in the APS reader.
    if (!a.readable() || a.status == STATUS_CODE_46) return STATUS_FAILED;
    const std::uint8_t b = ModeData(list, 2);
    if (!(b & kFeederAttached)) return STATUS_HOLDER_MISMATCH;
    if (b & kFeederEmpty) {
        slideNumber = 0;
        return STATUS_NO_FILM;
    }
    slideNumber = ModeData(list, 1);
    return STATUS_OK;
}

// Polls page 0x21 until the feeder has stopped moving.
std::int32_t ScsiScanner::WaitFeederStill() {
    // A busy answer is accepted as long as the page is whole, because the moving bit can then
    // still be read. Between reads WaitReady holds back the next poll while the unit is busy.
    std::array<std::uint8_t, kModeBufferLength> list;
    for (;;) {
        const PageAnswer a = SensePage(PAGE_FEEDER, list);
        if (a.status != STATUS_OK && a.status != STATUS_BUSY) return a.status;
        if (!a.whole) return a.status == STATUS_OK ? STATUS_FAILED : a.status;
        if (!(ModeData(list, 2) & kFeederMoving)) return STATUS_OK;
        if (const std::int32_t w = WaitReady(kWaitNormal); w != STATUS_OK) return w;
    }
}

// Feeds the next slide unless one is already loaded. The feeder is read first, so a detached
// feeder is reported even when feederLoaded_ is set.
std::int32_t ScsiScanner::LoadFeederSlide() {
    std::int32_t slide = 0;
    const std::int32_t r = ReadFeeder(slide);
    if (r != STATUS_OK && r != STATUS_NO_FILM) return r;
    // Must come before the empty test: once the last slide is in place the feeder may read as
    // empty, and that slide must not be taken for the end of the run.
    if (feederLoaded_) return STATUS_OK;
    if (r == STATUS_NO_FILM) {
        const std::int32_t e = EndFeeder();
        return e == STATUS_OK ? STATUS_SCAN_ENDED : e;
    }
    if (const std::int32_t e = WaitReady(kWaitNormal); e != STATUS_OK) return e;
    if (const std::int32_t e = SelectPage(PAGE_FEEDER, {kFeederNext, 0, 0}); e != STATUS_OK) return e;
    if (const std::int32_t e = WaitReady(kWaitNormal); e != STATUS_OK) return e;
    if (const std::int32_t e = WaitFeederStill(); e != STATUS_OK) return e;
    // Set only after the feed has finished. If a step above fails, the flag stays clear and the
    // next call sends the feed command again.
    feederLoaded_ = 1;
    return STATUS_OK;
}

std::int32_t ScsiScanner::EndFeeder() {
    if (const std::int32_t r = SelectPage(PAGE_FEEDER, {kFeederEnd, 0, 0}); r != STATUS_OK) return r;
    return WaitReady(kWaitNormal);
}

// Only STATUS_CODE_46 leads to a load command; any other status, success or error, is returned
// without moving the film.
std::int32_t ScsiScanner::LoadApsFilm() {
    std::array<std::uint8_t, kModeBufferLength> list;
    const std::int32_t r = SensePage(PAGE_APS, list).status;
    if (r != STATUS_CODE_46) return r;   // 0: the film is out of the cartridge already
    if (const std::int32_t e = SelectPage(PAGE_APS, {kApsLoad, 0, 0}); e != STATUS_OK) return e;
    return WaitReady(kWaitNormal);
}

std::int32_t ScsiScanner::RewindAps() {
    if (const std::int32_t r = SelectPage(PAGE_APS, {kApsRewind, 0, 0}); r != STATUS_OK) return r;
    return WaitReady(kWaitFrameMove);
}

std::int32_t ScsiScanner::LockPosition() {
    if (const std::int32_t r = commands_.ObjectPosition(POSITION_LOCK_OPTICS); r != STATUS_OK) return r;
    Pause(kPauseMechanical);
    return STATUS_OK;
}

// Reads the page before writing, and writes only on a difference. With checkFocus false, a changed
// focus is not sent if the resolution already matches.
std::int32_t ScsiScanner::SetResolution(std::uint32_t format, std::int16_t focus, bool checkFocus) {
    ImageAbility ability{};
    if (GetImageAbility(format, &ability) != 0) return STATUS_BAD_PARAMETER;
    const auto resolution = static_cast<std::uint16_t>(ability.measureSize.resolution);
    if (resolution == 0) return STATUS_BAD_PARAMETER;
    // The cast keeps the bit pattern, so a negative focus can be split into bytes and compared: -2
    // becomes 0xFFFE, sent as 0xFF then 0xFE.
    const auto f = static_cast<std::uint16_t>(focus);
    const auto select = [&] {
        if (const std::int32_t r = SelectPage(PAGE_RESOLUTION_FOCUS,
                                              {static_cast<std::uint8_t>(resolution >> 8),
                                               static_cast<std::uint8_t>(resolution), static_cast<std::uint8_t>(f >> 8),
                                               static_cast<std::uint8_t>(f), 0});
            r != STATUS_OK)
            return r;
        Pause(kPauseMechanical);
        return WaitReady(kWaitNormal);
    };
    std::array<std::uint8_t, kModeBufferLength> list;
    if (const std::int32_t r = SensePage(PAGE_RESOLUTION_FOCUS, list).status; r != STATUS_OK) return r;
    if (ModeData16(list, 0) != resolution)
        if (const std::int32_t r = select(); r != STATUS_OK) return r;
    if (!checkFocus) return STATUS_OK;
    // Read again because the select above has already sent the focus with the resolution; a second
    // select follows only if the device reports another value.
    if (const std::int32_t r = SensePage(PAGE_RESOLUTION_FOCUS, list).status; r != STATUS_OK) return r;
    if (ModeData16(list, 2) != f) return select();
    return STATUS_OK;
}

// Does nothing unless a slide is loaded. EndFeeder is sent whatever BaseFinish returned, and both
// results are dropped.
void ScsiScanner::Close() {
    if (!feederLoaded_) return;
    BaseFinish();
    EndFeeder();
}

std::int32_t ScsiScanner::GetState(ScannerState* state) {
    if (state == nullptr) return STATUS_BAD_PARAMETER;
    // holderKind is input as well as output, so the request must be saved before the field is
    // overwritten. Without the request, a pending holder change stays in holderChanged_ for a
    // later query.
    const bool reportChange = state->holderKind == HOLDER_REPORT_CHANGE;
    state->deviceState = DEVICE_STATE_READY;
    // A zero timeout makes this a single probe, so the query does not wait for a busy unit here.
    switch (const std::int32_t r = WaitReady(0)) {
    case STATUS_OK: break;
    case STATUS_BUSY:
        state->deviceState = DEVICE_STATE_BUSY;
        Pause(kPauseMechanical);
        break;
    case STATUS_HOLDER_CHANGED: holderChanged_ = 1; break;
    default: return r;
    }
    // A device that looked idle and answers a page busy without it is asked again; one still
    // busy after that is a busy device (its ready answers may have been attentions that tell
    // nothing about readiness), not a failed query.
    std::int32_t c = ReadReady(state->deviceState == DEVICE_STATE_READY);
    if (c == STATUS_NOT_READY) {
        state->deviceState = DEVICE_STATE_NOT_READY;
        Pause(kPauseMechanical);
    } else if (c == STATUS_HOLDER_CHANGED) {
        holderChanged_ = 1;
        c = STATUS_OK;
    } else if (c == STATUS_BUSY) {
        state->deviceState = DEVICE_STATE_BUSY;
        // Busy is reported through deviceState, not through the return value. Warm-up differs: it
        // sets deviceState and also returns STATUS_NOT_READY.
        c = STATUS_OK;
    }
    state->detectedFilmType = 0;
    // A device that is warming up or moving answers the holder page busy: that is its state,
    // and the holder is not known until it is idle.
    const bool idle = state->deviceState == DEVICE_STATE_READY;
    HolderKind kind = HOLDER_NONE;
    const std::int32_t holderRead = ReadHolderKind(kind, idle);
    if (holderRead == STATUS_BUSY) {
        if (idle) state->deviceState = DEVICE_STATE_BUSY;
    } else if (holderRead != STATUS_OK) {
        return holderRead;
    }
    state->holderKind = kind;
    switch (state->holderKind) {
    case HOLDER_APS:
        if (const std::int32_t r = ReadApsCartridge(state->frameCount, state->detectedFilmType); r != STATUS_OK)
            return r;
        break;
    case HOLDER_SLIDE_FEEDER:
        // frameCount is not written for the slide feeder and keeps the caller's value.
        if (c != STATUS_OK) return c;
        break;
    default: state->frameCount = FramesOfHolder(state->holderKind); break;
    }
    // Taken and cleared in one step, so that the change is reported once.
    if (reportChange && holderChanged_.exchange(0) != 0) return STATUS_HOLDER_CHANGED;
    // Besides STATUS_OK this can be the warm-up status or an error from ReadReady, held back until
    // the holder fields were filled in.
    return c;
}

std::int32_t ScsiScanner::GetExtInfo(ScannerExtInfo* info) {
    if (!profile_ || info == nullptr) return STATUS_FAILED;
    profile_->GetExtInfo(baseBytes(), info);
    return STATUS_OK;
}

// Sends the initialise code only after warm-up has ended and the unit has become ready, allowing
// up to 90 s for that.
std::int32_t ScsiScanner::Initialize() {
    const std::int32_t c = ReadReady();
    if (c == STATUS_NOT_READY) {
        Pause(kPauseMechanical);
        return STATUS_NOT_READY;
    }
    if (c == STATUS_BUSY) return STATUS_BUSY;  // still busy after the short wait: not a failure
    if (c != STATUS_OK) return STATUS_FAILED;
    if (const std::int32_t r = WaitReady(kWaitFrameMove); r != STATUS_OK) return r;
    return SelectPage(PAGE_DEVICE_CONTROL, {kInitialise, 0});
}

// request.params must point to a 16-bit frame number. Frame 0 rewinds an APS film, and with the
// slide feeder the number is not used: the next slide is fed, or the loaded one kept.
std::int32_t ScsiScanner::MoveToFrame(const ActionRequest& request) {
    if (!profile_) return STATUS_FAILED;
    if (request.params == nullptr) return STATUS_BAD_PARAMETER;
    const std::int16_t frame = *static_cast<const std::int16_t*>(request.params);
    HolderKind kind = HOLDER_NONE;
    if (const std::int32_t r = ReadHolderKind(kind); r != STATUS_OK) return r;
    // The page takes a single byte, so only the low eight bits of the position are sent; a
    // position of -1 would go out as 0xFF.
    const auto pos = static_cast<std::uint8_t>(profile_->FramePosition(frame, kind) & 0xFF);
    std::int32_t r;
    switch (kind) {
    case HOLDER_APS:
        if (frame == 0) return RewindAps();
        // The film has to be out of the cartridge before a position is selected, since loading and
        // positioning go through the same page.
        if (r = LoadApsFilm(); r != STATUS_OK) return r;
        r = SelectPage(PAGE_APS, {pos, 0, 0});
        break;
    case HOLDER_SLIDE_FEEDER: return LoadFeederSlide();
    default: r = SelectPage(PAGE_HOLDER, {pos, 0, 0}); break;
    }
    if (r != STATUS_OK) return r;
    Pause(kPauseMechanical);
    return WaitReady(kWaitFrameMove);
}

// Unloads, locks the optics, then writes the resolution and lock focus from the profile. Each step
// waits for the unit before the next command is sent.
std::int32_t ScsiScanner::LockOptics() {
    if (!profile_) return STATUS_FAILED;
    if (const std::int32_t r = Eject(); r != STATUS_OK) return r;
    // STATUS_HOLDER_CHANGED is accepted only in this wait, right after the unload; later waits
    // treat it as an error.
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK && r != STATUS_HOLDER_CHANGED) return r;
    if (const std::int32_t r = LockPosition(); r != STATUS_OK) return r;
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    ImageAbility ability{};
    profile_->GetImageAbility(2, &ability);
    const auto resolution = static_cast<std::uint16_t>(ability.measureSize.resolution);
    const auto focus = static_cast<std::uint16_t>(profile_->GetLockFocusValue());
    const auto rHigh = static_cast<std::uint8_t>(resolution >> 8);
    const auto rLow = static_cast<std::uint8_t>(resolution);
    // The page is written twice: first with focus 0, then, once the unit is ready again, with the
    // lock focus at the same resolution.
    if (const std::int32_t r = SelectPage(PAGE_RESOLUTION_FOCUS, {rHigh, rLow, 0, 0, 0}); r != STATUS_OK) return r;
    Pause(kPauseMechanical);
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    if (const std::int32_t r = SelectPage(PAGE_RESOLUTION_FOCUS, {rHigh, rLow, static_cast<std::uint8_t>(focus >> 8),
                                                                  static_cast<std::uint8_t>(focus), 0});
        r != STATUS_OK)
        return r;
    Pause(kPauseMechanical);
    return WaitReady(kWaitNormal);
}

// Returns after a short pause without waiting for the unload to finish; LockOptics follows it with
// its own WaitReady.
std::int32_t ScsiScanner::Eject() {
    if (const std::int32_t r = commands_.ObjectPosition(POSITION_UNLOAD); r != STATUS_OK) return r;
    Pause(kPauseMechanical);
    return STATUS_OK;
}

std::int32_t ScsiScanner::Home() {
    Pause(kPauseMechanical);
    if (const std::int32_t r = WaitReady(kWaitShort); r != STATUS_OK) return r;
    // Cleared before the command goes out, so it is 0 even if the move home fails.
    positionState_ = 0;
    if (const std::int32_t r = commands_.ObjectPosition(POSITION_HOME); r != STATUS_OK) return r;
    Pause(kPauseMechanical);
    return STATUS_OK;
}

// Releases the current slide and waits until the feeder is still. If a step fails before the flag
// is cleared, feederLoaded_ stays set and a later Close tries again.
std::int32_t ScsiScanner::BaseFinish() {
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    if (const std::int32_t r = SelectPage(PAGE_FEEDER, {kFeederRelease, 0, 0}); r != STATUS_OK) return r;
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    if (const std::int32_t r = WaitFeederStill(); r != STATUS_OK) return r;
    Pause(kPauseFeederStill);
    feederLoaded_ = 0;
    std::int32_t slide = 0;
    // Only an empty feeder matters here, and it ends the run. Other results of this read are
    // ignored, as the release itself has succeeded.
    if (ReadFeeder(slide) == STATUS_NO_FILM) return EndFeeder();
    return STATUS_OK;
}

} // namespace pexora::devicelayer
