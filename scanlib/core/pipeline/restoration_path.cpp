/*
 * Drives one restoration job on the line worker's thread: the work files are opened, the frame's
 * statistics are computed if they are missing, the crop is restored and the files are closed. Both
 * passes share the files, the pool and the worker context through PathJob. Each fills a kit
 * record, starts a stage thread on it and exchanges rows with that thread through queues.
 * FrameStore writes the whole frame to a file, and the film type then set in state.fullImage makes
 * the restoration pass read its crop from there instead of from live blocks. Storing uses up the
 * reader's blocks, so it has to finish before that pass begins.
 */
#include "scanlib/core/pipeline/restoration_path.h"

#include <algorithm>
#include <array>
#include <optional>

#include "scanlib/core/jobs/image_pass.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/kits/stage_geometry.h"
#include "scanlib/core/defect/defect_stage.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/pipeline/defect_path.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/restoration/read_back.h"
#include "scanlib/core/restoration/restoration_job.h"
#include "scanlib/core/restoration/restoration_records.h"
#include "scanlib/core/restoration/restoration_stage.h"
#include "scanlib/core/restoration/row_exchange.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/threads/tick_clock.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kChannels = 3;
// Three 16-bit samples, so 6 bytes; the row sizes and the block flips below rely on this
// interleaved layout.
constexpr std::int32_t kPixelBytes = 2 * kChannels;
constexpr int kPoolPieces = 4;

using BufferQueue = BlockingQueue<std::uint8_t*>;

// Everything one restoration job shares between its passes.
struct PathJob {
    // The references point into the caller's thread, context and job, so a PathJob must not
    // outlive the runRestorationPath call that builds it. The files and the pool are held by
    // value, and what the statistics pass leaves in them is there for the restoration pass.
    WorkerThread& thread;
    LineWorkerContext& ctx;
    const RestorationPath& path;
    const ScanJobParams& params;
    WorkFiles files;
    RestorationPool pool;
};

// A queue wakes the path's loop while it is bound.
template <typename T>
class WakeOnPush {
public:
    // The queue keeps the event's address until the destructor clears it, so both queue and event
    // must be declared before this object and outlive it.
    WakeOnPush(BlockingQueue<T>& queue, platform::Event& wake) : queue_(queue) { queue_.wakeOnPush(&wake); }
    ~WakeOnPush() { queue_.wakeOnPush(nullptr); }
    WakeOnPush(const WakeOnPush&) = delete;
    WakeOnPush& operator=(const WakeOnPush&) = delete;

private:
    BlockingQueue<T>& queue_;
};

// A stage thread that is registered while it runs and always joined before the path goes on.
class StageThread {
public:
    // The order of the members matters: worker_ must exist before it can be registered, and on
    // destruction the registration ends after the join but before worker_ itself goes.
    StageThread(WorkerThread& path, WorkerRegistry& registry) : worker_(path.job()), registered_(registry, worker_) {}
    // Runs after an explicit join() as well, and also when start failed, so the worker's join has
    // to accept both cases. It covers early returns too: the stage thread holds pointers to the
    // pass's locals, which must not go out of scope while it runs.
    ~StageThread() { worker_.join(); }
    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;
    bool start(WorkerThread::Entry entry, StageThreadContext& context) {
        if (worker_.start(entry, &context) != 0) return false;
        worker_.resume();
        return true;
    }
    void join() { worker_.join(); }

private:
    WorkerThread worker_;
    RegisteredWorker registered_;
};

// Fills in what both passes have in common; the queues and the file sizes are added by the caller.
// Record, answer and images are kept as pointers, so they must stay alive until the stage thread
// has been joined.
StageThreadContext stageContext(PathJob& job, DragMainRecord& record, DragAnswer& answer, RowExchangeContext* images) {
    StageThreadContext stage;
    stage.kit = job.path.kit;
    stage.state = job.path.state;
    stage.filmFormat = job.params.filmFormat;
    stage.filmType = job.params.filmType;
    stage.frameNumber = job.params.frameNumber;
    stage.record = &record;
    stage.answer = &answer;
    stage.workers = job.ctx.workers;
    stage.pool = &job.pool;
    stage.poolBlock = job.path.pool;
    stage.files = &job.files;
    stage.progress = job.ctx.progress;
    stage.images = images;
    return stage;
}

