/*
 * Determines a job's exposure, either from the stored records or by reading the frame and two
 * reference lines and handing them to analyzePrescanExposure. The look-up comes first; when it
 * succeeds, a prescan or index scan still reads the frame unless it repeats the cached preview.
 * The frame is read with the base gains already applied, so the analysis yields factors relative
 * to them and the job multiplies the gains back in. The three passes use separate buffers because
 * the analysis reads all of them together through views that point into those buffers.
 */
#include "scanlib/core/exposure/auto_exposure.h"

#include "scanlib/core/defect/frame_borders.h"

#include <algorithm>

#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/jobs/measuring_pass.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

namespace {

// Red, green and blue, each the reciprocal of a simple fraction: 1/0.65, 1/0.3 and 1/0.2. They
// multiply the gain already chosen, so a model gain of 1.2 for green becomes 4.0.
constexpr std::array<double, 3> kColourNegativeExposure{1.5384615384615383, 3.3333333333333335, 5.0};
constexpr std::int64_t kMinWindow = 32;
constexpr int kFilmRecordsPerFormat = 15;

// film is filled whenever frame is, so code that has tested frame may dereference film.
// restoration comes from a key without the film type and can be tested by itself.
struct CacheSlots {
    std::optional<int> frame;  // frame exposure record
    std::optional<int> film;   // film exposure record
    std::optional<int> restoration;
};

// Frames outside the cacheable range (and unknown formats or films) have no cache records.
CacheSlots cacheSlots(const ScanJobParams& p) {
    CacheSlots s;
    s.frame = frameSlotIndex(p.filmFormat, p.filmType, p.frameNumber);
    if (!s.frame) return s;
    // Film records lie in rows of 15 per format: format index 2 with film index 3 gives record 33.
    // Both look-ups are dereferenced untested, which relies on frameSlotIndex having accepted the
    // same format and film just before.
    s.film = *formatIndexOf(p.filmFormat) * kFilmRecordsPerFormat + *filmIndexOf(p.filmType);
    s.restoration = frameKeyIndex(p.filmFormat, p.frameNumber);
    return s;
}

std::span<std::uint8_t, kExposureRecordBytes> head(FrameExposureRecordBytes& record) {
    return std::span<std::uint8_t, kExposureRecordBytes>(record.data(), kExposureRecordBytes);
}
// The window follows the exposure record in the same byte array; its 16 bytes hold the four 32-bit
// fields of an ExposureWindow.
std::span<std::uint8_t, 16> windowPart(FrameExposureRecordBytes& record) {
    return std::span<std::uint8_t, 16>(record.data() + kExposureRecordBytes, 16);
}

ImageSize firstPassSize(const ImageAbility& a, ActionCode action) {
    return action == ACTION_INDEX_SCAN ? a.indexSize : a.prescanSize;
}

// Fits one axis of the window into 0..full.
void fitAxis(std::int64_t& origin, std::int64_t& extent, std::int64_t full) {
    // The extent is raised first so that the overhang is computed from its final size. With full =
    // 100, origin 90 and extent 20 overhang by 10 and the origin moves to 80. Origin 5 with extent
    // 100 overhangs by 5, cannot move far enough, and becomes the whole axis. An axis shorter than
    // 32 also ends as the whole axis.
    extent = std::max(extent, kMinWindow);
    if (origin + extent > full) {
        const std::int64_t over = origin + extent - full;
        if (origin > over) origin -= over;
        else origin = 0, extent = full;
    }
}

int channelsOfKind(std::int32_t kind) { return kind == SCAN_KIND_COLOUR_INFRARED ? 4 : kind == SCAN_KIND_COLOUR ? 3 : 1; }

// The views point into the buffer given to the pass and own nothing: they hold until that buffer
// is filled again or released. Views beyond the channels delivered stay default-initialised.
struct PassResult {
    StatusCode status = STATUS_OK;
    std::array<ChannelView, 4> views{};
};

// One base scan of the frame (kinds 2-4) or of one reference line (kinds 0, 1) into buffer.
PassResult runExposurePass(const AutoExposureJob& job, const MemBlock& buffer, std::int32_t kind, const StopSignal* thread) {
    const ScanJobParams& p = *job.params;
    const JobFacts& facts = *job.facts;
    const int rawChannels = facts.ext.modelFlags[MODEL_FLAG_RAW_CHANNEL_COUNT] == 4 ? 4 : 3;
    const bool image = kind >= SCAN_KIND_COLOUR;
    const bool colour = isColourFilm(p.filmType);
    BaseScanParams b{};
    b.scanType = image && job.action == ACTION_INDEX_SCAN ? BASE_SCAN_INDEX : BASE_SCAN_PRESCAN;
    b.filmFormat = p.filmFormat;
    b.filmType = p.filmType;
    b.frameNumber = static_cast<std::uint16_t>(p.frameNumber);
    b.bytesPerSample = 2;
    b.scanKind = kind;
    b.sampleCount = 1;
    b.focusPosition = job.focusPosition;
    const ImageSize size = image ? firstPassSize(facts.ability, job.action) : facts.ability.measureSize;
    b.pixelsPerLine = size.width;
    b.lineCount = image ? size.height : 1;
    b.resolution = size.resolution;
    // Reference lines skip this block and are read without the film's gains, since they describe
    // the device and not the frame.
    if (image) {
        const auto gains = baseExposureGains(facts.ext, p.filmFormat, p.filmType);
        if (colour) {
            for (int c = 0; c < rawChannels; ++c) b.exposure[c] = gains[static_cast<std::size_t>(c)];
        } else {
            // Monochrome uses the green gain, placed in the first exposure slot. autoExposureJob
            // multiplies the first factor by the same gain, so the two places must change
            // together.
            b.exposure[0] = gains[1];
        }
    }
    StripCollector collector;
    collector.buffer = static_cast<std::uint8_t*>(buffer.ptr);
    collector.capacity = buffer.ptr ? buffer.size : 0;
    collector.sampleMode = 2;
    // Only the infrared kind can be stopped through the signal; the other passes get null and run
    // to their end.
    collector.thread = kind == SCAN_KIND_COLOUR_INFRARED ? thread : nullptr;
    collector.progress = job.progress;
    const ActionRequest request{ACTION_BASE_SCAN, &b, collectStripLines, reinterpret_cast<intptr_t>(&collector)};
    PassResult out;
    // Tested before the device is asked for anything, so a missing buffer never starts a scan.
    if (!buffer.ptr) {
        out.status = STATUS_NO_MEMORY;
        return out;
    }
    if (const StatusCode s = measuringPassResult(job.device->action(job.index, &request), collector); s != STATUS_OK) {
        out.status = s;
        return out;
    }
    // A pass that ended short would leave part of the buffer unread.
    if (collector.linesStored != static_cast<std::uint32_t>(b.lineCount)) {
        out.status = STATUS_FAILED;
        return out;
    }
    const auto data = static_cast<const std::uint8_t*>(buffer.ptr);
    const auto width = static_cast<std::uint32_t>(b.pixelsPerLine);
    if (image) {
        const int n = channelsOfKind(kind);
        // Lines are stored as they arrived: a pass delivered from the far end is turned upright.
        if (collector.bottomUp) flipBlockVertically(b.pixelsPerLine, b.lineCount, n * 2, static_cast<std::uint8_t*>(buffer.ptr));
        // Samples are interleaved, so channel c starts c * 2 bytes in and steps over the whole
        // pixel. With four channels and a width of 100, the pixel step is 8 bytes and the line
        // step 800.
        for (int c = 0; c < n; ++c)
            out.views[static_cast<std::size_t>(c)] = {data + c * 2, width, static_cast<std::uint32_t>(b.lineCount), 2, n * 2,
                                                      static_cast<std::int32_t>(width * static_cast<std::uint32_t>(n) * 2)};
    } else if (colour) {
        // Reference lines keep the device's own pixel layout of three or four samples, whatever
        // the film. The line step is 0 because there is a single line.
        for (int c = 0; c < 3; ++c) out.views[static_cast<std::size_t>(c)] = {data + c * 2, width, 1, 2, rawChannels * 2, 0};
    } else {
        out.views[0] = {data + 2, width, 1, 2, rawChannels * 2, 0};  // the second sample of each pixel
    }
    return out;
}

// Queries the device once per tick and returns only when it is ready or a query fails. The pause
// takes no stop signal, so a stop request does not shorten the wait.
StatusCode waitUntilIdle(const AutoExposureJob& job) {
    for (;;) {
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        if (const StatusCode s = job.device->getState(job.index, &state); s != STATUS_OK) return s;
        if (state.deviceState == DEVICE_STATE_READY) return STATUS_OK;
        pauseCancellable(*job.clock, kTickMilliseconds, nullptr);  // a tick between two queries
    }
}

// Infrared is decided first: a job with defect correction reads four channels in its first pass
// too, although the exposure analysis later takes just three of them.
std::int32_t passKind(const ScanJobParams& p) {
    if (usesDefectCorrection(p.options, p.filmType)) return SCAN_KIND_COLOUR_INFRARED;
    return isColourFilm(p.filmType) ? SCAN_KIND_COLOUR : SCAN_KIND_MONO;
}

} // namespace

