// The defect-correction road when things go wrong, over the real device layer, transport and
// simulated model 8, with a kit that fails on demand: each kit failure ends the job with its
// status, a cancel at any callback ends it with 8, a stop reaches the stage thread while the kit
// is busy, and in every case each buffer goes back to the host and every worker is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "defect_faults_fixture.h"
#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {
namespace {

using fixtures::DefectFaults;
using fixtures::finalWindow;
using fixtures::prescan;
using pexora::test::ProgressRecorder;

TEST_F(DefectFaults, KitFailuresEndTheJobWithTheirStatus) {
    struct Case {
        const char* entry;
        std::int32_t occurrence, result;
        ActionCode action;
        StatusCode status;
    };
    const Case cases[] = {
        {"DICEInit", 1, DICE_ERR_MEMORY, ACTION_PRESCAN, STATUS_NO_MEMORY},  // the buffer planner's question
        {"DICEInit", 1, DICE_ERR_PARAMS, ACTION_SCAN, STATUS_ICE_FAILED},
        {"DICEInit", 3, DICE_ERR_MEMORY, ACTION_SCAN, STATUS_NO_MEMORY},   // the pre-pass's one pass
        {"DICEBegin", 1, DICE_ERR_MEMORY, ACTION_PRESCAN, STATUS_NO_MEMORY},
        {"DICEBegin", 1, DICE_ERR_STATE, ACTION_SCAN, STATUS_ICE_FAILED},  // the one pass
        {"DICEBegin", 2, DICE_ERR_MEMORY, ACTION_SCAN, STATUS_NO_MEMORY},  // the streaming worker
        {"DICEQueueInputBuff", 1, 0, ACTION_PRESCAN, STATUS_ICE_FAILED},
        {"DICEQueueInputBuff", 3, 0, ACTION_SCAN, STATUS_ICE_FAILED},
        {"DICEQueueOutputBuff", 1, 0, ACTION_PRESCAN, STATUS_ICE_FAILED},
        {"DICEQueueOutputBuff", 2, 0, ACTION_SCAN, STATUS_ICE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " #" + std::to_string(c.occurrence));
        forgetFrame();
        kit_.fail(c.entry, c.occurrence, c.result);
        ProgressRecorder host;
        EXPECT_EQ(run(c.action, c.action == ACTION_SCAN ? finalWindow() : prescan(), host), c.status);
    }
    // The kit is whole again after each failure.
    kit_.none();
    ProgressRecorder host;
    EXPECT_EQ(run(ACTION_SCAN, finalWindow(), host), STATUS_OK);
    EXPECT_EQ(host.image().lines, 120);
}

TEST_F(DefectFaults, ACancelAtAnyCallbackEndsTheJobWith8) {
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_SCAN}) {
        const ScanJobParams job = action == ACTION_SCAN ? finalWindow() : prescan();
        // The first job of the session also calibrates; the second shows the calls of every later one.
        for (int settle = 0; settle < 2; ++settle) {
            forgetFrame();
            ProgressRecorder first;
            ASSERT_EQ(run(action, job, first), STATUS_OK);
        }
        forgetFrame();
        ProgressRecorder whole;
        ASSERT_EQ(run(action, job, whole), STATUS_OK);
        const std::size_t calls = whole.calls().size();

        ASSERT_GT(calls, 2u);
        for (std::uint64_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE("action " + std::to_string(action) + ", cancel at call " + std::to_string(n));
            forgetFrame();  // the pre-pass runs again each time
            ProgressRecorder host;
            host.cancelAtCall(n);
            const StatusCode status = run(action, job, host);
            // The progress ticker's reports come by the clock: a run may make fewer calls.
            EXPECT_EQ(status, host.calls().size() >= n ? STATUS_CANCELLED : STATUS_OK);

        }
    }
}

// Cancels at the first block of image lines and notes when.
class CancelAtFirstBlock : public ProgressRecorder {
public:
    ~CancelAtFirstBlock() override { detach(); }
    std::int64_t cancelledAt() const { return cancelledAt_.load(); }

protected:
    std::int32_t handle(std::int32_t status, void* info, std::uint64_t callNumber) override {
        if (info && static_cast<const ProgressInfo*>(info)->hasData && cancelledAt_.load() == 0) {
            cancelAtCall(callNumber);
            cancelledAt_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        }
        return ProgressRecorder::handle(status, info, callNumber);
    }

private:
    std::atomic<std::int64_t> cancelledAt_{0};
};

TEST_F(DefectFaults, AStopReachesTheStageThreadWhileTheKitWorks) {
    ProgressRecorder first;
    ASSERT_EQ(run(ACTION_SCAN, finalWindow(), first), STATUS_OK);  // the frame's pre-pass is done
    // Each strip keeps the kit at work for 40 further calls of 25 ms, a second in which it asks
    // for no buffer: the host cancels at the first corrected block, as the kit starts on the next.
    kit_.slowStrips(25, 40);
    CancelAtFirstBlock host;
    EXPECT_EQ(run(ACTION_SCAN, finalWindow(), host), STATUS_CANCELLED);
    ASSERT_NE(host.cancelledAt(), 0);
    // The stage thread ends the kit on its way out.
    const auto reached = std::chrono::nanoseconds(kit_.lastEnd() - host.cancelledAt());
    EXPECT_LT(reached, std::chrono::milliseconds(500));
}

} // namespace
} // namespace pexora::scanlib

namespace pexora::scanlib {
namespace {

class FeederFinish : public DefectFaults {
protected:
    std::string scenario() const override {
        return "holder=feeder&frames=4&warmup=0&motion=0&calibration=done&pattern=scene&noise=0";
    }
};

TEST_F(FeederFinish, AGrainCheckAreaScanKeepsTheFramesCaches) {
    // After a final scan the feeder's finish step drops the frame's caches, except after a
    // grain check-area scan.
#if defined(__SANITIZE_THREAD__)
    // A rule of the finish step, checked in the other builds: its two whole-frame grain passes take
    // over a minute under ThreadSanitizer, and their threads are those of the restoration fault tests.
    GTEST_SKIP() << "checked without ThreadSanitizer";
#endif
    const auto key = static_cast<std::size_t>(*frameKeyIndex(FILM_FORMAT_35MM, 2));
    for (const bool checkArea : {false, true}) {
        SCOPED_TRACE(checkArea ? "check area" : "plain");
        ScanJobParams p = finalWindow();
        p.options |= SCAN_OPTION_GEM;
        p.gemCheckArea = checkArea ? 1 : 0;
        ProgressRecorder host;
        ASSERT_EQ(run(ACTION_SCAN, p, host), STATUS_OK);
        EXPECT_EQ(library_->session(0)->modelData.iceFilmTable[key], checkArea ? p.filmType : 0);
    }
}

} // namespace
} // namespace pexora::scanlib
