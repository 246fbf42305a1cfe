#include "scanlib/core/pipeline/line_worker.h"

#include <cmath>

#include "scanlib/core/defect/defect_stage.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/kits/stage_geometry.h"
#include "scanlib/core/pipeline/defect_path.h"
#include "scanlib/core/pipeline/restoration_path.h"
#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kRecordWaitMs = 500;

bool toneTablesAsked(const ScanJobParams& p) { return (p.options & SCAN_OPTION_TONE_TABLES) != 0; }

} // namespace

StatusCode processLineBlock(LineWorkerContext& ctx, std::optional<Sharpener>& sharpener, std::uint8_t* buffer,
                            bool lastBlock, std::int32_t lineCount, std::int32_t firstLine, bool reversed,
                            std::uint8_t percent) {
    const LineJob& job = ctx.job;
    const ScanJobParams& p = *job.params;
    const int ch = isColourFilm(p.filmType) ? 3 : 1;
    const int bps = p.bytesPerSample == 1 ? 1 : 2;

    ProgressInfo record{};
    record.phase = PHASE_SCANNING;
    record.percent = percent;
    record.frameCount = static_cast<std::int16_t>(ctx.frameCount);
    record.frameNumber = p.frameNumber;
    record.lastBlock = lastBlock ? 1 : 0;
    record.hasData = 1;
    record.firstLine = firstLine;
    record.data = buffer;
    record.pixelsPerLine = p.cropWidth;
    record.lineCount = lineCount;
    record.bytesPerSample = static_cast<std::uint8_t>(bps);
    record.channels = static_cast<std::uint8_t>(ch);

    // The restoration kit works on at least 24 × 24 pixels: the job's own window is cut back out.
    if (job.restorationStage && isSmallCrop(p.cropWidth, p.cropHeight)) {
        extractSmallCropWindow(p, record, buffer, reversed);
        if (!record.hasData) return STATUS_OK;
        lineCount = record.lineCount;
        firstLine = record.firstLine;
        lastBlock = record.lastBlock != 0;
    }

    const std::size_t pixels = static_cast<std::size_t>(p.cropWidth) * static_cast<std::size_t>(lineCount);
    ChannelGains gains{1.0, 1.0, 1.0};

    // The device layer numbers every line from the top of the image, whichever way the carriage
    // runs, and the reader places each block's lines top first under its first line. A block of a
    // pass delivered bottom-up is therefore already upright where it stands: turning it over and
    // renumbering it from the bottom would put the image upside down, in the raw preview file as
    // on the host's side. Such an image reaches the host bottom block first.
    if (job.previewJob) {
        if (job.newPreview) {
            const std::size_t bytes = 2 * static_cast<std::size_t>(ch) * pixels;
            const std::uint64_t offset =
                2ull * static_cast<std::uint64_t>(ch) * static_cast<std::uint64_t>(firstLine) * static_cast<std::uint64_t>(p.cropWidth);
            if (writeSimulationFile(job.modelType, buffer, bytes, offset) != 0) return STATUS_FILE_ERROR;
        }
        gains = computeExposureGains(job.modelType, p.filmType, p.exposure, (p.options & SCAN_OPTION_AE_AREA) != 0);
    }

    if (job.colourMatching) {
        // A preview's exposure goes in before the conversion, which would not keep it linear.
        if (job.previewJob) applyGain16(buffer, pixels, ch, gains);
        const StatusCode s = convertLines(*ctx.colourEngine, reinterpret_cast<std::uint16_t*>(buffer), ctx.colour,
                                          static_cast<std::uint32_t>(p.cropWidth), static_cast<std::uint32_t>(lineCount));
        if (s != STATUS_OK) return s;
    }

    if (!job.deviceDelivers8Bit) {
        bool applied = false;
        if (p.filmType != FILM_MODE_COLOUR_RAW) {
            // Without asked-for tables a restored positive still takes the grain stage's tables.
            if (toneTablesAsked(p) || (job.restorationStage && !isNegativeFilm(p.filmType))) {
                // A preview folds its exposure into the lookup; a 16-bit preview stays 16-bit.
                if (job.previewJob && !job.colourMatching) applied = applyGainAndLut(buffer, ctx.toneLuts, pixels, ch, bps == 1, gains);
                else applied = applyToneLut(buffer, ctx.toneLuts, pixels, ch, bps == 1);
            }
        }
        if (!applied && bps == 1) reduceTo8Bit(buffer, pixels * static_cast<std::size_t>(ch));
    }

    // Sharpening frames each line with its neighbours across the blocks, in the order they come.
    // A sharpened image whose last block came in full ends with a one-line block of its own: the
    // image's last line, or its first line when the blocks came from the bottom.
    bool tailFollows = false;
    if (sharpener) {
        const auto capacity = static_cast<std::int32_t>(ctx.linesPerBuffer);
        tailFollows = reversed ? sharpener->sharpenBlockFromBottom(buffer, record.lineCount, record.firstLine, capacity)
                               : sharpener->sharpenBlock(buffer, record.lineCount, record.firstLine, capacity);
        if (tailFollows) record.lastBlock = 0;
    }

    if (const std::int32_t answer = ctx.progress->reportData(record); answer != 0) return answer;
    if (!tailFollows) return STATUS_OK;
    ProgressInfo tail = record;
    tail.data = const_cast<std::uint8_t*>(sharpener->tailLine());
    tail.lineCount = 1;
    tail.firstLine = reversed ? 0 : p.cropHeight - 1;
    tail.lastBlock = 1;
    return ctx.progress->reportData(tail);
}