// Every image of a pass gets the same staging buffer. Where several file images are in use at
// once, the caller sets chunkOffset to keep them clear of the look-back ring.
RowExchangeContext imageContext(const RestorationPath& path, std::int32_t mode, std::int32_t width, std::int32_t height,
                                std::int32_t channels, std::uint16_t bits) {
    RowExchangeContext image;
    image.staging = static_cast<std::uint16_t*>(path.staging.ptr);
    image.stagingBytes = path.staging.size;
    image.mode = mode;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.bitsPerSample = bits;
    return image;
}

// Tells the registered workers to stop and hands the status back unchanged, so a failing step can
// abort and return in one statement. Without the abort, the reader or a stage thread could go on
// waiting for a queue entry that will not come.
StatusCode abortWith(LineWorkerContext& ctx, StatusCode status) {
    ctx.workers->abortAll();
    return status;
}

// The frame's blocks into FullMaxImage, upright at their own rows; after each, the statistics pass
// (when one runs) learns the rows now readable from the top of the frame.
class FrameStore {
public:
    FrameStore(PathJob& job, BlockingQueue<StageRowRecord>* statistics) : job_(job), statistics_(statistics) {}

    StatusCode store(const std::uint8_t* buffer, std::int32_t lines, std::int32_t firstLine, bool last) {
        const ImageSize& full = job_.path.facts->ability.fullSize;
        // Returning here leaves the counters untouched and sends nothing to the statistics pass,
        // so it is not told of rows that failed to reach the file.
        if (job_.files.writeFullImageBlock(buffer, full.width, lines, firstLine, kChannels) != STATUS_OK)
            return STATUS_DISK_FULL;
        written_ += lines;
        // Blocks that come bottom first make the frame readable only once it is whole.
        if (firstLine == fromTop_) fromTop_ += lines;
        // With a height of 300 and blocks of 100 lines arriving at 200, 100 and 0, fromTop_ stays
        // 0 for the first two. The third sets it to 100, and written_ = 300 then lifts it to 300,
        // so the statistics pass is told of 0, 0 and 300 rows. Top first, the same frame gives
        // 100, 100 and 100.
        if (written_ >= full.height) fromTop_ = full.height;
        if (statistics_)
            statistics_->push(StageRowRecord{full.width, fromTop_ - announced_, 0, nullptr, static_cast<std::uint8_t>(last)});
        // The next record carries just the rows added since this one, so the row counts add up to
        // the readable height.
        announced_ = fromTop_;
        return STATUS_OK;
    }

private:
    PathJob& job_;
    BlockingQueue<StageRowRecord>* statistics_;
    std::int32_t written_ = 0, fromTop_ = 0, announced_ = 0;
};

// The live frame's blocks, as the reader delivers them.
StatusCode feedLiveRows(PathJob& job, FrameStore& store) {
    LineWorkerContext& ctx = job.ctx;
    const ImageSize& full = job.path.facts->ability.fullSize;
    for (;;) {
        if (job.thread.isStopRequested()) return abortWith(ctx, STATUS_CANCELLED);
        // An empty result means the wait ended without a block; it is treated like a stop request.
        std::optional<LineRecord> record = ctx.lineQueue->pop(job.thread);
        if (!record) return abortWith(ctx, STATUS_CANCELLED);
        // A pass that ran bottom first keeps its lines as they came: turned, they stand upright.
        if (record->reversed) flipBlockVertically(full.width, record->lineCount, kPixelBytes, record->buffer);
        const bool last = record->info.lastBlock != 0;
        const StatusCode s = store.store(record->buffer, record->lineCount, record->firstLine, last);
        // The buffer goes back before the status is looked at, so a failed write does not cost the
        // reader a block.
        ctx.freeQueue->push(record->buffer);
        if (s != STATUS_OK) return abortWith(ctx, s);
        if (last) return STATUS_OK;
    }
}

