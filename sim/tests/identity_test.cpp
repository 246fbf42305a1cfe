// Device paths, sharing, and the identity of every model on every face.
#include "sim/tests/sim_bench.h"

namespace pexora::sim::test {
namespace {

using dev::Bus;
using dev::OpenError;
using dev::OpenMode;

// Checks how a device path becomes an open port and what each model then says about itself. A path
// is parsed into bus, number and target, the resolver looks up its endpoint in registry text, and
// opening it yields a port unless the path is unknown, the endpoint unusable or the device held.
// The later tests send commands through such ports over SCSI, ASPI, IEEE 1394 and USB and compare
// identity, status and sense. Device state and holds belong to the simulated device, not to a
// resolver or handle, so tests release ports or reset devices where they need a fresh start.
TEST(DevicePath, ParsesTheFourFormsCaseInsensitively) {
    struct Case { const char* path; bool ok; Bus bus; std::uint32_t number; std::uint8_t target; };
    const Case cases[] = {
        {"\\\\.\\Scanner0", true, Bus::Scsi, 0, 0},
        {"\\\\.\\SCANNER12", true, Bus::Scsi, 12, 0},
        {"\\\\.\\sbp2scan3", true, Bus::Ieee1394, 3, 0},
        {"\\\\.\\UsbScan50", true, Bus::Usb, 50, 0},
        {"ASPI:1:3", true, Bus::Aspi, 1, 3},
        {"aspi:0:8", false, Bus::Aspi, 0, 0},      // targets are 0-7
        {"aspi:0", false, Bus::Aspi, 0, 0},
        {"\\\\.\\Scanner", false, Bus::Scsi, 0, 0},
        {"\\\\.\\Scanner0x", false, Bus::Scsi, 0, 0},
        {"/dev/sg0", false, Bus::Scsi, 0, 0},
    };
    for (const auto& c : cases) {
        auto parsed = dev::parseDevicePath(c.path);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.path;
        // For rejected paths the remaining columns are only fillers, and there is no parsed value
        // to read.
        if (!c.ok) continue;
        EXPECT_EQ(parsed->bus, c.bus) << c.path;
        EXPECT_EQ(parsed->number, c.number) << c.path;
        EXPECT_EQ(parsed->aspiTarget, c.target) << c.path;
    }
}

TEST(DeviceResolver, ReadsEndpointsAspiAdaptersAndPlatformVersionFromTheRegistry) {
    auto text = "[HKLM\\SOFTWARE\\TAVENOR\\PexoraScan]\n"
                "\"PlatformVersion\"=\"4.10\"\n"
                "[HKLM\\SOFTWARE\\TAVENOR\\PexoraScan\\Devices]\n"
                "\"\\\\.\\Scanner0\"=\"sim:model8\"\n"
                "\"aspi:2:5\"=\"sim:model5\"\n";
    dev::DeviceResolver r(platform::KeyStore::parse(text));
    // The lookup ignores case: the registry text spells the name with a capital S.
    EXPECT_EQ(r.endpointFor("\\\\.\\scanner0").value_or(""), "sim:model8");
    EXPECT_FALSE(r.endpointFor("\\\\.\\Scanner1"));
    // The count reaches up to the highest adapter number: the single entry names adapter 2, so
    // adapters 0, 1 and 2 make 3.
    EXPECT_EQ(r.aspiAdapterCount(), 3);
    // The parts are read as whole numbers, so "4.10" gives minor version 10, not 1.
    EXPECT_EQ(r.platformVersion(), (std::pair{4, 10}));

    dev::DeviceResolver empty{platform::KeyStore{}};
    EXPECT_EQ(empty.aspiAdapterCount(), 0);
    // Without a PlatformVersion value the resolver falls back to 5.1.
    EXPECT_EQ(empty.platformVersion(), (std::pair{5, 1}));
}

using Resolver = SimBench;

TEST_F(Resolver, RefusesUnknownPathsAndEndpoints) {
    auto r = resolver({{"\\\\.\\Scanner0", "sim:model8?holder=plate"},
                       {"\\\\.\\Scanner1", "sg:/dev/sg0"},
                       {"\\\\.\\UsbScan0", "sim:model3"}});
    // A path missing from the registry is NotFound. The three below are listed, but their
    // endpoints cannot be opened there, which is BadEndpoint.
    EXPECT_EQ(r.open("\\\\.\\Scanner7", OpenMode::Exclusive).error, OpenError::NotFound);
    EXPECT_EQ(r.open("\\\\.\\Scanner0", OpenMode::Exclusive).error, OpenError::BadEndpoint);
    EXPECT_EQ(r.open("\\\\.\\Scanner1", OpenMode::Exclusive).error, OpenError::BadEndpoint);
    EXPECT_EQ(r.open("\\\\.\\UsbScan0", OpenMode::Exclusive).error, OpenError::BadEndpoint);  // no USB face
}

TEST_F(Resolver, ExclusiveOpenFailsWhileTheDeviceIsHeldAndSucceedsAfterClose) {
    auto r = resolver({{"\\\\.\\Scanner0", "sim:model8"}, {"\\\\.\\UsbScan0", "sim:model9"}});
    // A second resolver stands in for the other program, so the hold has to be visible across
    // resolvers.
    auto other = resolver({{"\\\\.\\Scanner0", "sim:model8"}});  // another program
    auto held = other.open("\\\\.\\SCANNER0", OpenMode::Exclusive);
    ASSERT_TRUE(held.port);
    EXPECT_EQ(r.open("\\\\.\\Scanner0", OpenMode::Exclusive).error, OpenError::InUse);
    // An exclusive holder shuts out shared opens as well.
    EXPECT_EQ(r.open("\\\\.\\Scanner0", OpenMode::Shared).error, OpenError::InUse);
    // Destroying the port is what releases the device.
    held.port.reset();
    // The port returned here is a temporary and is released again at the end of the statement.
    EXPECT_TRUE(r.open("\\\\.\\Scanner0", OpenMode::Exclusive).port);

    auto probe1 = r.open("\\\\.\\UsbScan0", OpenMode::Shared);
    auto probe2 = r.open("\\\\.\\UsbScan0", OpenMode::Shared);
    ASSERT_TRUE(probe1.port && probe2.port);
    // Shared holders tolerate each other, but while any of them is open an exclusive open is
    // refused.
    EXPECT_EQ(r.open("\\\\.\\UsbScan0", OpenMode::Exclusive).error, OpenError::InUse);
}

TEST_F(Resolver, TheWorldOfADeviceOutlivesItsHandles) {
    auto port = open("sim:model8?motion=0");
    ASSERT_TRUE(port);
    testUnitReady(*port);  // power-on attention
    ASSERT_TRUE(modeSelect(*port, 0x24, {2, 0, 0}).good());
    // The handle must go before the reopen, since an exclusive open fails while the device is
    // held.
    port.reset();
    port = std::move(resolver_->open(path_, OpenMode::Exclusive).port);
    ASSERT_TRUE(port);
    // The value written before the close is still there. It sits at index 6, after a 4-byte mode
    // header and the page's 2-byte code and length, and with 3 parameter bytes the answer is 9
    // long.
    EXPECT_EQ(modeSense(*port, 0x24, 9).data.at(6), 2);
}

// The text covers INQUIRY bytes 8 to 31, the 8-character vendor and 16-character product fields,
// so it must be padded with spaces to exactly 24. The target is 2 unless the endpoint sets
// another.
struct Identity { const char* endpoint; const char* text; std::uint8_t targetId; };

TEST_F(Resolver, ScsiModelsAnswerInquiryWithTheirIdentityAndRevision) {
    const Identity cases[] = {
        {"sim:model3?target=4", "Tavenor #7141           ", 4},
        {"sim:model5", "Tavenor #7142           ", 2},
        {"sim:model6", "Tavenor #7143           ", 2},
        {"sim:model8?revision=1.0", "Tavenor #7145           ", 2},
    };
    for (const auto& c : cases) {
        resetDevices();
        auto port = open(c.endpoint);
        ASSERT_TRUE(port);
        auto reply = inquiry(*port);
        ASSERT_TRUE(reply.good()) << c.endpoint;
        ASSERT_EQ(reply.data.size(), 36u);
        EXPECT_EQ(reply.data[0], 6) << "a scanner";
        EXPECT_EQ(std::string(reply.data.begin() + 8, reply.data.begin() + 32), c.text);
        EXPECT_EQ(port->targetId(), c.targetId);
        // Models 5 and 6 answer their identity but none of the vendor commands.
        testUnitReady(*port);
        // The expectation is derived from the product text, so changing a number in the table also
        // changes which models should accept the mode page.
        const bool vendor = std::string(c.text).find("7142") == std::string::npos &&
                            std::string(c.text).find("7143") == std::string::npos;
        EXPECT_EQ(modeSense(*port, 0x24, 9).senseCode(), vendor ? 0u : 0x052000u) << c.endpoint;
    }
    auto port = open("sim:model8?revision=1.0");
    const auto revised = inquiry(*port).data;
    // The revision field is four characters wide, so "1.0" comes back with one trailing space.
    EXPECT_EQ(std::string(revised.begin() + 32, revised.end()), "1.0 ");

    auto aspi = open("sim:model5", "aspi:1:3");
    ASSERT_TRUE(aspi);
    EXPECT_EQ(aspi->bus(), Bus::Aspi);
    // On ASPI the target comes from the path, 3 in aspi:1:3, and not from the model's usual 2.
    EXPECT_EQ(aspi->targetId(), 3);
    EXPECT_TRUE(inquiry(*aspi).good());
}

TEST_F(Resolver, AspiAndStillImagePathsReportACheckConditionEachTheirWay) {
    auto aspi = open("sim:model8", "aspi:0:4");
    auto onAspi = testUnitReady(*aspi);  // the power-on attention
    // ASPI reports the check condition through the SRB and target status while the host call
    // itself succeeds. The other path below fails the host call and flags the sense as valid in
    // the SRB status.
    EXPECT_EQ(onAspi.result.hostError, dev::HostError::None);
    EXPECT_EQ(onAspi.result.srbStatus, dev::srb::Error);
    EXPECT_EQ(onAspi.result.targetStatus, dev::target::CheckCondition);
    EXPECT_EQ(onAspi.senseCode(), 0x062900u);
    // The attention is reported once, then the device is ready.
    EXPECT_EQ(testUnitReady(*aspi).result.srbStatus, dev::srb::Success);

    auto still = open("sim:model8", "\\\\.\\Scanner1");
    // This path has a device of its own, whose attention is still pending although the ASPI one
    // was cleared.
    auto onStill = testUnitReady(*still);
    EXPECT_EQ(onStill.result.hostError, dev::HostError::IoDevice);
    EXPECT_EQ(onStill.result.srbStatus, dev::srb::Error | dev::srb::AutosenseValid);
    EXPECT_EQ(onStill.senseCode(), 0x062900u);
}

TEST_F(Resolver, Model9IsVisibleOverIeee1394AndOverUsb) {
    auto sbp2 = open("sim:model9", "\\\\.\\Sbp2Scan0");
    ASSERT_TRUE(sbp2);
    EXPECT_EQ(sbp2->bus(), Bus::Ieee1394);
    EXPECT_FALSE(sbp2->targetId());
    auto reply = inquiry(*sbp2);
    ASSERT_TRUE(reply.good());
    EXPECT_EQ(std::string(reply.data.begin() + 8, reply.data.begin() + 32), "TAVENOR RQ-V2           ");
    // Its firmware takes 6-byte blocks padded to 10 bytes.
    EXPECT_TRUE(run(*sbp2, {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0}, dev::Direction::In, std::vector<std::uint8_t>(36)).good());

    // The IEEE 1394 port is still open here, and the USB path opens all the same.
    auto usb = open("sim:model9", "\\\\.\\UsbScan0");
    ASSERT_TRUE(usb);
    auto descriptor = usb->deviceDescriptor();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->vendorId, 0x0E4B);
    EXPECT_EQ(descriptor->productId, 0x5D21);
    // The SCSI face of a USB port does not carry commands.
    const std::uint8_t tur[6] = {};
    EXPECT_EQ(usb->execute({tur, dev::Direction::None, {}, 18}).hostError, dev::HostError::GenFailure);

