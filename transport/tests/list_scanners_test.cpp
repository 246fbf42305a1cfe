// The test host lists what it finds for a person to read.
#include "tests/support/programs.h"
#include "transport/tests/transport_bench.h"

namespace pexora::transport::test {
namespace {

using ListScanners = TransportBench;

// Error output is merged into standard output and the exit code is appended as a last line, so one
// string comparison covers all three.
std::string runHost() {
    const auto host = platform::executableFolder() / "pexora-list-scanners";
    const auto run = testing::runCommand(host.string() + " 2>&1");
    return run.out + "exit " + std::to_string(run.exitCode) + "\n";
}

TEST_F(ListScanners, ShowsEachScannerOnOneLine) {
    RegistryFixture r;
    r.platformVersion("5.1")
        .device("\\\\.\\Scanner0", "sim:model8?target=5")
        .device("\\\\.\\Sbp2Scan0", "sim:model9")
        .device("\\\\.\\UsbScan0", "sim:model9")
        .imageDevice(kNtImageClass, "0000", "scsi\\tavenor_#7145___________", "\\\\.\\Scanner0")
        .imageDevice(kNtImageClass, "0001", "sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8", "\\\\.\\Sbp2Scan0");
    // Only the file is written and the library is not started here: the host is a process of its
    // own that finds this registry through PEXORA_REGISTRY.
    writeRegistry(r);
    EXPECT_EQ(runHost(),
              "3 scanners found:\n"
              "  #   Model            Interface  Address                Revision\n"
              "  0   PQ BrindlePRO    SCSI       adapter 0, target 5    2.07\n"
              "  1   PQ Kestrel2      IEEE-1394  -                      1.05\n"
              "  2   PQ Kestrel2      USB        -                      1.05\n"
              "exit 0\n");

    // The fixture is reused, so the three earlier devices are still configured; under 4.10 only
    // the ASPI one is listed. Its path aspi:1:3 appears as adapter 1, target 3.
    r.platformVersion("4.10").device("aspi:1:3", "sim:model5");
    writeRegistry(r);
    EXPECT_EQ(runHost(),
              "1 scanner found:\n"
              "  #   Model            Interface  Address                Revision\n"
              "  0   PQ Orvale        SCSI       adapter 1, target 3    1.10\n"
              "exit 0\n");

    // Finding nothing is a normal outcome with exit code 0.
    writeRegistry(RegistryFixture{}.platformVersion("4.10"));
    EXPECT_EQ(runHost(), "No scanner found.\nexit 0\n");

    // A version that cannot be read as a number is an error, told apart from an empty list by its
    // message and exit code 1.
    writeRegistry(RegistryFixture{}.platformVersion("Windows"));
    EXPECT_EQ(runHost(), "The scanner transport could not read the Windows version (PlatformVersion).\nexit 1\n");
}

} // namespace
} // namespace pexora::transport::test