// The frame stored whole: from the reader's blocks, or corrected by the defect-correction pass
// over the whole frame first. The key then names the frame.
StatusCode storeFrame(PathJob& job, BlockingQueue<StageRowRecord>* statistics) {
    FrameStore store(job, statistics);
    StatusCode result = STATUS_OK;
    // The correction pass takes the reader's blocks itself and hands corrected ones to the same
    // store, so the row accounting is the same for both sources.
    if (job.ctx.defect) {
        result = runDefectCorrectionPass(job.thread, job.ctx, [&](std::uint8_t* buffer, std::int32_t lines,
                                                                   std::int32_t firstLine, bool last) {
            return store.store(buffer, lines, firstLine, last);
        });
        const ScanJobParams& p = job.params;
        if (result == STATUS_OK)
            if (const auto key = frameKeyIndex(p.filmFormat, p.frameNumber))
                job.ctx.defect->stage->modelData->iceFilmTable[static_cast<std::size_t>(*key)] = p.filmType;
    } else {
        result = feedLiveRows(job, store);
    }
    // The key is written after the last block has been stored. Both passes take a matching film
    // type as proof of a complete frame, so setting it earlier would let them read rows that are
    // not there yet.
    if (result != STATUS_OK) return result;
    FullImageKey& key = job.path.state->fullImage;
    key.filmFormat = static_cast<std::int32_t>(job.params.filmFormat);
    key.filmType = job.params.filmType;
    key.frameNumber = job.params.frameNumber;
    key.focusPosition = job.path.focusPosition;
    key.sampleCount = job.path.sampleCount;
    key.defectCorrection = job.path.defectCorrection ? 1 : 0;
    return STATUS_OK;
}

StatusCode runStatisticsPass(PathJob& job) {
    LineWorkerContext& ctx = job.ctx;
    const ScanJobParams& p = job.params;
    const JobFacts& facts = *job.path.facts;
    DragMainRecord record{};
    DragAnswer answer{};
    const StatisticsGeometry geometry = statisticsGeometryOf(facts, p, *job.path.state);
    if (const StatusCode built = buildStatisticsRecord(geometry, record, answer); built != STATUS_OK)
        return abortWith(ctx, built);
    const std::int32_t r = geometry.reduction;
    const DragImageDesc& frame = record.statisticsImages[0];
    // The positions must match record.statisticsImages, whose entries receive these addresses
    // below. Image 0 supplies the full image reduced by r; image 1 is the single-channel 16-bit
    // statistics file.
    std::array<RowExchangeContext, 2> images{
        imageContext(job.path, kRowsFromFullImage, frame.width, frame.height, kChannels,
                     static_cast<std::uint16_t>(geometry.bitsPerSample)),
        imageContext(job.path, kRowsStatisticsFile, 0, 0, 1, 16)};
    images[0].files = images[1].files = &job.files;
    images[0].reduction = r;
    images[0].fullWidth = geometry.fullWidth;
    images[1].slot = kWorkStatistics;
    record.supplyRows = supplyRows;
    record.acceptRows = acceptRows;
    record.statisticsImages[0].context = &images[0];
    record.statisticsImages[1].context = &images[1];

    BlockingQueue<StageRowRecord> input;
    StageThreadContext stage = stageContext(job, record, answer, images.data());
    // The size of the unreduced frame at 6 bytes per pixel: a reduced frame of 500 by 400 with r =
    // 4 gives 2 * 3 * 2000 * 1600 = 19,200,000 bytes.
    stage.input = &input;
    stage.fullImageBytes = 2ull * kChannels * static_cast<std::uint64_t>(frame.width * r) *
                           static_cast<std::uint64_t>(frame.height * r);
    StatusCode result = STATUS_OK;
    {
        // Started before the frame is stored, so that the statistics can follow the rows as they
        // become readable.
        StageThread statistics(job.thread, *ctx.workers);
        if (!statistics.start(statisticsWorker, stage)) return abortWith(ctx, STATUS_FAILED);
        if (job.path.state->fullImage.filmType == p.filmType) {
            // The stored frame is complete already: all of it is readable at once.
            input.push(StageRowRecord{geometry.fullWidth, geometry.fullHeight, 0, nullptr, 1});
        } else {
            // The reader's blocks are consumed here for the whole frame; runRestorationPass then
            // finds the film type set and takes its crop from the file.
            result = storeFrame(job, &input);
        }
        // stage.result is filled by the stage thread, so it may be read only after this join, on
        // success and on failure alike.
        statistics.join();
    }
    return mergeStatus(result, stage.result);
}