    const std::uint8_t cdb[10] = {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0};
    // A USB exchange runs in three steps: command by bulk write, data by bulk read, then the
    // status event. The first byte of the event is the status, 0 for good.
    EXPECT_EQ(usb->bulkWrite(cdb).bytesTransferred, 10u);
    std::vector<std::uint8_t> data(36);
    auto read = usb->bulkRead(data);
    ASSERT_EQ(read.error, dev::UsbError::None);
    ASSERT_EQ(read.bytesTransferred, 36u);
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 32), "TAVENOR RQ-V2           ");
    auto event = usb->waitStatusEvent(1000);
    ASSERT_EQ(event.error, dev::UsbError::None);
    EXPECT_EQ(event.data[0], 0);
    // No command, no event.
    EXPECT_EQ(usb->waitStatusEvent(1000).error, dev::UsbError::Timeout);
}

TEST_F(Resolver, UsbStatusEventCarriesCheckConditionAndSenseFollowsOnRequest) {
    auto usb = open("sim:model9", "\\\\.\\UsbScan0");
    ASSERT_TRUE(usb);
    const std::uint8_t unknown[10] = {0xC7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    usb->bulkWrite(unknown);
    // 2 is the SCSI status CHECK CONDITION. The event carries no sense, so the reason has to be
    // fetched with a command of its own.
    EXPECT_EQ(usb->waitStatusEvent(0).data[0], 2);
    // This is REQUEST SENSE for 22 bytes, padded to 10 like the other USB commands.
    const std::uint8_t sense[10] = {0x03, 0, 0, 0, 22, 0, 0, 0, 0, 0};
    usb->bulkWrite(sense);
    std::vector<std::uint8_t> data(22);
    ASSERT_EQ(usb->bulkRead(data).bytesTransferred, 22u);
    // The sense key is in byte 2 and the code in byte 12. Together they give 5/20, the same
    // refusal that senseCode shows as 0x052000 on the SCSI paths.
    EXPECT_EQ(data[2], 0x05);
    EXPECT_EQ(data[12], 0x20);  // invalid command operation code
    // The request for sense raises a status event of its own, and it ends good.
    EXPECT_EQ(usb->waitStatusEvent(0).data[0], 0);
}

TEST_F(Resolver, ForeignUsbDeviceShowsItsOwnIds) {
    auto usb = open("sim:foreign", "\\\\.\\UsbScan0");
    ASSERT_TRUE(usb);
    auto descriptor = usb->deviceDescriptor();
    ASSERT_TRUE(descriptor);
    // Only a difference from model 9's vendor ID is required, not a particular value.
    EXPECT_NE(descriptor->vendorId, 0x0E4B);
}

} // namespace
} // namespace pexora::sim::test
