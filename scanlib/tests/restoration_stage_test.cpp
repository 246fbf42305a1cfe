// The restoration stage's workers over a scripted kit: which kit calls a pass makes, how kit
// failures become statuses, and that a statistics worker with nothing to compute leaves the kit
// alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/restoration/restoration_records.h"
#include "scanlib/core/restoration/restoration_stage.h"
#include "scanlib/core/kits/stage_geometry.h"

namespace pexora::scanlib {
namespace {

// A kit whose entries count their calls; process fails on the n-th call when asked to.
struct ScriptedKit {
    // Keyed by entry name. Looking up an entry that was never called gives 0 but also inserts it,
    // so a check that the map is empty has to come before any lookup.
    std::map<std::string, int> calls;
    // Calls are numbered from 1, so 0 means that no call fails.
    int processFailsOn = 0;
    std::int32_t processResult = 0, processDetail = 0, beginResult = 0;
    int processCallsUntilComplete = 3;
};
// The kit's entries are plain function pointers and cannot capture anything, so they reach the
// running test's script through this pointer. It is null outside a test, and calling an entry then
// would dereference null.
ScriptedKit* script = nullptr;

// Returns the number of this call, 1 for the first, which process compares with processFailsOn.
int count(const char* entry) { return ++script->calls[entry]; }

RocGemKitApi scriptedApi() {
    RocGemKitApi api;
    // A made-up handle that is not null; the scripted entries ignore it and nothing here may
    // dereference it.
    api.engine = reinterpret_cast<DragHandle>(0x1);
    // The 64 × 48 written here is the size the worker must carry over into the record's statistics
    // image.
    api.init = [](DragHandle, DragMainRecord*, DragAnswer* answer, std::int32_t*) {
        count("init");
        answer->statisticsWidth = 64;
        answer->statisticsHeight = 48;
        return 0;
    };
    api.setStatisticsImageInfo = [](DragHandle, const DragImageDesc*) { return count("setStatisticsImageInfo"), 0; };
    api.begin = [](DragHandle, std::int32_t*) { return count("begin"), script->beginResult; };
    api.end = [](DragHandle, std::int32_t*) { return count("end"), 0; };
    api.abort = [](DragHandle, std::int32_t*) { return count("abort"), 0; };
    // Completion depends on the number of process calls and not on how often it is asked, so a
    // pass without failures takes exactly processCallsUntilComplete steps.
    api.complete = [](DragHandle) {
        count("complete");
        return script->calls["process"] >= script->processCallsUntilComplete ? 1 : 0;
    };
    api.process = [](DragHandle, std::int32_t, std::int32_t* percent, std::int32_t* detail) {
        const int n = count("process");
        *percent = 50;
        // Detail is written only on the failing call; on the others it keeps whatever the caller
        // put there.
        if (n != script->processFailsOn) return 0;
        *detail = script->processDetail;
        return script->processResult;
    };
    return api;
}

// Holds everything a worker's context points to, so a context must not outlive the test.
// GoogleTest builds a new fixture for each test, which keeps statistics marks and call counts from
// leaking into the next one.
class RestorationStageTest : public ::testing::Test {
protected:
    void SetUp() override { script = &kit; }
    void TearDown() override { script = nullptr; }

    // Describes frame 1 of 35 mm film with film type 2. The tests mark statistics as valid or
    // foreign by writing a film type into that same frame's slot of the state. Tests of
    // restorationWorker use this context too.
    StageThreadContext statisticsContext() {
        StageThreadContext ctx;
        ctx.kit = &api;
        ctx.state = &state;
        ctx.filmFormat = FILM_FORMAT_35MM;
        ctx.filmType = 2;
        ctx.frameNumber = 1;
        ctx.record = &record;
        ctx.answer = &answer;
        return ctx;
    }