StatusCode runRestorationPass(PathJob& job) {
    LineWorkerContext& ctx = job.ctx;
    const RestorationPath& path = job.path;
    const ScanJobParams& p = job.params;
    // The kit works on a window of at least kMinimumKitWindow each way. From here on, row sizes
    // and the tests for the end of the pass use w and h, not the crop's own size.
    const std::int32_t w = std::max(kMinimumKitWindow, p.cropWidth);
    const std::int32_t h = std::max(kMinimumKitWindow, p.cropHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * kPixelBytes;
    // Fixed once for the whole pass: it selects the input queue, the source of the rows and
    // whether a reader for the stored frame is set up.
    const bool stored = path.state->fullImage.filmType == p.filmType;

    // Pieces of a pool block: four quarters, or the whole block when a quarter holds no row.
    const auto cut = [&](const MemBlock& block, BufferQueue& into) -> std::int32_t {
        // With w = 1000 a row takes 6000 bytes. A block of 100,000 bytes gives four pieces of
        // 25,000, each with room for 4 rows; one of 20,000 gives quarters of 5000, too small for a
        // row, so it stays a single piece of 3 rows. The result is the rows per piece, or 0 when
        // there is no block or not even one row fits.
        std::size_t piece = block.size / kPoolPieces;
        int count = kPoolPieces;
        if (piece < rowBytes) piece = block.size, count = 1;
        if (!block.ptr || piece < rowBytes) return 0;
        for (int i = 0; i < count; ++i) into.push(static_cast<std::uint8_t*>(block.ptr) + i * piece);
        return static_cast<std::int32_t>(piece / rowBytes);
    };
    BufferQueue storedFree, outputFree;
    BlockingQueue<RestoredRowRecord> output;
    BlockingQueue<StageRowRecord> input;
    std::int32_t storedRows = 0;
    if (stored && (storedRows = cut(path.input, storedFree)) == 0) return abortWith(ctx, STATUS_NO_MEMORY);
    const std::int32_t linesPerPiece = cut(path.output, outputFree);
    if (linesPerPiece == 0) return abortWith(ctx, STATUS_NO_MEMORY);
    // On the live route the kit returns used blocks straight to the reader's free queue; on the
    // stored route they come back to the pieces cut above.
    BufferQueue& inputFree = stored ? storedFree : *ctx.freeQueue;

    DragMainRecord record{};
    DragAnswer answer{};
    const RestorationGeometry geometry = restorationGeometryOf(*path.facts, ctx.job.action, p, *path.state);
    buildRestorationRecord(geometry, record, answer);
    const auto bits = static_cast<std::uint16_t>(geometry.bitsPerSample);
    // The staging buffer: the look-back ring of image 0 first, the files' rows after it.
    const auto ring = static_cast<std::uint32_t>(kLookBackRows * w * kChannels);
    // The order must match record.restorationImages: rows supplied from the blocks, the kit's work
    // file with its margin, the statistics, and the restored rows going out.
    std::array<RowExchangeContext, 4> images{
        imageContext(path, kRowsFromBlocks, w, h, kChannels, bits),
        imageContext(path, kRowsWorkFile, w + 2 * kMinimumKitWindow, h + 2 * kMinimumKitWindow, kChannels, bits),
        imageContext(path, kRowsStatisticsFile, geometry.statisticsWidth, geometry.statisticsHeight, 1, 16),
        imageContext(path, kRowsToBlocks, w, h, kChannels, bits)};
    images[1].files = images[2].files = &job.files;
    images[1].slot = kWorkRestoration;
    images[2].slot = kWorkStatistics;
    // The ring is counted in samples, as staging is a pointer to 16-bit values. Starting the file
    // rows behind it keeps them from overwriting the look-back rows.
    images[1].chunkOffset = images[2].chunkOffset = ring;
    images[0].linesPerPiece = images[3].linesPerPiece = linesPerPiece;
    record.supplyRows = supplyRows;
    record.acceptRows = acceptRows;
    for (std::size_t i = 0; i < images.size(); ++i) record.restorationImages[i].context = &images[i];

    StageThreadContext stage = stageContext(job, record, answer, images.data());
    stage.inputFree = &inputFree;
    stage.outputFree = &outputFree;
    stage.output = &output;
    stage.input = &input;
    // Has to agree with the width and height given to images[1] above, margin included.
    stage.workImageBytes = 2ull * kChannels * static_cast<std::uint64_t>(w + 2 * kMinimumKitWindow) *
                           static_cast<std::uint64_t>(h + 2 * kMinimumKitWindow);

    std::optional<StoredFrameReader> reader;
    ScanJobParams readParams = p;
    if (stored)
        reader.emplace(job.files, ctx.job.action, readParams, std::optional<ImageAbility>(path.facts->ability), false);
    std::optional<Sharpener> sharpener;
    if (ctx.job.sharpening && ctx.sharpenLines) sharpener.emplace(*ctx.job.sharpening, ctx.sharpenLines);

    platform::Event wake;
    // Three queues share one event, so a single wait covers a new live block, a restored piece and
    // a returned input piece. These objects come after the event and the queues, and so are
    // unbound before those are destroyed.
    WakeOnPush<LineRecord> wakeOnLines(*ctx.lineQueue, wake);
    WakeOnPush<RestoredRowRecord> wakeOnOutput(output, wake);
    WakeOnPush<std::uint8_t*> wakeOnInput(storedFree, wake);

    StatusCode result = STATUS_OK;
    {
        StageThread restoration(job.thread, *ctx.workers);
        if (!restoration.start(restorationWorker, stage)) return abortWith(ctx, STATUS_FAILED);
        std::int32_t doneIn = 0, doneOut = 0;
        bool reversed = false;
        // One thread both feeds the kit and drains it, so neither side may block. If it waited for
        // a free input piece while the kit waited for a free output piece, both would stand still;
        // hence tryPop on every queue and a single wait at the end.
        for (;;) {
            if (job.thread.isStopRequested()) {
                // Leaves by break rather than return, so that the join and the release of the held
                // block after the loop still take place.
                result = abortWith(ctx, STATUS_CANCELLED);
                break;
            }
            bool moved = false;
            if (doneIn < h) {
                if (stored) {
                    if (std::optional<std::uint8_t*> buffer = storedFree.tryPop()) {
                        // With 16 rows per piece and h = 40, the reads cover 16, 16 and 8 rows,
                        // and the third is flagged as last because 32 + 8 reaches h.
                        const auto rows = static_cast<std::uint32_t>(std::min(storedRows, h - doneIn));
                        auto* out = reinterpret_cast<std::uint16_t*>(*buffer);
                        StoredFrameRead request{out, static_cast<std::uint16_t*>(path.rows.ptr), path.grid, rows,
                                                static_cast<std::uint32_t>(doneIn), kChannels};
                        if (const StatusCode s = reader->read(request); s != STATUS_OK) {
                            result = abortWith(ctx, s);
                            break;
                        }
                        const bool last = doneIn + static_cast<std::int32_t>(rows) >= h;
                        input.push(StageRowRecord{w, static_cast<std::int32_t>(rows), static_cast<std::uint16_t>(doneIn),
                                                  out, static_cast<std::uint8_t>(last)});
                        doneIn += static_cast<std::int32_t>(rows);
                        moved = true;
                    }
                } else if (std::optional<LineRecord> line = ctx.lineQueue->tryPop()) {
                    // The kit sees the lines as they came: a pass that ran bottom first gives it the
                    // crop upside down, and the restored rows are turned back below.
                    reversed = line->reversed != 0;
                    input.push(StageRowRecord{w, line->lineCount, static_cast<std::uint16_t>(doneIn),
                                              reinterpret_cast<std::uint16_t*>(line->buffer), line->info.lastBlock});
                    // Counts lines in order of arrival, whatever their image line, so a
                    // bottom-first pass also numbers its input from 0 upwards.
                    doneIn += line->lineCount;
                    moved = true;
                }
            }
            if (std::optional<RestoredRowRecord> restored = output.tryPop()) {
                const std::int32_t n = restored->lineCount;
                const bool last = doneOut + n >= h;
                auto* buffer = reinterpret_cast<std::uint8_t*>(restored->buffer);
                std::int32_t firstLine = doneOut;
                if (reversed) {
                    flipBlockVertically(w, n, kPixelBytes, buffer);
                    firstLine = h - doneOut - n;
                }
                const StatusCode s = processLineBlock(ctx, sharpener, buffer, last, n, firstLine, reversed,
                                                      ctx.progress->percent());
                // processLineBlock is done with the buffer by now, so it goes back to the kit even
                // when the stages failed.
                outputFree.push(buffer);
                if (s != STATUS_OK) {
                    result = abortWith(ctx, s);
                    break;
                }
                doneOut += n;
                moved = true;
                // The end is decided by rows delivered, not by rows fed in: the kit may still hold
                // rows after its last input block.
                if (last) break;
            }
            // Reached without waiting if either side made progress. The timeout lets the loop
            // notice a stop request even when no queue receives anything.
            if (!moved) (void)wake.wait(kTickMilliseconds);
        }
        restoration.join();
        // Must follow the join, since the stage thread can use images[0] until it ends.
        releaseHeldBlock(images[0]);
    }
    return mergeStatus(result, stage.result);
}

} // namespace

