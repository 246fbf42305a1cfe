/*
 * Translates a job's parameters and the device's facts into the plain records the restoration
 * stage works from. The statistics record comes in two forms: the one that takes the restoration
 * state starts from the other and adds the picture's area if one was measured. The restoration
 * record gathers crop, film and correction settings. Nothing is kept between calls, and the inputs
 * are only read.
 */
#include "scanlib/core/restoration/restoration_job.h"

#include <algorithm>

#include "scanlib/core/jobs/image_pass.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/restoration/restoration_stage.h"

namespace pexora::scanlib {

StatisticsGeometry statisticsGeometryOf(const JobFacts& facts, const ScanJobParams& p) {
    StatisticsGeometry g;
    g.fullWidth = facts.ability.fullSize.width;
    g.fullHeight = facts.ability.fullSize.height;
    g.fullResolution = facts.ability.fullSize.resolution;
    g.reduction = statisticsReduction(facts.modelType, isMediumFormat(p.filmFormat));
    g.bitsPerSample = kitBitsPerSample(static_cast<std::uint8_t>(facts.ext.bitDepthCode));
    g.negative = isNegativeFilm(p.filmType);
    return g;
}

StatisticsGeometry statisticsGeometryOf(const JobFacts& facts, const ScanJobParams& p, const RestorationState& state) {
    StatisticsGeometry g = statisticsGeometryOf(facts, p);
    // The picture's area measured on the prescan {right end, left, top, bottom end}, brought to
    // statistics pixels; none measured: the whole frame.
    const auto& [xEnd, xStart, yStart, yEnd] = state.fullImage.window;
    // Returned before hasFrameWindow is set, so the window fields keep their defaults.
    if (xEnd == 0 && yEnd == 0) return g;
    const ImageAbility& a = facts.ability;
    // Falls back to 1 when no measuring resolution is known, which avoids a division by zero.
    const double ratio = a.measureSize.resolution > 0 ? double(a.fullSize.resolution) / a.measureSize.resolution : 1.0;
    const std::int32_t z = isMediumFormat(p.filmFormat) ? static_cast<std::int32_t>(8 * ratio) : 8;
    // A reduction below 1 must not reach the divisions below.
    const std::int32_t r = std::max(1, g.reduction);
    g.hasFrameWindow = true;
    // Multiplied before dividing to lose less to rounding: 15 × 8 / 3 is 40, while 8 / 3 taken
    // first would give 30.
    g.columns = {xStart * z / r, xEnd * z / r};
    g.rows = {yStart * z / r, yEnd * z / r};
    return g;
}

RestorationGeometry restorationGeometryOf(const JobFacts& facts, ActionCode action, const ScanJobParams& p,
                                          const RestorationState& state) {
    const JobView view{action, p};
    RestorationGeometry g;
    g.cropWidth = p.cropWidth;
    g.cropHeight = p.cropHeight;
    g.resolution = p.resolution;
    g.bitsPerSample = kitBitsPerSample(static_cast<std::uint8_t>(facts.ext.bitDepthCode));
    g.negative = isNegativeFilm(p.filmType);
    g.colourOnlyForGrain = gemWithoutRoc(view);
    const StatisticsSize size = storedStatisticsSize(state, p.filmFormat, p.frameNumber);
    g.statisticsWidth = size.width;
    g.statisticsHeight = size.height;
    // A prescan gets colour restoration whatever its options say, and never grain reduction.
    g.colourRestoration = action == ACTION_PRESCAN || rocRequested(p.options, p.filmType);
    g.colourLevel = p.rocLevel;
    g.grainReduction = action != ACTION_PRESCAN && (p.options & SCAN_OPTION_GEM) != 0;
    g.grainLevel = p.gemLevel;
    return g;
}

} // namespace pexora::scanlib