namespace {

void runLineWorker(WorkerThread& thread, LineWorkerContext& ctx) {
    const ScanJobParams& p = *ctx.job.params;
    if (ctx.restoration) {
        ctx.result = runRestorationPath(thread, ctx);
        return;
    }
    if (ctx.defect) {
        ctx.result = runDefectCorrectionPass(thread, ctx);
        // The frame now has defect-correction data for the film type.
        if (ctx.result == STATUS_OK)
            if (const auto key = frameKeyIndex(p.filmFormat, p.frameNumber))
                ctx.defect->stage->modelData->iceFilmTable[static_cast<std::size_t>(*key)] = p.filmType;
        return;
    }
    std::optional<Sharpener> sharpener;
    if (ctx.job.sharpening && ctx.sharpenLines) sharpener.emplace(*ctx.job.sharpening, ctx.sharpenLines);

    const std::int32_t total = p.cropHeight;
    std::int32_t done = 0;
    while (!thread.isStopRequested()) {
        std::optional<LineRecord> record = ctx.lineQueue->pop(thread);
        if (!record) break;
        const bool last = record->info.lastBlock != 0;
        std::int32_t lines = last ? total - done : static_cast<std::int32_t>(ctx.linesPerBuffer);
        // Never more lines than the block carries.
        if (lines > record->lineCount || lines <= 0) lines = record->lineCount;
        const auto percent = static_cast<std::uint8_t>(
            std::trunc(static_cast<double>(done + lines) / static_cast<double>(total) * 100.0));
        const StatusCode status = processLineBlock(ctx, sharpener, record->buffer, last, lines, record->firstLine,
                                                   record->reversed != 0, percent);
        if (status != STATUS_OK) {
            ctx.workers->abortAll();
            ctx.result = status;
            return;
        }
        ctx.freeQueue->push(record->buffer);
        done += lines;
        if (last) {
            ctx.result = STATUS_OK;
            return;
        }
    }
    ctx.workers->abortAll();
    ctx.result = STATUS_CANCELLED;
}

} // namespace

void lineWorker(WorkerThread& thread, void* argument) {
    auto& ctx = *static_cast<LineWorkerContext*>(argument);
    try {
        runLineWorker(thread, ctx);
    } catch (...) {  // no room to queue a buffer: the job ends
        ctx.workers->abortAll();
        ctx.result = STATUS_NO_MEMORY;
    }
}

} // namespace pexora::scanlib
