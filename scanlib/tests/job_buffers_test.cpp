// Job buffers: sizes planned from the job and the host's budget, every block from the host's
// allocator and every block back to it on every path.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/model/model_data.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using test::LedgerScope;
using test::MemoryLedger;

ImageAbility ability() {
    ImageAbility a{};
    a.fullSize = {4000, 2600, 4000, {}};
    a.prescanSize = {600, 400, 600, {}};
    a.indexSize = {150, 100, 150, {}};
    return a;
}

ScanJobParams finalColour16(std::uint32_t options = 0) {
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.filmType = FILM_MODE_COLOUR_POSITIVE;
    p.frameNumber = 1;
    p.cropWidth = 4000;
    p.cropHeight = 2600;
    p.resolution = 4000;
    p.bytesPerSample = 2;
    p.options = options;
    p.colorSpace = 17;
    return p;
}

// A defect-correction kit that wants four input and two output strips of the asked height.
KitBufferQuestions iceKit(std::vector<std::pair<std::int32_t, std::int32_t>>* questions = nullptr) {
    KitBufferQuestions kits;
    kits.defectCorrection = [questions](std::int32_t mode, std::int32_t strip, IceBufferNeeds& needs) {
        if (questions) questions->emplace_back(mode, strip);
        needs = {4, strip * 1000, 2, strip * 800};
        return STATUS_OK;
    };
    kits.restorationPool = [](std::uint32_t& pool) {
        pool = 0x100000;
        return STATUS_OK;
    };
    return kits;
}

struct Job {
    ActionCode action = ACTION_SCAN;
    ScanJobParams params = finalColour16();
    ImageAbility sizes = ability();
    std::unique_ptr<ModelData> data = std::make_unique<ModelData>();
    bool sharpening = false;
    KitBufferQuestions kits = iceKit();

    JobBufferRequest request() const { return {action, params, sizes, *data, sharpening, &kits}; }
};

TEST(JobBuffers, AFinalScanBlockHoldsWhatTheBudgetAllows) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    Job job;
    JobPlan plan;
    {
        JobBuffers buffers(test::hostCallbacks());
        ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
        EXPECT_EQ(buffers.slot(kSlotBlocks).size, 3u * 174 * 4000 * 2);  // 0x400000 / (2 × 3 × 4000)
        EXPECT_EQ(ledger.allocationCount(), 1u);
    }
    EXPECT_TRUE(ledger.clean()) << ledger.report();

    job.params.cropHeight = 100;  // fewer lines than the budget allows
    JobBuffers buffers(test::hostCallbacks());
    ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
    EXPECT_EQ(buffers.slot(kSlotBlocks).size, 3u * 100 * 4000 * 2);
}

TEST(JobBuffers, PreviewsPrescansAndIndexScansHoldTheWholeImage) {
    MemoryLedger ledger(16);  // far below one line
    LedgerScope scope(ledger);
    struct Case { ActionCode action; std::uint8_t preview; std::uint32_t lines; std::uint32_t width; };
    for (const Case c : {Case{ACTION_SCAN, 1, 2600, 4000}, Case{ACTION_PRESCAN, 0, 400, 600},
                         Case{ACTION_INDEX_SCAN, 0, 100, 150}}) {
        Job job;
        job.action = c.action;
        job.params.isPreview = c.preview;
        JobPlan plan;
        JobBuffers buffers(test::hostCallbacks());
        ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK) << c.action;
        EXPECT_EQ(buffers.slot(kSlotBlocks).size, 3u * c.lines * c.width * 2) << c.action;
    }
}

TEST(JobBuffers, ABudgetBelowOneLineOrAnotherActionLeavesNothingAllocated) {
    MemoryLedger ledger(2 * 3 * 4000 - 1);
    LedgerScope scope(ledger);
    Job job;
    job.params.options = SCAN_OPTION_TONE_TABLES | SCAN_OPTION_FOCUS_POINT;
    JobPlan plan;
    JobBuffers buffers(test::hostCallbacks());
    EXPECT_EQ(buffers.allocate(job.request(), plan), STATUS_NO_MEMORY);
    EXPECT_GT(ledger.allocationCount(), 0u);
    EXPECT_TRUE(ledger.clean()) << ledger.report();

    job.action = ACTION_FOCUS_CHECK;
    EXPECT_EQ(buffers.allocate(job.request(), plan), STATUS_BAD_PARAMETER);
    job.action = ACTION_SCAN;
    job.params.cropWidth = 0;  // a window of no width has no line to hold
    job.params.options = 0;
    EXPECT_EQ(buffers.allocate(job.request(), plan), STATUS_NO_MEMORY);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

TEST(JobBuffers, SlotSizesFollowTheJob) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    Job job;
    job.params.options = SCAN_OPTION_TONE_TABLES | SCAN_OPTION_FOCUS_POINT | SCAN_OPTION_AE_AREA |
                         SCAN_OPTION_COLOR_MATCHING;
    job.sharpening = true;
    JobPlan plan;
    JobBuffers buffers(test::hostCallbacks());
    ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
    for (int s = 0; s <= 5; ++s) EXPECT_EQ(buffers.slot(s).size, kToneTableBytes) << s;
    EXPECT_EQ(buffers.slot(kSlotFocusStrips).size, 1536u);
    EXPECT_EQ(buffers.slot(7).size, 4000u * 8);
    EXPECT_EQ(buffers.slot(8).size, 4000u * 8);
    EXPECT_EQ(buffers.slot(kSlotExposureImage).size, 600u * 400 * 8);
    EXPECT_EQ(buffers.slot(kSlotColourMatchingLine).size, 4000u * 6);
    EXPECT_EQ(buffers.slot(kSlotSharpeningRing).size, 2u * 3 * 4000 * 3);
    for (int s = 11; s <= 18; ++s) EXPECT_EQ(buffers.slot(s).ptr, nullptr) << s;

    // Monochrome film with tone tables: one table; grain reduction alone on positive colour: three.
    job.params.filmType = FILM_MODE_MONO_NEGATIVE;
    ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
    EXPECT_EQ(buffers.slot(1).ptr, nullptr);
    EXPECT_EQ(buffers.slot(kSlotColourMatchingLine).ptr, nullptr);
}