    ScriptedKit kit;
    RocGemKitApi api = scriptedApi();
    RestorationState state;
    DragMainRecord record{};
    DragAnswer answer{};
    WorkerThread thread;
};

TEST_F(RestorationStageTest, StatisticsWorkerWithValidStatisticsEndsWith0WithoutTheKit) {
    // The slot holds the film type the statistics were made for. It equals the context's 2 here,
    // so they count as valid.
    state.statisticsFilmType[static_cast<std::size_t>(*frameKeyIndex(FILM_FORMAT_35MM, 1))] = 2;
    StageThreadContext ctx = statisticsContext();
    // Starts from a failure, so the OK below can only come from the worker writing it.
    ctx.result = STATUS_ROCGEM_FAILED;
    statisticsWorker(thread, &ctx);
    EXPECT_EQ(ctx.result, STATUS_OK);
    // The streamed text is evaluated only when the check fails, and then the map has a first
    // element, so begin() is never dereferenced on an empty map.
    EXPECT_TRUE(kit.calls.empty()) << "kit entry " << kit.calls.begin()->first << " was called";
}

TEST_F(RestorationStageTest, StatisticsWorkerRunsTheKitAndTakesTheStatisticsSizeFromItsAnswer) {
    // Another film type's statistics do not count.
    state.statisticsFilmType[static_cast<std::size_t>(*frameKeyIndex(FILM_FORMAT_35MM, 1))] = 3;
    StageThreadContext ctx = statisticsContext();
    statisticsWorker(thread, &ctx);
    EXPECT_EQ(ctx.result, STATUS_OK);
    EXPECT_EQ(kit.calls["init"], 1);
    EXPECT_EQ(kit.calls["setStatisticsImageInfo"], 1);
    // Three steps, because the script reports completion from the third process call on.
    EXPECT_EQ(kit.calls["process"], 3);
    EXPECT_EQ(kit.calls["end"], 1);
    EXPECT_EQ(kit.calls["abort"], 0);
    // The second statistics image takes its size from the kit's answer. Its window spans the whole
    // image: x1 and y1 are exclusive ends, so they equal width and height.
    const DragImageDesc& image = record.statisticsImages[1];
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(image.x1, 64);
    EXPECT_EQ(image.y1, 48);
}

TEST_F(RestorationStageTest, AFailingStepAbortsAndEndsTheKitWithTheMappedStatus) {
    // With result -2 the detail picks the status, and detail 0 falls back to the general failure.
    // The memory error has a status of its own without needing a detail.
    struct Case { std::int32_t result, detail; StatusCode status; };
    const Case cases[] = {{-2, DRAG_DETAIL_STOPPED, STATUS_CANCELLED}, {-2, DRAG_DETAIL_READ_ERROR, STATUS_FILE_ERROR},
                          {-2, DRAG_DETAIL_WRITE_ERROR, STATUS_DISK_FULL}, {-2, 0, STATUS_ROCGEM_FAILED},
                          {DRAG_ERR_MEMORY, 0, STATUS_NO_MEMORY}};
    for (const Case& c : cases) {
        // Assigning a new script clears the counts but keeps the object's address, so the script
        // pointer set in SetUp stays valid.
        kit = ScriptedKit{};
        // The first step succeeds and the second fails, so the kit is stopped in the middle of a
        // pass and must be both aborted and ended, once each.
        kit.processFailsOn = 2;
        kit.processResult = c.result;
        kit.processDetail = c.detail;
        StageThreadContext ctx = statisticsContext();
        restorationWorker(thread, &ctx);
        EXPECT_EQ(ctx.result, c.status) << c.result << "/" << c.detail;
        EXPECT_EQ(kit.calls["abort"], 1);
        EXPECT_EQ(kit.calls["end"], 1);
    }
    // A kit that does not begin is neither aborted nor ended.
    kit = ScriptedKit{};
    kit.beginResult = -2;
    StageThreadContext ctx = statisticsContext();
    restorationWorker(thread, &ctx);
    EXPECT_EQ(ctx.result, STATUS_ROCGEM_FAILED);
    // Neither count can be negative, so a sum of 0 means that both entries were left alone.
    EXPECT_EQ(kit.calls["abort"] + kit.calls["end"], 0);
}

TEST_F(RestorationStageTest, AStopRequestEndsThePassWith8) {
    // The request is made before the worker runs, on the same thread, so the outcome does not
    // depend on timing. The kit is still begun, which is why abort and end are due although no
    // step was processed.
    thread.requestStop();
    StageThreadContext ctx = statisticsContext();
    restorationWorker(thread, &ctx);
    EXPECT_EQ(ctx.result, STATUS_CANCELLED);
    EXPECT_EQ(kit.calls["process"], 0);
    EXPECT_EQ(kit.calls["abort"], 1);
    EXPECT_EQ(kit.calls["end"], 1);
}

TEST(RestorationKitRules, DetailAndResultMapToStatuses) {
    struct Case { std::int32_t result, detail; StatusCode status; };
    // Plain numbers pin the status values themselves. Detail decides only under -2: result -1
    // gives 7 with detail 0 as well as 5, and under -2 the unlisted detail 5 falls back to 24, as
    // does result -16.
    const Case cases[] = {{-2, 1, 7}, {-2, 2, 21}, {-2, 3, 20}, {-2, 4, 8}, {-1, 0, 7}, {-1, 5, 7}, {-16, 0, 24}, {-2, 5, 24}};
    for (const Case& c : cases) EXPECT_EQ(mapDragError(c.result, c.detail), c.status) << c.result << "/" << c.detail;
}

TEST(RestorationKitRules, BitsPerSampleAndStatisticsReduction) {
    // The index is the code; codes 4 and 5 both mean 16 bits.
    const std::int32_t bits[] = {8, 10, 12, 14, 16, 16};
    for (std::uint8_t code = 0; code < 6; ++code) EXPECT_EQ(kitBitsPerSample(code), bits[code]) << int(code);
    struct Case { std::int32_t model; bool medium; std::int32_t reduction; };
    // A medium frame raises the reduction by one on models 3 and 8 but leaves model 9 at 2.
    const Case cases[] = {{3, false, 1}, {3, true, 2}, {8, false, 2}, {8, true, 3}, {9, false, 2}, {9, true, 2}};
    for (const Case& c : cases) EXPECT_EQ(statisticsReduction(c.model, c.medium), c.reduction) << c.model << c.medium;
}

// The planner's pool question against the real kit of model 3.
class RestorationPoolQuery : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test queries an unbound
    // kit.
    void SetUp() override { ASSERT_TRUE(bindRocGemKit(3, binding)); }

