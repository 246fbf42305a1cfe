/*
 * Carries out the host's scan, prescan, index scan and focus check actions, from checking the
 * request to sending the carrier home. run copies the host's record into a Job, refuses what the
 * model cannot do and picks the action; the three scan actions meet in runScanJob, which settles
 * window, buffers, focus, exposure and tables in that order. The picture then comes either from an
 * image already in memory or from runPipeline, where a reader thread and a line worker pass blocks
 * through two queues. The session's ModelData is shared by these steps and keeps focus,
 * restoration and last-job records between jobs. Preparation may stop at any step, so each early
 * return must leave no thread running and no colour conversion open.
 */
#include "scanlib/core/controller/scan_job_controller.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "scanlib/core/colour/colour_matching.h"
#include "scanlib/core/defect/defect_prepass.h"
#include "scanlib/core/exposure/auto_exposure.h"
#include "scanlib/core/focus/auto_focus.h"
#include "scanlib/core/jobs/image_pass.h"
#include "scanlib/core/jobs/job_tables.h"
#include "scanlib/core/jobs/whole_image_delivery.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/pipeline/line_worker.h"
#include "scanlib/core/pipeline/scan_line_reader.h"
#include "scanlib/core/kits/stage_geometry.h"
#include "scanlib/core/restoration/restoration_job.h"
#include "scanlib/core/restoration/restoration_records.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kTickerPeriodTicks = 12;   // one report every 200 ms
constexpr std::uint32_t kSlideSettleMs = 100;
constexpr int kBlocksInFlight = 4;              // blocks in flight of a final scan

// The kit stages a model may or may not run.
constexpr std::uint32_t kKitStageOptions = SCAN_OPTION_ICE | SCAN_OPTION_ROC | SCAN_OPTION_GEM;
constexpr std::uint32_t kRestorationOptions = SCAN_OPTION_ROC | SCAN_OPTION_GEM;

bool holderPairsWith(HolderKind holder, FilmFormatBit format) {
    switch (holder) {
    case HOLDER_STRIP:
    case HOLDER_SLIDE:
    case HOLDER_SLIDE_FEEDER: return format == FILM_FORMAT_35MM;
    case HOLDER_MEDIUM:
        return format == FILM_FORMAT_645 || format == FILM_FORMAT_6X6 || format == FILM_FORMAT_6X7 ||
               format == FILM_FORMAT_6X8 || format == FILM_FORMAT_6X9 || format == FILM_FORMAT_UNIVERSAL_B ||
               format == FILM_FORMAT_UNIVERSAL_A;
    case HOLDER_APS: return format == FILM_FORMAT_APS;
    default: return false;
    }
}

// The sample fields of a job, checked before anything moves: samples of 1 or 2 bytes, and with
// multi-sampling a count the device can average.
StatusCode checkSampleFields(const ScanJobParams& p) {
    if (p.bytesPerSample != 1 && p.bytesPerSample != 2) return STATUS_BAD_PARAMETER;
    constexpr std::array<std::uint8_t, 5> kSampleCounts{1, 2, 4, 8, 16};
    // The count is looked at only when multi-sampling is asked for. Without the option the field
    // may hold anything, and runScanJob then works with a count of 1.
    if ((p.options & SCAN_OPTION_MULTI_SAMPLE) &&
        std::find(kSampleCounts.begin(), kSampleCounts.end(), p.sampleCount) == kSampleCounts.end())
        return STATUS_BAD_PARAMETER;
    return STATUS_OK;
}

// The first status of the list that is neither 0 nor 8; else 8 when any is 8; else 0.
StatusCode mergeStatuses(std::initializer_list<StatusCode> statuses) {
    bool cancelled = false;
    for (const StatusCode s : statuses) {
        // A real failure returns at once, even after a cancel was seen: {cancelled, failed, OK}
        // gives the failure, {OK, cancelled, OK} gives cancelled. This keeps a device error from
        // being hidden by the cancel that often follows it in the other threads.
        if (s != STATUS_OK && s != STATUS_CANCELLED) return s;
        cancelled = cancelled || s == STATUS_CANCELLED;
    }
    return cancelled ? STATUS_CANCELLED : STATUS_OK;
}

// Filled by runPipeline before the ticker starts. The thread writes result, and runPipeline reads
// it after the join, so the field needs no lock.
struct TickerContext {
    ProgressGate* progress = nullptr;
    WorkerRegistry* workers = nullptr;
    platform::Clock* clock = nullptr;
    std::int32_t result = 0;
};

void progressTicker(WorkerThread& thread, void* argument) {
    auto& ctx = *static_cast<TickerContext*>(argument);
    ctx.result = STATUS_OK;
    bool first = true;
    std::uint32_t previous = 0;
    while (!thread.isStopRequested()) {
        if (!first) {
            // The period runs from the start of one report to the start of the next, so a slow
            // host callback shortens the pause. After 5 elapsed ticks the thread sleeps 7; after
            // 12 or more it reports again at once. Unsigned subtraction keeps elapsed right when
            // the tick counter wraps. A sleep that returns false ends the loop.
            const std::uint32_t elapsed = getTicks(*ctx.clock) - previous;
            if (elapsed < kTickerPeriodTicks && !thread.sleep(ticksToMilliseconds(kTickerPeriodTicks - elapsed))) break;
        }
        first = false;
        previous = getTicks(*ctx.clock);
        // Any non-zero answer from the host counts as a cancel. The other registered workers are
        // told to abort from here, because they may be waiting in a queue and would not see the
        // answer themselves.
        if (ctx.progress->reportProgress() != 0) {
            ctx.workers->abortAll();
            ctx.result = STATUS_CANCELLED;
            return;
        }
    }
    ctx.result = STATUS_OK;
}

// A worker that is registered while it runs and joined when it goes.
class PipelineWorker {
public:
    PipelineWorker(WorkerRegistry& registry, std::shared_ptr<JobCancelToken> token, platform::Clock& clock)
        : registry_(registry), thread_(std::move(token), clock) {}
    // A thread that was never resumed ends without running its entry.
    ~PipelineWorker() { registry_.unregisterWorker(thread_); }
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    bool start(WorkerThread::Entry entry, void* argument, std::int32_t priority) {
        // Registered before the thread exists, so an abortAll can reach it from its first moment.
        // A start that fails leaves it registered until the destructor takes it out. After a good
        // start the entry still waits for resume(), which lets a caller prepare several threads
        // and release them together.
        registry_.registerWorker(thread_);
        if (thread_.start(entry, argument) != 0) return false;
        thread_.setPriority(priority);
        return true;
    }
    WorkerThread& thread() { return thread_; }

private:
    WorkerRegistry& registry_;
    // Declared after registry_ and destroyed once the destructor's body has run, so the registry
    // has let go of the thread while the object still exists.
    WorkerThread thread_;
};