TEST(JobBuffers, AnAllocatorFailingAtEachSlotInTurnLeavesTheLedgerEmpty) {
    const std::uint32_t options = SCAN_OPTION_TONE_TABLES | SCAN_OPTION_FOCUS_POINT | SCAN_OPTION_AE_AREA |
                                  SCAN_OPTION_COLOR_MATCHING;
    std::uint64_t allocations = 0;
    {
        MemoryLedger ledger;
        LedgerScope scope(ledger);
        Job job;
        job.params.options = options;
        job.sharpening = true;
        JobPlan plan;
        JobBuffers buffers(test::hostCallbacks());
        ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
        allocations = ledger.allocationCount();
    }
    ASSERT_EQ(allocations, 13u);  // tables 0-5, focus, measuring 7-9, matching, sharpening, blocks
    for (std::uint64_t n = 1; n <= allocations; ++n) {
        MemoryLedger ledger;
        LedgerScope scope(ledger);
        ledger.failAllocation(n);
        Job job;
        job.params.options = options;
        job.sharpening = true;
        JobPlan plan;
        JobBuffers buffers(test::hostCallbacks());
        EXPECT_EQ(buffers.allocate(job.request(), plan), STATUS_NO_MEMORY) << n;
        EXPECT_TRUE(ledger.clean()) << n << ": " << ledger.report();
    }
}

TEST(JobBuffers, DefectCorrectionStepsItsStripHeightDownUntilTheBuffersFit) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    ledger.failAllocation(2);  // slot 18 is the first; the 50-line input buffer the second
    std::vector<std::pair<std::int32_t, std::int32_t>> questions;
    Job job;
    job.params.options = SCAN_OPTION_ICE;
    job.kits = iceKit(&questions);
    JobPlan plan;
    {
        JobBuffers buffers(test::hostCallbacks());
        ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
        EXPECT_EQ(plan.linesPerBuffer, 40);
        EXPECT_EQ(plan.inputCount, 4);
        EXPECT_EQ(plan.outputCount, 2);
        EXPECT_EQ(plan.input.ptr, buffers.slot(kSlotBlocks).ptr);
        EXPECT_EQ(plan.output.ptr, buffers.slot(kSlotIceOutput).ptr);
        EXPECT_EQ(plan.masks.size, (4000u + 2 * 2600) * 8);
        // The whole image (the frame has no defect-correction cache) sets the input minimum.
        EXPECT_EQ(buffers.slot(kSlotBlocks).size, 4u * 2600 * 1000);
    }
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{
        {kIceModeWholeImage, 2600}, {kIceModeStrips, 50}, {kIceModeStrips, 40}};
    EXPECT_EQ(questions, expected);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

TEST(JobBuffers, RestorationOnTheDefectCorrectionPathSharesOneBlockAndFreesItOnce) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    Job job;
    job.params.options = SCAN_OPTION_ICE | SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;
    job.kits.defectCorrectionPass = true;
    JobPlan plan;
    {
        JobBuffers buffers(test::hostCallbacks());
        ASSERT_EQ(buffers.allocate(job.request(), plan), STATUS_OK);
        EXPECT_NE(buffers.slot(kSlotIceOutput).ptr, nullptr);
        EXPECT_EQ(buffers.slot(kSlotRestorationOutput).ptr, buffers.slot(kSlotIceOutput).ptr);
        EXPECT_EQ(buffers.slot(kSlotRestorationPool).size, 0x100000u + kRestorationPoolExtra);
        EXPECT_EQ(buffers.slot(kSlotRestorationStaging).size, 392u * (4000 + 48));
    }
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

TEST(FocusBuffer, OneBlockForTheCheckAndBackWhenItEnds) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    {
        FocusBuffer buffer(test::hostCallbacks());
        ASSERT_EQ(buffer.allocate(), STATUS_OK);
        EXPECT_EQ(buffer.block().size, 1536u);
    }
    ledger.failAllocation(2);
    FocusBuffer failing(test::hostCallbacks());
    EXPECT_EQ(failing.allocate(), STATUS_NO_MEMORY);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

} // namespace
} // namespace pexora::scanlib
