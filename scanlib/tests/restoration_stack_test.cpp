// Grain and colour restoration end to end: lib/libQFSLib.so loaded by name and driven through its
// exports, over the real device layer, transport and simulated scanners, with the stand-in
// restoration kits. The first job on a frame scans it whole for the statistics pass and stores it;
// later jobs on the frame and film type read it back. These jobs scan a whole frame at full
// resolution, so they carry the label slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "final_scan.h"
#include "qfs_stack_test.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;
using Image = ProgressRecorder::Image;

constexpr const char* kSceneBase = "holder=strip&warmup=0&motion=0&calibration=done&noise=0&dust=0&seed=7";

std::uint16_t sampleAt(const Image& image, std::int32_t x, std::int32_t y, int c) {
    const std::size_t i = ((static_cast<std::size_t>(y) * image.pixelsPerLine + x) * image.channels + c) * 2;
    return static_cast<std::uint16_t>(image.bytes[i] | (image.bytes[i + 1] << 8));
}

ScanJobParams restorationJob(std::uint32_t options, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             std::int16_t resolution) {
    ScanJobParams p = fixtures::finalScan(x, y, w, h, resolution);
    p.options = options;
    p.rocLevel = 100;
    p.gemLevel = 100;
    return p;
}

constexpr std::uint32_t kRoc = SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;

class RestorationStack : public fixtures::QfsStackTest<testing::Test> {
protected:
    Image run(ScanJobParams p, StatusCode expected = STATUS_OK) {
        ProgressRecorder host;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(act(ACTION_SCAN, &p, host), expected) << "options " << p.options;
        last_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Image image = host.image();
        EXPECT_EQ(image.mismatchedRecords, 0u);
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
        return image;
    }
    double last_ = 0;
};

TEST_F(RestorationStack, Smoke) {
    openOn(3, std::string(kSceneBase) + "&pattern=scene&fade=40");
    const Image a = run(restorationJob(kRoc, 400, 600, 200, 150, 1410));
    EXPECT_EQ(a.pixelsPerLine, 200);
    EXPECT_EQ(a.lines, 150);
    std::printf("first %.2f s\n", last_);
    const Image b = run(restorationJob(kRoc, 400, 600, 200, 150, 1410));
    std::printf("second %.2f s\n", last_);
    EXPECT_EQ(a.bytes, b.bytes);
}

} // namespace
} // namespace pexora::scanlib
