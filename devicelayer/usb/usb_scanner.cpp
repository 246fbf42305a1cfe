/*
 * Drives one USB film scanner through the driver core: opens and calibrates it, reports holder and
 * film, moves the carriage and delivers scan lines to the caller's callback. A pass enters at
 * BaseScan, which checks the window, brings reference values and carriage into order, and lets
 * PrepareScan settle holder, calibration and exposure. ScanImage or ScanFocusStrip then sets up
 * the line buffers, sends the window, and reads, corrects and delivers line by line. Light the
 * device cannot give is made up by stretched output tables or by gains on the samples. The methods
 * share the calibration stage, the last holder status, the base data and flags for the carriage
 * and a running focus scan, so their order matters.
 */
#include "devicelayer/usb/usb_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/ratio_code.h"
#include "devicelayer/core/status_decoding.h"
#include "pexora/status_codes.h"

namespace pexora::devicelayer::usb {

namespace {

// Ceiling for reference value times exposure factor. AdjustExposure cuts a colour film channel
// back to it, or to the lower NegativeLimit for the final scan of a negative.
constexpr std::uint32_t kExposureLimit = 51'566;
// Compared with a strict greater-than against the largest of the three colour exposures, so an
// exposure of exactly 1.43 still uses the averaged rows.
constexpr double kInfraredPassFactor = 1.43;
constexpr std::uint32_t kSettleMs = 3000;  // 180 ticks after opening
// The stage Calibrate leaves behind. Stage 1 asks it for InitializeScanner and stage 3 for
// DoCalibration; Open and EnsureCalibrated turn stage 0 into 1 first.
constexpr std::uint8_t kCalibrated = 2;

enum HolderCode : std::uint8_t { kHolderAps = 1, kHolderStrip = 2, kHolderSlide = 3, kHolderNone = 255 };

// Samples per pixel in the delivered lines. The 0 for other kinds is how BaseScan recognises a
// kind it must refuse; the reference kinds are taken out before that test.
std::uint8_t ChannelsOfKind(std::int32_t kind) {
    switch (kind) {
    case SCAN_KIND_COLOUR: return 3;
    case SCAN_KIND_COLOUR_INFRARED: return 4;
    case SCAN_KIND_MONO: return 1;
    case SCAN_KIND_MONO_INFRARED: return 2;
    default: return 0;
    }
}

bool IsMonochromeFilm(std::int32_t filmType) { return filmType == 9 || filmType == 10; }

// A final scan exposed beyond what the averaged shading rows were measured at runs an infrared
// reference pass first and takes its shading from that pass's rows; params carry the exposure
// the device will scan with.
bool NeedsInfraredPass(const BaseScanParams& p) {
    return p.scanType == BASE_SCAN_FINAL && std::max({p.exposure[0], p.exposure[1], p.exposure[2]}) > kInfraredPassFactor;
}

// Words are stored low byte first: bytes 0x34, 0x12 give 0x1234. The caller must keep at + 1
// inside the array.
std::uint16_t InfoWord(const std::array<std::uint8_t, kDeviceInfoLength>& info, std::size_t at) {
    return static_cast<std::uint16_t>(info[at] | info[at + 1] << 8);
}

// Reference values red, green, blue, infrared and the exposure limit of the device information.
struct DeviceValues {
    std::array<std::uint16_t, 4> reference{};
    std::uint16_t limit = 0;
};
// Five consecutive words from byte 21 to byte 30; the order of the first four fixes the channel
// index used with reference everywhere else.
DeviceValues ValuesOf(const std::array<std::uint8_t, kDeviceInfoLength>& info) {
    return {{InfoWord(info, 21), InfoWord(info, 23), InfoWord(info, 25), InfoWord(info, 27)}, InfoWord(info, 29)};
}

// Each step of the size code multiplies the count by four. A code outside the range gives 0, which
// makes RescaleTable leave the table alone.
std::size_t TableEntries(const ChannelTable& t) {
    return t.sizeCode >= TABLE_SIZE_256 && t.sizeCode <= TABLE_SIZE_65536 ? std::size_t{256} << (2 * t.sizeCode) : 0;
}

// Stretches an output table by f: entry i takes the entry at f·i (ascending, in place).
void RescaleTable(const ChannelTable& t, double f) {
    const std::size_t count = TableEntries(t);
    if (!t.table || count == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = std::min(static_cast<std::size_t>(std::floor(f * double(i) + 0.5)), count - 1);
        if (t.wideEntries) {
            auto* e = static_cast<std::uint16_t*>(t.table);
            e[i] = e[j];
        } else {
            auto* e = static_cast<std::uint8_t*>(t.table);
            e[i] = e[j];
        }
    }
}

// The exposure percentage the device can give a channel, and the gain code of its infrared pass.
std::uint16_t Percent(double factor) { return static_cast<std::uint16_t>(std::clamp(std::floor(100.0 * factor), 0.0, 65535.0)); }

} // namespace

// The geometry and buffers of one pass.
struct UsbScanner::Pass {
    std::int32_t pixels = 0;
    std::uint8_t channels = 0;
    std::uint8_t bytesPerSample = 2;
    std::int32_t lineBytes = 0;
    std::int32_t direction = 0;
    // Points into line block 0 of the scanner, as sums does into block 2; the pass does not own
    // either.
    std::uint8_t* line = nullptr;
    std::uint32_t* sums = nullptr;
    std::size_t sumEntries = 0;
    // Left empty unless SetupScan could prepare it; ScanImage takes a null gainRows as the sign to
    // deliver lines uncorrected.
    ShadingRecord shading;
    Gains gains{1.0, 1.0, 1.0, 1.0};
    // Set for channels whose gain differs from 1, so ApplyGains can pass over the others without
    // touching their samples.
    std::array<bool, 4> marked{};
};

UsbScanner::UsbScanner(const HostCallbacks& host, std::int32_t index, UsbDriverCore& core)
    : ScannerBase(host, index), core_(core) {
    // SetupScan hands these blocks out by number: 0 holds the line, 2 the sums, 3 and 4 the gain
    // and dark rows, 5 the work area for shading. It checks the line, the sums and the gain rows
    // against the sizes set here.
    const BufferSizes sizes = profile_.GetBufferSizes();
    for (std::size_t i = 0; i < 6; ++i) setLineBlockSize(i, static_cast<std::uint32_t>(sizes.lineBlocks[i]));
    setWorkBlockSize(0, static_cast<std::uint32_t>(sizes.workBlock));
    setBaseBlockSize(static_cast<std::uint32_t>(kUsbBaseDataSize));
}

UsbScanner::~UsbScanner() = default;

// Translates the core's last state into a status, with the calibration stage as part of the input.
// Call it directly after the core call that failed, before another core call can replace that
// state.
std::int32_t UsbScanner::Mapped() {
    std::uint8_t a = 0, b = 0, c = 0;
    std::int32_t s = 0;
    core_.GetLastDriverState(&a, &b, &c, &s);
    return MapDriverState(s, calibrationStage_);
}

// Brings the device from unknown to ready. A scanner at stage 0 or 1 is calibrated here; one at
// stage 3 is left for EnsureCalibrated at the next pass that asks for it.
std::int32_t UsbScanner::Open() {
    if (!core_.InitializeDriver()) return STATUS_FAILED;
    core_.SetScanSpeedFlag(1);
    core_.FindScanner(index());
    // Starts at 0 because the result of the status call is ignored: if the call leaves it alone,
    // the scanner counts as uncalibrated.
    std::int32_t stage = 0;
    (void)core_.CalibrationStatus(index(), 2, stage);
    calibrationStage_ = static_cast<std::uint8_t>(stage);
    ScannerAbility ability;
    if (!core_.GetScannerAbilityEx(index(), ability)) return STATUS_FAILED;
    // Stage 0 moves to 1 so that the block below calibrates. If the scanner is not found the stage
    // goes back to 0, calibration is skipped and Open still ends with STATUS_OK.
    if (calibrationStage_ == 0) {
        calibrationStage_ = 1;
        if (!core_.FindScanner(index())) calibrationStage_ = 0;
        std::int32_t one = 1;
        (void)core_.CalibrationStatus(index(), 1, one);
    }
    if (calibrationStage_ == 1) {
        if (const std::int32_t r = Calibrate(); r != STATUS_OK) {
            calibrationStage_ = 0;
            return r;
        }
    }
    core_.clock().sleep(kSettleMs);
    // Without this the first focus strip would expect a scan already running and read from it
    // instead of going through StartFocusRun.
    focusRunIdle_ = 1;
    return STATUS_OK;
}

// The current stage selects the work: 1 initialises the scanner, 3 runs the calibration, and
// another stage only reads the results again. Callers must therefore set calibrationStage_ before
// the call. The stage becomes kCalibrated before StoreShading runs, so a failure there does not
// take it back.
std::int32_t UsbScanner::Calibrate() {
    if (calibrationStage_ == 1) {
        if (!core_.InitializeScanner(index())) return Mapped();
        // Initialising counts as a holder change; GetState reports it once to a caller that asks
        // with HOLDER_REPORT_CHANGE.
        holderChangePending_ = 1;
    } else if (calibrationStage_ == 3) {
        if (!core_.DoCalibration(index())) return Mapped();
    }
    calibrationStage_ = kCalibrated;
    return StoreShading();
}

// Fills the base data from the device: the four reference values, one infrared table per focus
// step, then the dark and gain rows and the reference planes made from them. The reference values
// are what AdjustExposure, NegativeLimit and EnsureBaseData read later.
std::int32_t UsbScanner::StoreShading() {
    auto b = base();
    if (b.size() < kUsbBaseDataSize) return STATUS_FAILED;
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    if (!core_.ReadDeviceInfo(index(), info)) return Mapped();
    const DeviceValues dv = ValuesOf(info);
    for (std::size_t c = 0; c < 4; ++c) PutBaseWord(b, basedata::kReferenceValues + 2 * c, dv.reference[c]);

    // The two work rows live in the base data itself, past the tables.
    const std::size_t rowWords = std::size_t{basedata::kRowPixels} * 4;
    std::vector<std::uint16_t> dark(rowWords), gain(rowWords), table(basedata::kRowPixels);
    for (int k = 0; k < kFocusSteps; ++k) {
        // Focus runs downwards, so table k = 0 belongs to 200, k = 4 to 0 and k = 8 to -200. This
        // is the reverse numbering that CalibrationFocusStep warns about; the two indices must not
        // be mixed.
        const auto focus = static_cast<std::int16_t>(200 - 50 * k);
        if (!core_.GetFocusShadingRows(dark, gain, basedata::kRowPixels, focus, 0)) return Mapped();
        profile_.ComputeInfraredTable(gain, dv.reference, table);
        const std::size_t at = basedata::kInfraredTables + basedata::kInfraredTableStride * static_cast<std::size_t>(k);
        for (std::size_t i = 0; i < table.size(); ++i) PutBaseWord(b, at + 2 * i, table[i]);
    }
    // Both vectors were refilled in each round of the loop, so the rows kept here are those of its
    // last focus position, -200.
    for (std::size_t i = 0; i < rowWords; ++i) {
        PutBaseWord(b, basedata::kDarkWork + 2 * i, dark[i]);
        PutBaseWord(b, basedata::kGainWork + 2 * i, gain[i]);
    }
    profile_.StoreReferencePlanes(gain.data(), dark, b);
    baseData().MarkChanged();
    return STATUS_OK;
}

// Run after an infrared reference pass. It replaces the dark work rows and hands
// StoreReferencePlanes a null gain pointer, because this pass supplies dark rows only; the gain
// work rows stay as StoreShading wrote them.
std::int32_t UsbScanner::RefreshDarkRows() {
    const std::size_t rowWords = std::size_t{basedata::kRowPixels} * 4;
    std::vector<std::uint16_t> dark(rowWords);
    if (!core_.GetInfraredShadingRows(dark, basedata::kRowPixels)) return Mapped();
    auto b = base();
    for (std::size_t i = 0; i < rowWords; ++i) PutBaseWord(b, basedata::kDarkWork + 2 * i, dark[i]);
    profile_.StoreReferencePlanes(nullptr, dark, b);
    return STATUS_OK;
}

std::int32_t UsbScanner::EnsureBaseData() {
    // The base-data file can be lost while the device and its calibration files still report a
    // calibrated scanner: every pass divides by the reference values, so they come from the
    // calibration first.
    const auto v = ReferenceValues(base());
    // One nonzero reference value is enough to count the base data as present; all four must be
    // zero, at stage kCalibrated, before the rows are fetched again.
    if (calibrationStage_ != kCalibrated || v[0] != 0 || v[1] != 0 || v[2] != 0 || v[3] != 0) return STATUS_OK;
    return StoreShading();
}

std::int32_t UsbScanner::ReadHolderKind(HolderKind& kind) {
    // A status that did not arrive whole is no holder code: the read's failure is the answer.
    if (!core_.ReadHolderStatus(index(), status_)) return Mapped();
    kind = HolderKindOfCode(status_[0]);
    return STATUS_OK;
}

// Codes outside 1 to 3, 255 among them, come out as HOLDER_NONE.
HolderKind UsbScanner::HolderKindOfCode(std::uint8_t code) {
    switch (code) {
    case kHolderAps: return HOLDER_APS;
    case kHolderStrip: return HOLDER_STRIP;
    case kHolderSlide: return HOLDER_SLIDE;
    default: return HOLDER_NONE;
    }
}

// Fills state from the holder status bytes: 0 is the holder code, 2 the frame count of an APS
// holder, 3 its film bits and 4 the setting-up mark. A busy device is still a success; only
// deviceState tells it apart.
std::int32_t UsbScanner::GetState(ScannerState* state) {
    std::int32_t r = STATUS_OK;
    if (!core_.ReadHolderStatus(index(), status_)) {
        if (status_[0] == kHolderNone) return STATUS_NO_HOLDER;
        // The failure is kept, not returned, because busy and holder-changed answers go on to use
        // the status bytes below.
        r = Mapped();
    }
    if (status_[4] == 1) {
        state->deviceState = DEVICE_STATE_READY;
        state->detectedFilmType = 0;
        state->holderKind = HOLDER_NONE;
        state->frameCount = 6;
        return STATUS_SETTING_UP;
    }
    if (r == STATUS_OK) {
        state->deviceState = DEVICE_STATE_READY;
    } else if (r == STATUS_BUSY) {
        state->deviceState = DEVICE_STATE_BUSY;
    } else if (r == STATUS_HOLDER_CHANGED) {
        state->deviceState = DEVICE_STATE_READY;
        holderChangePending_ = 1;
    } else {
        return r;
    }
    // holderKind is input and output at once. The question has to be read before the switch
    // overwrites it.
    const bool askedForChange = state->holderKind == HOLDER_REPORT_CHANGE;
    state->detectedFilmType = 0;
    switch (status_[0]) {
    case kHolderAps: {
        state->holderKind = HOLDER_APS;
        const std::uint8_t film = status_[3] & 0x3;
        // Of the two low bits, 1 gives film type 10 and 2 gives 5; both 0 and 3 give 6.
        state->detectedFilmType = film == 1 ? 10 : film == 2 ? 5 : 6;
        state->frameCount = status_[2];
        break;
    }
    case kHolderStrip: state->holderKind = HOLDER_STRIP; state->frameCount = 6; break;
    case kHolderSlide: state->holderKind = HOLDER_SLIDE; state->frameCount = 4; break;
    default: state->holderKind = HOLDER_NONE; state->frameCount = 6; break;
    }
    // The flag is cleared only when the change is reported. A caller that did not ask leaves it
    // standing for one that does.
    if (holderChangePending_ && askedForChange) {
        holderChangePending_ = 0;
        return STATUS_HOLDER_CHANGED;
    }
    return STATUS_OK;
}

std::int32_t UsbScanner::GetExtInfo(ScannerExtInfo* info) {
    profile_.GetExtInfo(base(), info);
    return 0;
}

std::int32_t UsbScanner::Initialize() {
    // Forces stage 1, so Calibrate at the end always takes its InitializeScanner branch, even on a
    // scanner already calibrated.
    if (calibrationStage_ != 1) {
        calibrationStage_ = 1;
        std::int32_t one = 1;
        if (!core_.CalibrationStatus(index(), 1, one) && Mapped() != STATUS_OK) return STATUS_SETUP_FAILED;
    }
    if (!core_.ReadHolderStatus(index(), status_)) return status_[0] == kHolderNone ? Mapped() : STATUS_REMOVE_HOLDER;
    return Calibrate();
}

std::int32_t UsbScanner::Home() {
    // A focus run leaves its scan open between calls. It has to be stopped before the carriage is
    // moved.
    if (!focusRunIdle_) {
        focusRunIdle_ = 1;
        if (!core_.StopScan(index())) return Mapped();
    }
    positionState_ = 0;
    if (!core_.MoveHome(index())) {
        // The carriage stays where the last pass left it (a busy device did not take the move
        // either, though that counts as done): the next pass sends it home before it reads.
        carriageAway_ = true;
        const std::int32_t r = Mapped();
        if (r != STATUS_OK && r != STATUS_BUSY) return r;
    } else {
        carriageAway_ = false;
    }
    // Makes the next prescan check the calibration again, as PrepareScan skips that once something
    // was scanned since home. A busy device gets here too.
    scannedSinceHome_ = 0;
    return STATUS_OK;
}

// Makes up for a move that Home could not complete. Clearing positionState_ also matters:
// PrepareScan skips its checks while that is nonzero.
std::int32_t UsbScanner::HomeBeforePass() {
    if (!carriageAway_) return STATUS_OK;
    if (!core_.MoveHome(index())) return Mapped();
    carriageAway_ = false;
    positionState_ = 0;
    scannedSinceHome_ = 0;
    return STATUS_OK;
}

std::int32_t UsbScanner::Eject() { return core_.SetFramePosition(index(), kUnloadFrame) ? STATUS_OK : Mapped(); }

std::int32_t UsbScanner::MoveToFrame(const ActionRequest& request) {
    if (!request.params) return STATUS_BAD_PARAMETER;
    const std::int16_t frame = *static_cast<const std::int16_t*>(request.params);
    HolderKind holder = HOLDER_NONE;
    if (const std::int32_t r = ReadHolderKind(holder); r != STATUS_OK) return r;
    // The same frame number can lie at different places in different holders, so the holder is
    // read anew for each move.
    const std::int16_t position = profile_.FramePosition(frame, holder);
    return core_.SetFramePosition(index(), position) ? STATUS_OK : Mapped();
}

// --- base scan ---------------------------------------------------------------------------------

std::int32_t UsbScanner::BaseScan(const ActionRequest& request) {
    if (!request.params || !request.callback) return STATUS_BAD_PARAMETER;
    // A copy, since PrepareScan lowers the exposures in it to what the device can give. The output
    // tables are reached by pointer and are not copied with it.
    BaseScanParams p = *static_cast<const BaseScanParams*>(request.params);
    if (p.scanKind == SCAN_KIND_REFERENCE_LINE || p.scanKind == SCAN_KIND_REFERENCE_LEVELS)
        return ReferenceReadout(request, p);
    if (ChannelsOfKind(p.scanKind) == 0 || (p.bytesPerSample != 1 && p.bytesPerSample != 2)) return STATUS_BAD_PARAMETER;
    // Every pass reads lines of the window the caller asked for into the line blocks: a window
    // outside the format is refused whatever the carriage's position, even where the preparation
    // is skipped.
    if (!CheckWindow(p)) return STATUS_BAD_PARAMETER;
    if (const std::int32_t r = EnsureBaseData(); r != STATUS_OK) return r;
    // Comes before PrepareScan because it may reset positionState_, which decides there whether
    // the preparation is skipped. The reference values above must likewise be in place, as the
    // exposure is worked out from them.
    if (const std::int32_t r = HomeBeforePass(); r != STATUS_OK) return r;
    Gains gains{1.0, 1.0, 1.0, 1.0};
    if (const std::int32_t r = PrepareScan(p, gains); r != STATUS_OK) return r;
    const std::int32_t r = p.scanType == BASE_SCAN_FOCUS_STRIP ? ScanFocusStrip(request, p, gains) : ScanImage(request, p, gains);
    if (r != STATUS_OK) return r;
    // Reached only after a complete pass; a failed or cancelled one leaves the position state as
    // it was for the next attempt.
    positionState_ = profile_.NextPositionState(p, holderKind_, positionState_);
    return STATUS_OK;
}

// Delivers stored calibration rows as if they were one scanned line of four channels with 16-bit
// samples, low byte first. The gain rows answer SCAN_KIND_REFERENCE_LINE, the dark rows the other
// kind. The bytes live in a local vector, so the callback must copy what it wants to keep.
std::int32_t UsbScanner::ReferenceReadout(const ActionRequest& request, const BaseScanParams& p) {
    const bool aps = p.filmFormat == FORMAT_APS;
    const std::uint32_t pixels = aps ? basedata::kApsPixels : basedata::kRowPixels;
    const std::size_t words = std::size_t{basedata::kRowPixels} * 4;
    std::vector<std::uint16_t> dark(words), gain(words);
    if (!core_.GetFocusShadingRows(dark, gain, pixels, p.focusPosition, aps ? 1 : 0)) return Mapped();
    const auto& row = p.scanKind == SCAN_KIND_REFERENCE_LINE ? gain : dark;
    std::vector<std::uint8_t> bytes(std::size_t{pixels} * 4 * 2);
    for (std::size_t i = 0; i < std::size_t{pixels} * 4; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(row[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(row[i] >> 8);
    }
    ProgressInfo info{};
    info.phase = PHASE_SCANNING;
    info.hasData = 1;
    info.lineCount = 1;
    info.lastBlock = 1;
    info.data = bytes.data();
    info.pixelsPerLine = static_cast<std::int32_t>(pixels);
    info.bytesPerSample = 2;
    info.channels = 4;
    return request.callback(0, &info, request.user) != 0 ? STATUS_CANCELLED : STATUS_OK;
}

// Tests that the film format suits the holder and that the frame exists. It also refreshes
// status_, which EnsureCalibrated reads right after it.
std::int32_t UsbScanner::CheckHolder(const BaseScanParams& p) {
    if (!core_.ReadHolderStatus(index(), status_)) return Mapped();
    const std::uint8_t n = status_[2];
    switch (status_[0]) {
    case kHolderAps:
        if (p.filmFormat != FORMAT_APS || p.filmType == 0) return STATUS_HOLDER_MISMATCH;
        if (n == 0) return STATUS_NO_FILM;
        break;
    case kHolderStrip:
    case kHolderSlide:
        if (p.filmFormat != FORMAT_35MM) return STATUS_HOLDER_MISMATCH;
        break;
    case kHolderNone: return STATUS_NO_HOLDER;
    default: return STATUS_OK;
    }
    // Only the low 16 bits carry the frame. With a count of 4, frame 4 passes and frame 5 gives
    // STATUS_NO_FRAME.
    return (p.frameNumber & 0xFFFF) > n ? STATUS_NO_FRAME : STATUS_OK;
}

// With an APS holder in place no calibration is attempted. Otherwise the stage is asked from the
// core again, and 0 or 3 leads to Calibrate while other stages pass. It relies on the holder code
// CheckHolder has just read.
std::int32_t UsbScanner::EnsureCalibrated(const BaseScanParams&) {
    if (status_[0] == kHolderAps) return STATUS_OK;
    std::int32_t stage = 0;
    if (!core_.CalibrationStatus(index(), 2, stage)) return Mapped();
    calibrationStage_ = static_cast<std::uint8_t>(stage);
    if (stage != 0 && stage != 3) return STATUS_OK;
    if (stage == 0) calibrationStage_ = 1;
    return Calibrate();
}

std::int32_t UsbScanner::PrepareScan(BaseScanParams& p, Gains& gains) {
    // Further strips and index frames of a run skip the holder check, the calibration and the
    // exposure limits. They keep the holderKind_ found when the run began, and their gains stay at
    // 1.
    if ((p.scanType == BASE_SCAN_FOCUS_STRIP || p.scanType == BASE_SCAN_INDEX) && positionState_ != 0) return STATUS_OK;
    std::int32_t r = CheckHolder(p);
    if (r == STATUS_OK) {
        switch (p.scanType) {
        case BASE_SCAN_FINAL:
            r = EnsureCalibrated(p);
            if (r == STATUS_OK) r = FinalScanExposure(p, gains);
            break;
        case BASE_SCAN_PRESCAN:
            // Only the first prescan after a homing checks the calibration; BuildScanWindow sets
            // the flag that spares the later ones.
            if (!scannedSinceHome_) r = EnsureCalibrated(p);
            if (r == STATUS_OK) AdjustExposure(p, gains);
            break;
        case BASE_SCAN_INDEX:
            // An index run is checked once, at its first frame, so that no calibration falls
            // between its frames.
            if ((p.frameNumber & 0xFFFF) == 1) r = EnsureCalibrated(p);
            if (r == STATUS_OK) AdjustExposure(p, gains);
            break;
        default: AdjustExposure(p, gains); break;
        }
    }
    if (!CheckWindow(p)) return STATUS_BAD_PARAMETER;
    if (r != STATUS_OK) return r;
    // ScanDirection and NextPositionState work from this holder kind during and after the pass.
    return ReadHolderKind(holderKind_);
}

// Gives the highest of three channel limits for a colour negative. With s = 51566 the divisors are
// 2.74, 2.92 and 3.9, giving 18819, 17659 and 13222, so the limit is 18819. Above that s the
// divisor grows with s: 103132 in red gives 103132 / 3.74 = 27575. The two formulas meet at s =
// 51566, and the result stays below kExposureLimit however large s becomes.
std::uint32_t UsbScanner::NegativeLimit(const BaseScanParams& p) {
    if (!IsColourFilm(p.filmType)) return kExposureLimit;
    const auto v = ReferenceValues(base());
    constexpr double k[3] = {1.74, 1.92, 2.9};
    std::uint32_t t[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const double s = std::floor(v[i] * p.exposure[i]);
        const double divisor = s < kExposureLimit + 1 ? k[i] + 1 : s / kExposureLimit + k[i];
        t[i] = static_cast<std::uint32_t>(std::floor(s / divisor));
    }
    return Max3(t[0], t[1], t[2]);
}

// Cuts each colour channel that exceeds the limit and moves the missing factor into its output
// table, or into gains if it has none. With reference 40000, exposure 2 and limit 51566 the
// product is 80000: the exposure becomes 1.289 and the factor 1.551. Film that is not colour is
// left alone, and the infrared gain is never changed.
void UsbScanner::AdjustExposure(BaseScanParams& p, Gains& gains) {
    const std::uint32_t limit =
        p.scanType == BASE_SCAN_FINAL && IsNegativeFilm(p.filmType) ? NegativeLimit(p) : kExposureLimit;
    if (!IsColourFilm(p.filmType)) return;
    const auto v = ReferenceValues(base());
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = std::floor(v[i] * p.exposure[i]);
        if (limit == 0 || d <= limit) continue;  // a zero reference needs no more than it has
        const double f = d / limit;
        p.exposure[i] = double(limit) / v[i];
        if (p.channelLut[i].table) RescaleTable(p.channelLut[i], f);
        else gains[i] = f;
    }
}

// Settles the exposure of a final scan and, where it is still above kInfraredPassFactor, runs the
// infrared reference pass that supplies its dark rows.
std::int32_t UsbScanner::FinalScanExposure(BaseScanParams& p, Gains& gains) {
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    if (!core_.ReadDeviceInfo(index(), info)) return Mapped();
    AdjustExposure(p, gains);
    // The exposure the device will scan with decides, as it decides the window's shading rows.
    if (!NeedsInfraredPass(p)) return STATUS_OK;
    const DeviceValues dv = ValuesOf(info);
    const bool mono = p.scanKind == SCAN_KIND_MONO;
    // A mono scan exposes all three channels with the first value, as BuildScanWindow does; the
    // reference pass has to match.
    double e[3] = {p.exposure[0], mono ? p.exposure[0] : p.exposure[1], mono ? p.exposure[0] : p.exposure[2]};
    // These are the values the formula below gives at a = L, so the code does not jump when a
    // channel reaches the limit.
    std::uint8_t code[3] = {25, 20, 20};
    const double L = dv.limit;
    for (std::size_t i = 0; i < 3; ++i) {
        const double a = std::floor(dv.reference[i] * e[i]);
        // A device without a limit or a reference value cannot be asked for more light.
        if (L <= 0 || a < L) continue;
        const double scale = i == 0 ? 1.5 : 1.36;
        // Red at a = L: 6 / 1.5 - 1 = 3, times 0.2 is 0.6, and 0.4 * 63 = 25.2 gives 25. At a = 2L
        // it is 0.8 * 63 = 50.4, so 50. The other channels start at 20 with scale 1.36. The code
        // rises with a but stays at 75 or below.
        code[i] = static_cast<std::uint8_t>(std::clamp(std::floor((1 - (6 / (scale * a / L) - 1) * 0.2) * 63), 0.0, 255.0));
        e[i] = L / dv.reference[i];
    }
    if (!core_.CalibrateInfraredPass(index(), e[0], e[1], e[2], code[0], code[1], code[2])) return Mapped();
    return RefreshDarkRows();
}

// Tests the window against the sizes of the film format. Final scans and focus strips may use a
// lower resolution, and the full size is then divided by the ratio: at ratio 2 a width of 5000
// allows a right edge up to 2500. A focus strip is not held to the height. A prescan must have
// exactly the format's resolution.
bool UsbScanner::CheckWindow(const BaseScanParams& p) const {
    ImageAbility a{};
    if (profile_.GetImageAbility(static_cast<std::uint32_t>(p.filmFormat), &a) != 0) return false;
    if (p.resolution <= 0 || p.pixelsPerLine <= 0 || p.lineCount <= 0 || p.windowX < 0 || p.windowY < 0) return false;
    const RatioRecord r = MakeRatioCode(p.scanType, static_cast<std::uint16_t>(p.resolution),
                                        static_cast<std::uint16_t>(a.fullSize.resolution));
    const double ratio = r.ratio > 0 ? r.ratio : 1.0;
    // Window ends in 64 bits: no origin and size a caller passes can wrap them.
    const std::int64_t right = std::int64_t{p.windowX} + p.pixelsPerLine, bottom = std::int64_t{p.windowY} + p.lineCount;
    auto inside = [&](const ImageSize& s, bool height) { return right <= s.width && (!height || bottom <= s.height); };
    switch (p.scanType) {
    case BASE_SCAN_FINAL:
    case BASE_SCAN_FOCUS_STRIP:
        return p.resolution <= a.fullSize.resolution && right <= a.fullSize.width / ratio &&
               (p.scanType == BASE_SCAN_FOCUS_STRIP || bottom <= a.fullSize.height / ratio);
    case BASE_SCAN_PRESCAN: return p.resolution == a.prescanSize.resolution && inside(a.prescanSize, true);
    case BASE_SCAN_INDEX: return p.resolution <= a.indexSize.resolution && inside(a.indexSize, true);
    default: return false;
    }
}

// Translates the request into the device's window. The exposures in p must already be the ones
// AdjustExposure left, since they decide both the percentages and the shading rows.
std::int32_t UsbScanner::BuildScanWindow(const BaseScanParams& p, ScanWindow& w) {
    w = ScanWindow{};
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    if (!core_.ReadDeviceInfo(index(), info)) return Mapped();
    const DeviceValues dv = ValuesOf(info);
    w.options = windowopt::Extended | windowopt::ResolutionsGiven | windowopt::Base2400;
    const bool wide = p.bytesPerSample == 2;
    const bool colour = p.scanKind == SCAN_KIND_COLOUR || p.scanKind == SCAN_KIND_COLOUR_INFRARED;
    w.imageType = colour ? 4 : 2;
    w.bitsPerPixel = static_cast<std::uint8_t>(colour ? (wide ? 48 : 24) : (wide ? 16 : 8));
    if (p.scanKind == SCAN_KIND_COLOUR_INFRARED || p.scanKind == SCAN_KIND_MONO_INFRARED) w.options |= windowopt::Infrared;

    ImageAbility a{};
    (void)profile_.GetImageAbility(static_cast<std::uint32_t>(p.filmFormat), &a);
    std::uint32_t resolution = static_cast<std::uint16_t>(p.resolution), pixels = static_cast<std::uint32_t>(p.pixelsPerLine),
                  lines = static_cast<std::uint32_t>(p.lineCount);
    // Prescan and index passes give the device the format's whole size and resolution, whatever
    // size p names; only the origin still comes from p.
    if (p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX) {
        const ImageSize& s = p.scanType == BASE_SCAN_PRESCAN ? a.prescanSize : a.indexSize;
        resolution = static_cast<std::uint16_t>(s.resolution);
        pixels = static_cast<std::uint32_t>(s.width);
        lines = static_cast<std::uint32_t>(s.height);
    }
    if (resolution == 0) return STATUS_BAD_PARAMETER;
    if (p.sampleCount != 1 && p.scanType != BASE_SCAN_FOCUS_STRIP) {
        w.options |= windowopt::DoubleInfrared;
        w.doubleCount = p.sampleCount;
    }
    // Converts pixels to 1/2400 inch and moves an odd start up to the next even unit: pixel 101 at
    // 2400 becomes 102, while at 1200 it is 202 and stays.
    std::uint32_t x = static_cast<std::uint32_t>(p.windowX) * 2400 / resolution;
    if (x & 1) ++x;
    w.x = static_cast<std::uint16_t>(x);
    w.y = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p.windowY) * 2400 / resolution);
    w.width = static_cast<std::uint16_t>(pixels * 2400 / resolution);
    // Every line the pass delivers lies inside the window: the height is rounded up, to whole
    // units of the device (1/1200 inch) as well, since a height cut short leaves the device
    // reading fewer lines than the pass needs.
    std::uint32_t height = (lines * 2400 + resolution - 1) / resolution;
    if (height & 1) ++height;
    w.height = static_cast<std::uint16_t>(height);
    w.pixels = static_cast<std::uint16_t>(pixels);
    w.lines = static_cast<std::uint16_t>(lines);
    w.xResolution = w.yResolution = static_cast<std::uint16_t>(resolution);
    w.direction = 0;
    w.focus = p.focusPosition;
    w.halftone = 1;
    w.vendor[0] = 255;
    w.vendor[1] = 0;

