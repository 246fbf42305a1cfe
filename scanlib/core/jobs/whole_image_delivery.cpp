/*
 * Finishes an image that is already complete in memory and hands it to the host as one 8-bit
 * block. The image comes from a job buffer or, for a cached preview, from the raw preview file. It
 * then passes through residual gain, defect correction, preview storage and either colour matching
 * or the tone tables, in that order. Each step works on 16-bit samples left by the one before, so
 * the reduction to 8 bits has to come last.
 */
#include "scanlib/core/jobs/whole_image_delivery.h"

#include "scanlib/core/colour/colour_matching.h"
#include "scanlib/core/defect/defect_stage.h"
#include "scanlib/core/exposure/auto_exposure.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {

void applyResidualGain(const JobFacts& facts, const ScanJobParams& p, const std::array<double, 4>& deviceExposure,
                       std::uint8_t* image) {
    const auto base = baseExposureGains(facts.ext, p.filmFormat, p.filmType);
    const std::size_t pixels = static_cast<std::size_t>(p.cropWidth) * static_cast<std::size_t>(p.cropHeight);
    // The image already carries the base gain, so only the remainder is applied: 3.0 wanted over
    // 2.0 had gives 1.5. A zero base leaves the samples unchanged.
    auto ratio = [](double want, double had) { return had != 0.0 ? want / had : 1.0; };
    ChannelGains gains{1.0, 1.0, 1.0};
    if (isColourFilm(p.filmType)) {
        for (std::size_t c = 0; c < 3; ++c) gains[c] = ratio(deviceExposure[c], base[c]);
        if (usesDefectCorrection(p.options, p.filmType)) {
            // Pixels of four samples: the colours take the gain; the kit reads the infrared
            // against its own clear-film level.
            for (std::size_t i = 0; i < pixels; ++i) applyGain16(image + i * 8, 1, 3, gains);
        } else {
            applyGain16(image, pixels, 3, gains);
        }
    } else {
        // Mono film keeps its exposure in element 0 but takes its base gain from element 1.
        gains[0] = ratio(deviceExposure[0], base[1]);
        applyGain16(image, pixels, 1, gains);
    }
}

StatusCode deliverWholeImage(const WholeImageJob& job) {
    const ScanJobParams& p = *job.params;
    const JobView view{job.action, p};
    const int ch = isColourFilm(p.filmType) ? 3 : 1;
    const std::size_t pixels = static_cast<std::size_t>(p.cropWidth) * static_cast<std::size_t>(p.cropHeight);
    const std::size_t rawBytes = 2 * static_cast<std::size_t>(ch) * pixels;
    const MemBlock& slot = job.buffers->slot(imageFromExposurePass(view) ? kSlotExposureImage : kSlotBlocks);
    if (!slot.ptr || slot.size < rawBytes) return STATUS_NO_MEMORY;
    auto* image = static_cast<std::uint8_t*>(slot.ptr);
    const std::int32_t modelType = job.facts->modelType;
    const bool defect = job.defect && job.action == ACTION_PRESCAN && usesDefectCorrection(p.options, p.filmType) &&
                        !isCachedPreview(view, *job.lastJob);

    // The exposure pass's image was turned upright as it arrived, and the raw preview file is
    // stored upright: nothing is turned over here.
    if (isCachedPreview(view, *job.lastJob)) {
        // The file was written after the residual gain and defect correction, so neither is
        // repeated for a cached preview.
        if (readSimulationFile(modelType, image, rawBytes, 0) != 0) return STATUS_FILE_ERROR;
    } else {
        applyResidualGain(*job.facts, p, job.tables->deviceExposure, image);
    }
    if (defect) {
        // The kit corrects the four-sample image into the block buffer. It works in the device's
        // line order, in which the frame's opening is measured and kept.
        const MemBlock& out = job.buffers->slot(kSlotBlocks);
        if (!out.ptr || out.size < rawBytes) return STATUS_NO_MEMORY;
        const bool mirrored = job.facts->ext.modelFlags[MODEL_FLAG_MIRRORED_LINES] != 0;
        // Four 16-bit samples make 8 bytes a pixel on the way in; the corrected image has three,
        // hence 6 bytes when it is turned back below.
        if (mirrored) flipBlockVertically(p.cropWidth, p.cropHeight, 8, image);
        auto* corrected = static_cast<std::uint8_t*>(out.ptr);
        if (const StatusCode s = runIcePass(*job.defect, ACTION_PRESCAN, p, reinterpret_cast<std::uint16_t*>(image),
                                            reinterpret_cast<std::uint16_t*>(corrected));
            s != STATUS_OK)
            return s;
        if (mirrored) flipBlockVertically(p.cropWidth, p.cropHeight, 6, corrected);
        image = corrected;
    }
    ChannelGains gains{1.0, 1.0, 1.0};
    if (isPreviewJob(view)) {
        // Stored before exposure gains and tone tables are applied, so that a later preview of the
        // same frame can use other settings without a new scan.
        if (isNewPreview(view, *job.lastJob) && writeSimulationFile(modelType, image, rawBytes, 0) != 0)
            return STATUS_FILE_ERROR;
        gains = computeExposureGains(modelType, p.filmType, p.exposure, (p.options & SCAN_OPTION_AE_AREA) != 0);
    }
    if (usesColourMatching(p.options, p.filmType, p)) {
        // The conversion's output is always brought to 8 bits; no tone table follows it.
        if (isPreviewJob(view)) applyGain16(image, pixels, ch, gains);
        // Checked only when a conversion is due; a job without colour matching runs without an
        // engine.
        if (!job.colourEngine) return STATUS_COLOR_MATCHING_FAILED;
        const StatusCode s = convertImage(*job.colourEngine, modelType, job.action, p, *job.buffers,
                                          reinterpret_cast<std::uint16_t*>(image));
        if (s != STATUS_OK) return s;
        reduceTo8Bit(image, pixels * static_cast<std::size_t>(ch));
    } else {
        bool applied = false;
        // Only a preview passes gains here. For other jobs prepareJobTables has already put them
        // into the device exposure or the tables.
        if (isPreviewJob(view)) applied = applyGainAndLut(image, job.tables->lineLuts, pixels, ch, true, gains);
        else applied = applyToneLut(image, job.tables->lineLuts, pixels, ch, true);
        // The record below promises one byte per sample, so an image that no table brought to 8
        // bits is reduced here.
        if (!applied) reduceTo8Bit(image, pixels * static_cast<std::size_t>(ch));
    }

    ProgressInfo record{};
    record.phase = PHASE_SCANNING;
    record.percent = 100;
    record.frameCount = job.frameCount;
    record.frameNumber = p.frameNumber;
    record.lastBlock = 1;
    record.hasData = 1;
    record.firstLine = 0;
    // Points into a job buffer, so the host can read it only while the JobBuffers object still
    // holds its slots.
    record.data = image;
    record.pixelsPerLine = p.cropWidth;
    record.lineCount = p.cropHeight;
    record.bytesPerSample = 1;
    record.channels = static_cast<std::uint8_t>(ch);
    if (!job.callback) return STATUS_OK;
    // Any non-zero answer from the host counts as a cancel, whatever its value.
    return job.callback(0, &record, job.user) != 0 ? STATUS_CANCELLED : STATUS_OK;
}

} // namespace pexora::scanlib