// Starts from 1.0, takes the model's gains for the formats that ask for them, then multiplies in
// the colour-negative factors. The infrared gain is left out of that last step.
std::array<double, 4> baseExposureGains(const ScannerExtInfo& ext, FilmFormatBit filmFormat, FilmModeCode filmType) {
    std::array<double, 4> gains{1.0, 1.0, 1.0, 1.0};
    if (isGlasslessOrUniversal(filmFormat, filmType))
        for (std::size_t c = 0; c < 4; ++c) gains[c] = ext.channelGains[c];
    if (isNegativeFilm(filmType) && isColourFilm(filmType))
        for (std::size_t c = 0; c < 3; ++c) gains[c] *= kColourNegativeExposure[c];
    return gains;
}

ExposureWindow fullExposureWindow(const ImageAbility& ability, ActionCode action) {
    const ImageSize size = firstPassSize(ability, action);
    return {0, 0, static_cast<std::uint32_t>(std::max(size.width, 0)), static_cast<std::uint32_t>(std::max(size.height, 0))};
}

// Negative entries become 0 one by one, so x = -10 with width 50 keeps the width of 50 and does
// not shrink it to 40. The minimum size and the overhang are then settled per axis.
ExposureWindow fitExposureWindow(const ImageAbility& ability, ActionCode action, const std::int32_t aeRect[4]) {
    const ExposureWindow full = fullExposureWindow(ability, action);
    // Sums in 64 bits: no rectangle the host sends can wrap them.
    std::int64_t x = std::max(aeRect[0], 0), y = std::max(aeRect[1], 0);
    std::int64_t w = std::max(aeRect[2], 0), h = std::max(aeRect[3], 0);
    fitAxis(x, w, full.width);
    fitAxis(y, h, full.height);
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

bool exposureWindowUnchanged(const ImageAbility& ability, ActionCode action, const ScanJobParams& p, const ExposureWindow& stored) {
    const ExposureWindow now = p.aeMode3 != 0 ? fitExposureWindow(ability, action, p.aeRect) : fullExposureWindow(ability, action);
    return now == stored;
}

// The order of the tests is the order of preference: repeated preview, restoration record, film
// record, frame record. result is written only on the paths that return true, so a caller's value
// survives a miss.
bool lookUpCachedExposure(const AutoExposureJob& job, ExposureRecord& result) {
    const ScanJobParams& p = *job.params;
    ModelData& data = *job.modelData;
    const JobView view{job.action, p};
    const CacheSlots slots = cacheSlots(p);
    if (!slots.frame) return false;
    auto& frame = data.frameExposureRecords[static_cast<std::size_t>(*slots.frame)];
    if (isCachedPreview(view, data.lastJob)) {
        result = readExposureRecord(head(frame));
        return true;
    }
    // This branch returns either way: a restoration job never falls through to the film or frame
    // record, whose factors come from a different analysis.
    if (usesRestorationStage(view)) {
        const ExposureRecord r = readExposureRecord(data.restorationState.exposureRecords[static_cast<std::size_t>(*slots.restoration)]);
        if (r.empty() || job.action != ACTION_SCAN) return false;
        result = r;
        return true;
    }
    if (p.aeMode == 1) {
        result = readExposureRecord(data.filmExposureRecords[static_cast<std::size_t>(*slots.film)]);
        return true;
    }
    // A frame record depends on the window it was measured in. It is reused only for a final scan,
    // when it is not empty and today's settings still lead to the stored window.
    if (p.aeMode2 == 1) {
        const ExposureRecord r = readExposureRecord(head(frame));
        if (!r.empty() && job.action == ACTION_SCAN &&
            exposureWindowUnchanged(job.facts->ability, job.action, p, readExposureWindow(windowPart(frame)))) {
            result = r;
            return true;
        }
    }
    return false;
}

StatusCode autoExposureJob(const AutoExposureJob& job, const StopSignal* thread, AutoExposureOutcome& out) {
    const ScanJobParams& p = *job.params;
    const JobView view{job.action, p};
    ModelData& data = *job.modelData;
    out.imageRead = false;
    const std::int32_t kind = passKind(p);
    const MemBlock& imageBuffer = job.buffers->slot(kSlotExposureImage);

    if (lookUpCachedExposure(job, out.result)) {
        // A repeated preview reads nothing, and imageRead stays false.
        if (isCachedPreview(view, data.lastJob)) return STATUS_OK;
        if (job.action != ACTION_PRESCAN && job.action != ACTION_INDEX_SCAN) return STATUS_OK;
        // The exposure is known, but the image of the first pass is still the job's image.
        if (const StatusCode s = waitUntilIdle(job); s != STATUS_OK) return s;
        const PassResult image = runExposurePass(job, imageBuffer, kind, thread);
        out.imageRead = image.status == STATUS_OK;
        return image.status;
    }
    if (const StatusCode s = waitUntilIdle(job); s != STATUS_OK) return s;

    ExposureAnalysisInput input;
    // The analysis compares the film type for equality with the plain codes, so the no-glass bit
    // has to be removed first.
    input.filmType = p.filmType & ~FILM_MODE_NO_GLASS;
    input.modelType = job.facts->modelType;
    const PassResult image = runExposurePass(job, imageBuffer, kind, thread);
    if (image.status != STATUS_OK) return image.status;
    out.imageRead = true;
    const PassResult profile = runExposurePass(job, job.buffers->slot(kSlotMeasureLine0), SCAN_KIND_REFERENCE_LINE, thread);
    if (profile.status != STATUS_OK) return profile.status;
    const PassResult level = runExposurePass(job, job.buffers->slot(kSlotMeasureLine0 + 1), SCAN_KIND_REFERENCE_LEVELS, thread);
    if (level.status != STATUS_OK) return level.status;
    // Three views are copied even from a four-channel pass; infrared takes no part in the
    // exposure.
    std::copy_n(image.views.begin(), 3, input.imageViews.begin());
    std::copy_n(profile.views.begin(), 3, input.profileViews.begin());
    std::copy_n(level.views.begin(), 3, input.levelViews.begin());

    const auto gains = baseExposureGains(job.facts->ext, p.filmFormat, p.filmType);
    const bool colour = isColourFilm(p.filmType);
    const CacheSlots slots = cacheSlots(p);
    if (p.aeMode == 0) {
        input.window = p.aeMode3 == 1 ? fitExposureWindow(job.facts->ability, job.action, p.aeRect)
                                      : fullExposureWindow(job.facts->ability, job.action);
        input.perChannel = 0;
        // The analysis resets its record before all its checks are done. Working on a copy keeps
        // out.result and the caches as they were when it fails.
        ExposureRecord measured = out.result;
        if (analyzePrescanExposure(input, measured) != 0) return STATUS_FAILED;
        // The measured factor is relative to the gains of the pass: a frame read at gain 2.0 that
        // needs 1.5 times more gets 3.0.
        if (colour) {
            for (std::size_t c = 0; c < 3; ++c) measured.factors[c] *= gains[c];
        } else {
            measured.factors[0] *= gains[1];
        }
        out.result = measured;
        // A frame without slots still gets its result, but nothing is stored. The film record
        // receives the factors without a window, so later frames of that film can use them
        // whatever their rectangle.
        if (slots.frame) {
            auto& frame = data.frameExposureRecords[static_cast<std::size_t>(*slots.frame)];
            writeExposureRecord(measured, head(frame));
            writeExposureWindow(input.window, windowPart(frame));
            writeExposureRecord(measured, data.filmExposureRecords[static_cast<std::size_t>(*slots.film)]);
        }
    }
    if (usesRestorationStage(view)) {
        // Restoration is measured on the whole frame, whatever window the host chose, and its
        // factors replace those found above. Films that are not negatives get a factor per channel
        // here, where the ordinary analysis uses a common one.
        input.window = fullExposureWindow(job.facts->ability, job.action);
        input.perChannel = isNegativeFilm(p.filmType) ? 0 : 1;
        (void)analyzePrescanExposure(input, out.result);
        for (std::size_t c = 0; c < 3; ++c) out.result.factors[c] *= gains[c];
        if (slots.restoration)
            writeExposureRecord(out.result, data.restorationState.exposureRecords[static_cast<std::size_t>(*slots.restoration)]);
        // The picture's area inside the frame's borders bounds the statistics pass.
        const auto area = locateImageArea(std::span<const ChannelView>(input.imageViews.data(), 3));
        // The window is taken from the views as they were read, so it is in pixels of the first
        // pass.
        std::copy(area.begin(), area.end(), data.restorationState.fullImage.window.begin());
    }
    return STATUS_OK;
}

} // namespace pexora::scanlib
