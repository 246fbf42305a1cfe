// The restoration road when things go wrong, over the real device layer, transport and simulated
// model 3, with a restoration kit that fails on demand: each kit failure ends the job with its
// status, a cancel at any callback of the path ends it with 8, and in every case each job buffer
// goes back to the host and every worker is gone. One whole-frame job stores the frame first;
// the cases then run the statistics pass over the stored frame, or scan only the crop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_fault_steps.h"
#include "restoration_session.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

using fixtures::restorationWindow;

class RestorationFaults : public testing::Test, protected fixtures::RestorationSession {
protected:
    void SetUp() override { open(3, restorationWindow()); }
    void TearDown() override { close(); }

    // The frame's statistics are to be computed again, from the stored frame.
    void forgetStatistics() { state().statisticsFilmType.fill(0); }
    // The stored frame is gone, the statistics stay: the job scans its crop.
    void forgetStoredFrame() { state().fullImage.filmType = 0; }

    StatusCode run(ScanJobParams p, ProgressRecorder& host, ActionCode action = ACTION_SCAN) {
        return runJob(action, p, host);
    }
};

TEST_F(RestorationFaults, ASecondJobOnTheFrameSkipsTheStatisticsPass) {
    // The frame and film type of the first job: the kit is set up for the restoration pass only
    // (once for the planner's question, once for the pass), never given a statistics image.
    const std::int32_t init = kit_.calls("DRAGInit"), statistics = kit_.calls("DRAGSetStatisticsImageInfo");
    ProgressRecorder host;
    ASSERT_EQ(run(restorationWindow(), host), STATUS_OK);
    EXPECT_EQ(kit_.calls("DRAGInit") - init, 2);
    EXPECT_EQ(kit_.calls("DRAGSetStatisticsImageInfo"), statistics);
    // Another film type of the same frame needs its own statistics.
    ScanJobParams negative = restorationWindow();
    negative.filmType = FILM_MODE_COLOUR_NEGATIVE;
    ProgressRecorder other;
    ASSERT_EQ(run(negative, other), STATUS_OK);
    EXPECT_EQ(kit_.calls("DRAGSetStatisticsImageInfo"), statistics + 1);
}

TEST_F(RestorationFaults, AutoExposureFindsThePicturesAreaInsideTheFrameForTheStatisticsPass) {
    // {right end, left, top, bottom end} in prescan pixels (336 × 504): inside the frame, around
    // the picture, with the unexposed film beside it left out.
    const auto& [xEnd, xStart, yStart, yEnd] = state().fullImage.window;
    EXPECT_GT(xStart, 0);
    EXPECT_GT(yStart, 0);
    EXPECT_LT(xEnd, 336);
    EXPECT_LT(yEnd, 504);
    EXPECT_GT(xEnd - xStart, 300);
    EXPECT_GT(yEnd - yStart, 450);
}

TEST_F(RestorationFaults, APrescanWithColourRestorationIsReadBackFromTheStoredFrame) {
    ScanJobParams p = fixtures::finalScan(0, 0, 0, 0, 0);
    p.options = SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;
    p.rocLevel = 100;
    ProgressRecorder host;
    ASSERT_EQ(run(p, host, ACTION_PRESCAN), STATUS_OK);
    const ProgressRecorder::Image image = host.image();
    EXPECT_EQ(image.pixelsPerLine, 336);
    EXPECT_EQ(image.lines, 504);
    for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
}

TEST_F(RestorationFaults, KitFailuresEndTheJobWithTheirStatus) {
    enum Road { kStatistics, kStored, kLive };
    struct Case {
        const char* entry;
        std::int32_t occurrence, result, detail;
        Road road;
        StatusCode status;
    };
    const Case cases[] = {
        {"DRAGInit", 1, -2, 0, kStatistics, STATUS_ROCGEM_FAILED},      // the planner's question
        {"DRAGInit", 3, -1, 0, kStatistics, STATUS_NO_MEMORY},          // the statistics pass's set-up
        {"DRAGInit", 4, -16, 1, kStatistics, STATUS_NO_MEMORY},         // the restoration pass's
        {"DRAGInit", 2, -2, 0, kStored, STATUS_ROCGEM_FAILED},
        {"DRAGSetStatisticsImageInfo", 1, -2, 0, kStatistics, STATUS_ROCGEM_FAILED},
        {"DRAGSetStatisticsImageInfo", 1, -1, 0, kStatistics, STATUS_NO_MEMORY},
        {"DRAGBegin", 1, -2, 3, kStatistics, STATUS_DISK_FULL},
        {"DRAGBegin", 1, -2, 0, kLive, STATUS_ROCGEM_FAILED},
        {"DRAGProcess", 2, -2, 2, kStatistics, STATUS_FILE_ERROR},
        {"DRAGProcess", 2, -2, 3, kStored, STATUS_DISK_FULL},
        {"DRAGProcess", 3, -2, 2, kLive, STATUS_FILE_ERROR},
        {"DRAGProcess", 1, -2, 1, kLive, STATUS_NO_MEMORY},
        {"DRAGProcess", 2, -1, 0, kStored, STATUS_NO_MEMORY},
        {"DRAGProcess", 2, -2, 4, kStored, STATUS_CANCELLED},
        {"DRAGProcess", 2, -2, 0, kStatistics, STATUS_ROCGEM_FAILED},
        {"DRAGEnd", 1, -2, 2, kStored, STATUS_FILE_ERROR},
    };
    for (const Case& c : cases) {
        if (c.road == kStatistics) forgetStatistics();
        if (c.road == kLive) forgetStoredFrame();
        kit_.fail(c.entry, c.occurrence, c.result, c.detail);
        ProgressRecorder host;
        EXPECT_EQ(run(restorationWindow(), host), c.status) << c.entry << "#" << c.occurrence << " " << c.result << "/" << c.detail;
        kit_.none();
        // The frame as it was, for the next case.
        if (c.road == kLive) {
            forgetStatistics();
            ProgressRecorder again;
            ASSERT_EQ(run(restorationWindow(), again), STATUS_OK);
        }
    }
}

