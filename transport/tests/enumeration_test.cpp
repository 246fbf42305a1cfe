// Finding and identifying the scanners on every path, and the rules that keep devices out.
#include <cstring>

#include "transport/tests/transport_bench.h"

namespace pexora::transport::test {
namespace {

using Enumeration = TransportBench;

constexpr std::int32_t kScsi = INTERFACE_SCSI, k1394 = INTERFACE_IEEE1394, kUsb = INTERFACE_USB;

// Scanners on every path at once: which of them are found depends only on PlatformVersion.
RegistryFixture everyPath(const std::string& version) {
    RegistryFixture r;
    r.platformVersion(version)
        .device("\\\\.\\Scanner0", "sim:model8?target=5&revision=")
        .device("\\\\.\\Scanner1", "sim:model3?target=3")
        .device("\\\\.\\Scanner2", "sim:model5")
        .device("\\\\.\\Sbp2Scan0", "sim:model9")
        .device("\\\\.\\UsbScan0", "sim:model9?revision=P000")
        .device("\\\\.\\UsbScan4", "sim:model9?revision=W004")
        .device("aspi:0:2", "sim:model3")
        .device("aspi:0:4", "sim:foreign")
        .device("aspi:0:5", "sim:model8")
        .device("aspi:1:1", "sim:model9")
        .device("aspi:1:3", "sim:model5")
        .device("aspi:1:6", "sim:model6");
    // Windows 2000 and XP keep the image class under the class GUID.
    r.imageDevice(kNtImageClass, "0000", "scsi\\tavenor_#7145___________&rev2", "\\\\.\\Scanner0")
        .imageDevice(kNtImageClass, "0001", "SCSI\\TAVENOR_#7145___________", "\\\\.\\SCANNER0")  // the same device again
        .imageDevice(kNtImageClass, "0002", "sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8", "\\\\.\\Sbp2Scan0")
        .imageDevice(kNtImageClass, "0003", "", "\\\\.\\Scanner7")                                // no device id
        .imageDevice(kNtImageClass, "0004", "scsi\\scannertavenor_#7141___________", "\\\\.\\Scanner1")
        .imageDevice(kNtImageClass, "0005", "scsi\\tavenor_#7142___________", "\\\\.\\Scanner2")  // not ours here
        .imageDevice(kNtImageClass, "0006", "USB\\VID_0E4B&PID_5D21", "\\\\.\\UsbScan0");          // not a still-image path
    // Windows 95, 98 and Me keep it under Services.
    r.imageDevice(k9xImageClass, "0000", "scsi\\scannertavenor_#7141___________", "\\\\.\\Scanner1")
        .imageDevice(k9xImageClass, "0001", "USB\\VID_0E4B&PID_5D21&REV_0105", "\\\\.\\Scanner0")  // wrong path
        .imageDevice(k9xImageClass, "0002", "usb\\vid_0e4b&pid_5d21", "\\\\.\\UsbScan4");
    return r;
}

TEST_F(Enumeration, EachWindowsVersionFindsTheScannersOfItsOwnTransports) {
    const ScannerRow model8Scsi{8, kScsi, 5, "PQ BrindlePRO", "    "};
    const ScannerRow model9Sbp2{9, k1394, 0, "PQ Kestrel2", "1.05"};
    const ScannerRow model3Scsi{3, kScsi, 3, "PQ Brindle", "1.42"};
    const ScannerRow usbProbed{9, kUsb, 0, "PQ Kestrel2", "P000"};
    const ScannerRow usbRegistered{9, kUsb, 0, "PQ Kestrel2", "W004"};
    struct Case {
        const char* version;
        std::vector<ScannerRow> expected;
    };
    const Case cases[] = {
        // XP and 2000: still-image pass-through from the class GUID key, USB by probing.
        {"5.1", {model8Scsi, model9Sbp2, model3Scsi, usbProbed}},
        {"5.0", {model8Scsi, model9Sbp2, model3Scsi, usbProbed}},
        // Me: still-image pass-through from the Services key, USB by probing.
        {"4.90", {model3Scsi, usbProbed}},
        // 98: the ASPI bus scan (models 3, 5, 6, 8 only), USB from the registry.
        {"4.10",
         {{3, kScsi, 0x02, "PQ Brindle", "1.42"},
          {8, kScsi, 0x05, "PQ BrindlePRO", "2.07"},
          {5, kScsi, 0x13, "PQ Orvale", "1.10"},
          {6, kScsi, 0x16, "PQ Kestrel", "1.20"},
          usbRegistered}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        start(everyPath(c.version));
        EXPECT_EQ(listScanners(), c.expected);
        // A second enumeration finds the same.
        EXPECT_EQ(listScanners(), c.expected);
    }
}

TEST_F(Enumeration, RecordsAreFilledByteForByte) {
    start(everyPath("5.1"));
    ASSERT_EQ(total(), 4);
    ScannerInfo record;
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_EQ(info(0x10002, &record), 0);  // the high half of the index is ignored
    char name[SCANNER_MODEL_NAME_SIZE] = "PQ Brindle";
    EXPECT_EQ(std::memcmp(record.modelName, name, sizeof name), 0);
    const char revision[SCANNER_REVISION_SIZE] = {'1', '.', '4', '2', 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record.revision, revision, sizeof revision), 0);

    // Outside the table: a cleared record and -1.
    for (int index : {4, 8, -1}) {
        std::memset(&record, 0xAB, sizeof record);
        EXPECT_EQ(info(index, &record), -1) << index;
        EXPECT_EQ(toRow(record), (ScannerRow{0, 0, 0, "", std::string(4, '\0')})) << index;
    }
}

// Entries are reused from one enumeration to the next: a shorter name must not keep the tail
// of a longer one.
TEST_F(Enumeration, ReenumerationRewritesEntriesWhole) {
    const RegistryFixture r = twoStillImageScanners();
    start(r);
    ASSERT_EQ(total(), 2);
    EXPECT_EQ(row(0).modelName, "PQ BrindlePRO");
    inject("\\\\.\\Scanner0", "INQUIRY -> transport-failure");
    ASSERT_EQ(total(), 1);
    ScannerInfo record{};
    ASSERT_EQ(info(0, &record), 0);
    const char name[SCANNER_MODEL_NAME_SIZE] = "PQ Brindle";
    EXPECT_EQ(std::memcmp(record.modelName, name, sizeof name), 0);
    EXPECT_EQ(toRow(record), (ScannerRow{3, kScsi, 3, "PQ Brindle", "1.42"}));
    EXPECT_EQ(info(1, &record), -1);
}

TEST_F(Enumeration, UnreadableWindowsVersionCreatesNoTransport) {
    for (const char* version : {"five", "5", "5.x", ""}) {
        SCOPED_TRACE(version);
        if (end) end();
        writeRegistry(everyPath(version));
        EXPECT_EQ(init(), -1);
        EXPECT_EQ(total(), 0);
        ScannerInfo record{};
        EXPECT_EQ(info(0, &record), -1);
    }
}

TEST_F(Enumeration, AtMostEightScannersSCsiSideFirst) {
    RegistryFixture r;
    r.platformVersion("5.1").device("\\\\.\\UsbScan0", "sim:model9");
    for (int n = 0; n < 9; ++n) {
        const std::string path = "\\\\.\\Scanner" + std::to_string(n);
        r.device(path, "sim:model8?target=" + std::to_string(n));
        r.imageDevice(kNtImageClass, "000" + std::to_string(n), "scsi\\tavenor_#7145___________", path);
    }
    start(r);
    const auto rows = listScanners();
    ASSERT_EQ(rows.size(), 8u);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(rows[n].scsiAddress, n);
}

// A device that answers INQUIRY with an error must neither take a place nor pass for the
// device identified before it; the next one takes the next position.
TEST_F(Enumeration, DeviceFailingInquiryTakesNoPlaceAndIsNoPhantom) {
    struct Case {
        const char* version;
        std::string failing;
        std::vector<ScannerRow> expected;
    };
    const Case cases[] = {
        {"5.1", "\\\\.\\Scanner1", {{8, kScsi, 1, "PQ BrindlePRO", "2.07"}, {3, kScsi, 3, "PQ Brindle", "1.42"}}},
        {"4.10", "aspi:0:1", {{8, kScsi, 0, "PQ BrindlePRO", "2.07"}, {3, kScsi, 3, "PQ Brindle", "1.42"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        RegistryFixture r;
        r.platformVersion(c.version)
            .device("\\\\.\\Scanner0", "sim:model8?target=1")
            .device("\\\\.\\Scanner1", "sim:model8?target=2")
            .device("\\\\.\\Scanner2", "sim:model3?target=3")
            .device("aspi:0:0", "sim:model8")
            .device("aspi:0:1", "sim:model8")
            .device("aspi:0:3", "sim:model3")
            .imageDevice(kNtImageClass, "0000", "scsi\\tavenor_#7145___________", "\\\\.\\Scanner0")
            .imageDevice(kNtImageClass, "0001", "scsi\\tavenor_#7145___________", "\\\\.\\Scanner1")
            .imageDevice(kNtImageClass, "0002", "scsi\\tavenor_#7141___________", "\\\\.\\Scanner2");
        if (end) end();
        simReset();
        writeRegistry(r);
        inject(c.failing, "INQUIRY#* -> sense=becoming-ready");
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(listScanners(), c.expected);
    }
}

TEST_F(Enumeration, DeviceHeldByAnotherProgramIsNotListed) {
    const RegistryFixture r = twoStillImageScanners();
    if (end) end();
    simReset();
    writeRegistry(r);
    auto held = holdExclusively("\\\\.\\Scanner0");
    ASSERT_TRUE(held);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(listScanners(), (std::vector<ScannerRow>{{3, kScsi, 3, "PQ Brindle", "1.42"}}));
}

TEST_F(Enumeration, UsbProbeStopsAtTheFirstDeviceNameThatOpens) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> devices;
        std::vector<ScannerRow> expected;
    };
    const Case cases[] = {
        {"number 0 absent, scanner at 1",
         {{"\\\\.\\UsbScan1", "sim:model9?revision=U001"}},
         {{9, kUsb, 0, "PQ Kestrel2", "U001"}}},
        {"another vendor's device at 0", {{"\\\\.\\UsbScan0", "sim:foreign"}, {"\\\\.\\UsbScan1", "sim:model9"}}, {}},
        {"scanner at the last number", {{"\\\\.\\UsbScan50", "sim:model9?revision=U050"}},
         {{9, kUsb, 0, "PQ Kestrel2", "U050"}}},
        {"beyond the last number", {{"\\\\.\\UsbScan51", "sim:model9"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryFixture r;
        r.platformVersion("5.1");
        for (const auto& [path, endpoint] : c.devices) r.device(path, endpoint);
        start(r);
        EXPECT_EQ(listScanners(), c.expected);
    }
}

} // namespace
} // namespace pexora::transport::test
