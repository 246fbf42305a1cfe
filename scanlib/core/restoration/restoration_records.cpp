/*
 * Fills the kit's main and answer records for a statistics or restoration pass, lends the kit a
 * memory pool through callbacks that carry no context, and measures how much pool a job needs. The
 * callbacks find their pool through one process-wide pointer, set while a CurrentRestorationPool
 * lives. queryRestorationPool ties the parts together: it makes a huge pool current, builds each
 * record, runs only the kit's init on it and reads back what the kit asked of the pool. The
 * statistics record goes first when it is needed, because its answer sizes an image of the
 * restoration record.
 */
#include "scanlib/core/restoration/restoration_records.h"

#include <algorithm>
#include <atomic>

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kStatisticsMinimum = 512;
constexpr std::int32_t kWorkBorder = 24;
// No memory stands behind this size: the pool is loaded at base 0, so its grants are bare numbers
// to be counted, not storage.
constexpr std::uint64_t kUnlimitedPool = 2'000'000'000;

// One pointer serves the whole process, so guards must not overlap: a second one replaces the
// first, and whichever is destroyed first leaves no pool current. The atomic covers the pointer
// only, not the pool's entries.
std::atomic<RestorationPool*> currentPool{nullptr};

DragImageDesc image(std::int32_t width, std::int32_t height, std::int32_t channels, std::int32_t x0, std::int32_t y0,
                    std::int32_t x1, std::int32_t y1) {
    DragImageDesc d{};
    d.width = width;
    d.height = height;
    d.channels = channels;
    d.x0 = x0;
    d.y0 = y0;
    d.x1 = x1;
    d.y1 = y1;
    return d;
}

// Both records are reset here, so a builder sets its own fields after this call. The reset also
// drops the statistics size an earlier init left in the answer, which is why queryRestorationPool
// copies it out before building the next record.
void fillCommon(DragMainRecord& record, DragAnswer& answer, std::int32_t bits, std::int32_t resolution,
                bool negative) {
    record = DragMainRecord{};
    record.recordSize = sizeof(DragMainRecord);
    record.fixed4 = 1;
    record.fixed8 = 1;
    record.bitsPerSample = bits;
    record.resolution = static_cast<std::uint16_t>(resolution);
    record.negativeFilm = negative ? 1 : 0;
    record.negativeForColour = record.negativeFilm;
    record.supplyRows = nullptr;
    record.acceptRows = nullptr;
    record.poolAlloc = restorationPoolAlloc;
    record.poolFree = restorationPoolFree;
    record.poolQuery = restorationPoolQuery;
    answer = DragAnswer{};
    answer.recordSize = sizeof(DragAnswer);
}

// The row callbacks of a pass that only asks the kit its needs: never called before a begin.
std::int32_t noRows(const DragRowWindow*, std::int16_t*, void*) { return DRAG_DETAIL_READ_ERROR; }
std::int32_t noRowsAccepted(const DragRowWindow*, const std::int16_t*, void*) { return DRAG_DETAIL_WRITE_ERROR; }

} // namespace

CurrentRestorationPool::CurrentRestorationPool(RestorationPool& pool) { currentPool.store(&pool); }
CurrentRestorationPool::~CurrentRestorationPool() { currentPool.store(nullptr); }

// On a nonzero return, whether for no current pool, a null pointer or a size the pool cannot
// serve, *address is left as it was.
std::int32_t restorationPoolAlloc(void** address, std::uint32_t size) {
    RestorationPool* pool = currentPool.load();
    if (!pool || !address) return 1;
    const auto granted = pool->allocate(size);
    if (!granted) return 1;
    *address = reinterpret_cast<void*>(*granted);
    return 0;
}

std::int32_t restorationPoolFree(void* address) {
    RestorationPool* pool = currentPool.load();
    return pool && pool->release(reinterpret_cast<std::uintptr_t>(address)) ? 0 : 1;
}

std::int32_t restorationPoolQuery(std::uint32_t minimum, std::uint32_t preferred, std::uint32_t maximum,
                                  std::uint32_t* granted) {
    RestorationPool* pool = currentPool.load();
    if (!pool || !granted) return 1;
    const auto answer = pool->query(minimum, preferred, maximum);
    if (!answer) return 1;
    *granted = *answer;
    return 0;
}