    double e[3] = {p.exposure[0], p.exposure[1], p.exposure[2]};
    if (p.scanKind == SCAN_KIND_MONO) e[1] = e[2] = e[0];
    // A mono infrared scan uses the infrared exposure for all three channels.
    if (p.scanKind == SCAN_KIND_MONO_INFRARED) e[0] = e[1] = e[2] = p.exposure[3];
    for (std::size_t i = 0; i < 3; ++i) w.exposure[i] = Percent(e[i]);
    // The infrared percentage has just one byte, so it stops at 255. Other scan kinds send 100.
    w.exposureByte = p.scanKind == SCAN_KIND_COLOUR_INFRARED ? static_cast<std::uint8_t>(std::min<std::uint16_t>(Percent(p.exposure[3]), 255)) : 100;
    // Where the product reaches the device's own limit, the percentage is replaced by the highest
    // one allowed: reference 40000, exposure 1.5 and limit 50000 give 60000, so 125 is sent in
    // place of 150. A zero limit or reference skips this and avoids the division.
    for (std::size_t i = 0; i < 3; ++i)
        if (dv.limit > 0 && dv.reference[i] > 0 && std::floor(dv.reference[i] * e[i]) >= dv.limit)
            w.exposure[i] = static_cast<std::uint16_t>(std::floor(double(dv.limit) / dv.reference[i] * 100));

