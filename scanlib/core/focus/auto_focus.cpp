/*
 * Finds the focus position at which a strip of the frame shows the most detail. autoFocus waits
 * for the device, sets the exposure from one calibration strip, sweeps the range coarsely, sweeps
 * again in single steps around the best position, then approaches that position once more. One
 * model and film format pair goes to autoFocusFine instead, a single-step sweep that can stop
 * early. Both store the position in the model data and send the device home. All strips of a run
 * land in the caller's one buffer, so each must be measured before the next is scanned.
 */
#include "scanlib/core/focus/auto_focus.h"

#include <algorithm>

#include "scanlib/core/exposure/auto_exposure.h"
#include "scanlib/core/focus/strip_measures.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/jobs/measuring_pass.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kSettleMs = 100;       // after a strip that moved the optics far
constexpr std::int16_t kSweepLimit = 200;      // the sweeps cover -200..200
constexpr std::int16_t kCoarseStep = 10;
constexpr std::int16_t kPrePosition = 250;     // a strip beyond the sweep's start takes up the play
constexpr std::int16_t kFineHalfWidth = 25;
constexpr std::int16_t kApproach = 50;         // the fine sweep and the last strip come from this far
constexpr int kFineStrips = 2 * kSweepLimit + 1;
constexpr int kRiseStep = 10;                  // the fine sweep looks for rises over ten strips
constexpr int kRisesToArm = 3;
constexpr int kFlatToStop = 20;

// Element 3 of modelFlags: the model averages five samples on every strip.
constexpr int kModelFlagFocusSamples = 3;

// Reads the state until the device is idle; a tick between two queries.
StatusCode waitUntilIdle(const FocusContext& ctx) {
    // Ends on a failed query, on ready or on not ready; in any other state it asks again.
    for (;;) {
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        if (const StatusCode s = ctx.device->getState(ctx.index, &state); s != STATUS_OK) return s;
        if (state.deviceState == DEVICE_STATE_READY) return STATUS_OK;
        if (state.deviceState == DEVICE_STATE_NOT_READY) return STATUS_NOT_READY;
        pauseCancellable(*ctx.clock, kTickMilliseconds, nullptr);
    }
}

StatusCode returnHome(const FocusContext& ctx) {
    const ActionRequest request{ACTION_HOME, nullptr, nullptr, 0};
    return ctx.device->action(ctx.index, &request);
}

StripRecord focusPointOf(const ScanJobParams& job) {
    return {job.filmFormat, job.filmType, job.frameNumber, job.focusX, job.focusY};
}

// The strips of one focus run, all with the run's exposure.
class StripRun {
public:
    // Keeps references to ctx and buffer, so both must outlive the run; the strip record is
    // copied.
    StripRun(const FocusContext& ctx, const MemBlock& buffer, const StripRecord& strip)
        : ctx_(ctx), buffer_(buffer), strip_(strip) {}

    StatusCode calibrate(std::uint8_t sampleCount) { return stripCalibrate(ctx_, buffer_, strip_, exposure_, sampleCount); }
    // One strip at position; measure is its detail.
    StatusCode scan(std::int16_t position, std::uint8_t sampleCount, std::uint32_t* measure = nullptr) {
        if (const StatusCode s = stripScan(ctx_, buffer_, strip_, kStripPixels, exposure_, position, sampleCount);
            s != STATUS_OK)
            return s;
        if (measure) *measure = stripMeasure(buffer_);
        return STATUS_OK;
    }
    void settle() { pauseCancellable(*ctx_.clock, kSettleMs, nullptr); }

private:
    const FocusContext& ctx_;
    const MemBlock& buffer_;
    StripRecord strip_;
    // All zero until calibrate fills it, so calibrate has to succeed before the first scan.
    std::array<double, 4> exposure_{};
};

// Stores the result, returns home and gives home's status.
StatusCode finish(const FocusContext& ctx, const ScanJobParams& job, std::int16_t position, std::int16_t& result) {
    result = position;
    // Stored before the move home, so when that move fails the caller gets its error but the
    // position is already kept.
    storeFocus(*ctx.modelData, job, position);
    return returnHome(ctx);
}

} // namespace

