// The test host end to end: a frame of a simulated scanner scanned through the real transport
// into a PPM file that ImageMagick reads back, and the command log of the run in the order the
// driver's actions give it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devicelayer/core/profiles/model_profile.h"
#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer::test {
namespace {

namespace fs = std::filesystem;

// A command's output with its errors folded in, and its exit code.
std::string RunCommand(const std::string& command, int& exitCode) {
    const auto run = pexora::testing::runCommand(command);
    exitCode = run.exitCode;
    return run.out;
}

class ScanHost : public ::testing::Test {
protected:
    void Configure(std::int32_t model, const std::string& endpoint) {
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", (dir_ / "home").string());
        pexora::testing::addStillImageDevice(store, 0, "\\\\.\\Scanner0", endpoint, pexora::testing::scsiDeviceId(model));
        ASSERT_TRUE(store.save(dir_ / "registry.ini"));
        fs::create_directories(dir_ / "home" / std::string(CreateScsiModelProfile(model)->GetModelFolder()));
    }

    std::string Scan(const std::string& arguments, int& exitCode) {
        return RunCommand("PEXORA_REGISTRY='" + (dir_ / "registry.ini").string() + "' '" PEXORA_SCSI_SCAN_HOST "' " + arguments +
                       " 2>&1",
                   exitCode);
    }

    pexora::testing::TempDir folder_;
    const fs::path& dir_ = folder_.path();
};

TEST_F(ScanHost, WritesAFrameThatImageToolsOpenAndLogsTheActionSequence) {
    Configure(8, "sim:model8?holder=strip&warmup=3");
    const fs::path image = dir_ / "frame.ppm";
    const fs::path log = dir_ / "log.txt";
    int exitCode = -1;
    const std::string output = Scan("--frame 2 --resolution 600 --log '" + log.string() + "' '" + image.string() + "'", exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    int identifyExit = -1;
    const std::string identified = RunCommand("identify -format '%m %w %h %z' '" + image.string() + "' 2>&1", identifyExit);
    ASSERT_EQ(identifyExit, 0) << identified;
    EXPECT_EQ(identified, "PPM 591 876 8");

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Milestones in order: initialise, frame move, calibration reads, focus positions, the
    // exposure set-up (reference window, page 0x28 [6 1], channel reference), the image window,
    // the image reads, home.
    const std::vector<std::string> milestones = {
        "MODE_SELECT [15 10 00 00 08 00]", "MODE_SELECT [15 10 00 00 09 00]", "READ [28 00 81 00 00 04 00 00 08 00]",
        "READ [28 00 81 00 00 09 00 00 08 00]", "READ [28 00 83 00 00 00 00 93 C0 00]",
        "READ [28 00 83 00 00 01 00 DE C0 00]", "READ [28 00 85 00 00 00 00 00 04 00]", "SET_WINDOW [24 00 00 00 00 00 00 00 64 00]",
        "MODE_SELECT [15 10 00 00 08 00]", "READ [28 00 82 00 00 04 00 00 08 00]", "SET_WINDOW [24 00 00 00 00 00 00 00 64 00]",
        "READ [28 00 00", "OBJECT_POSITION [31 02"};
    std::size_t next = 0;
    int imageReads = 0;
    for (const std::string& line : lines) {
        if (next < milestones.size() && line.find(" " + milestones[next]) != std::string::npos) ++next;
        if (line.find(" READ [28 00 00") != std::string::npos) ++imageReads;
        EXPECT_EQ(line.find("CHECK sense 5/"), std::string::npos) << "the device refused: " << line;
    }
    EXPECT_EQ(next, milestones.size()) << "missing from the log: " << milestones[std::min(next, milestones.size() - 1)];
    // 600 dpi of 4800 is mode 1 with the device averaging four lines: two device lines per
    // output line, after 16 / 4 + 3 - 3 priming reads.
    EXPECT_EQ(imageReads, 2 * 876 + 4);
}

TEST_F(ScanHost, AHolderOfAnotherKindIsRefused) {
    Configure(3, "sim:model3?holder=medium&warmup=0");
    int exitCode = -1;
    const std::string output = Scan("'" + (dir_ / "frame.ppm").string() + "'", exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(output.find("35 mm holder"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir_ / "frame.ppm"));
}

} // namespace
} // namespace pexora::devicelayer::test