// The widest full-size or measuring line of the film formats the device offers (at least that of
// the job's own format): the sensor reads no wider line, a reference readout included.
std::int32_t widestDeviceLine(const DeviceLayerApi& device, std::int32_t index, const ImageAbility& jobFormat) {
    std::int32_t widest = std::max(jobFormat.fullSize.width, jobFormat.measureSize.width);
    std::int32_t formats = 0;
    // Without the query, or when it fails, the job's own format has to do. That value is also the
    // floor of the result, so the answer is never narrower than the line this job needs.
    if (!device.getAvailableFilmFormat || device.getAvailableFilmFormat(index, &formats) != STATUS_OK) return widest;
    // Walks the format bits one at a time: formats 5 asks for bits 1 and 4 and skips 2. The bit !=
    // 0 test ends the loop when the top bit is set, because the shift then moves the bit out and
    // leaves zero.
    for (std::uint32_t bit = 1; bit != 0 && bit <= static_cast<std::uint32_t>(formats); bit <<= 1) {
        ImageAbility a{};
        if ((static_cast<std::uint32_t>(formats) & bit) == 0 ||
            device.getImageAbility(index, static_cast<std::int32_t>(bit), &a) != STATUS_OK)
            continue;
        widest = std::max({widest, a.fullSize.width, a.measureSize.width});
    }
    return widest;
}

} // namespace

// Two views of the request live here side by side. params is the working copy that the job
// completes and changes, while hostRequest still leads to the host's own record, which run updates
// at the end. Code that needs what the host asked for has to read the latter.
struct ScanJobController::Job {
    std::int32_t index = 0;
    ScannerSession* session = nullptr;
    const ActionRequest* hostRequest = nullptr;
    ScanJobParams params{};            // the host's record, completed and narrowed for this road
    ScannerState holder{};             // the state read when the job started
};

void ScanJobController::install(ScannerLibrary& library) {
    // The runner's capture shares ownership of the controller, so it lives as long as the library
    // keeps the runner and nobody else has to hold it.
    auto controller = std::make_shared<ScanJobController>(library);
    library.setJobActionRunner([controller](std::int32_t index, ScannerSession& session, const ActionRequest& request) {
        return controller->run(index, session, request);
    });
}

StatusCode ScanJobController::run(std::int32_t index, ScannerSession& session, const ActionRequest& request) {
    if (!request.params) return STATUS_BAD_PARAMETER;
    auto* hostParams = static_cast<ScanJobParams*>(request.params);
    Job job;
    job.index = index;
    job.session = &session;
    job.hostRequest = &request;
    job.params = *hostParams;
    // A stage the model cannot run is refused before anything moves.
    const auto functions = scanFunctionMask(session.modelType);
    // An unknown model gives an empty mask, which is taken as 0, so any kit option is then
    // refused. For a model whose mask holds ICE alone, a job asking for ICE and GEM leaves the GEM
    // bit standing and is refused as well.
    if ((job.params.options & kKitStageOptions & ~(functions ? *functions : 0u)) != 0) return STATUS_BAD_PARAMETER;
    // The stages call through the kits' tables of functions further down, so a kit that is not
    // bound has to stop the job here.
    if ((job.params.options & SCAN_OPTION_ICE) && !session.iceKit.bound()) return STATUS_BAD_PARAMETER;
    if ((job.params.options & kRestorationOptions) && !session.rocGemKit.bound()) return STATUS_BAD_PARAMETER;
    // The focus check's record holds only the film codes, the frame and the point: its strips
    // have their own sample width, so there are no sample fields to check.
    if (request.action != ACTION_FOCUS_CHECK)
        if (const StatusCode s = checkSampleFields(job.params); s != STATUS_OK) return s;

    StatusCode result = STATUS_FAILED;
    // The four known actions write film type and frame number back whatever status they end with,
    // so a host can see at which frame a failed index scan stopped. An unknown action leaves the
    // host's record alone.
    switch (request.action) {
    case ACTION_SCAN: result = runScanAction(job); break;
    case ACTION_PRESCAN: result = runPrescanAction(job); break;
    case ACTION_INDEX_SCAN: result = runIndexScanAction(job); break;
    case ACTION_FOCUS_CHECK: result = runFocusCheckAction(job); break;
    default: return STATUS_FAILED;
    }
    // What the library tells the host: the film type an APS cartridge named, the frame it ended on.
    hostParams->filmType = job.params.filmType;
    hostParams->frameNumber = job.params.frameNumber;
    return result;
}

StatusCode ScanJobController::runScanAction(Job& job) {
    const StatusCode result = runScanJob(job);
    // The after-step runs even when the scan failed, because the slide holder needs its move
    // either way. Its own status counts only if the scan succeeded.
    const StatusCode after = afterJobStep(job);
    if (result != STATUS_OK) return result;
    const JobView view{job.hostRequest->action, job.params};
    // Recorded after a successful scan, so that a later job can be compared with the preview the
    // host really received. A failed after-step does not undo the record.
    if (isPreviewJob(view) && isNewPreview(view, job.session->modelData.lastJob))
        rememberLastJob(job.session->modelData, job.params, 1);
    return after;
}

StatusCode ScanJobController::runPrescanAction(Job& job) {
    // A non-zero keepCache leaves the last-job record and the frame's caches in force, and
    // runScanJob may then deliver a cached preview. With zero both are reset before the scan, so a
    // prescan that fails midway leaves no old cache to be taken for its result.
    if (job.params.keepCache == 0) {
        rememberLastJob(job.session->modelData, job.params, 0);
        invalidateFrameCaches(job, job.params.filmFormat, job.params.frameNumber, 1);
    }
    return runScanAction(job);
}

