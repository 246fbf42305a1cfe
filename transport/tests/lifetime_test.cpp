// A host that exits without ending the library while devices are open: the process's own exit
// closes every device, in whatever order the libraries' states go, with nothing reported.
#include "tests/support/programs.h"
#include "transport/tests/transport_bench.h"

namespace pexora::transport::test {
namespace {

using Lifetime = TransportBench;

TEST_F(Lifetime, ExitWithoutEndWhileDevicesAreOpenIsClean) {
    struct Case {
        const char* name;
        RegistryFixture registry;
        const char* expected;
    };
    Case cases[] = {
        {"still image and USB",
         RegistryFixture{}
             .platformVersion("5.1")
             .device("\\\\.\\Scanner0", "sim:model8")
             .device("\\\\.\\UsbScan0", "sim:model9")
             .imageDevice(kNtImageClass, "0000", testing::scsiDeviceId(8), "\\\\.\\Scanner0"),
         "2 of 2 scanners answered\n"},
        {"ASPI", RegistryFixture{}.platformVersion("4.10").device("aspi:0:3", "sim:model3").device("aspi:1:2", "sim:model8"),
         "2 of 2 scanners answered\n"},
    };
    const auto program = platform::executableFolder() / "transport_exit_without_end";
    for (const Case& c : cases) {
        writeRegistry(c.registry);
        const auto run = testing::runCommand(program.string());
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.expected) << c.name;
        EXPECT_EQ(run.err, "") << c.name;  // no sanitizer report, no leak
    }
}

} // namespace
} // namespace pexora::transport::test