// There are three routes to the restoration pass. Without valid statistics, the statistics pass
// runs first and stores the frame if needed. With valid statistics, defect correction and no
// stored frame, the frame is stored corrected. In the remaining cases the restoration pass starts
// at once, from the stored frame if the film type matches and from live blocks otherwise.
StatusCode runRestorationPath(WorkerThread& thread, LineWorkerContext& ctx) {
    const RestorationPath& path = *ctx.restoration;
    const ScanJobParams& p = *ctx.job.params;
    PathJob job{thread, ctx, path, p, {}, {}};
    const std::int32_t modelType = path.facts->modelType;
    if (job.files.open(modelType, p.filmFormat, p.frameNumber) != 0) {
        // A failed open is followed by a close as well, as are the other early exits below.
        job.files.close();
        return abortWith(ctx, STATUS_FILE_ERROR);
    }
    RestorationState& state = *path.state;
    if (restorationStatisticsValid(state, p.filmFormat, p.filmType, p.frameNumber) && ctx.defect &&
        state.fullImage.filmType != p.filmType) {
        // Defect correction runs over the whole frame, which is stored corrected; the restoration
        // pass reads its crop back from there.
        if (const StatusCode s = storeFrame(job, nullptr); s != STATUS_OK) {
            job.files.close();
            return s;
        }
    } else if (!restorationStatisticsValid(state, p.filmFormat, p.filmType, p.frameNumber)) {
        if (const StatusCode s = runStatisticsPass(job); s != STATUS_OK) {
            job.files.close();
            return s;
        }
        // Recorded after the pass has succeeded, so a cancelled or failed one does not mark the
        // frame's statistics as valid. A frame without a key index is still restored, but nothing
        // is noted for later jobs.
        if (const auto key = frameKeyIndex(p.filmFormat, p.frameNumber)) {
            const auto i = static_cast<std::size_t>(*key);
            state.statisticsFilmType[i] = p.filmType;
            state.focusPosition[i] = path.focusPosition;
            state.sampleCount[i] = path.sampleCount;
            state.defectCorrection[i] = path.defectCorrection ? 1 : 0;
        }
    }
    const StatusCode result = runRestorationPass(job);
    job.files.close();
    // The work image serves this one pass and is removed whether or not it succeeded, after the
    // files have been closed.
    deleteRestoreWorkImage(modelType, p.filmFormat, p.frameNumber);
    return result;
}

} // namespace pexora::scanlib
