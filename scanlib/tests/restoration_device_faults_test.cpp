// Device failures on the restoration road, over the real device layer, transport and simulated
// models 3 and 8 with the stand-in restoration kits: one device fault at each step of a job that
// scans the whole frame, stores it and runs the statistics pass; of a job that reads the stored
// frame back (the device is still asked for its state); of a job that scans only its crop; and,
// on model 8, of a job that corrects the whole frame's defects and stores it corrected.
// Besides what every device fault table asks (the device's code, no worker or job buffer left,
// nothing reaching the host after the answer, the device scanning again), a frame or statistics
// image that a failed job leaves marked valid must be the whole fault-free one, and a following
// job reads that back; every pass the kit began is ended (model 3, whose kit counts its calls).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device_fault_steps.h"
#include "restoration_session.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {
namespace {

using fixtures::DeviceFault;
using fixtures::FaultRoad;
using pexora::test::ProgressRecorder;

enum class Road { StoreFrame, ReadBack, LiveCrop, StoreCorrectedFrame };

struct Case {
    std::int32_t model;
    Road road;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    static const char* const roads[] = {"store_frame", "read_back", "live_crop", "store_corrected_frame"};
    return "model" + std::to_string(info.param.model) + "_" + roads[static_cast<int>(info.param.road)];
}

std::vector<char> bytesOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return {};
    std::vector<char> bytes(size);
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) bytes.clear();
    return bytes;
}

class RestorationDeviceFaults : public testing::TestWithParam<Case>, protected fixtures::RestorationSession {
protected:
    void SetUp() override {
        if (GetParam().road == Road::StoreCorrectedFrame) job_.options |= SCAN_OPTION_ICE;
        open(model(), job_);
    }
    void TearDown() override { close(); }

    std::int32_t model() const { return GetParam().model; }
    bool frameStored() { return state().fullImage.filmType == job_.filmType; }
    bool statisticsValid() { return restorationStatisticsValid(state(), job_.filmFormat, job_.filmType, job_.frameNumber); }
    std::filesystem::path workFile(int kind) const {
        return workFilePath(model(), job_.filmFormat, job_.frameNumber, kind).value_or(std::filesystem::path{});
    }

    // Runs a job; after it no worker is left, every job buffer is back, and every kit pass that
    // began has ended.
    StatusCode run(ActionCode action, ScanJobParams p, ProgressRecorder& host) {
        const StatusCode status = runJob(action, p, host);
        if (model() == 3) {
            EXPECT_EQ(kit_.calls("DRAGBegin"), kit_.calls("DRAGEnd")) << "a kit pass left running";
        }
        return status;
    }

    // The fault-free job's stored frame and statistics image, and its image.
    void keepReference(const ProgressRecorder::Image& image) {
        expected_ = image;
        ASSERT_TRUE(frameStored());
        ASSERT_TRUE(statisticsValid());
        storedFrame_ = bytesOf(workFile(kWorkFullImage));
        storedStatistics_ = bytesOf(workFile(kWorkStatistics));
        ASSERT_FALSE(storedFrame_.empty());
        ASSERT_FALSE(storedStatistics_.empty());
    }

    // What a failed job leaves marked valid is whole, and a following job reads it back.
    void checkWhatIsStored() {
        if (frameStored()) {
            EXPECT_TRUE(bytesOf(workFile(kWorkFullImage)) == storedFrame_) << "a frame marked stored differs";
        }
        if (statisticsValid()) {
            EXPECT_TRUE(frameStored()) << "statistics valid without their frame stored";
            EXPECT_TRUE(bytesOf(workFile(kWorkStatistics)) == storedStatistics_) << "statistics marked valid differ";
        }
        if (frameStored()) {
            ProgressRecorder next;
            ASSERT_EQ(run(ACTION_SCAN, job_, next), STATUS_OK);
            EXPECT_TRUE(next.image().bytes == expected_.bytes) << "the frame read back differs";
        }
    }

    // The device scans the job's window as a plain final scan, as it did before the faults.
    void scanThePlainWindow() {
        ScanJobParams plain = job_;
        plain.options = 0;
        ProgressRecorder host;
        ASSERT_EQ(run(ACTION_SCAN, plain, host), STATUS_OK);
        if (!plainImage_) plainImage_ = host.image().bytes;
        EXPECT_TRUE(host.image().bytes == *plainImage_) << "the device scans another image";
    }

