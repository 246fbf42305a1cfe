// Transaction log, fault injection by command and occurrence, and deterministic output.
#include "sim/src/lab.h"
#include "sim/tests/sim_bench.h"

namespace pexora::sim::test {
namespace {

using Faults = SimBench;

// Exercises a simulated device's command log, its injected faults and the repeatability of its
// scans. The tests open a port through the bench, hand inject a text rule for that path (0 means
// accepted), then issue commands and check what comes back. A rule names a command by mnemonic,
// opcode or ANY, optionally an occurrence after #, and the effect after the arrow. A fresh device
// answers its first TEST UNIT READY with the power-on attention, so tests that need clean answers
// send one first. The determinism test bypasses the bench and drives a Lab directly.
TEST_F(Faults, LogRecordsEveryCommandWithItsAnswer) {
    auto port = open("sim:model8");
    inquiry(*port);
    testUnitReady(*port);
    EXPECT_EQ(log(path_),
              "1 INQUIRY [12 00 00 00 24 00] in 36 -> GOOD moved 36\n"
              "2 TEST_UNIT_READY [00 00 00 00 00 00] none 0 -> CHECK sense 6/29/00 moved 0\n");
    EXPECT_EQ(log("\\\\.\\Scanner9"), "");
}

// Of three identical reads only the second is cut. A short transfer is not an error: status and
// SRB stay successful, so bytesTransferred (3 of 4) is the caller's only sign of it.
TEST_F(Faults, ShortDataHitsTheNamedOccurrenceOnly) {
    auto port = open("sim:model8?motion=0");
    testUnitReady(*port);
    ASSERT_EQ(inject(path_.c_str(), "READ#2 -> short=3"), 0);
    EXPECT_EQ(read10(*port, 0x85, 0, 4).data.size(), 4u);
    auto cut = read10(*port, 0x85, 0, 4);
    EXPECT_TRUE(cut.good());
    EXPECT_EQ(cut.result.srbStatus, dev::srb::Success);
    EXPECT_EQ(cut.result.bytesTransferred, 3u);
    EXPECT_EQ(read10(*port, 0x85, 0, 4).data.size(), 4u);
    EXPECT_NE(log(path_).find("fault: READ#2 -> short=3"), std::string::npos);
}

TEST_F(Faults, ShortDataLeavesTheRestOfTheCallersBufferAlone) {
    auto port = open("sim:model8?motion=0");
    testUnitReady(*port);
    // The reference answer is taken before the rule is injected, because the rule would otherwise
    // cut this MODE SENSE instead of the one under test.
    const auto whole = modeSense(*port, 0x28, 8);
    ASSERT_TRUE(whole.good());
    ASSERT_EQ(inject(path_.c_str(), "MODE_SENSE -> short=2"), 0);
    const std::vector<std::uint8_t> cdb{0x1A, 0x10, 0x28, 0, 8, 0};
    // The filler makes untouched bytes visible. With short=2 the result must be two bytes of the
    // real answer followed by six of 0xEE.
    std::vector<std::uint8_t> buffer(8, 0xEE);
    const auto cut = port->execute(dev::ScsiCommand{cdb, dev::Direction::In, buffer, 24});
    EXPECT_EQ(cut.bytesTransferred, 2u);
    std::vector<std::uint8_t> expected(8, 0xEE);  // bytes the data phase did not move stay as they were
    std::copy_n(whole.data.begin(), 2, expected.begin());
    EXPECT_EQ(buffer, expected);
}

TEST_F(Faults, TransportFailureNeverReachesTheDevice) {
    auto port = open("sim:model8");
    ASSERT_EQ(inject(path_.c_str(), "TEST_UNIT_READY -> transport-failure"), 0);
    auto failed = testUnitReady(*port);
    EXPECT_EQ(failed.result.hostError, dev::HostError::GenFailure);
    // Had the failed command reached the device, it would have used up the attention and this one
    // would succeed. senseCode packs key, code and qualifier, so 0x062900 is the 6/29/00 seen in
    // the log.
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x062900u) << "the power-on attention is still pending";
}

TEST_F(Faults, SrbErrorWithoutSenseOnEveryCommand) {
    auto port = open("sim:model3");
    // With #* the rule is not used up, which the three rounds below tell apart from a rule that
    // strikes once.
    ASSERT_EQ(inject(path_.c_str(), "ANY#* -> srb-error"), 0);
    for (int i = 0; i < 3; ++i) {
        auto reply = inquiry(*port);
        EXPECT_EQ(reply.result.hostError, dev::HostError::IoDevice);
        EXPECT_EQ(reply.result.srbStatus, dev::srb::Error);
        EXPECT_TRUE(reply.result.sense.empty());
    }
}

TEST_F(Faults, AdapterTimeoutsCarryTheirSrbAndAdapterStatus) {
    struct Case { const char* path; const char* rule; std::uint8_t srb, adapter; dev::HostError host; };
    const Case cases[] = {
        {"aspi:0:2", "INQUIRY -> srb=selection-timeout", dev::srb::SelectionTimeout, dev::hastat::SelectionTimeout,
         dev::HostError::None},
        {"\\\\.\\Scanner0", "INQUIRY -> srb=timeout", dev::srb::Timeout, dev::hastat::Timeout,
         dev::HostError::IoDevice},
    };
    for (const auto& c : cases) {
        // Each case starts on fresh devices. The previous port has already gone out of scope at
        // the end of its iteration.
        resetDevices();
        auto port = open("sim:model8", c.path);
        ASSERT_EQ(inject(path_.c_str(), c.rule), 0);
        auto reply = inquiry(*port);
        EXPECT_EQ(reply.result.srbStatus, c.srb) << c.rule;
        EXPECT_EQ(reply.result.adapterStatus, c.adapter) << c.rule;
        EXPECT_EQ(reply.result.hostError, c.host) << c.rule;
        EXPECT_TRUE(reply.data.empty());
        // A rule without an occurrence is spent after one hit, so the same command now succeeds.
        EXPECT_TRUE(inquiry(*port).good()) << "once";
    }
}

TEST_F(Faults, StatusAndSenseByOpcodeAndOccurrence) {
    auto port = open("sim:model8?motion=0");
    testUnitReady(*port);
    // Occurrences are counted per opcode, not per mode page: the requests for 0x28, 0x24 and 0x28
    // are numbers 1, 2 and 3.
    ASSERT_EQ(inject(path_.c_str(), "0x1A#3 -> sense=lamp-overcurrent"), 0);
    EXPECT_TRUE(modeSense(*port, 0x28, 8).good());
    EXPECT_TRUE(modeSense(*port, 0x24, 9).good());
    auto third = modeSense(*port, 0x28, 8);
    EXPECT_EQ(third.senseCode(), 0x026000u);
    EXPECT_EQ(third.result.sense.at(20), 0x08);
    EXPECT_TRUE(modeSense(*port, 0x28, 8).good());
}

TEST_F(Faults, RulesForADeviceNotYetOpenedWaitForIt) {
    ASSERT_EQ(inject("\\\\.\\Scanner0", "INQUIRY -> sense=invalid-opcode"), 0);
    // Both a malformed arrow and an unknown command name are refused, and neither disturbs the
    // rule accepted above, which still strikes after the open.
    EXPECT_NE(inject("\\\\.\\Scanner0", "INQUIRY => nothing"), 0);
    EXPECT_NE(inject("\\\\.\\Scanner0", "FORMAT -> srb-error"), 0);
    auto port = open("sim:model8");
    EXPECT_EQ(inquiry(*port).senseCode(), 0x052000u);
}

TEST_F(Faults, ReEnumerationDropsOpenHandlesUntilReopened) {
    auto port = open("sim:model8");
    ASSERT_EQ(inject(path_.c_str(), "INQUIRY -> reenumerate"), 0);
    EXPECT_EQ(inquiry(*port).result.hostError, dev::HostError::DeviceNotConnected);
    // The rule struck only the INQUIRY, yet the handle stays dead for whatever follows. Recovery
    // takes a new open.
    EXPECT_EQ(testUnitReady(*port).result.hostError, dev::HostError::DeviceNotConnected);
    auto again = resolver_->open(path_, dev::OpenMode::Exclusive);  // the stale handle holds nothing
    ASSERT_TRUE(again.port);
    EXPECT_TRUE(inquiry(*again.port).good());
}

TEST_F(Faults, UsbFaultsShortReadMissingEventFailedWriteAndReEnumeration) {
    auto usb = open("sim:model9", "\\\\.\\UsbScan0");
    const std::uint8_t inquiryCdb[10] = {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> data(36);

    // One rule can carry several effects: the data phase stops at 10 of 36 bytes and the status
    // event is withheld, so the wait times out.
    ASSERT_EQ(inject(path_.c_str(), "INQUIRY#1 -> short=10 no-event"), 0);
    usb->bulkWrite(inquiryCdb);
    EXPECT_EQ(usb->bulkRead(data).bytesTransferred, 10u);
    EXPECT_EQ(usb->waitStatusEvent(1000).error, dev::UsbError::Timeout);

    ASSERT_EQ(inject(path_.c_str(), "INQUIRY -> transport-failure"), 0);
    // Over USB the command travels in the bulk write, so a transport failure already shows there
    // and not at the read.
    EXPECT_EQ(usb->bulkWrite(inquiryCdb).error, dev::UsbError::Failed);

    ASSERT_EQ(inject(path_.c_str(), "INQUIRY -> reenumerate"), 0);
    EXPECT_EQ(usb->bulkWrite(inquiryCdb).error, dev::UsbError::DeviceNotConnected);
    EXPECT_EQ(usb->bulkRead(data).error, dev::UsbError::DeviceNotConnected);
    auto again = resolver_->open(path_, dev::OpenMode::Exclusive);
    ASSERT_TRUE(again.port);
    // The new handle must complete a whole exchange: 10 command bytes out, 36 data bytes in, then
    // an event whose first byte is 0 for good status.
    EXPECT_EQ(again.port->bulkWrite(inquiryCdb).bytesTransferred, 10u);
    EXPECT_EQ(again.port->bulkRead(data).bytesTransferred, 36u);
    EXPECT_EQ(again.port->waitStatusEvent(1000).data[0], 0);
}

// Runs one scan on a fresh set of devices and returns every byte read.
std::vector<std::uint8_t> scanOnce(const std::string& endpoint) {
    // The Lab is local, so two calls share no device state and differ only by their endpoint
    // strings.
    Lab lab;
    std::unique_ptr<Handle> handle;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(lab.open("\\\\.\\Scanner0", endpoint, BusKind::Scsi, true, handle), OpenStatus::Ok);
    // The buffer is taken by value and handed back, so a read returns its filled copy. The
    // command's outcome is not checked here.
    auto run = [&](std::vector<std::uint8_t> cdb, DataDir dir, std::vector<std::uint8_t> data) {
        handle->device->scsi(BusKind::Scsi, cdb, dir, data, 22);
        return data;
    };
    run({0, 0, 0, 0, 0, 0}, DataDir::None, {});
    std::vector<std::uint8_t> window(100, 0);
    // The descriptor length is what follows the 8-byte header: 100 - 8 = 92.
    window[7] = 92;
    window[21] = 1;          // y = 256 steps
    window[25] = 32;         // 32 pixels
    window[29] = 100;        // 100 steps
    window[33] = 255;
    window[34] = 16;
    window[48] = 0x01;
    window[49] = 0xAE;
    window[50] = 1;
    window[52] = 2;
    window[57] = 1;
    run({0x24, 0, 0, 0, 0, 0, 0, 0, 100, 0}, DataDir::Out, window);
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 20; ++i) {
        // The transfer length in bytes 6 to 8 is 0x000100 = 256, which must match the buffer of 32
        // * 4 * 2 bytes. Byte 5 alternates between 0 and 2 from read to read.
        auto line = run({0x28, 0, 1, 0, 0xFF, (i % 2) ? std::uint8_t{2} : std::uint8_t{0}, 0, 0x01, 0x00, 0},
                        DataDir::In, std::vector<std::uint8_t>(32 * 4 * 2));
        all.insert(all.end(), line.begin(), line.end());
    }
    lab.close(std::move(handle));
    return all;
}

TEST(Determinism, SameScenarioAndSeedGiveTheSameBytes) {
    const auto first = scanOnce("sim:model8?pattern=scene&noise=400&seed=7&motion=0&calibration=done");
    EXPECT_EQ(first, scanOnce("sim:model8?pattern=scene&noise=400&seed=7&motion=0&calibration=done"));
    // A different seed must change the bytes, which shows that the noise really enters the data
    // compared above.
    EXPECT_NE(first, scanOnce("sim:model8?pattern=scene&noise=400&seed=8&motion=0&calibration=done"));
    // Buffers start zeroed, so reads that delivered nothing would also compare equal. Twenty reads
    // of 256 bytes give 5120, of which fewer than 640 may be zero.
    EXPECT_LT(std::count(first.begin(), first.end(), 0), static_cast<std::ptrdiff_t>(first.size() / 8)) << "a scene, not black";
}

} // namespace
} // namespace pexora::sim::test
