/*
 * Drives the defect-correction kit over images of four interleaved 16-bit samples a pixel, either
 * as one buffer on the caller's thread or as a run of strips on a worker thread that trades
 * buffers with its neighbours through queues. Both ways begin the kit, let one preparation object
 * rework each input buffer in place before the kit gets it, and end the kit afterwards. The single
 * pass sets the kit up itself, while the worker needs that set-up done beforehand with the same
 * mode. Two per-frame tables in the model data link the jobs: measured borders, which later masks
 * are built from, and the film type of the last completed single pass, which tells whether a
 * frame's result is current.
 */
#include "scanlib/core/defect/defect_stage.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kIceLevels[] = {0, 5};  // any other level is the strongest, 10
constexpr std::int32_t kStrongestLevel = 10;
// The count matches the four digits of the name pattern: Image0000.raw to Image9999.raw.
constexpr int kDumpNames = 10000;

// Exact matches only: 0 stays 0 and 5 stays 5, while 3, 7 or a negative level becomes 10.
std::int32_t iceLevel(std::int32_t level) {
    for (const std::int32_t l : kIceLevels)
        if (level == l) return l;
    return kStrongestLevel;
}

// The kit's answer to Init or Begin.
StatusCode kitSetupStatus(std::int32_t result) {
    if (result == 0) return STATUS_OK;
    return result == DICE_ERR_MEMORY ? STATUS_NO_MEMORY : STATUS_ICE_FAILED;
}

// Index into the per-frame tables, or nothing for a format and frame without a slot. Callers test
// it before indexing, so such a frame is simply neither cached nor stored.
std::optional<std::size_t> frameKey(FilmFormatBit format, std::int32_t frame) {
    const auto key = frameKeyIndex(format, frame);
    if (!key) return std::nullopt;
    return static_cast<std::size_t>(*key);
}

// A frame without a slot gets a default record instead of a stored one.
BorderRecord storedBorders(const ModelData& data, const ScanJobParams& p) {
    const auto key = frameKey(p.filmFormat, p.frameNumber);
    if (!key) return {};
    return readBorderRecord(data.frameBorderTable[*key]);
}

// Views into the interleaved buffer, without copying: channel c begins 2 * c bytes in, its next
// sample is 8 bytes on, and a row of 100 pixels takes 800 bytes. They are valid only as long as
// the buffer is.
std::array<ChannelView, 4> bufferViews(const std::uint16_t* buffer, std::int32_t width, std::int32_t lines) {
    std::array<ChannelView, 4> views{};
    for (int c = 0; c < 4; ++c)
        views[static_cast<std::size_t>(c)] = {reinterpret_cast<const std::uint8_t*>(buffer) + 2 * c, static_cast<std::uint32_t>(width),
                                              static_cast<std::uint32_t>(lines), 2, 8, width * 8};
    return views;
}

std::uint16_t* channel(std::uint8_t* buffer, int c) { return reinterpret_cast<std::uint16_t*>(buffer) + c; }

} // namespace

// The whole-image mode takes the prescan size and restoration the full size, both from the origin;
// in any other mode, strips included, the job's own crop and resolution stand. Film, frame and
// level are carried over in every case.
ScanJobParams iceGeometry(const ImageAbility& ability, std::int32_t mode, const ScanJobParams& params) {
    ScanJobParams out = params;
    const ImageSize* size = mode == kIceModeWholeImage ? &ability.prescanSize
                            : mode == kIceModeRestoration ? &ability.fullSize : nullptr;
    if (!size) return out;
    out.cropX = 0;
    out.cropY = 0;
    out.cropWidth = size->width;
    out.cropHeight = size->height;
    out.resolution = size->resolution;
    return out;
}