    ScanJobParams job_ = fixtures::restorationWindow();
    ProgressRecorder::Image expected_;
    std::vector<char> storedFrame_, storedStatistics_;
    std::optional<std::vector<std::uint8_t>> plainImage_;
};

TEST_P(RestorationDeviceFaults, EndTheJobWithTheDevicesCodeAndLeaveNothingHalfStored) {
    FaultRoad road;
    road.run = [this](ActionCode a, ScanJobParams p, ProgressRecorder& h) { return run(a, p, h); };
    road.path = fixtures::kDevicePath;
    road.settleJobs = 1;
    road.afterReference = [this](const ProgressRecorder::Image& image) { keepReference(image); };
    road.afterFault = [this](StatusCode) { checkWhatIsStored(); };
    std::vector<DeviceFault> faults(std::begin(fixtures::kScsiFaults), std::end(fixtures::kScsiFaults));
    switch (GetParam().road) {
    case Road::StoreFrame:
        // Nothing stored: the job scans the whole frame. Each such job is long, so the device
        // shows with a plain scan of the window that it scans again, and a command other than a
        // READ gets one kind of fault, in turn.
        road.forgetFrame = [this] {
            state().statisticsFilmType.fill(0);
            state().fullImage.filmType = 0;
        };
        road.scanAgain = [this] { scanThePlainWindow(); };
        road.faultsPerStep = fixtures::FaultsPerStep::OneInTurnButAllAtReads;
        road.settleJobs = 0;  // the fixture's first job was one
        if (model() == 8) {
            // Model 8's own part is its frame pass (run bottom first and stored upright): its
            // steps and its middle READ only, one fault each in turn.
            road.steps = [](const std::vector<std::string>& commands) {
                const auto frame = std::find(commands.rbegin(), commands.rend(), "SET_WINDOW");
                const auto from = static_cast<std::size_t>(commands.rend() - frame) - 1;
                std::vector<std::size_t> steps = fixtures::faultSteps(commands);
                std::erase_if(steps, [&](std::size_t k) { return k < from; });
                for (const std::size_t k : fixtures::lastPassReads(commands)) steps.push_back(k);
                std::sort(steps.begin(), steps.end());
                steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
                return steps;
            };
            road.faultsPerStep = fixtures::FaultsPerStep::OneInTurn;
        }
        break;
    case Road::StoreCorrectedFrame:
        // Defect correction over the whole frame, which is stored corrected: long jobs, so only
        // the middle READ of the frame's pass, with a failed command and with short data.
        road.forgetFrame = [this] {
            state().statisticsFilmType.fill(0);
            state().fullImage.filmType = 0;
            library_->session(0)->modelData.iceFilmTable.fill(0);
        };
        road.scanAgain = [this] { scanThePlainWindow(); };
        road.settleJobs = 0;  // the fixture's first job was one
        road.steps = [](const std::vector<std::string>& commands) {
            const auto reads = fixtures::lastPassReads(commands);
            return reads.empty() ? reads : std::vector<std::size_t>{reads[1]};
        };
        faults = {fixtures::kScsiFaults[0], fixtures::kScsiFaults[3]};  // check condition, short data
        break;
    case Road::ReadBack:
        road.forgetFrame = [] {};
        break;
    case Road::LiveCrop:
        // The statistics kept, the frame not: the job scans its crop.
        road.forgetFrame = [this] { state().fullImage.filmType = 0; };
        road.afterReference = [this](const ProgressRecorder::Image& image) { expected_ = image; };
        road.afterFault = [this](StatusCode) { EXPECT_FALSE(frameStored()); };
        road.faultsPerStep = fixtures::FaultsPerStep::OneInTurnButAllAtReads;
        break;
    }
    fixtures::failEachStep(road, ACTION_SCAN, job_, faults);
}

INSTANTIATE_TEST_SUITE_P(Models3And8, RestorationDeviceFaults,
                         testing::Values(Case{3, Road::StoreFrame}, Case{3, Road::ReadBack}, Case{3, Road::LiveCrop},
                                         Case{8, Road::StoreFrame}, Case{8, Road::ReadBack}, Case{8, Road::LiveCrop},
                                         Case{8, Road::StoreCorrectedFrame}),
                         caseName);

} // namespace
} // namespace pexora::scanlib