    // At reduction 1 the shorter side is 800, above the 512 a statistics pass needs; halving it
    // gives 400, which the refusal test relies on.
    static StatisticsGeometry frame() {
        StatisticsGeometry g;
        g.fullWidth = 1200;
        g.fullHeight = 800;
        g.fullResolution = 2700;
        g.reduction = 1;
        return g;
    }
    static RestorationGeometry crop(std::int32_t width, std::int32_t height) {
        RestorationGeometry g;
        g.cropWidth = width;
        g.cropHeight = height;
        g.resolution = 2700;
        g.statisticsWidth = 256;
        g.statisticsHeight = 4;
        g.colourRestoration = g.grainReduction = true;
        g.colourLevel = g.grainLevel = 50;
        return g;
    }

    RocGemKitBinding binding;
};

TEST_F(RestorationPoolQuery, TheKitsLargestAskCoversBothPassesAndGrowsWithTheCrop) {
    PoolNeeds withStatistics, restorationOnly, wider;
    // The flag says whether the frame's statistics are already valid. With false the answer must
    // cover the statistics pass and the restoration pass, with true only the latter.
    ASSERT_EQ(queryRestorationPool(binding.api(), false, frame(), crop(600, 400), withStatistics), STATUS_OK);
    ASSERT_EQ(queryRestorationPool(binding.api(), true, frame(), crop(600, 400), restorationOnly), STATUS_OK);
    ASSERT_EQ(queryRestorationPool(binding.api(), true, frame(), crop(1200, 400), wider), STATUS_OK);
    EXPECT_GT(restorationOnly.minimum, 0u);
    // Equality is allowed because the need is the larger of the two passes' asks, not their sum,
    // and the restoration pass may be the larger one.
    EXPECT_GE(withStatistics.minimum, restorationOnly.minimum);
    EXPECT_GE(withStatistics.preferred, withStatistics.minimum);
    EXPECT_GT(wider.minimum, restorationOnly.minimum);
    // The kit's answer sizes the statistics image of the restoration pass; a wrong size is refused.
    RestorationGeometry unknownStatistics = crop(600, 400);
    // With the statistics pass included, the kit's answer supplies the missing width. Without that
    // pass nothing fills it in, and the kit's refusal comes back as a status.
    unknownStatistics.statisticsWidth = 0;
    PoolNeeds fromAnswer;
    EXPECT_EQ(queryRestorationPool(binding.api(), false, frame(), unknownStatistics, fromAnswer), STATUS_OK);
    EXPECT_EQ(queryRestorationPool(binding.api(), true, frame(), unknownStatistics, fromAnswer), STATUS_ROCGEM_FAILED);
}

TEST_F(RestorationPoolQuery, AFrameReducedBelow512IsRefusedWith2) {
    StatisticsGeometry small = frame();
    small.reduction = 2;  // 600 × 400
    PoolNeeds needs;
    EXPECT_EQ(queryRestorationPool(binding.api(), false, small, crop(100, 100), needs), STATUS_BAD_PARAMETER);
    EXPECT_EQ(queryRestorationPool(binding.api(), true, small, crop(100, 100), needs), STATUS_OK)
        << "valid statistics need no statistics pass";
}

TEST(RestorationRecords, ASmallCropRunsOn24x24WithA72x72WorkImage) {
    RestorationGeometry g;
    g.cropWidth = g.cropHeight = 10;
    g.statisticsWidth = 256;
    g.statisticsHeight = 4;
    DragMainRecord record{};
    DragAnswer answer{};
    buildRestorationRecord(g, record, answer);
    const DragImageDesc* images = record.restorationImages;
    EXPECT_EQ(images[0].width, 24);
    EXPECT_EQ(images[0].height, 24);
    // The work image puts a border as wide as the window on every side: 24 + 24 + 24 = 72, so the
    // window itself runs from 24 up to, but not including, 48.
    EXPECT_EQ(images[1].width, 72);
    EXPECT_EQ(images[1].height, 72);
    EXPECT_EQ(images[1].x0, 24);
    EXPECT_EQ(images[1].x1, 48);
    EXPECT_EQ(images[3].width, 24);
    EXPECT_EQ(record.lastWindowRow, 23);
    EXPECT_EQ(answer.recordSize, 12);
}

TEST(RestorationRecords, TheStatisticsWindowIsCentredOn512AndSetsTheLastRow) {
    StatisticsGeometry g;
    g.fullWidth = 4000;
    g.fullHeight = 2700;
    g.fullResolution = 4000;
    g.reduction = 2;
    g.hasFrameWindow = true;
    // A 512 wide window centred on columns 0 to 300 would start at 150 - 256 = -106, so it is
    // moved to start at 0 and ends at 512. The 1100 rows already exceed 512 and stay as they are,
    // which makes 1199 the last row.
    g.columns = {0, 300};
    g.rows = {100, 1200};
    DragMainRecord record{};
    DragAnswer answer{};
    ASSERT_EQ(buildStatisticsRecord(g, record, answer), STATUS_OK);
    const DragImageDesc& image = record.statisticsImages[0];
    EXPECT_EQ(image.width, 2000);
    EXPECT_EQ(image.height, 1350);
    EXPECT_EQ(image.x0, 0);
    EXPECT_EQ(image.x1, 512);
    EXPECT_EQ(image.y0, 100);
    EXPECT_EQ(image.y1, 1200);
    EXPECT_EQ(record.lastWindowRow, 1199);
    EXPECT_EQ(record.resolution, 2000);
}

// The callbacks take no pool argument and work on whichever pool is current. They answer 0 for
// success and 1 for refusal.
TEST(RestorationRecords, PoolCallbacksServeOnlyWhileAPoolIsCurrent) {
    std::vector<unsigned char> block(1 << 20);
    RestorationPool pool;
    pool.load(reinterpret_cast<std::uintptr_t>(block.data()), block.size());
    void* address = nullptr;
    EXPECT_EQ(restorationPoolAlloc(&address, 64), 1) << "no pool current";
    {
        // Makes the pool current for this block only; leaving the block ends that.
        CurrentRestorationPool current(pool);
        ASSERT_EQ(restorationPoolAlloc(&address, 64), 0);
        EXPECT_GE(static_cast<unsigned char*>(address), block.data());
        std::uint32_t granted = 0;
        EXPECT_EQ(restorationPoolQuery(4 << 20, 8 << 20, 16 << 20, &granted), 1) << "minimum above what is free";
        EXPECT_EQ(restorationPoolQuery(1 << 10, 1 << 12, 1 << 14, &granted), 0);
        // The maximum of 16 KiB is granted in full although the block is only 1 MiB, because the
        // reserve plays no part when the maximum fits.
        EXPECT_EQ(granted, 1u << 14);
        EXPECT_EQ(restorationPoolFree(address), 0);
        EXPECT_EQ(restorationPoolFree(address), 1);
    }
    EXPECT_EQ(restorationPoolFree(address), 1);
}

// Blocks of a widened 10-line window (rows 14 to 23 of 24) in pieces of 7 rows: only the pieces
// that hold its lines report, and the image's last block comes once.
TEST(RestorationRecords, BlocksThatOnlyTouchASmallWindowsEdgesReportNothing) {
    ScanJobParams job{};
    job.cropX = job.cropY = 100;
    job.cropWidth = job.cropHeight = 10;
    struct Case { std::int32_t first, count; bool reported; std::int32_t lines, firstLine; bool last; };
    const Case cases[] = {{0, 7, false, 0, 0, false}, {7, 7, false, 0, 0, false}, {14, 7, true, 7, 0, false},
                          {21, 3, true, 3, 7, true}, {24, 7, false, 0, 0, false}};
    for (const Case& c : cases) {
        // Room for 7 rows of 24 pixels at 6 bytes each, three channels of 16 bits, even when the
        // case fills fewer rows.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(24) * 6 * 7);
        ProgressInfo r{};
        r.hasData = 1;
        r.firstLine = c.first;
        r.lineCount = c.count;
        extractSmallCropWindow(job, r, block.data(), false);
        EXPECT_EQ(r.hasData != 0, c.reported) << "block at " << c.first;
        // A block that reports nothing is recognised by its cleared hasData alone, so its other
        // fields are not checked.
        if (!c.reported) continue;
        EXPECT_EQ(r.lineCount, c.lines) << "block at " << c.first;
        EXPECT_EQ(r.firstLine, c.firstLine) << "block at " << c.first;
        EXPECT_EQ(r.lastBlock != 0, c.last) << "block at " << c.first;
    }
}

} // namespace
} // namespace pexora::scanlib
