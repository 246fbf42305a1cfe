/*
 * Drives one scanner through the library: the constructor opens the session, the destructor closes
 * it, and the methods between query state, run actions and derive image sizes. Queries go through
 * queryState, which replaces the shared state copy that the getters read. Most device commands go
 * through DoAction, which refreshes that copy and then raises the busy flag, so that GetHolderKind
 * and WaitUntilIdle answer from the copy while an action runs. Waits for the device poll once a
 * second against a common time limit.
 */
#include "app/core/scanner/library_scanner.h"

#include "app/core/area/scan_area.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_errors.h"
#include "app/core/util/minimum_duration.h"

namespace pexora::core {

namespace {

// Statuses of the opening that the user can clear before trying again.
bool userCanClear(std::int32_t status) {
    return status == STATUS_HOLDER_DOOR_OPEN || status == STATUS_APS_LID_OPEN || status == STATUS_REMOVE_HOLDER ||
           status == STATUS_CLOSE_FRONT_DOOR;
}

// A fixed-size field that is completely filled may have no terminating zero, so the length is
// bounded by the field's size.
std::string fixedText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The progress text of a phase: a text of its own, or string ids for film strips and for the
// slide feeder; ids whose text counts frames get "%d/%d" filled with frame number and count.
struct PhaseText {
    ScanPhase phase;
    std::string_view fixed;
    int stringId;
    int feederStringId;
};
constexpr std::array<PhaseText, 9> kPhaseTexts{{
    {PHASE_IDLE, "IDLE", 0, 0},
    {PHASE_SETUP, {}, 9086, 9086},
    {PHASE_SCANNING, {}, 9138, 9139},
    {PHASE_EXPOSURE, {}, 9124, 9125},
    {PHASE_FOCUS, {}, 9127, 9128},
    {PHASE_FRAME_ADVANCE, {}, 9134, 9134},
    {PHASE_HOME_POSITION, "HOMEPOSITION", 0, 0},
    {PHASE_INITIAL_LOAD, "InitialLoad", 0, 0},
    {PHASE_BUSY, "BUSY", 0, 0},
}};

// Replaces the first two "%d" of a string-table text by the two numbers.
std::string fillNumbers(std::string_view pattern, std::int32_t first, std::int32_t second) {
    std::string out;
    const std::int32_t numbers[] = {first, second};
    std::size_t used = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%d/%d" with 3 and 24 becomes "3/24". A third "%d" is copied as it stands, and the
        // length check keeps a "%" at the very end from reading past the text.
        if (used < 2 && pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            out += std::to_string(numbers[used++]);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Holds the flag up for a scope and lowers it on every way out, exceptions included. It does not
// count: an inner one would lower the flag while an outer one is still in force.
class BusyFlag {
public:
    explicit BusyFlag(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
    ~BusyFlag() { flag_.store(false); }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

CLibraryScanner::CLibraryScanner(CoreContext& context, const ScannerLibraryApi& library, std::int16_t index,
                                 const ScannerInfo& info, HostCallbacks callbacks)
    : CScanner(context), library_(library), info_(info), index_(index), callbacks_(callbacks) {
    // Each round opens the session anew. Leaving by an exception means the destructor does not
    // run, so QFSDeleteScanner is not called for a session that never opened.
    for (;;) {
        // The member's address is passed, not the parameter's, because the pointer must stay valid
        // for the whole session.
        const std::int32_t status = library_.QFSNewScanner(index_, &callbacks_);
        if (status == STATUS_OK) break;
        if (!userCanClear(status)) {
            ShowStartupScannerError(context_, status, kBoxOk);
            throw UserException();
        }
        if (ShowStartupScannerError(context_, status, kBoxOkCancel) != kAnswerOk) throw UserException();
    }
    library_.QFSGetAvailableScanFunction(index_, &scanFunctions_);
    RefreshState();
}

CLibraryScanner::~CLibraryScanner() { library_.QFSDeleteScanner(index_); }

ScannerState CLibraryScanner::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

// Works on a local copy so that the lock is not held during the library call, and a getter on
// another thread never waits for the device. The copy is stored back whatever the status, so
// callers who care about failure must look at the return value.
std::int32_t CLibraryScanner::queryState(bool holderKindZero) {
    ScannerState copy = state();
    if (holderKindZero) copy.holderKind = HOLDER_NONE;
    const std::int32_t status = library_.QFSGetState(index_, &copy);
    std::lock_guard lock(stateMutex_);
    state_ = copy;
    return status;
}

bool CLibraryScanner::waitedTooLong(std::uint32_t started) const {
    return context_.clock.get().tickCount() - started >= kDeviceWaitLimit;
}

// Queries at least once, and tests the predicate before the time limit, so a state that clears on
// the last poll still counts as cleared. The start tick comes from the caller, which lets several
// waits share one limit.
std::int32_t CLibraryScanner::pollState(const std::function<bool(std::int32_t, const ScannerState&)>& again,
                                        std::uint32_t started) {
    for (;;) {
        // Created before the query so that the query's own time counts towards the poll: after a
        // query of 300 ms, about 700 ms remain to wait.
        CMinimumDuration poll(context_.clock.get(), kStatePollMilliseconds);
        const std::int32_t status = queryState();
        if (!again(status, state())) return status;
        if (waitedTooLong(started)) return STATUS_TIMEOUT;
        poll.Wait();
    }
}

bool CLibraryScanner::ReadState() {
    queryState();
    return true;
}

// With refreshViaHook set, the refresh goes through the virtual ReadState, so a derived class can
// replace it; otherwise the library is queried directly. The result is true either way and says
// nothing about the query's status.
bool CLibraryScanner::RefreshState() {
    if (refreshViaHook) return ReadState();
    queryState();
    return true;
}

std::int32_t CLibraryScanner::GetState() {
    queryState();
    return state().deviceState;
}

std::string CLibraryScanner::GetModelName() const { return fixedText(info_.modelName, sizeof info_.modelName); }
// The id is the low four bits of the address: 0x23 gives 3.
std::int32_t CLibraryScanner::GetScsiId() const { return info_.scsiAddress & 0x0F; }
std::string CLibraryScanner::GetFirmwareVersion() const { return fixedText(info_.revision, sizeof info_.revision); }

std::int32_t CLibraryScanner::GetFrameCount() {
    RefreshState();
    return state().frameCount;
}

std::int32_t CLibraryScanner::GetHolderKind() {
    // While an action runs, the last copy of the state answers instead of a new query to the
    // library.
    if (!actionBusy_.load()) queryState();
    const std::int32_t kind = state().holderKind;
    // A kind outside the known range is reported as no holder.
    return kind >= HOLDER_STRIP && kind <= HOLDER_SLIDE_FEEDER ? kind : HOLDER_NONE;
}

// Returns the device state, not a status: after a time-out the message has been shown and the last
// state seen is returned, so the caller must still check for busy. During a running action it
// returns at once, even when asked to wait.
std::int32_t CLibraryScanner::WaitUntilIdle(bool wait) {
    if (actionBusy_.load()) return state().deviceState;
    if (wait) {
        const std::int32_t status = pollState(
            [](std::int32_t status, const ScannerState& s) { return s.deviceState == DEVICE_STATE_BUSY || status == STATUS_BUSY; },
            context_.clock.get().tickCount());
        if (status == STATUS_TIMEOUT) ShowScannerError(context_, status, kBoxOk);
    } else {
        queryState();
    }
    return state().deviceState;
}

std::int32_t CLibraryScanner::DoAction(ActionRequest& request) {
    queryState(false);   // refreshes the block before the action; the result does not matter
    // Raised after the refresh and held until CallAction returns, which includes the set-up hook,
    // so GetHolderKind called from that hook uses the copied state.
    BusyFlag busy(actionBusy_);
    return CallAction(request);
}

std::int32_t CLibraryScanner::CallAction(ActionRequest& request) {
    const std::int32_t status = library_.QFSAction(index_, &request);
    if (status == STATUS_SETTING_UP && setupHook_) setupHook_();
    return status;
}

// One start tick serves both the warm-up and the initialisation, so together they stay under a
// single kDeviceWaitLimit instead of getting one each.
std::int32_t CLibraryScanner::DoActionAndWait() {
    const auto notReadyOrBusy = [](std::int32_t s, const ScannerState&) { return s == STATUS_NOT_READY || s == STATUS_BUSY; };
    const auto initialise = [this] {
        ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
        // Calls the library directly, so neither the busy flag nor the set-up hook takes part.
        return library_.QFSAction(index_, &request);
    };
    const auto shown = [this](std::int32_t status) {
        ShowScannerError(context_, status, kBoxOk);
        return status;
    };
    const std::uint32_t started = context_.clock.get().tickCount();
    std::int32_t status = initialise();
    // A scanner still warming up answers 33 at once (the library waits only for callers with a
    // progress callback): wait for it like for an initialisation under way, then initialise it.
    while (status == STATUS_NOT_READY) {
        CMinimumDuration attempt(context_.clock.get(), kStatePollMilliseconds);
        const std::int32_t state = pollState(notReadyOrBusy, started);
        if (state == STATUS_TIMEOUT) return shown(state);
        // Any other status that ends the poll is returned without a message.
        if (state != STATUS_OK) return state;
        // Needed besides the limit in pollState: if each poll ends with OK but the initialisation
        // keeps answering not ready, this is what ends the loop.
        if (waitedTooLong(started)) return shown(STATUS_TIMEOUT);
        attempt.Wait();
        status = initialise();
    }
    if (status != STATUS_OK) return shown(status);
    // An accepted initialisation may still be under way, so the state is polled until it is
    // neither not ready nor busy.
    const std::int32_t state = pollState(notReadyOrBusy, started);
    return state == STATUS_TIMEOUT ? shown(state) : state;
}

bool CLibraryScanner::Initialize() {
    const std::int32_t type = context_.modelConfig.ScannerType;
    // Types other than 4, 8 and 9 need no initialisation here and count as ready.
    if (type != 4 && type != 8 && type != 9) return true;
    const std::int32_t status = DoActionAndWait();
    // Only the two statuses that ask for something to be done at the device count as failure;
    // after others, a time-out included, the caller goes on.
    return status != STATUS_REMOVE_HOLDER && status != STATUS_CLOSE_FRONT_DOOR;
}

std::int32_t CLibraryScanner::Eject() {
    // A busy scanner is asked again once a poll has passed, until kDeviceWaitLimit.
    const std::uint32_t started = context_.clock.get().tickCount();
    std::int32_t status;
    for (;;) {
        CMinimumDuration attempt(context_.clock.get(), kStatePollMilliseconds);
        // Built again for each attempt, because DoAction takes the request by non-const reference.
        ActionRequest request{ACTION_EJECT, nullptr, nullptr, 0};
        status = DoAction(request);
        if (status != STATUS_BUSY) break;
        if (waitedTooLong(started)) {
            // Replaces busy, so that the message and the caller both get the time-out.
            status = STATUS_TIMEOUT;
            break;
        }
        attempt.Wait();
    }
    if (status != STATUS_OK) ShowScannerError(context_, status, kBoxOk);
    return status;
}

bool CLibraryScanner::Rewind(ActionCallback callback, std::intptr_t user) {
    std::int16_t frame = 0;
    // Moves to frame 0. The request points at a local variable, which works because QFSAction is
    // synchronous and is done with it before this method returns.
    ActionRequest request{ACTION_MOVE_TO_FRAME, &frame, callback, user};
    const std::int32_t status = DoAction(request);
    if (status != STATUS_OK) ShowScannerError(context_, status, kBoxOk);
    return status == STATUS_OK;
}

bool CLibraryScanner::LockOptics() {
    RefreshState();
    ActionRequest request{ACTION_LOCK_OPTICS, nullptr, nullptr, 0};
    DoAction(request);   // nothing is shown: the optics are locked before the scanner is packed
    RefreshState();
    return true;
}

bool CLibraryScanner::BeginScan(std::int32_t purpose) {
    scanPurpose_.store(purpose);
    return RefreshState();
}

std::int32_t CLibraryScanner::GetOutputBitDepth() { return context_.GetPreferences().OutputBitDepth(); }

HostImageAbility CLibraryScanner::imageAbility(FilmFormatCode format) const {
    HostImageAbility ability{};
    // A failed query gives an all-zero record, so the size methods built on it return 0 by 0 and
    // the preview resolution starts from 0.
    if (library_.QFSGetImageAbility(index_, GetFilmFormatBit(format), &ability) != 0) ability = {};
    return ability;
}

// Fills the area for a whole frame of the format. When the library gives no usable size, the area
// is left exactly as it was, because all checks come before the first write.
void CLibraryScanner::GetDefaultArea(FilmFormatCode format, CScanArea& area) {
    HostImageAbility ability{};
    if (library_.QFSGetImageAbility(index_, GetFilmFormatBit(format), &ability) != 0) return;
    const ImageSize full = ability.fullSize;
    // The resolution is a divisor below, so zero must be turned away as well as negative values.
    if (full.resolution <= 0 || full.width < 0 || full.height < 0) return;

    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    area.smallPreview = small ? 1 : 0;
    area.trimLeft = area.trimTop = 0;
    area.inputLock = area.outputLock = 0;
    area.swapAxes = 1;
    area.request = 0;
    area.unit = unit::kPixel;
    const ModelConfig& config = context_.modelConfig;
    const bool smallFrame = format == film::k35mm || format == film::kAps || format == film::kSlideFeeder ||
                            format == film::kUniA;
    const bool mediumFrame = IsMediumFormat(format) || format == film::kUniB;
    // For other formats, or a model with neither resolution set, inputRes keeps the value the
    // caller put in, and the lengths below are computed from that.
    if (smallFrame || mediumFrame) {
        if (config.resolutionSetA) area.inputRes = smallFrame ? 705 : 282;
        else if (config.resolutionSetB) area.inputRes = smallFrame ? 1200 : 800;
    }
    // Rescales the full frame to the input resolution, multiplying in 64 bits before dividing so
    // that the product cannot overflow 32. A width of 5000 at 4000 becomes 1500 at an inputRes of
    // 1200; fractions are cut off.
    area.xLength = static_cast<std::uint32_t>(static_cast<std::int64_t>(area.inputRes) * full.width / full.resolution);
    area.yLength = static_cast<std::uint32_t>(static_cast<std::int64_t>(area.inputRes) * full.height / full.resolution);
    const Size gui = GetGuiImageSize(format, small);
    // The trim starts as the whole preview image, matching the zero offsets above.
    area.guiWidth = area.trimmingSizeW = static_cast<std::uint16_t>(gui.cx);
    area.guiHeight = area.trimmingSizeH = static_cast<std::uint16_t>(gui.cy);
    area.guiResolution = static_cast<std::uint16_t>(GetPreviewResolution(format));
    area.outputRes = 300;
    // Width and height cross over here because swapAxes is set: the width comes from yLength and
    // the height from xLength.
    area.inputSizeW = area.outputSizeW = area.yLength;
    area.inputSizeH = area.outputSizeH = area.xLength;
    // Three bytes for each pixel: 1000 by 1500 gives 4500000.
    area.dataSize = static_cast<std::int32_t>(area.xLength * area.yLength * 3);
    area.areaWidthMm = area.areaHeightMm = 0;
    // Equals inputRes * 100 / outputRes for the 300 set above: 1200 gives 400 and 705 gives 235.
    area.times = static_cast<std::uint16_t>(area.inputRes / 3);
}

Size CLibraryScanner::GetIndexThumbnailSize(FilmFormatCode format) {
    return format == film::kAps || format == film::kApsSleeve ? Size{105, 60} : Size{105, 70};
}

// The programs' images are turned by 270 degrees, so height and width swap.
Size CLibraryScanner::GetIndexImageSize(FilmFormatCode format) {
    const ImageSize size = imageAbility(format).indexSize;
    return {size.height, size.width};
}

Size CLibraryScanner::GetPreviewImageSize(FilmFormatCode format) {
    const ImageSize size = imageAbility(format).prescanSize;
    return {size.height, size.width};
}

std::int32_t CLibraryScanner::GetPreviewResolution(FilmFormatCode format) {
    const std::int32_t resolution = imageAbility(format).prescanSize.resolution;
    return context_.GetPreferences().Word(pref::kSmallPreviews) ? ToGuiScale(context_, resolution) : resolution;
}

Size CLibraryScanner::GetGuiImageSize(FilmFormatCode format, bool small) {
    const Size size = GetPreviewImageSize(format);
    return small ? ToGuiSize(size.cx, size.cy) : size;
}

Size CLibraryScanner::ToGuiSize(std::int32_t a, std::int32_t b) { return {ToGuiScale(context_, a), ToGuiScale(context_, b)}; }

// Whether 35 mm film counts as strips depends on the model; of the other formats only kAps does.
bool CLibraryScanner::IsStripFormat(FilmFormatCode format) {
    if (format == film::k35mm) return context_.modelConfig.stripFormat35 == 1;
    return format == film::kAps;
}

bool CLibraryScanner::IsStripHolder() { return IsStripFormat(context_.GetCurrentFilmFormat()); }

bool CLibraryScanner::HasNumberedFrames() {
    return IsStripHolder() || context_.GetCurrentFilmFormat() == film::kSlideFeeder;
}

// Without refresh the answer comes from the last state copy, with no call to the library.
FilmTypeCode CLibraryScanner::GetDetectedFilmType(bool refresh) {
    if (refresh) RefreshState();
    return FilmTypeFromModeCode(state().detectedFilmType);
}

// More than a getter: for model 3 it also rewrites the ScannerType in the shared configuration,
// which Initialize and the geometry methods read, so it matters whether it runs before them.
// Afterwards the stored type is 4 and the branch is not taken again.
std::int32_t CLibraryScanner::GetModelType() {
    if (info_.modelType == 3) {
        info_.modelType = 4;
        context_.modelConfig.ScannerType = 4;
    }
    return info_.modelType;
}

std::string CLibraryScanner::GetProgressText(const ProgressInfo& info) const { return ProgressText(context_, info); }

// A phase missing from the table gives an empty text, and a fixed text is returned without loading
// a string. Otherwise the current film format picks the id: scanning uses 9139 with the slide
// feeder and 9138 without. A text without "%d" passes through fillNumbers unchanged.
std::string ProgressText(const CoreContext& context, const ProgressInfo& info) {
    const auto found = std::find_if(kPhaseTexts.begin(), kPhaseTexts.end(),
                                    [&](const PhaseText& p) { return p.phase == info.phase; });
    if (found == kPhaseTexts.end()) return {};
    if (!found->fixed.empty()) return std::string(found->fixed);
    const bool feeder = context.GetCurrentFilmFormat() == film::kSlideFeeder;
    return fillNumbers(context.LoadString(feeder ? found->feederStringId : found->stringId), info.frameNumber,
                       info.frameCount);
}

} // namespace pexora::core