std::optional<std::int16_t> cachedFocus(const ModelData& data, const ScanJobParams& job) {
    const auto slot = frameSlotIndex(job.filmFormat, job.filmType, job.frameNumber);
    // A frame without a slot and a slot never filled both count as not cached.
    if (!slot || !data.focusValid[static_cast<std::size_t>(*slot)]) return std::nullopt;
    return data.focusPositions[static_cast<std::size_t>(*slot)];
}

void storeFocus(ModelData& data, const ScanJobParams& job, std::int16_t position) {
    const auto slot = frameSlotIndex(job.filmFormat, job.filmType, job.frameNumber);
    if (!slot) return;
    data.focusPositions[static_cast<std::size_t>(*slot)] = position;
    data.focusValid[static_cast<std::size_t>(*slot)] = 1;
}

// Does not look at the valid flag: the slot's position is returned as it stands, and 0 when the
// frame has no slot. cachedFocus is the one that tells a stored result from none.
std::int16_t frameFocus(const ModelData& data, const ScanJobParams& job) {
    const auto slot = frameSlotIndex(job.filmFormat, job.filmType, job.frameNumber);
    return slot ? data.focusPositions[static_cast<std::size_t>(*slot)] : std::int16_t{0};
}

// Shifts the window at the limits instead of shortening it, so it stays 50 wide. A coarse best of
// 190 gives 165..215, which becomes 150..200; -200 gives -200..-150. In both lines the opposite
// end moves first, because its shift is worked out from the end that is about to be overwritten.
FineWindow fineWindow(std::int16_t coarseBest) {
    FineWindow w{coarseBest - kFineHalfWidth, coarseBest + kFineHalfWidth};
    if (w.lo < -kSweepLimit) w.hi += -kSweepLimit - w.lo, w.lo = -kSweepLimit;
    if (w.hi > kSweepLimit) w.lo -= w.hi - kSweepLimit, w.hi = kSweepLimit;
    return w;
}

// Reads the strip scanned last into buffer; the result stays 0 if the measuring routine sets
// nothing.
std::uint32_t stripMeasure(const MemBlock& buffer) {
    std::uint32_t measure = 0;
    (void)measureChannelActivity(stripViews(static_cast<const std::uint8_t*>(buffer.ptr), kStripPixels), &measure);
    return measure;
}

StatusCode stripScan(const FocusContext& ctx, const MemBlock& buffer, const StripRecord& strip, std::uint32_t pixels,
                     const std::array<double, 4>& exposure, std::int16_t focusPosition, std::uint8_t sampleCount) {
    if (!buffer.ptr) return STATUS_NO_MEMORY;
    ImageAbility ability{};
    if (ctx.device->getImageAbility(ctx.index, strip.filmFormat, &ability) != STATUS_OK) return STATUS_BAD_PARAMETER;
    const ImageSize& measure = ability.measureSize;
    BaseScanParams b{};
    b.scanType = BASE_SCAN_FOCUS_STRIP;
    b.filmFormat = strip.filmFormat;
    b.filmType = strip.filmType;
    b.frameNumber = static_cast<std::uint16_t>(strip.frameNumber);
    b.pixelsPerLine = static_cast<std::int32_t>(pixels);
    b.lineCount = 1;
    b.resolution = measure.resolution;
    b.bytesPerSample = 2;
    b.scanKind = SCAN_KIND_COLOUR;
    b.sampleCount = sampleCount;
    for (int c = 0; c < 3; ++c) b.exposure[c] = exposure[static_cast<std::size_t>(c)];
    b.focusPosition = focusPosition;
    const std::int64_t half = pixels / 2;
    // The point (0, 0) stands for no chosen point; the window coordinates are then half the
    // measuring image's size.
    if (strip.x == 0 && strip.y == 0) {
        b.windowX = measure.width / 2;
        b.windowY = measure.height / 2;
    } else {
        std::int64_t x = strip.x, y = strip.y;
        // For medium formats the point is taken in full-resolution pixels and converted: at 4000
        // against 1000 the ratio is 4, and x = 2000 becomes 500.
        if (isMediumFormat(strip.filmFormat) && measure.resolution > 0) {
            const double ratio = static_cast<double>(ability.fullSize.resolution) / measure.resolution;
            x = static_cast<std::int64_t>(x / ratio);
            y = static_cast<std::int64_t>(y / ratio);
        }
        // Keeps the strip inside the image's width: 500 pixels in a width of 2000 limit the centre
        // to 250..1750, so windowX runs from 0 to 1500. The inner max covers an image narrower
        // than the strip, where the upper limit would fall below the lower one, which std::clamp
        // does not allow.
        x = std::clamp<std::int64_t>(x, half, std::max<std::int64_t>(half, measure.width - half));
        b.windowX = static_cast<std::int32_t>(x - half);
        b.windowY = static_cast<std::int32_t>(y);
    }
    StripCollector collector;
    collector.buffer = static_cast<std::uint8_t*>(buffer.ptr);
    collector.capacity = buffer.size;
    collector.sampleMode = 1;
    collector.progress = ctx.progress;
    // The collector travels as an integer and lives on this stack frame, so it is valid only until
    // stripScan returns.
    const ActionRequest request{ACTION_BASE_SCAN, &b, collectStripLines, reinterpret_cast<intptr_t>(&collector)};
    if (const StatusCode s = measuringPassResult(ctx.device->action(ctx.index, &request), collector); s != STATUS_OK) return s;
    // A strip that did not arrive would be measured from what the buffer held before. The USB
    // model delivers the first strip of a run twice (its averaged line, then the run's first
    // line): the second copy lands behind the first in the buffer, and the first is measured.
    return collector.linesStored >= 1 ? STATUS_OK : STATUS_FAILED;
}