StatusCode ScanJobController::runIndexScanAction(Job& job) {
    ScannerState state{};
    if (const StatusCode s = waitForIdle(job.index, state, true); s != STATUS_OK) return s;
    invalidateFrameCaches(job, job.params.filmFormat, job.params.frameNumber, state.frameCount);
    rememberLastJob(job.session->modelData, job.params, 0);

    ScannerExtInfo ext{};
    const auto& device = library_.device();
    // The call's status is ignored because the record starts zeroed, and a zero entry in the order
    // tables means that the frame is taken in its own order.
    if (device.getScannerExtInfo) (void)device.getScannerExtInfo(job.index, &ext);
    const bool strip = state.holderKind == HOLDER_STRIP;
    const std::uint8_t* order = strip ? ext.stripFrameOrder : ext.slideFrameOrder;
    const int orderSize = strip ? static_cast<int>(sizeof ext.stripFrameOrder) : static_cast<int>(sizeof ext.slideFrameOrder);

    StatusCode result = STATUS_OK;
    for (int i = 0; i < state.frameCount; ++i) {
        // Beyond the frame-order table the frames are taken in their own order.
        const bool ordered = state.holderKind != HOLDER_APS && i < orderSize && order[i] != 0;
        // With three frames and an order table of 2, 1, 0 the loop scans frames 2, 1 and 3: the
        // third entry is zero, so i + 1 is used. The number is stored in the job itself, which
        // makes the last frame tried the one reported to the host.
        job.params.frameNumber = static_cast<std::int16_t>(ordered ? order[i] : i + 1);
        result = runScanJob(job);
        if (result != STATUS_OK) break;
    }
    // The carrier goes home once, after the last frame; runPipeline leaves this move out for an
    // index scan so that it does not travel back between frames. It is made after a failed frame
    // too. The scan's status is returned first, then that of this move, then that of the
    // after-step.
    const StatusCode home = returnHome(job.index);
    const StatusCode after = afterJobStep(job);
    if (result != STATUS_OK) return result;
    if (home != STATUS_OK) return home;
    return after;
}

// Polls once a tick until the device is ready, with no time limit of its own. A failed query ends
// it, and so does a device that is not ready if notReadyFails is set. With the flag clear, as in
// runPipeline, that state is waited out like a busy one.
StatusCode ScanJobController::waitForIdle(std::int32_t index, ScannerState& state, bool notReadyFails) {
    const auto& device = library_.device();
    for (;;) {
        // Cleared before each query, so no field of an earlier poll can survive into the state
        // handed back.
        state = ScannerState{};
        state.holderKind = HOLDER_NONE;
        if (const StatusCode s = device.getState(index, &state); s != STATUS_OK) return s;
        if (state.deviceState == DEVICE_STATE_READY) return STATUS_OK;
        if (state.deviceState == DEVICE_STATE_NOT_READY && notReadyFails) return STATUS_NOT_READY;
        pauseCancellable(library_.clock().get(), kTickMilliseconds, nullptr);
    }
}

StatusCode ScanJobController::validateJob(Job& job, ScanJobParams& params) {
    ScannerState state{};
    // Preset so that a device layer which leaves the field alone leads to STATUS_NO_HOLDER and not
    // to an arbitrary holder.
    state.holderKind = HOLDER_NONE;
    if (const StatusCode s = library_.device().getState(job.index, &state); s != STATUS_OK) return s;
    // A range test: it relies on the valid holder kinds lying between HOLDER_STRIP and
    // HOLDER_SLIDE_FEEDER. A new kind must be placed inside that range and also be given its
    // formats in holderPairsWith.
    if (state.holderKind < HOLDER_STRIP || state.holderKind > HOLDER_SLIDE_FEEDER) return STATUS_NO_HOLDER;
    if (!holderPairsWith(state.holderKind, params.filmFormat)) return STATUS_HOLDER_MISMATCH;
    // Changes the caller's params, so all later choices that depend on the film, and the host's
    // record at the end, see the detected type in place of auto.
    if (state.holderKind == HOLDER_APS && params.filmType == FILM_MODE_AUTO) params.filmType = state.detectedFilmType;
    // The cast folds negative numbers into the same test: frame -1 becomes 65535 and exceeds any
    // smaller count. A slide feeder is exempt, so its frame number is not held against the
    // reported count.
    if (state.holderKind != HOLDER_SLIDE_FEEDER &&
        static_cast<std::uint16_t>(params.frameNumber) > static_cast<std::uint32_t>(state.frameCount))
        return STATUS_NO_FRAME;
    return STATUS_OK;
}

