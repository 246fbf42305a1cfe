// What the restoration stage's records need to know of one job: the frame for the statistics
// pass and the crop for the restoration pass, from the job and the device's facts.
#pragma once

#include "pexora/scanlib_records.h"
#include "scanlib/core/restoration/restoration_records.h"

namespace pexora::scanlib {

struct JobFacts;
struct RestorationState;

StatisticsGeometry statisticsGeometryOf(const JobFacts& facts, const ScanJobParams& params);
// With the picture's area that auto exposure found on the prescan, when it found one.
StatisticsGeometry statisticsGeometryOf(const JobFacts& facts, const ScanJobParams& params, const RestorationState& state);
// The crop at least 24 × 24, which corrections run, and the frame's statistics size when it is
// kept in the state.
RestorationGeometry restorationGeometryOf(const JobFacts& facts, ActionCode action, const ScanJobParams& params,
                                          const RestorationState& state);

} // namespace pexora::scanlib