// A full frame of 6000 by 4000 with reduction 2 gives 3000 by 2000 statistics pixels; a side of
// 1000 gives 500 and is turned down before either record is touched. A reduction below 1 counts as
// 1, which also keeps the divisions defined.
StatusCode buildStatisticsRecord(const StatisticsGeometry& g, DragMainRecord& record, DragAnswer& answer) {
    const std::int32_t r = std::max(1, g.reduction);
    const std::int32_t statW = g.fullWidth / r;
    const std::int32_t statH = g.fullHeight / r;
    if (statW < kStatisticsMinimum || statH < kStatisticsMinimum) return STATUS_BAD_PARAMETER;
    WindowSpan columns{0, statW}, rows{0, statH};
    if (g.hasFrameWindow) {
        columns = centreStatisticsSpan(g.columns, statW);
        rows = centreStatisticsSpan(g.rows, statH);
    }
    fillCommon(record, answer, g.bitsPerSample, g.fullResolution / r, g.negative);
    record.supplyRows = noRows;
    record.acceptRows = noRowsAccepted;
    record.passKind = DRAG_PASS_STATISTICS;
    // This row is inclusive while rows.end is exclusive: rows 0 to 2000 give 1999.
    record.lastWindowRow = rows.end - 1;
    record.statisticsImages[0] = image(statW, statH, 3, columns.start, rows.start, columns.end, rows.end);
    record.statisticsImages[1] = DragImageDesc{};
    record.reserved120 = 0;
    return STATUS_OK;
}

void buildRestorationRecord(const RestorationGeometry& g, DragMainRecord& record, DragAnswer& answer) {
    const std::int32_t w = std::max(kMinimumKitWindow, g.cropWidth);
    const std::int32_t h = std::max(kMinimumKitWindow, g.cropHeight);
    fillCommon(record, answer, g.bitsPerSample, g.resolution, g.negative);
    // Has to follow fillCommon, which sets this field from the film type.
    if (g.colourOnlyForGrain) record.negativeForColour = 0;
    record.supplyRows = noRows;
    record.acceptRows = noRowsAccepted;
    record.passKind = DRAG_PASS_RESTORATION;
    record.lastWindowRow = h - 1;
    record.restorationImages[0] = image(w, h, 3, 0, 0, w, h);
    // The border lies outside the crop on all four sides: a 1000 by 800 crop gives a 1048 by 848
    // image whose window runs from 24 to 1024 and from 24 to 824.
    record.restorationImages[1] = image(w + 2 * kWorkBorder, h + 2 * kWorkBorder, 3, kWorkBorder, kWorkBorder,
                                        w + kWorkBorder, h + kWorkBorder);
    record.restorationImages[2] =
        image(g.statisticsWidth, g.statisticsHeight, 1, 0, 0, g.statisticsWidth, g.statisticsHeight);
    record.restorationImages[3] = image(w, h, 3, 0, 0, w, h);
    record.colourRestoration = g.colourRestoration ? 1 : 0;
    record.colourLevel = g.colourLevel;
    record.grainReduction = g.grainReduction ? 1 : 0;
    record.grainLevel = g.grainLevel;
}

// The restoration geometry is taken by value so that the statistics size can be filled in without
// changing the caller's copy.
StatusCode queryRestorationPool(const RocGemKitApi& kit, bool statisticsValid, const StatisticsGeometry& statistics,
                                RestorationGeometry restoration, PoolNeeds& needs) {
    RestorationPool pool;
    pool.load(0, kUnlimitedPool);
    CurrentRestorationPool current(pool);
    needs = {};
    DragMainRecord record{};
    DragAnswer answer{};
    const auto init = [&]() -> StatusCode {
        std::int32_t detail = 0;
        const std::int32_t result = kit.init(kit.engine, &record, &answer, &detail);
        // Running short of memory still counts as an answer here, since the question is what the
        // kit asked for and the pool has noted that by then. initKit treats the same results as
        // failures.
        const bool accepted = result == 0 || result == DRAG_ERR_MEMORY || (result == DRAG_ERR_POOL && detail == 1);
        if (!accepted) return STATUS_ROCGEM_FAILED;
        needs.minimum = std::max(needs.minimum, pool.lastMinimum());
        needs.preferred = std::max(needs.preferred, pool.lastPreferred());
        return STATUS_OK;
    };
    if (!statisticsValid) {
        if (const StatusCode built = buildStatisticsRecord(statistics, record, answer); built != STATUS_OK) return built;
        if (const StatusCode s = init(); s != STATUS_OK) return s;
        restoration.statisticsWidth = answer.statisticsWidth;
        restoration.statisticsHeight = answer.statisticsHeight;
    }
    buildRestorationRecord(restoration, record, answer);
    return init();
}

} // namespace pexora::scanlib