TEST_F(RestorationFaults, ACancelAtAnyCallbackEndsTheJobWith8) {
    // Every call of the restoration pass over the stored frame and over the live crop; the
    // statistics pass (over the stored frame) at its first calls and half-way.
    enum Road { kStored, kLive, kStatistics };
    for (const Road road : {kStored, kLive, kStatistics}) {
        const auto prepare = [&] {
            if (road == kStatistics) forgetStatistics();
            if (road == kLive) forgetStoredFrame();
        };
        prepare();
        ProgressRecorder whole;
        ASSERT_EQ(run(restorationWindow(), whole), STATUS_OK);
        const std::size_t calls = whole.calls().size();
        ASSERT_GT(calls, 2u);
        std::vector<std::size_t> at;
        if (road == kStatistics) at = {1, 2, calls / 2};
        else
            for (std::size_t n = 1; n <= calls; ++n) at.push_back(n);
        for (const std::size_t n : at) {
            prepare();
            ProgressRecorder host;
            host.cancelAtCall(n);
            const StatusCode status = run(restorationWindow(), host);
            // The progress ticker's reports come by the clock: a run may make fewer calls.
            EXPECT_EQ(status, host.calls().size() >= n ? STATUS_CANCELLED : STATUS_OK) << "road " << road << ", call " << n;
        }
        if (road == kLive) {  // the stored frame again, for the next road
            forgetStatistics();
            ProgressRecorder again;
            ASSERT_EQ(run(restorationWindow(), again), STATUS_OK);
        }
    }
}

// Device failures while the kit works, for the thread sanitizer; the whole table is
// scanlib_restoration_device_faults_test. Each job ends with the device's code, leaves no worker,
// job buffer or kit pass behind, and nothing reaches the host after the answer.
class RestorationDeviceFaults : public RestorationFaults {
protected:
    fixtures::FaultRoad road() {
        fixtures::FaultRoad road;
        road.run = [this](ActionCode a, ScanJobParams p, ProgressRecorder& h) {
            const std::int32_t open = kit_.calls("DRAGBegin") - kit_.calls("DRAGEnd");
            const StatusCode status = run(p, h, a);
            EXPECT_EQ(kit_.calls("DRAGBegin") - kit_.calls("DRAGEnd"), open) << "a kit pass left running";
            return status;
        };
        road.path = fixtures::kDevicePath;
        return road;
    }
    static std::vector<fixtures::DeviceFault> faults(std::initializer_list<const char*> names) {
        std::vector<fixtures::DeviceFault> chosen;
        for (const fixtures::DeviceFault& fault : fixtures::kScsiFaults)
            for (const char* name : names)
                if (std::string(fault.name) == name) chosen.push_back(fault);
        return chosen;
    }
};

TEST_F(RestorationDeviceFaults, EndTheLiveCropsJobWhileTheKitRestoresIt) {
    // Each fault at the first and last READ of the crop's pass.
    fixtures::FaultRoad road = this->road();
    road.forgetFrame = [this] { forgetStoredFrame(); };
    road.settleJobs = 1;
    road.steps = [](const std::vector<std::string>& commands) {
        const auto reads = fixtures::lastPassReads(commands);
        return reads.empty() ? reads : std::vector<std::size_t>{reads.front(), reads.back()};
    };
    fixtures::failEachStep(road, ACTION_SCAN, restorationWindow(),
                           faults({"check_condition", "transport_failure", "time_out", "short_data"}));
}

TEST_F(RestorationDeviceFaults, LeaveNoHalfStoredFrameMarkedStored) {
    // A fault half-way through the whole frame's pass, while the statistics pass waits for its
    // rows: neither the frame nor its statistics are marked valid, and the next job scans the
    // frame again.
    fixtures::FaultRoad road = this->road();
    road.forgetFrame = [this] {
        forgetStatistics();
        forgetStoredFrame();
    };
    road.settleJobs = 0;  // the fixture's first job was one
    road.steps = [](const std::vector<std::string>& commands) {
        const auto reads = fixtures::lastPassReads(commands);
        return reads.empty() ? reads : std::vector<std::size_t>{reads[1]};
    };
    road.afterFault = [this](StatusCode) {
        EXPECT_EQ(state().fullImage.filmType, 0);
        EXPECT_FALSE(restorationStatisticsValid(state(), FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, 2));
    };
    fixtures::failEachStep(road, ACTION_SCAN, restorationWindow(), faults({"short_data"}));
}

} // namespace
} // namespace pexora::scanlib