    const bool finalScan = p.scanType == BASE_SCAN_FINAL;
    // The same test as in FinalScanExposure on the same exposures, so the window asks for the
    // infrared-pass rows exactly when that pass was run.
    w.stageShading = NeedsInfraredPass(p);
    w.shadingShift = p.filmFormat == FORMAT_APS;
    w.lineCondition[0] = p.filmType == 6 || p.filmType == 10;
    w.lineCondition[1] = p.scanType == BASE_SCAN_FOCUS_STRIP;
    w.byte65Bit6 = p.scanType == BASE_SCAN_INDEX;
    w.stepUp = finalScan;

    w.options |= windowopt::NoHome;
    if (p.scanType == BASE_SCAN_INDEX) {
        const std::int32_t frame = p.frameNumber & 0xFFFF;
        // Frame 1 gets neither bit, frame 2 both, and frame 3 only Byte57Bit1.
        if (frame != 1) w.options |= windowopt::Byte57Bit1;
        if (frame % 2 == 0) w.options |= windowopt::Byte57Bit2;
    }
    // Set while the window is built, before the device has accepted it. StartFocusRun clears it
    // again.
    scannedSinceHome_ = 1;
    return STATUS_OK;
}

// Sends the window first, then the output tables. The tables go out for one-byte samples only, and
// a channel without a table is passed over.
std::int32_t UsbScanner::SendOutputTables(const BaseScanParams& p) {
    ScanWindow w;
    if (const std::int32_t r = BuildScanWindow(p, w); r != STATUS_OK) return r;
    if (!core_.SetScanParameter(index(), w)) return Mapped();
    if (p.bytesPerSample != 1) return STATUS_OK;
    for (std::int32_t channel = 1; channel <= 3; ++channel) {
        // Monochrome film sends its first table to all three device channels, which count from 1
        // while channelLut counts from 0.
        const ChannelTable& t = p.channelLut[IsMonochromeFilm(p.filmType) ? 0 : channel - 1];
        if (!t.table) continue;
        const std::size_t bytes = TableEntries(t) * (t.wideEntries ? 2 : 1);
        if (!core_.SetGammaTable(index(), {static_cast<const std::uint8_t*>(t.table), bytes}, channel)) return Mapped();
    }
    return STATUS_OK;
}