StatusCode ScanJobController::moveToFrame(std::int32_t index, std::int16_t frameNumber) {
    std::int16_t frame = frameNumber;
    // The request holds the address of a local variable, which is valid only until the device's
    // action returns.
    const ActionRequest request{ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
    return library_.device().action(index, &request);
}

StatusCode ScanJobController::returnHome(std::int32_t index) {
    const ActionRequest request{ACTION_HOME, nullptr, nullptr, 0};
    return library_.device().action(index, &request);
}

void ScanJobController::invalidateFrameCaches(Job& job, FilmFormatBit format, std::int32_t frameNumber,
                                              std::int32_t count) {
    ModelData& data = job.session->modelData;
    (void)invalidateRestorationFiles(job.session->modelType, data.restorationState, format, frameNumber, count);
    // A count of 1 means the single frame frameNumber; any other count means frames 1 to count,
    // and frameNumber is then ignored. So (5, 1) clears frame 5 and (5, 6) clears frames 1 to 6,
    // while a count of 0 clears nothing in the loop below.
    const std::int32_t first = count == 1 ? frameNumber : 1;
    const std::int32_t last = count == 1 ? frameNumber : count;
    // A frame for which frameKeyIndex gives no key has no entry in the table and is passed over.
    for (std::int32_t frame = first; frame <= last; ++frame)
        if (const auto key = frameKeyIndex(format, frame)) data.iceFilmTable[static_cast<std::size_t>(*key)] = 0;
}

// An extra carrier move for models that have this flag set, with a slide holder in place: after an
// index scan, or after a scan or prescan of frame 4, the carrier is sent to frame 3. In all other
// cases it returns STATUS_OK without touching the device.
StatusCode ScanJobController::afterJobStep(Job& job) {
    ScannerExtInfo ext{};
    const auto& device = library_.device();
    if (!device.getScannerExtInfo || device.getScannerExtInfo(job.index, &ext) != STATUS_OK || !ext.modelFlags[5])
        return STATUS_OK;
    if (job.session->state.holderKind != HOLDER_SLIDE) return STATUS_OK;
    const ActionCode action = job.hostRequest->action;
    // Read from the host's record and not from job.params, which an index scan rewrites for each
    // frame. run updates that record only after this step.
    const bool frameFour = static_cast<const ScanJobParams*>(job.hostRequest->params)->frameNumber == 4;
    if (!(action == ACTION_INDEX_SCAN || ((action == ACTION_SCAN || action == ACTION_PRESCAN) && frameFour)))
        return STATUS_OK;
    platform::Clock& clock = library_.clock().get();
    pauseCancellable(clock, kSlideSettleMs, nullptr);
    // The pause comes before the first query as well as between queries, so the device has time to
    // take up its last move. The loop ends on any state other than busy, so not ready ends it too.
    for (;;) {
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        if (const StatusCode s = device.getState(job.index, &state); s != STATUS_OK) return s;
        if (state.deviceState != DEVICE_STATE_BUSY) break;
        pauseCancellable(clock, kSlideSettleMs, nullptr);
    }
    return moveToFrame(job.index, 3);
}

StatusCode ScanJobController::finishFinalScan(Job& job, const ScanJobParams& params) {
    // A scan that only previews, and any other action, returns STATUS_OK here and keeps the
    // frame's caches for the final scan that may follow.
    if (job.hostRequest->action != ACTION_SCAN || params.isPreview != 0) return STATUS_OK;
    // A grain check-area scan keeps the frame's caches.
    if ((params.options & SCAN_OPTION_GEM) && params.gemCheckArea) return STATUS_OK;
    invalidateFrameCaches(job, params.filmFormat, params.frameNumber, 1);
    const ActionRequest request{ACTION_BASE_FINISH, nullptr, nullptr, 0};
    return library_.device().action(job.index, &request);
}

// One frame from idle device to delivered image. The order matters: checks come before movement,
// stored restoration images before the buffer plan, focus before exposure because the exposure
// pass takes the focus position, and exposure before the tables built from it. The carrier is sent
// home on the error paths after movement where this method or its callee is in charge of it; for
// an index scan runIndexScanAction does it at the end.
StatusCode ScanJobController::runScanJob(Job& job) {
    const ActionCode action = job.hostRequest->action;
    ScannerState state{};
    if (const StatusCode s = waitForIdle(job.index, state, true); s != STATUS_OK) return s;
    job.holder = state;
    ScanJobParams& params = job.params;
    if (const StatusCode s = validateJob(job, params); s != STATUS_OK) return s;

    // Device facts of the job, read once: nothing below asks the device layer while it scans.
    JobFacts facts;
    facts.modelType = job.session->modelType;
    const auto& device = library_.device();
    // The entry point is optional: without it the job goes on with the record as JobFacts sets it
    // up. If it is there but fails, the job stops.
    if (device.getScannerExtInfo && device.getScannerExtInfo(job.index, &facts.ext) != STATUS_OK) return STATUS_FAILED;
    if (device.getImageAbility(job.index, params.filmFormat, &facts.ability) != STATUS_OK) return STATUS_BAD_PARAMETER;
    facts.widestLine = widestDeviceLine(device, job.index, facts.ability);
    // Checked before anything moves: a window the frame does not hold is refused.
    if (const StatusCode s = completeJobWindow(action, params, facts.ability); s != STATUS_OK) return s;
    ModelData& modelData = job.session->modelData;
    const JobView view{action, params};
    const bool cachedPreview = isCachedPreview(view, modelData.lastJob);
    // The restoration kit works on at least 24 × 24 pixels: a smaller crop is scanned widened
    // and cut back out on its way to the host.
    const bool restoration = usesRestorationStage(view);
    const CropRect crop{params.cropX, params.cropY, params.cropWidth, params.cropHeight};
    // Does nothing unless the restoration stage runs and the crop is small. Both helpers work from
    // the saved crop and not from the current fields, so narrow restores the host's window
    // exactly, even if nothing was widened.
    const auto widen = [&](ScanJobParams& p) {
        if (!restoration || !isSmallCrop(crop.width, crop.height)) return;
        const CropRect wide = enlargeToMinimumWindow(crop);
        p.cropX = wide.x, p.cropY = wide.y, p.cropWidth = wide.width, p.cropHeight = wide.height;
    };
    const auto narrow = [&](ScanJobParams& p) {
        p.cropX = crop.x, p.cropY = crop.y, p.cropWidth = crop.width, p.cropHeight = crop.height;
    };
    // Done before buffers, tables and scan pass are worked out, so all of them are sized for the
    // window that is really scanned.
    widen(params);

    // Lives until this method returns. The stages below and the pipeline threads hold plain
    // pointers into its slots, which is sound because the threads are joined before runPipeline
    // returns.
    JobBuffers buffers(job.session->host);
    JobPlan plan;
    const bool sharpen = needsSharpening(facts, params);
    const IceStage iceStage{&job.session->iceKit.api(), &facts, &modelData};
    KitBufferQuestions kits;
    kits.defectCorrection = [&](std::int32_t mode, std::int32_t strip, IceBufferNeeds& needs) {
        return initIceKit(iceStage, action, params, mode, strip, needs);
    };
    const bool multiSample = (params.options & SCAN_OPTION_MULTI_SAMPLE) != 0;
    // Set to 1 without multi-sampling, whatever the host's field holds, so that stored images are
    // not told apart by a number that had no effect on them.
    const std::uint8_t sampleCount = multiSample ? params.sampleCount : 1;
    // The stored images brought up to date with the job first: what is stored decides the plan.
    if (restoration) {
        RestorationJobKey key{params.filmFormat, params.filmType, params.frameNumber, frameFocus(modelData, params),
                              static_cast<std::uint8_t>(usesDefectCorrection(params.options, params.filmType)), sampleCount};
        if (const StatusCode s = prepareRestorationFiles(facts.modelType, modelData.restorationState, key); s != STATUS_OK)
            return s;
    }
    // The pool for the whole frame: auto exposure may yet find the picture's area, never a larger one.
    kits.restorationPool = [&](std::uint32_t& poolBytes) -> StatusCode {
        // Run through the kit questions handed to allocate, so it sees the restoration state after
        // prepareRestorationFiles has updated it. Whether the statistics are valid is part of the
        // question to the kit, because it decides whether the pool has to serve a statistics pass
        // too.
        const RestorationState& state = modelData.restorationState;
        PoolNeeds needs;
        const bool valid = restorationStatisticsValid(state, params.filmFormat, params.filmType, params.frameNumber);
        const StatusCode s = queryRestorationPool(job.session->rocGemKit.api(), valid, statisticsGeometryOf(facts, params),
                                                  restorationGeometryOf(facts, action, params, state), needs);
        poolBytes = needs.minimum;
        return s;
    };
    // The defect-correction pass runs unless the restoration stage has the frame stored already;
    // with the restoration stage it corrects the whole frame, which is stored corrected.
    const bool defectCorrection = usesDefectCorrection(params.options, params.filmType);
    // The film type alone is enough as a sign here, because prepareRestorationFiles has just
    // matched the stored images against the full key of frame, focus, defect correction and sample
    // count.
    const bool frameStored = modelData.restorationState.fullImage.filmType == params.filmType;
    // Defect correction alone gives a pass. With restoration there is a pass if the frame is not
    // stored, and none if it is, since the stored frame was corrected when it was written.
    const bool defectPass = defectCorrection && (!restoration || !frameStored);
    kits.defectCorrectionPass = defectPass && restoration;
    const JobBufferRequest bufferRequest{action, params, facts.ability, modelData, sharpen, &kits, facts.widestLine};
    if (const StatusCode s = buffers.allocate(bufferRequest, plan); s != STATUS_OK) return s;
    // Whether the image pass reads the whole frame for the statistics pass, decided before the
    // pass can change the keys.
    const bool wholeFrameForStatistics =
        restoration && !frameStored &&
        (defectPass ||
         !restorationStatisticsValid(modelData.restorationState, params.filmFormat, params.filmType, params.frameNumber));

    ProgressGate& progress = library_.progress();
    progress.setup(params.frameNumber, static_cast<std::int16_t>(state.frameCount), job.hostRequest->callback,
                   job.hostRequest->user);
    progress.setPhase(PHASE_FRAME_ADVANCE);
    // A non-zero answer is handed back as the job's status. The frame has not been moved yet, so
    // no move home is needed here.
    if (const std::int32_t answer = progress.reportProgress(); answer != 0) return answer;

    // A job that can be served from stored images leaves the carrier where it is. A slide feeder
    // is the exception and moves in any case.
    if (needsDeviceScan(view, modelData.lastJob, modelData.restorationState) || state.holderKind == HOLDER_SLIDE_FEEDER)
        if (const StatusCode s = moveToFrame(job.index, params.frameNumber); s != STATUS_OK) return s;

    // Focus: found (or taken from the frame's cache) at the job's focus point, else the frame's
    // cached position, valid or not.
    std::int16_t focusPosition = frameFocus(modelData, params);
    if (params.options & SCAN_OPTION_FOCUS_POINT) {
        progress.setPhase(PHASE_FOCUS);
        if (const std::int32_t answer = progress.reportProgress(); answer != 0) return answer;
        // focusPosition goes in as the cached value and comes out as the one found; the exposure
        // and image passes below use that result. Nothing else runs at this point, so the carrier
        // can be sent home directly on a failure.
        if (const StatusCode s = autoFocus(focusContext(job, &progress), params, buffers.slot(kSlotFocusStrips), focusPosition);
            s != STATUS_OK) {
            (void)returnHome(job.index);
            return s;
        }
    }

    progress.setPhase(PHASE_SCANNING);
    if (const std::int32_t answer = progress.reportProgress(); answer != 0) return answer;

    // Exposure: measured (or taken from a cache) on the exposure thread, else the default.
    AutoExposureOutcome exposure;
    // The restoration stage brings this measurement with it even if the host did not ask for auto
    // exposure. The step may also read the picture itself, which exposure.imageRead reports and
    // the whole-image road below makes use of.
    if ((params.options & SCAN_OPTION_AE_AREA) || usesRestorationStage(view)) {
        AutoExposureJob ae;
        ae.index = job.index;
        ae.action = action;
        ae.params = &params;
        ae.focusPosition = focusPosition;
        ae.buffers = &buffers;
        ae.modelData = &modelData;
        ae.facts = &facts;
        ae.device = &device;
        ae.progress = &progress;
        ae.clock = &library_.clock().get();
        if (const StatusCode s = runExposureThread(ae, exposure); s != STATUS_OK) {
            if (action != ACTION_INDEX_SCAN) (void)returnHome(job.index);
            return s;
        }
    }
    // A job that asked for auto exposure but holds no measurement (an empty cache record) is
    // exposed, gained and tabled as a job without it, never by the measured formula.
    ScanJobParams gainParams = params;
    const bool measured = !exposure.result.empty();
    if (!measured) {
        // The default gains go into the factors of an otherwise empty record, so the table code
        // reads them from the same place as measured ones.
        const auto base = jobBaseGains(facts, params.filmFormat, params.filmType,
                                       usesColourMatching(params.options, params.filmType, params));
        exposure.result = ExposureRecord{};
        std::copy(base.begin(), base.end(), exposure.result.factors.begin());
        // With the bit left set, the later steps would treat these default gains as a measurement.
        gainParams.options &= ~static_cast<std::uint32_t>(SCAN_OPTION_AE_AREA);
    }

    JobTables tables;
    const JobTableRequest tableRequest{facts, action, gainParams, buffers, modelData, exposure.result, measured};
    if (const StatusCode s = prepareJobTables(tableRequest, tables); s != STATUS_OK) {
        if (action != ACTION_INDEX_SCAN) (void)returnHome(job.index);
        return s;
    }

    // The road without a pipeline: the picture is in memory already, either read by the exposure
    // pass or kept from an earlier preview. It is delivered from the buffers on this thread, and
    // no reader or line worker is started.
    if ((imageFromExposurePass(view) && exposure.imageRead) || cachedPreview) {
        WholeImageJob whole;
        whole.action = action;
        whole.params = &gainParams;
        whole.buffers = &buffers;
        whole.tables = &tables;
        whole.facts = &facts;
        whole.lastJob = &modelData.lastJob;
        whole.frameCount = static_cast<std::int16_t>(state.frameCount);
        const ColourEngine colourEngine = colourEngineOf(device);
        whole.colourEngine = &colourEngine;
        whole.callback = job.hostRequest->callback;
        whole.user = job.hostRequest->user;
        if (usesDefectCorrection(params.options, params.filmType)) whole.defect = &iceStage;
        const StatusCode delivered = deliverWholeImage(whole);
        // A cached preview is delivered without a move home, and an index scan leaves that move to
        // its caller. The delivery's status is returned whatever the move gives.
        if (action != ACTION_INDEX_SCAN && !cachedPreview) (void)returnHome(job.index);
        return delivered;
    }

    // The restoration stage's image pass: with the frame's stored images valid it scans nothing;
    // without valid statistics it reads the whole frame at full resolution.
    const auto imagePass = [&](const std::array<ChannelTable, 3>* luts) {
        BaseScanParams b = makeImagePassParams(facts, action, gainParams, focusPosition, tables.deviceExposure, luts);
        // Restoration takes its sample count from the job, overriding what makeImagePassParams
        // chose, so that the samples match the count in the key of the stored images.
        if (restoration && multiSample) b.sampleCount = params.sampleCount;
        // Statistics describe the whole frame, so the crop window is replaced by the full-size one
        // at its own resolution, read as a final scan even if the job is a preview. The worker
        // still knows the host's crop from params and cuts it out at delivery.
        if (wholeFrameForStatistics) {
            b.scanType = BASE_SCAN_FINAL;
            b.windowX = b.windowY = 0;
            b.pixelsPerLine = facts.ability.fullSize.width;
            b.lineCount = facts.ability.fullSize.height;
            b.resolution = facts.ability.fullSize.resolution;
        }
        return b;
    };
    BaseScanParams pass = imagePass(&tables.toneTables);
    std::optional<DefectPath> defect;
    // The pre-pass must be complete before the image pass, because the worker's defect stage
    // builds on it. It runs on a thread of its own but is waited for here, so the references
    // captured below stay valid.
    if (defectPass) {
        const std::int32_t mode = restoration ? kIceModeRestoration : kIceModeStrips;
        DefectPrepassJob prepass;
        prepass.index = job.index;
        prepass.action = action;
        prepass.params = &gainParams;
        prepass.focusPosition = focusPosition;
        prepass.deviceExposure = tables.deviceExposure;
        prepass.plan = &plan;
        prepass.stage = iceStage;
        prepass.device = &device;
        prepass.progress = &progress;
        prepass.clock = &library_.clock().get();
        prepass.mode = mode;
        const MemBlock& exposureImage = buffers.slot(kSlotExposureImage);
        // The exposure pass's picture is offered only if that pass really read one; an allocated
        // slot by itself says nothing about its content.
        if (exposure.imageRead && exposureImage.ptr) prepass.exposureImage = static_cast<std::uint8_t*>(exposureImage.ptr);
        prepass.returnHome = [this, &job] { return returnHome(job.index); };
        if (const StatusCode s = runOnExposureThread([&](const StopSignal* thread) { return defectPrepass(prepass, thread); });
            s != STATUS_OK)
            return s;
        // The kit stage takes the samples as the device delivers them, without tables.
        pass = imagePass(nullptr);
        // Points at iceStage and plan, both locals of this method. That holds because runPipeline
        // joins its threads before it returns.
        defect = DefectPath{&iceStage, &plan, mode};
    }
    std::optional<RestorationPath> restorationPath;
    if (restoration) {
        RestorationPath r;
        r.kit = &job.session->rocGemKit.api();
        r.facts = &facts;
        r.state = &modelData.restorationState;
        r.pool = buffers.slot(kSlotRestorationPool);
        r.staging = buffers.slot(kSlotRestorationStaging);
        // The input is the same slot that the reader fills with blocks, so restoration takes its
        // lines straight from them without another copy.
        r.input = buffers.slot(kSlotBlocks);
        r.output = buffers.slot(kSlotRestorationOutput);
        r.grid = buffers.slot(kSlotRestorationSquare);
        r.rows = buffers.slot(kSlotRestorationRows);
        r.focusPosition = focusPosition;
        r.sampleCount = sampleCount;
        r.defectCorrection = usesDefectCorrection(params.options, params.filmType);
        restorationPath = r;
    }
    // The workers deliver the job's own window; the pass and the blocks keep the widened one.
    narrow(params);
    narrow(gainParams);
    return runPipeline(job, gainParams, buffers, pass, tables, facts, defect ? &*defect : nullptr,
                       restorationPath ? &*restorationPath : nullptr);
}

FocusContext ScanJobController::focusContext(Job& job, ProgressGate* progress) {
    return {job.index, job.session->modelType, &library_.device(), &job.session->modelData, progress,
            &library_.clock().get()};
}

// Lets the host find the focus by hand: each round scans one strip, reports its sharpness measure
// and takes the next position from the host. The exposure is calibrated once before the loop and
// reused, so the measures of different positions can be compared.
StatusCode ScanJobController::runFocusCheckAction(Job& job) {
    // The host answers every strip through its callback; without one the check could never end.
    const ActionCallback hostCallback = job.hostRequest->callback;
    if (!hostCallback) return STATUS_BAD_PARAMETER;
    ScannerState state{};
    if (const StatusCode s = waitForIdle(job.index, state, true); s != STATUS_OK) return s;
    ScanJobParams& params = job.params;
    if (const StatusCode s = validateJob(job, params); s != STATUS_OK) return s;
    FocusBuffer buffer(job.session->host);
    if (buffer.allocate() != STATUS_OK) return STATUS_NO_MEMORY;
    library_.progress().setup(params.frameNumber, static_cast<std::int16_t>(state.frameCount), hostCallback,
                              job.hostRequest->user);
    if (const StatusCode s = moveToFrame(job.index, params.frameNumber); s != STATUS_OK) return s;

    // The strips are centred on the job's own point; the host's callback sees only the focus
    // records, one per strip, never a progress report between them.
    const FocusContext ctx = focusContext(job, nullptr);
    const StripRecord strip{params.filmFormat, params.filmType, params.frameNumber, params.cropX, params.cropY};
    std::array<double, 4> exposure{};
    if (const StatusCode s = stripCalibrate(ctx, buffer.block(), strip, exposure, 10); s != STATUS_OK) return s;
    FocusCheckInfo info{};
    // The host steers through the record it is given. The first strip is taken at position 0; if
    // the host then writes 120 and leaves done at 0, the next one is scanned at 120. Once it sets
    // done, the loop ends with the position it left there. A non-zero answer cancels the check.
    while (info.done == 0) {
        if (const StatusCode s = stripScan(ctx, buffer.block(), strip, kStripPixels, exposure, info.focusPosition, 10);
            s != STATUS_OK)
            return s;
        info.measure = static_cast<std::uint16_t>(stripMeasure(buffer.block()));
        if (hostCallback(STATUS_OK, &info, job.hostRequest->user) != 0) {
            const StatusCode home = returnHome(job.index);
            return home != STATUS_OK ? home : STATUS_CANCELLED;
        }
    }
    // The position is stored only after a successful move home, so a cancelled or failed check
    // leaves the frame's cached focus as it was.
    if (const StatusCode home = returnHome(job.index); home != STATUS_OK) return home;
    storeFocus(job.session->modelData, params, info.focusPosition);
    return STATUS_OK;
}

StatusCode ScanJobController::runExposureThread(const AutoExposureJob& ae, AutoExposureOutcome& outcome) {
    return runOnExposureThread([&](const StopSignal* thread) { return autoExposureJob(ae, thread, outcome); });
}

// Runs body on a registered worker at time-critical priority and waits for it, so to the caller it
// is a plain call. The registry entry is what lets an abortAll reach the body through the stop
// signal it receives.
StatusCode ScanJobController::runOnExposureThread(const std::function<StatusCode(const StopSignal*)>& body) {
    struct Context {
        const std::function<StatusCode(const StopSignal*)>* body;
        StatusCode result = STATUS_OK;
    } context{&body};
    WorkerRegistry& registry = library_.workers();
    // The token is made for this thread alone, so a cancel of this step does not carry over to the
    // pipeline's threads, which get a token of their own later.
    PipelineWorker exposureThread(registry, JobCancelToken::create(), library_.clock().get());
    const bool started = exposureThread.start(
        [](WorkerThread& thread, void* argument) {
            auto& ctx = *static_cast<Context*>(argument);
            ctx.result = (*ctx.body)(&thread);
        },
        &context, kPriorityTimeCritical);
    // If the thread did not start, body has not run and whatever it was to fill is untouched, so
    // the context's initial STATUS_OK must not be returned.
    if (!started) return STATUS_FAILED;
    // The thread is held after start, so it must be resumed before the join. The join also makes
    // it sound to pass the context and body by address.
    exposureThread.thread().resume();
    exposureThread.thread().join();
    return context.result;
}

// Sets up the blocks, the queues and both thread contexts, runs the threads to their end and sums
// up their statuses. Blocks travel in a circle: the reader takes one from freeQueue, fills it and
// passes its lines on through lineQueue, and the worker gives it back when done. The contexts
// point at locals of this method, so no path may leave it while a thread runs.
StatusCode ScanJobController::runPipeline(Job& job, ScanJobParams& params, JobBuffers& buffers,
                                          const BaseScanParams& passParams, const JobTables& tables,
                                          const JobFacts& facts, const DefectPath* defect,
                                          const RestorationPath* restoration) {
    const ActionCode action = job.hostRequest->action;
    ScannerState state{};
    if (const StatusCode s = waitForIdle(job.index, state, false); s != STATUS_OK) return s;

    // Block layout: a final scan keeps up to four blocks in flight, a preview fills one.
    const bool eightBitTransfer = passParams.bytesPerSample == 1;
    // Taken from the width of the scan pass and not of the crop, because the blocks hold what the
    // device sends. Three channels of 4000 pixels need 24000 bytes at 16 bits and 12000 at 8 bits.
    const std::size_t lineBytes = static_cast<std::size_t>(jobChannelCount(JobView{action, params})) *
                                  static_cast<std::size_t>(passParams.pixelsPerLine) * (eightBitTransfer ? 1u : 2u);
    const MemBlock& blockSlot = buffers.slot(kSlotBlocks);
    // No more blocks than lines: a crop of 2 lines gets 2 blocks, and a height of 0 still gives 1,
    // which keeps the division below valid.
    std::size_t blocks = static_cast<std::size_t>(std::min(kBlocksInFlight, std::max(params.cropHeight, 1)));
    if (action != ACTION_SCAN && !restoration) blocks = 1;
    std::size_t blockBytes = blockSlot.size / blocks;
    // A block has to hold at least one line. With a slot of 60000 bytes and lines of 24000, four
    // blocks of 15000 are too small, so the whole slot becomes one block of two lines.
    if (blockBytes < lineBytes) {
        blocks = 1;
        blockBytes = blockSlot.size;
    }
    if (defect) {
        // The kit's input buffers are the blocks, as many and as large as it asked for.
        blocks = defect->plan->inputCount;
        blockBytes = static_cast<std::size_t>(defect->plan->bytesPerInput);
        // The plan's sizes come from the kit, so they are held against the real slot before block
        // addresses are derived from them.
        if (blocks * blockBytes > blockSlot.size) return STATUS_NO_MEMORY;
    }
    // An odd size such as 15001 becomes 15000; otherwise the second block would start at an odd
    // address and its samples would be misaligned.
    blockBytes &= ~std::size_t{1};  // every block starts on a whole 16-bit sample
    // A line of zero bytes gives zero lines, which the next check refuses, so there is no division
    // by zero and no job that could make no progress.
    const std::size_t linesPerBuffer = lineBytes ? blockBytes / lineBytes : 0;
    if (!blockSlot.ptr || linesPerBuffer == 0) return STATUS_NO_MEMORY;

    FreeBlockQueue freeQueue;
    LineQueue lineQueue;
    // A copy of its own for the reader, which takes a pointer to parameters it may change, while
    // the caller's record is const.
    BaseScanParams pass = passParams;
    const DeviceLayerApi& device = library_.device();

    ReaderContext reader;
    reader.scannerIndex = static_cast<std::uint16_t>(job.index);
    reader.linesPerBuffer = static_cast<std::uint32_t>(linesPerBuffer);
    reader.blockBytes = blockBytes;
    reader.freeQueue = &freeQueue;
    reader.lineQueue = &lineQueue;
    // Set for both kit stages, which work across neighbouring lines and so depend on the order in
    // which blocks arrive.
    reader.keepOrder = defect || restoration ? 1 : 0;
    reader.baseParams = &pass;
    reader.baseAction = [&device](std::int32_t index, const ActionRequest* request) {
        return device.action(index, request);
    };
    reader.progress = &library_.progress();
    reader.workers = &library_.workers();

    const JobView view{action, params};
    LineWorkerContext worker;
    worker.scannerIndex = static_cast<std::uint16_t>(job.index);
    worker.linesPerBuffer = static_cast<std::uint32_t>(linesPerBuffer);
    worker.freeQueue = &freeQueue;
    worker.lineQueue = &lineQueue;
    worker.toneLuts = tables.lineLuts;
    worker.job.action = action;
    worker.job.params = &params;
    worker.job.modelType = facts.modelType;
    worker.job.previewJob = isPreviewJob(view);
    worker.job.newPreview = isNewPreview(view, job.session->modelData.lastJob);
    worker.job.deviceDelivers8Bit = eightBitTransfer;
    if (needsSharpening(facts, params)) {
        worker.job.sharpening = sharpeningGeometry(facts, params);
        worker.sharpenLines = static_cast<std::uint8_t*>(buffers.slot(kSlotSharpeningRing).ptr);
    }
    worker.frameCount = state.frameCount;
    worker.defect = defect;
    worker.restoration = restoration;
    worker.job.restorationStage = restoration != nullptr;

    // Colour matching: started before the workers, ended after them. Without a host table for a
    // channel its samples leave the conversion untabled.
    const ColourEngine colourEngine = colourEngineOf(device);
    const bool colourMatching = usesColourMatching(params.options, params.filmType, params);
    if (colourMatching) {
        if (const StatusCode s = startColourConversion(colourEngine, facts.modelType, action, params); s != STATUS_OK)
            return s;
        worker.job.colourMatching = true;
        worker.colourEngine = &colourEngine;
        worker.colour.lineBuffer = static_cast<std::uint16_t*>(buffers.slot(kSlotColourMatchingLine).ptr);
        // The conversion is open by now, so this return has to close it first. The same holds for
        // any new early return between here and the end call further down.
        if (!worker.colour.lineBuffer) {
            (void)endColourConversion(colourEngine);
            return STATUS_NO_MEMORY;
        }
        for (int c = 0; c < 3; ++c)
            worker.colour.preTables[static_cast<std::size_t>(c)] =
                static_cast<const std::uint16_t*>(buffers.slot(kSlotPreTable0 + c).ptr);
        // Pre-tables are used for negative film and for GEM without ROC. The pointers above are
        // filled in for any colour-matched job, so this flag decides whether they are read.
        worker.colour.preTablesOn = isNegativeFilm(params.filmType) || gemWithoutRoc(view);
    }
    if ((params.options & SCAN_OPTION_TONE_TABLES) && (colourMatching || rocRequested(params.options, params.filmType)))
        for (std::size_t c = 0; c < 3; ++c)
            if (!params.toneTables[c].table) worker.toneLuts[c] = nullptr;
    worker.progress = &library_.progress();
    worker.workers = &library_.workers();

    // All blocks are free before a thread starts, so the reader finds its first one at once. Block
    // i starts at i * blockBytes; the number pushed here limits how far the reader can run ahead
    // of the worker.
    for (std::size_t i = 0; i < blocks; ++i) freeQueue.push(static_cast<std::uint8_t*>(blockSlot.ptr) + i * blockBytes);

    TickerContext ticker;
    ticker.progress = &library_.progress();
    ticker.workers = &library_.workers();
    ticker.clock = &library_.clock().get();

    StatusCode home = STATUS_OK;
    bool started = true;
    {
        WorkerRegistry& registry = library_.workers();
        platform::Clock& clock = library_.clock().get();
        // One token for the threads of this pipeline, so a cancel seen by one of them stops the
        // others too.
        const auto token = JobCancelToken::create();
        PipelineWorker readerThread(registry, token, clock);
        PipelineWorker workerThread(registry, token, clock);
        std::optional<PipelineWorker> tickerThread;
        // A restoration job whose frame is stored already reads nothing from the device.
        const bool deviceScan = needsDeviceScan(view, job.session->modelData.lastJob, job.session->modelData.restorationState);
        // The threads are only created here and held, so a failure of the second or third can
        // still be undone before a line is read. Without a device scan the reader is not started
        // at all.
        started = (!deviceScan || readerThread.start(scanLineReader, &reader, kPriorityTimeCritical)) &&
                  workerThread.start(lineWorker, &worker, kPriorityNormal);
        if (started && action == ACTION_SCAN) {
            tickerThread.emplace(registry, token, clock);
            started = tickerThread->start(progressTicker, &ticker, kPriorityNormal);
            // The ticker is released first and may therefore report before the first line arrives.
            // It exists for ACTION_SCAN only.
            if (started) tickerThread->thread().resume();
        }
        if (!started) {
            // Nothing runs half: a ticker that started is stopped, the held threads never run.
            registry.abortAll();
            // The abort above is what ends the ticker's loop; without it this join would not
            // return.
            if (tickerThread) tickerThread->thread().join();
        } else {
            readerThread.thread().resume();
            workerThread.thread().resume();
            // The reader is joined first so that the carrier can go home while the worker still
            // processes the last blocks. Joining the worker first would leave the device idle for
            // that time.
            readerThread.thread().join();
            if (deviceScan && action != ACTION_INDEX_SCAN) home = returnHome(job.index);
            workerThread.thread().join();
            if (tickerThread) {
                // The ticker loops until it is told to stop, so the request has to come before the
                // join. It is made after the worker's end, so progress is reported until the last
                // line is delivered.
                tickerThread->thread().requestStop();
                tickerThread->thread().join();
            }
        }
    }
    // Reached after the block above has destroyed its workers, so no thread can still be inside
    // the conversion when it is ended.
    if (!started) {
        if (colourMatching) (void)endColourConversion(colourEngine);
        return STATUS_FAILED;
    }

    // The results can be read without a lock because the threads have been joined. Any one of the
    // three may be the first to notice a cancel.
    const bool cancelled = reader.result == STATUS_CANCELLED || worker.result == STATUS_CANCELLED ||
                           ticker.result == STATUS_CANCELLED;
    // A cancelled slide keeps its caches and gets no finishing action. The status of the finishing
    // step does not affect the job's own.
    if (job.holder.holderKind == HOLDER_SLIDE_FEEDER && !cancelled) (void)finishFinalScan(job, params);
    if (colourMatching)
        if (const StatusCode s = endColourConversion(colourEngine); s != STATUS_OK) return s;

    const StatusCode workers = mergeStatuses({worker.result, reader.result, ticker.result});
    // A real failure comes first, then a failed move home, then a cancel: a cancelled scan whose
    // carrier did not get home reports the carrier's error. If none of these apply, STATUS_OK is
    // returned.
    if (workers != STATUS_OK && workers != STATUS_CANCELLED) return workers;
    if (home != STATUS_OK) return home;
    return workers;
}

} // namespace pexora::scanlib