// Scans one strip at focus position 0 with the base gains and derives a single factor from it. The
// three colours share that factor, which keeps their ratio; the fourth gain stays as it was. Gains
// of 1.0, 1.2, 1.5 and 1.0 with factor 1.5 become 1.5, 1.8, 2.25 and 1.0. exposure is written only
// after the strip has arrived.
StatusCode stripCalibrate(const FocusContext& ctx, const MemBlock& buffer, const StripRecord& strip,
                          std::array<double, 4>& exposure, std::uint8_t sampleCount) {
    ScannerExtInfo ext{};
    if (ctx.device->getScannerExtInfo) (void)ctx.device->getScannerExtInfo(ctx.index, &ext);
    const std::array<double, 4> gains = baseExposureGains(ext, strip.filmFormat, strip.filmType);
    if (const StatusCode s = stripScan(ctx, buffer, strip, kStripPixels, gains, 0, sampleCount); s != STATUS_OK) return s;
    double factor = 1.0;
    (void)focusStripGain(stripViews(static_cast<const std::uint8_t*>(buffer.ptr), kStripPixels), &factor);
    exposure = gains;
    for (int c = 0; c < 3; ++c) exposure[static_cast<std::size_t>(c)] *= factor;
    return STATUS_OK;
}

StatusCode autoFocus(const FocusContext& ctx, const ScanJobParams& job, const MemBlock& buffer, std::int16_t& result) {
    if (ctx.modelType == 3 && job.filmFormat == FILM_FORMAT_UNIVERSAL_A) return autoFocusFine(ctx, job, buffer, result);
    if (job.focusMode == 1)
        if (const auto cached = cachedFocus(*ctx.modelData, job)) return result = *cached, STATUS_OK;
    if (const StatusCode s = waitUntilIdle(ctx); s != STATUS_OK) return s;

    ScannerExtInfo ext{};
    if (ctx.device->getScannerExtInfo) (void)ctx.device->getScannerExtInfo(ctx.index, &ext);
    // Without getScannerExtInfo the zeroed ext leaves this false, and the sample count then varies
    // from step to step.
    const bool fiveSamples = ext.modelFlags[kModelFlagFocusSamples] != 0;
    StripRun run(ctx, buffer, focusPointOf(job));
    if (const StatusCode s = run.calibrate(fiveSamples ? 5 : 10); s != STATUS_OK) return s;

    // Medium formats sweep upwards, the others downwards; every sweep starts beyond its end.
    const int direction = isMediumFormat(job.filmFormat) ? 1 : -1;
    // Mirrors the sweep for the formats that run downwards: with direction -1, at(-250) is 250 and
    // the loop below visits 200, 190 and so on to -200.
    const auto at = [direction](int c) { return static_cast<std::int16_t>(direction * c); };
    if (const StatusCode s = run.scan(at(-kPrePosition), fiveSamples ? 5 : 1); s != STATUS_OK) return s;
    run.settle();

    SweepBest best;
    for (int c = -kSweepLimit; c <= kSweepLimit; c += kCoarseStep) {
        std::uint32_t m = 0;
        if (const StatusCode s = run.scan(at(c), fiveSamples ? 5 : 3, &m); s != STATUS_OK) return s;
        best.offer(m, at(c));
    }

    const auto [lo, hi] = fineWindow(best.position);
    const bool upwards = direction > 0;
    // For the window 15..65 this is -35 when sweeping upwards and 115 when sweeping downwards, so
    // the fine sweep enters its window already moving in its own direction.
    if (const StatusCode s = run.scan(static_cast<std::int16_t>(upwards ? lo - kApproach : hi + kApproach), 1);
        s != STATUS_OK)
        return s;
    run.settle();
    // Lets the fine strips compete among themselves; they need not beat the coarse sweep's
    // measure, which may come from fewer samples.
    best.measure = 0;
    for (int i = lo; i < hi; ++i) {
        // Both directions take 50 strips and leave out the far end: for 15..65 upwards runs 15 to
        // 64, downwards 65 to 16.
        const auto position = static_cast<std::int16_t>(upwards ? i : hi + lo - i);
        std::uint32_t m = 0;
        if (const StatusCode s = run.scan(position, 5, &m); s != STATUS_OK) return s;
        best.offer(m, position);
    }

    // The last approach comes from the sweep's side, as the sweep did.
    const auto approach = static_cast<std::int16_t>(best.position - direction * kApproach);
    // For a best position of 40 this is -10 when sweeping upwards and 90 when sweeping downwards.
    if (const StatusCode s = run.scan(approach, fiveSamples ? 5 : 1); s != STATUS_OK) return s;
    run.settle();
    // No measure is asked for: the strip is scanned for its move to the position.
    if (const StatusCode s = run.scan(best.position, fiveSamples ? 5 : 1); s != STATUS_OK) return s;
    return finish(ctx, job, best.position, result);
}

