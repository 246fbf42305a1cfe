// Loading and unloading the device layer leaves nothing behind: the program that does it ends
// with no leak report.
#include <gtest/gtest.h>

#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer {
namespace {

TEST(Unload, LoadListEndAndUnloadTwiceLeavesNothingAllocated) {
    pexora::testing::TempDir folder;
    platform::KeyStore registry;
    registry.set(platform::kProductKey, "PlatformVersion", std::string("5.1"));
    pexora::testing::addStillImageDevice(registry, 0, "\\\\.\\Scanner0", "sim:model8", pexora::testing::scsiDeviceId(8));
    pexora::testing::addStillImageDevice(registry, 1, "\\\\.\\Scanner1", "sim:model3", pexora::testing::scsiDeviceId(3));
    ASSERT_TRUE(registry.save(folder / "registry.ini"));
    pexora::testing::ScopedEnv env("PEXORA_REGISTRY", (folder / "registry.ini").c_str());

    const auto run = pexora::testing::runCommand((platform::executableFolder() / "devicelayer_unload_probe").string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "round 1: model 8 model 3\nround 2: model 8 model 3\n");
    EXPECT_EQ(run.err, "");  // no sanitizer report, no leak
}

} // namespace
} // namespace pexora::devicelayer