// Fills needs only on success. The params may be in job geometry, since the mode's geometry is
// applied here; applying it twice gives the same result.
StatusCode initIceKit(const IceStage& stage, ActionCode action, const ScanJobParams& params, std::int32_t mode,
                      std::int32_t stripHeight, IceBufferNeeds& needs) {
    const IceKitApi& kit = *stage.kit;
    if (!kit.init || !kit.engine) return STATUS_ICE_FAILED;
    const ScanJobParams g = iceGeometry(stage.facts->ability, mode, params);
    DiceParams record{};
    const bool colour = isColourFilm(params.filmType);
    record.inputKind = colour ? DICE_KIND_COLOUR_IN : DICE_KIND_MONO_IN;
    record.outputKind = colour ? DICE_KIND_COLOUR_OUT : DICE_KIND_MONO_OUT;
    record.bitsPerSample = 16;
    constexpr std::int32_t kFixed[6] = {1, 0, 1, 1, 0, 0};
    std::copy(std::begin(kFixed), std::end(kFixed), record.fixed12);
    record.inputWidth = record.outputWidth = g.cropWidth;
    record.inputHeight = record.outputHeight = g.cropHeight;
    // A whole image is one buffer as high as the frame, so stripHeight counts only in the other
    // modes.
    record.linesPerInputBuffer = record.linesPerOutputBuffer = mode == kIceModeWholeImage ? g.cropHeight : stripHeight;
    record.negativeFilm = isNegativeFilm(params.filmType) ? 1 : 0;
    record.level = iceLevel(params.iceLevel);
    // Only these two cases are previews: the whole image is corrected in its own buffer, a prescan
    // in strips goes to separate output buffers. Other combinations keep the record's defaults.
    if (mode == kIceModeWholeImage) {
        record.preview = 1;
        record.placement = DICE_PLACEMENT_IN_PLACE;
    } else if (mode == kIceModeStrips && action == ACTION_PRESCAN) {
        record.preview = 1;
        record.placement = DICE_PLACEMENT_PREVIEW_OUTPUT;
    }
    record.frameNumber = params.frameNumber;
    record.resolution = static_cast<std::uint16_t>(g.resolution);
    record.fixed122 = 2;
    record.recordSize = DICE_PARAMS_SIZE;
    DiceReply reply{};
    reply.recordSize = DICE_REPLY_SIZE;
    if (const StatusCode s = kitSetupStatus(kit.init(kit.engine, &record, &reply)); s != STATUS_OK) return s;
    needs.inputCount = reply.inputBufferCount;
    needs.outputCount = reply.outputBufferCount;
    needs.bytesPerInput = reply.bytesPerInputBuffer;
    needs.bytesPerOutput = reply.bytesPerOutputBuffer;
    return STATUS_OK;
}

// A hit needs the same film type as the last completed pass, so a frame whose film setting has
// changed is not taken as current.
bool iceResultCached(const ModelData& data, FilmFormatBit filmFormat, FilmModeCode filmType, std::int32_t frameNumber) {
    const auto key = frameKey(filmFormat, frameNumber);
    return key && data.iceFilmTable[*key] == filmType;
}

// The geometry must already be the one for the mode, as the mask is laid out from its crop and
// resolution. The tables are not built here because the borders may first have to be measured from
// the image.
IcePreparation::IcePreparation(const IceStage& stage, ActionCode action, std::int32_t mode, const ScanJobParams& geometry)
    : stage_(stage), action_(action), mode_(mode), geometry_(geometry) {
    const JobFacts& f = *stage.facts;
    mask_.action = action;
    mask_.filmFormat = geometry.filmFormat;
    mask_.resolution = geometry.resolution;
    mask_.cropX = geometry.cropX;
    mask_.cropY = geometry.cropY;
    mask_.cropWidth = geometry.cropWidth;
    mask_.cropHeight = geometry.cropHeight;
    mask_.fullSize = f.ability.fullSize;
    mask_.measureResolution = f.ability.measureSize.resolution;
    mask_.geometryFormatMask = f.ext.geometryFormatMask;
    mask_.fadeWidthValue = f.ext.channelValues[isMediumFormat(geometry.filmFormat) ? 7 : 3];
    mask_.mirroredLines = f.ext.modelFlags[MODEL_FLAG_MIRRORED_LINES] != 0;
}