StatusCode autoFocusFine(const FocusContext& ctx, const ScanJobParams& job, const MemBlock& buffer,
                         std::int16_t& result) {
    if (job.focusMode == 1)
        if (const auto cached = cachedFocus(*ctx.modelData, job)) return result = *cached, STATUS_OK;
    if (const StatusCode s = waitUntilIdle(ctx); s != STATUS_OK) return s;
    StripRun run(ctx, buffer, focusPointOf(job));
    if (const StatusCode s = run.calibrate(10); s != STATUS_OK) return s;

    // From +200 down to -200 in single steps, keeping the running maximum behind each strip. Once
    // it has risen over three successive stretches of ten strips, twenty strips without a new
    // maximum end the sweep.
    std::array<std::uint32_t, kFineStrips> runMax{};
    SweepBest best;
    bool armed = false;
    int rises = 0, flat = 0;
    for (int i = kFineStrips - 1; i >= 0; --i) {
        const auto position = static_cast<std::int16_t>(i - kSweepLimit);
        std::uint32_t m = 0;
        if (const StatusCode s = run.scan(position, 5, &m); s != STATUS_OK) return s;
        const auto k = static_cast<std::size_t>(i);
        // Holds the largest measure of strips i to 400. The first strip has no predecessor, and
        // runMax[k + 1] would lie past the array.
        runMax[k] = i == kFineStrips - 1 ? m : std::max(runMax[k + 1], m);
        best.offer(m, position);
        if (!armed) {
            // Checks every tenth strip, first at i = 390 against 400. One stretch without a rise
            // sets the count back to 0, so three in a row can arm the stop at i = 370, position
            // 170, at the earliest. Counting flat strips starts with the strip after that.
            if (i <= kFineStrips - 1 - kRiseStep && i % kRiseStep == 0) {
                rises = runMax[k] > runMax[k + kRiseStep] ? rises + 1 : 0;
                armed = rises == kRisesToArm;
            }
            continue;
        }
        // An equal measure counts as flat, as the running maximum has to grow.
        flat = runMax[k] > runMax[k + 1] ? 0 : flat + 1;
        if (flat == kFlatToStop) {
            // Steps back over the flat strips: if the maximum last rose at i = 230, the count
            // reaches 20 at i = 210, and the peak is 230, position 30.
            const int peak = i + kFlatToStop;
            return finish(ctx, job, peak < kFineStrips ? static_cast<std::int16_t>(peak - kSweepLimit) : best.position,
                          result);
        }
    }
    // The sweep reached -200 without stopping early, so the best of all 401 strips is taken.
    return finish(ctx, job, best.position, result);
}

} // namespace pexora::scanlib