// Collects the sizes and buffers of a pass without touching the device. It returns false when the
// line or its sums do not fit the line blocks, which callers report as STATUS_NO_MEMORY.
bool UsbScanner::SetupScan(const BaseScanParams& p, const Gains& gains, Pass& pass) {
    pass.gains = gains;
    for (std::size_t c = 0; c < 4; ++c) pass.marked[c] = gains[c] != 1.0;
    pass.pixels = p.pixelsPerLine;
    pass.channels = ChannelsOfKind(p.scanKind);
    pass.bytesPerSample = p.bytesPerSample;
    // 1000 pixels with four channels of two bytes make 8000 bytes.
    pass.lineBytes = pass.pixels * pass.channels * pass.bytesPerSample;
    pass.direction = profile_.ScanDirection(p, holderKind_, positionState_);
    pass.line = static_cast<std::uint8_t*>(lineBlock(0).ptr);
    pass.sums = static_cast<std::uint32_t*>(lineBlock(2).ptr);
    pass.sumEntries = lineBlock(2).size / sizeof(std::uint32_t);
    // Only colour with infrared is corrected here. If a block is missing, or block 3 cannot hold
    // four rows of two-byte samples, the record is emptied and the scan goes on without
    // correction.
    if (p.scanKind == SCAN_KIND_COLOUR_INFRARED) {
        pass.shading.gainRows = static_cast<std::uint16_t*>(lineBlock(3).ptr);
        pass.shading.darkRows = static_cast<std::uint16_t*>(lineBlock(4).ptr);
        std::span<std::uint16_t> work(static_cast<std::uint16_t*>(lineBlock(5).ptr), lineBlock(5).size / 2);
        if (pass.shading.gainRows && pass.shading.darkRows && work.data() &&
            std::size_t{4} * static_cast<std::size_t>(pass.pixels) * 2 <= lineBlock(3).size)
            profile_.PrepareShading(p, base(), pass.shading, work);
        else
            pass.shading = ShadingRecord{};
    }
    return pass.line && static_cast<std::size_t>(pass.lineBytes) <= lineBlock(0).size && pass.sums &&
           static_cast<std::size_t>(pass.lineBytes) / pass.bytesPerSample <= pass.sumEntries;
}

