// The restoration kit's records for one pass (main record with its image descriptors, answer
// record), the pool callbacks the kit allocates through, and the planner's question: how big a
// pool the kit needs for a job.
#pragma once

#include <cstdint>

#include "pexora/kit_records.h"
#include "pexora/status_codes.h"
#include "scanlib/core/kits/kit_bindings.h"
#include "scanlib/core/kits/stage_geometry.h"
#include "scanlib/core/restoration/restoration_pool.h"

namespace pexora::scanlib {

// What the statistics pass needs to know of the frame.
struct StatisticsGeometry {
    std::int32_t fullWidth = 0, fullHeight = 0;  // the film format's full size
    std::int32_t fullResolution = 0;
    std::int32_t reduction = 1;                  // R
    // The frame window measured on the prescan, already in statistics pixels; none: the whole image.
    bool hasFrameWindow = false;
    WindowSpan columns, rows;
    std::int32_t bitsPerSample = 16;
    bool negative = false;
};

// What the restoration pass needs to know of the job.
struct RestorationGeometry {
    std::int32_t cropWidth = 0, cropHeight = 0;
    std::int32_t resolution = 0;
    std::int32_t bitsPerSample = 16;
    bool negative = false;
    bool colourOnlyForGrain = false;  // grain without colour restoration: no negative colour work
    std::int32_t statisticsWidth = 0, statisticsHeight = 0;
    bool colourRestoration = false;
    std::int32_t colourLevel = 0;
    bool grainReduction = false;
    std::int32_t grainLevel = 0;
};

// The kit's pool callbacks carry no context: they serve the pool made current for the pass,
// one restoration job at a time. A pass holds a CurrentRestorationPool while the kit runs.
class CurrentRestorationPool {
public:
    explicit CurrentRestorationPool(RestorationPool& pool);
    ~CurrentRestorationPool();
    CurrentRestorationPool(const CurrentRestorationPool&) = delete;
    CurrentRestorationPool& operator=(const CurrentRestorationPool&) = delete;
};
std::int32_t restorationPoolAlloc(void** address, std::uint32_t size);
std::int32_t restorationPoolFree(void* address);
std::int32_t restorationPoolQuery(std::uint32_t minimum, std::uint32_t preferred, std::uint32_t maximum,
                                  std::uint32_t* granted);

// 0, or 2 when the reduced frame is smaller than 512 × 512. Image 1 is completed from the
// kit's answer after its set-up.
StatusCode buildStatisticsRecord(const StatisticsGeometry& geometry, DragMainRecord& record, DragAnswer& answer);
// Images: 0 the crop (at least 24 × 24), 1 the work image with a 24-pixel border, 2 the frame's
// statistics, 3 the restored crop.
void buildRestorationRecord(const RestorationGeometry& geometry, DragMainRecord& record, DragAnswer& answer);

struct PoolNeeds {
    std::uint32_t minimum = 0, preferred = 0;
};
// The pool the kit asks for over a pool that never runs out: the statistics pass first when the
// frame's statistics are not valid (its answer sizes the statistics image), then the
// restoration pass; the largest of both. 0, 2, or 24 when the kit refuses a set-up.
StatusCode queryRestorationPool(const RocGemKitApi& kit, bool statisticsValid, const StatisticsGeometry& statistics,
                                RestorationGeometry restoration, PoolNeeds& needs);

} // namespace pexora::scanlib