IcePreparation::~IcePreparation() {
    if (dump_) std::fclose(dump_);
}

// Succeeds without opening anything for a whole image or another film type; dump_ then stays null
// and prepare writes no file.
StatusCode IcePreparation::openDump() {
    if (mode_ == kIceModeWholeImage || geometry_.filmType != kDumpFilmType) return STATUS_OK;
    for (int n = 0; n < kDumpNames && !dump_; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Image%04d.raw", n);
        // Created here and now: an existing file or link of that name is passed over, never written.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number. Any other error ends the search at
            // once, and so does running out of names.
            if (errno == EEXIST) continue;
            return STATUS_FILE_ERROR;
        }
        // On success the stream owns the descriptor and the destructor closes both; on failure the
        // descriptor is still ours to close.
        dump_ = ::fdopen(fd, "wb");
        if (!dump_) {
            ::close(fd);
            return STATUS_FILE_ERROR;
        }
    }
    if (!dump_) return STATUS_FILE_ERROR;
    try {
        // One byte a sample, four samples a pixel: 400 bytes for a row of 100 pixels. Reserved
        // once here and reused for each row.
        dumpRow_.resize(static_cast<std::size_t>(geometry_.cropWidth) * 4);
    } catch (...) {
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

// Reworks the buffer in place. firstRow is the buffer's position within the image, which the mask
// needs to place a strip; strips come in order from row 0, where the mask tables are built.
void IcePreparation::prepare(std::uint16_t* buffer, std::int32_t firstRow, std::int32_t lines) {
    const std::int32_t width = geometry_.cropWidth;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(lines);
    if (geometry_.filmType == kDumpFilmType) {
        if (mode_ != kIceModeWholeImage && dump_) {
            // The high byte of each sample, each line mirrored.
            for (std::int32_t y = 0; y < lines; ++y) {
                // With a width of 100, output pixel 0 comes from pixel 99; the four samples within
                // a pixel keep their order, and a sample 0x12AB is written as 0x12.
                const std::uint16_t* line = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
                for (std::int32_t x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c)
                        dumpRow_[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
                            static_cast<std::uint8_t>(line[static_cast<std::size_t>(width - 1 - x) * 4 + static_cast<std::size_t>(c)] >> 8);
                (void)std::fwrite(dumpRow_.data(), 1, dumpRow_.size(), dump_);
            }
        }
        // For this film type the fourth channel is replaced by a constant, half of the 16-bit
        // range, and neither border measuring nor masking takes place.
        for (std::size_t i = 0; i < pixels; ++i) buffer[i * 4 + 3] = 0x8000;
        return;
    }
    BorderRecord record = storedBorders(*stage_.modelData, geometry_);
    // A prescan measures the borders from the pixels at hand and stores them for the frame's later
    // jobs; other jobs, and restoration, rely on the stored record. Measuring must come before the
    // mask, which alters the same buffer.
    if (action_ == ACTION_PRESCAN && mode_ != kIceModeRestoration) {
        record = measureFrameBorders(bufferViews(buffer, width, lines));
        if (const auto key = frameKey(geometry_.filmFormat, geometry_.frameNumber))
            writeBorderRecord(record, stage_.modelData->frameBorderTable[*key]);
        // Tables from an earlier record no longer fit; dropping them forces a rebuild below even
        // when firstRow is not 0.
        tables_.reset();
    }
    if (firstRow == 0 || !tables_) tables_ = buildFrameMaskTables(mask_, record);
    applyFrameMask(*tables_, mask_, buffer, firstRow, lines);
}

// The output pointer picks the mode: null corrects the input in place as a whole image, otherwise
// the image goes through as a single strip of full height. The params must already be in the
// geometry wanted, and the call returns only when the kit is done or has refused a buffer.
StatusCode runIcePass(const IceStage& stage, ActionCode action, const ScanJobParams& params, std::uint16_t* input,
                      std::uint16_t* output) {
    const IceKitApi& kit = *stage.kit;
    const std::int32_t mode = output ? kIceModeStrips : kIceModeWholeImage;
    IceBufferNeeds needs;
    if (const StatusCode s = initIceKit(stage, action, params, mode, params.cropHeight, needs); s != STATUS_OK) return s;
    if (const StatusCode s = kitSetupStatus(kit.begin(kit.engine, needs.inputCount, needs.outputCount)); s != STATUS_OK)
        return s;
    // For failures after begin has succeeded, when the kit has to be ended before returning.
    auto fail = [&] {
        kit.end(kit.engine);
        return STATUS_ICE_FAILED;
    };
    if (output && !kit.queueOutputBuff(kit.engine, output, output + 1, output + 2)) return fail();
    if (kit.needInputBuff(kit.engine)) {
        IcePreparation preparation(stage, action, mode, params);
        preparation.prepare(input, 0, params.cropHeight);
        if (!kit.queueInputBuff(kit.engine, input, input + 1, input + 2, input + 3)) return fail();
    }
    while (!kit.complete(kit.engine)) kit.process(kit.engine);
    if (output) {
        DiceBufferDesc done{};
        if (!kit.dequeueOutputBuff(kit.engine, &done)) return fail();
    }
    kit.end(kit.engine);
    // Recorded only after completion, so a failed pass does not make the frame count as current.
    if (const auto key = frameKey(params.filmFormat, params.frameNumber)) stage.modelData->iceFilmTable[*key] = params.filmType;
    return STATUS_OK;
}

namespace {

// Waits for a buffer on the queue in steps, giving up on a stop request.
std::optional<std::uint8_t*> waitForBuffer(BufferQueue& queue, WorkerThread& thread) { return queue.pop(thread); }

// One run of the kit on the worker thread. Input blocks go from inputQueue through the kit to
// freeBlockQueue, output buffers from freeOutputQueue through the kit to outputQueue.
class IceWorkerRun {
public:
    IceWorkerRun(WorkerThread& thread, IceStageContext& ctx)
        : thread_(thread), ctx_(ctx), kit_(*ctx.stage.kit),
          geometry_(iceGeometry(ctx.stage.facts->ability, ctx.mode, *ctx.params)),
          preparation_(ctx.stage, ctx.action, ctx.mode, geometry_) {}

    StatusCode run() {
        // Begin takes the buffer counts from the plan. If it fails there is nothing to end, hence
        // the false.
        if (const StatusCode s = kitSetupStatus(kit_.begin(kit_.engine, ctx_.plan->inputCount, ctx_.plan->outputCount));
            s != STATUS_OK)
            return stop(s, false);
        if (const StatusCode s = preparation_.openDump(); s != STATUS_OK) return stop(s, true);
        const std::int32_t lines = ctx_.plan->linesPerBuffer;
        const bool outputs = ctx_.mode != kIceModeWholeImage;
        std::int32_t rowsQueued = 0, rowsOut = 0;
        while (!kit_.complete(kit_.engine)) {
            // The kit's work between buffer requests is one strip at a time: a stop is seen here.
            if (thread_.isStopRequested()) return stop(STATUS_CANCELLED, true);
            bool moved = false;
            DiceBufferDesc done{};
            // Finished inputs go back before a new one is awaited; otherwise the wait could last
            // forever with the blocks still held here. The first channel's address is the start of
            // the block, because queueInput passed it that way.
            if (kit_.dequeueInputBuff(kit_.engine, &done)) {
                ctx_.freeBlockQueue->push(reinterpret_cast<std::uint8_t*>(done.channel[0]));
                moved = true;
            }
            if (kit_.needInputBuff(kit_.engine)) {
                if (const StatusCode s = queueInput(rowsQueued); s != STATUS_OK) return stop(s, true);
                // Counts whole strips even when the last is shorter: 250 rows in strips of 100
                // start at 0, 100 and 200, and the total ends at 300.
                rowsQueued += lines;
                moved = true;
            }
            if (outputs) {
                if (kit_.dequeueOutputBuff(kit_.engine, &done)) {
                    ctx_.outputQueue->push(reinterpret_cast<std::uint8_t*>(done.channel[0]));
                    rowsOut += lines;
                    moved = true;
                }
                if (kit_.needOutputBuff(kit_.engine)) {
                    if (const StatusCode s = queueOutput(); s != STATUS_OK) return stop(s, true);
                    moved = true;
                }
            }
            kit_.process(kit_.engine);
            // A kit that neither asked for nor handed back a buffer is waited for, not spun on.
            if (!moved && !kit_.complete(kit_.engine)) (void)thread_.sleep(1);
        }
        // The kit can be complete with corrected strips not yet fetched. They are collected until
        // the image is covered, three buffers for 250 rows at 100 each; one missing fails the job.
        while (outputs && rowsOut < geometry_.cropHeight) {
            DiceBufferDesc done{};
            if (!kit_.dequeueOutputBuff(kit_.engine, &done)) return stop(STATUS_ICE_FAILED, true);
            ctx_.outputQueue->push(reinterpret_cast<std::uint8_t*>(done.channel[0]));
            rowsOut += lines;
        }
        // Input buffers the kit still held at completion go back to the reader too.
        for (DiceBufferDesc done{}; kit_.dequeueInputBuff(kit_.engine, &done);)
            ctx_.freeBlockQueue->push(reinterpret_cast<std::uint8_t*>(done.channel[0]));
        kit_.end(kit_.engine);
        return STATUS_OK;
    }

private:
    // Aborts the registered workers too, since the stages around this one would get no more
    // buffers from it.
    StatusCode stop(StatusCode status, bool begun) {
        ctx_.workers->abortAll();
        if (begun) kit_.end(kit_.engine);
        return status;
    }

    StatusCode queueInput(std::int32_t firstRow) {
        if (thread_.isStopRequested()) return STATUS_CANCELLED;
        const auto block = waitForBuffer(*ctx_.inputQueue, thread_);
        if (!block) return STATUS_CANCELLED;
        // The last strip holds only what is left: from row 200 of 250, 50 lines rather than 100.
        const std::int32_t lines = std::min(ctx_.plan->linesPerBuffer, geometry_.cropHeight - firstRow);
        auto* pixels = reinterpret_cast<std::uint16_t*>(*block);
        preparation_.prepare(pixels, firstRow, lines);
        if (!kit_.queueInputBuff(kit_.engine, pixels, pixels + 1, pixels + 2, pixels + 3)) {
            // The kit refused it: the block is the reader's again.
            ctx_.freeBlockQueue->push(*block);
            return STATUS_ICE_FAILED;
        }
        return STATUS_OK;
    }

    StatusCode queueOutput() {
        if (thread_.isStopRequested()) return STATUS_CANCELLED;
        const auto buffer = waitForBuffer(*ctx_.freeOutputQueue, thread_);
        if (!buffer) return STATUS_CANCELLED;
        // Three channels go out against four in; the fourth is input to the kit only.
        if (!kit_.queueOutputBuff(kit_.engine, channel(*buffer, 0), channel(*buffer, 1), channel(*buffer, 2)))
            return STATUS_ICE_FAILED;
        return STATUS_OK;
    }

    WorkerThread& thread_;
    IceStageContext& ctx_;
    const IceKitApi& kit_;
    // Must stay declared before preparation_, whose constructor reads it: members are initialised
    // in declaration order.
    ScanJobParams geometry_;
    IcePreparation preparation_;
};

} // namespace

// The argument is an IceStageContext that has to outlive the thread; the outcome is left in its
// status. Exceptions are turned into a status here, as one leaving a thread function would end the
// program.
void iceWorker(WorkerThread& thread, void* argument) {
    auto& ctx = *static_cast<IceStageContext*>(argument);
    try {
        IceWorkerRun run(thread, ctx);
        ctx.status = run.run();
    } catch (...) {  // no room for one more queue entry
        ctx.workers->abortAll();
        ctx.status = STATUS_NO_MEMORY;
    }
}

} // namespace pexora::scanlib