// Takes the status before stopping, because StopScan can replace the state it comes from. The
// first failure is returned unless the stop fails as well.
std::int32_t UsbScanner::StopAfterFailure() {
    const std::int32_t r = Mapped();
    if (!core_.StopScan(index())) return Mapped();
    return r;
}

// Leaves one line in pass.line, averaged over several reads where the request asks for it. On a
// failed read the scan has already been stopped, so callers just return.
std::int32_t UsbScanner::ReadLine(const BaseScanParams& p, Pass& pass) {
    const std::size_t samples = static_cast<std::size_t>(pass.lineBytes) / pass.bytesPerSample;
    std::fill_n(pass.sums, std::min(samples, pass.sumEntries), 0u);
    if (p.scanType == BASE_SCAN_FOCUS_STRIP && !core_.SetFocusPosition(index(), p.focusPosition)) return StopAfterFailure();
    // A count of 0 reads once. Colour with infrared halves the count, so 4 gives two reads and 3
    // gives one.
    std::uint32_t s = std::max<std::uint8_t>(p.sampleCount, 1);
    if (p.scanKind == SCAN_KIND_COLOUR_INFRARED) s = s < 2 ? 1 : s / 2;
    const std::span<std::uint8_t> line(pass.line, static_cast<std::size_t>(pass.lineBytes));
    if (s == 1) return core_.ReadScanLines(index(), 0, line) ? STATUS_OK : StopAfterFailure();
    for (std::uint32_t k = 0; k < s; ++k) {
        if (!core_.ReadScanLines(index(), 0, line)) return StopAfterFailure();
        // The sums cannot overflow: at most 255 reads of 65535 stay far below 32 bits.
        for (std::size_t i = 0; i < samples; ++i)
            pass.sums[i] += pass.bytesPerSample == 2 ? std::uint32_t(line[2 * i] | line[2 * i + 1] << 8) : line[i];
    }
    for (std::size_t i = 0; i < samples; ++i) {
        // The division drops the remainder: 10, 10, 11 and 11 sum to 42 and give 10.
        const std::uint32_t mean = pass.sums[i] / s;
        if (pass.bytesPerSample == 2) {
            line[2 * i] = static_cast<std::uint8_t>(mean);
            line[2 * i + 1] = static_cast<std::uint8_t>(mean >> 8);
        } else {
            line[i] = static_cast<std::uint8_t>(mean);
        }
    }
    return STATUS_OK;
}

// Makes up in the samples for light AdjustExposure took away. Channels are interleaved, so channel
// c starts at sample c and advances by the channel count. With gain 1.5 in 8 bits, 100 becomes
// 150, and 200 would be 300 and stops at 255; without that cap the value would not fit the sample.
void UsbScanner::ApplyGains(const Pass& pass, std::uint8_t* data, std::size_t samples) const {
    const double top = pass.bytesPerSample == 2 ? 65535.0 : 255.0;
    for (std::size_t c = 0; c < pass.channels && c < 4; ++c) {
        if (!pass.marked[c] || !(pass.gains[c] > 1.0)) continue;
        for (std::size_t i = c; i < samples; i += pass.channels) {
            if (pass.bytesPerSample == 2) {
                const double v = std::min(top, std::floor(pass.gains[c] * (data[2 * i] | data[2 * i + 1] << 8) + 0.5));
                const auto w = static_cast<std::uint16_t>(v);
                data[2 * i] = static_cast<std::uint8_t>(w);
                data[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
            } else {
                data[i] = static_cast<std::uint8_t>(std::min(top, std::floor(pass.gains[c] * data[i] + 0.5)));
            }
        }
    }
}

// Hands one line to the callback; n counts from 1 in the order of reading. A nonzero answer stops
// the scan here, so the caller has nothing left to clean up.
std::int32_t UsbScanner::DeliverLine(const ActionRequest& request, const BaseScanParams& p, std::int32_t n, const Pass& pass,
                                     std::uint8_t* data) {
    const bool follows = profile_.LinesFollowDirection();
    ProgressInfo info{};
    info.phase = PHASE_SCANNING;
    info.hasData = 1;
    info.lineCount = 1;
    info.pixelsPerLine = p.pixelsPerLine;
    info.bytesPerSample = p.bytesPerSample;
    info.channels = pass.channels;
    info.data = data;
    info.firstLine = (follows && pass.direction == 1) || (!follows && pass.direction == 0) ? n - 1 : p.lineCount - n;
    info.lastBlock = n == p.lineCount ? 1 : 0;
    if (request.callback(0, &info, request.user) == 0) return STATUS_OK;
    // A cancelled focus run is over as well: the next strip starts a new one.
    focusRunIdle_ = 1;
    return core_.StopScan(index()) ? STATUS_CANCELLED : Mapped();
}

// Runs a whole image pass, from sending the window to stopping the scan. The buffers are checked
// before the device is given anything, so a lack of memory leaves no scan open.
std::int32_t UsbScanner::ScanImage(const ActionRequest& request, const BaseScanParams& p, const Gains& gains) {
    Pass pass;
    if (!SetupScan(p, gains, pass)) return STATUS_NO_MEMORY;
    if (const std::int32_t r = SendOutputTables(p); r != STATUS_OK) return r;
    if (!core_.StartScan(index())) return StopAfterFailure();
    const std::size_t samples = static_cast<std::size_t>(pass.lineBytes) / pass.bytesPerSample;
    std::vector<std::uint16_t> words;  // a line to correct, as samples
    for (std::int32_t n = 1; n <= p.lineCount; ++n) {
        if (const std::int32_t r = ReadLine(p, pass); r != STATUS_OK) return r;
        // Shading correction comes before the gains, because ApplyGains clips at the top value and
        // the correction needs the samples as read.
        if (p.scanKind == SCAN_KIND_COLOUR_INFRARED && pass.bytesPerSample == 2 && pass.shading.gainRows) {
            words.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) words[i] = static_cast<std::uint16_t>(pass.line[2 * i] | pass.line[2 * i + 1] << 8);
            profile_.CorrectLine(words, pass.shading);
            for (std::size_t i = 0; i < samples; ++i) {
                pass.line[2 * i] = static_cast<std::uint8_t>(words[i]);
                pass.line[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
            }
        }
        ApplyGains(pass, pass.line, samples);
        if (const std::int32_t r = DeliverLine(request, p, n, pass, pass.line); r != STATUS_OK) return r;
    }
    return core_.StopScan(index()) ? STATUS_OK : Mapped();
}

// Reads one strip of a focus run that spans several calls. The first call starts the run, and a
// successful one leaves the scan open for the next strip; Home, a cancel or a failed read ends it.
std::int32_t UsbScanner::ScanFocusStrip(const ActionRequest& request, const BaseScanParams& p, const Gains& gains) {
    Pass pass;
    if (!SetupScan(p, gains, pass)) return STATUS_NO_MEMORY;
    if (focusRunIdle_) {
        if (const std::int32_t r = StartFocusRun(request, p, pass); r != STATUS_OK) return r;
        // Cleared only after a successful start, so a failed one is tried afresh at the next
        // strip.
        focusRunIdle_ = 0;
    }
    const std::size_t samples = static_cast<std::size_t>(pass.lineBytes) / pass.bytesPerSample;
    for (std::int32_t n = 1; n <= p.lineCount; ++n) {
        if (const std::int32_t r = ReadLine(p, pass); r != STATUS_OK) {
            // ReadLine has already stopped the scan; the next strip must start a new run.
            focusRunIdle_ = 1;
            return r;
        }
        ApplyGains(pass, pass.line, samples);
        if (const std::int32_t r = DeliverLine(request, p, n, pass, pass.line); r != STATUS_OK) return r;
    }
    return STATUS_OK;
}

std::int32_t UsbScanner::StartFocusRun(const ActionRequest& request, const BaseScanParams& p, Pass& pass) {
    ScanWindow w;
    if (const std::int32_t r = BuildScanWindow(p, w); r != STATUS_OK) return r;
    w.options |= windowopt::NoHome | windowopt::Byte65Bit7;
    // One line of the device's own unit (1/1200 inch): the strip is read at one place.
    w.height = 2;
    // Undoes the mark BuildScanWindow has just set, so a prescan after a focus run checks the
    // calibration again.
    scannedSinceHome_ = 0;
    const std::int32_t passes = 1;  // the device averages the strip itself
    if (!core_.SetScanParameter(index(), w)) return Mapped();
    if (!core_.StartScan(index())) return StopAfterFailure();
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(pass.lineBytes) * static_cast<std::size_t>(p.lineCount));
    if (!core_.ReadAveragedLines(index(), strip, passes, {pass.sums, pass.sumEntries}, pass.bytesPerSample)) return Mapped();
    if (!core_.StopScan(index())) return Mapped();
    // Covers one line's samples, which is all of the strip that is delivered.
    ApplyGains(pass, strip.data(), static_cast<std::size_t>(pass.lineBytes) / pass.bytesPerSample);
    if (const std::int32_t r = DeliverLine(request, p, 1, pass, strip.data()); r != STATUS_OK) return r;

    // NoHome stays set, so the second scan continues from the strip. Byte65Bit7 belongs to the
    // averaged read alone and has to go before the window is sent again.
    w.options = static_cast<std::uint16_t>((w.options | windowopt::Byte57Bit1 | windowopt::FormA) &
                                           ~(windowopt::Byte65Bit7 | windowopt::WholeLines));
    w.sampleCount = std::max<std::uint8_t>(p.sampleCount, 1);
    w.multiLines = static_cast<std::uint16_t>(p.lineCount);
    if (!core_.SetScanParameter(index(), w)) return Mapped();
    if (!core_.StartScan(index())) return StopAfterFailure();
    return STATUS_OK;
}

} // namespace pexora::devicelayer::usb
