// The USB driver core through the real transport and the simulated model 9, on USB and on
// IEEE-1394: driver states, the pending RELEASE, focus, frames, light, the ability record and
// the bounded ready wait.
#include "devicelayer/core/status_decoding.h"
#include "devicelayer/usb/tests/usb_bench.h"
#include "pexora/status_codes.h"

namespace pexora::devicelayer::usb::test {
namespace {

// Every TEST_P of UsbFaces runs once on each face, with Usb or Ieee1394 as the suffix of its name.
// The TEST_F cases at the end run on USB alone.
INSTANTIATE_TEST_SUITE_P(Faces, UsbFaces, ::testing::Values(kUsb, kIeee1394), faceName);

// Each row sets a condition on the simulated device, sends one TEST UNIT READY and follows the
// outcome through driver state, status code and command log. With the front door open, for
// example, the call returns 0, one REQUEST SENSE fetches the reason, the state is 104 and it maps
// to STATUS_CLOSE_FRONT_DOOR.
TEST_P(UsbFaces, StatusAndSenseBecomeDriverStatesAndStatusCodes) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        std::vector<std::string> events;
        int result;
        std::int32_t state;      // as GetLastDriverState reports it
        std::int32_t status;     // MapDriverState of it, before calibration
        // Sense is fetched after a check condition only, so the good, busy and transport failure
        // rows expect no REQUEST SENSE.
        long requestSenses;
    };
    // State 123 stands in the good row as well as in rows whose cause is not recognised, and it
    // maps to STATUS_FAILED in both. Only the result tells them apart, so a caller must look at
    // the result before it maps the state.
    const Case cases[] = {
        {"good", {}, {}, 1, 123, STATUS_FAILED, 0},
        {"holder in the way", {"TEST_UNIT_READY -> sense=holder-in-the-way"}, {}, 0, 103, STATUS_REMOVE_HOLDER, 1},
        {"front door open", {}, {"door=open"}, 0, 104, STATUS_CLOSE_FRONT_DOOR, 1},
        {"no holder", {"TEST_UNIT_READY -> sense=holder-missing"}, {}, 0, 105, STATUS_NO_HOLDER, 1},
        {"holder swapped", {}, {"holder=slide"}, 0, 209, STATUS_HOLDER_CHANGED, 1},
        {"APS door", {"TEST_UNIT_READY -> sense=aps-door"}, {}, 0, 200, STATUS_DOOR_TO_APS, 1},
        {"no frame", {"TEST_UNIT_READY -> sense=frame-missing"}, {}, 0, 204, STATUS_NO_FRAME, 1},
        {"lamp cover opened", {}, {"cover=open"}, 0, 207, STATUS_LAMP_COVER_OPENED, 1},
        {"vendor code the driver does not know", {"TEST_UNIT_READY -> sense=vendor-unknown"}, {}, 0, 123, STATUS_FAILED, 1},
        {"sense key other than 3", {"TEST_UNIT_READY -> sense=becoming-ready"}, {}, 0, 123, STATUS_FAILED, 1},
        {"REQUEST SENSE itself checked", {"TEST_UNIT_READY -> sense=front-door-open", "REQUEST_SENSE -> sense=film-jam"}, {},
         0, 154, STATUS_HARDWARE_ERROR, 1},
        {"busy", {"TEST_UNIT_READY -> status=busy"}, {}, 0, 162, STATUS_BUSY, 0},
        {"transport failure", {"TEST_UNIT_READY#* -> transport-failure"}, {}, 0, 250, STATUS_FAILED, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9"));
        // Faults and events have to follow start(), which resets the simulation and sets the face
        // whose path they are addressed to.
        for (const auto& f : c.faults) ASSERT_TRUE(inject(f)) << f;
        for (const auto& e : c.events) ASSERT_TRUE(world(e)) << e;
        // Marked after the setup, so that commands sent while the layer was opening are not
        // counted.
        const auto from = mark();
        EXPECT_EQ(core().TestUnitReady(0), c.result) << c.what;
        // Kept in a variable because reading the state also resets it to 123, as the last check of
        // the loop shows.
        const std::int32_t s = lastState();
        EXPECT_EQ(s, c.state) << c.what;
        EXPECT_EQ(MapDriverState(s, 0), c.status) << c.what;
        EXPECT_EQ(count(since(from), "REQUEST_SENSE"), c.requestSenses) << c.what;
        EXPECT_EQ(lastState(), 123) << c.what << ": read once";
    }
}

// Sent directly, a REQUEST SENSE that is itself checked leaves 123 and not the 104 of the injected
// sense. Finding the reason would take another REQUEST SENSE, which could fail in the same way, so
// the log must show exactly one.
TEST_P(UsbFaces, CheckConditionOnRequestSenseIsUnknownWithoutASecondOne) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9"));
    ASSERT_TRUE(inject("REQUEST_SENSE -> sense=front-door-open"));
    std::array<std::uint8_t, kSenseDataLength> sense{};
    const auto from = mark();
    EXPECT_EQ(core().RequestSense(0, sense), 0);
    EXPECT_EQ(core().driverState(), 123);
    EXPECT_EQ(count(since(from), "REQUEST_SENSE"), 1);
}

TEST_P(UsbFaces, AFailedTransferWithoutStatusByteIsAFailureNeverGood) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9"));
    // No device at index 3: the transport refuses without writing an outcome byte.
    EXPECT_EQ(core().TestUnitReady(3), 0);
    // The same state as in the transport failure row above. Zero is the SCSI code for good status,
    // so an outcome byte that was merely preset to zero must not decide the result.
    EXPECT_EQ(lastState(), 250);
}

// A pending RELEASE is sent ahead of the next command. If it fails, that command is not sent, its
// caller gets the failure of the RELEASE, and the flag stays set so that the next call tries
// again.
TEST_P(UsbFaces, PendingReleaseGoesFirstAndBlocksTheCommandWhileItFails) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9"));
    core().setReleasePending(true);
    // A rule without "#*" is used up by one command, so the RELEASE of the second call below
    // succeeds.
    ASSERT_TRUE(inject("RELEASE_UNIT -> sense=front-door-open"));
    auto from = mark();
    EXPECT_EQ(core().TestUnitReady(0), 0);
    EXPECT_EQ(commands(since(from)), (std::vector<std::string>{"RELEASE_UNIT", "REQUEST_SENSE"}));
    EXPECT_TRUE(core().releasePending());
    EXPECT_EQ(core().driverState(), 104);

    from = mark();
    EXPECT_EQ(core().TestUnitReady(0), 1);
    EXPECT_EQ(commands(since(from)), (std::vector<std::string>{"RELEASE_UNIT", "TEST_UNIT_READY"}));
    EXPECT_FALSE(core().releasePending());
}

// The top bit of the first byte marks a positive position and the magnitude follows: 200 goes out
// as 80 C8, -100 as 00 64, and zero without the sign bit.
TEST_P(UsbFaces, FocusIsSentAsSignedMagnitudeAndAFailedMoveIsSentAgain) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9?motion=0"));
    // Collects the payload of each focus SEND in the log. Eight bytes printed as two hex digits
    // with seven spaces between them make the 23 characters cut out after "data [".
    auto sends = [&](std::size_t from) {
        std::vector<std::string> data;
        for (const auto& l : since(from))
            if (l.find("SEND [2A 00 88") != std::string::npos) data.push_back(l.substr(l.find("data [") + 6, 23));
        return data;
    };
    auto from = mark();
    EXPECT_EQ(core().SetFocusPosition(0, kFocusAtLoad), 1);  // the position after loading: nothing sent
    EXPECT_TRUE(sends(from).empty());
    EXPECT_EQ(core().SetFocusPosition(0, 0), 1);
    EXPECT_EQ(core().SetFocusPosition(0, 200), 1);
    EXPECT_EQ(core().SetFocusPosition(0, 200), 1);
    // Three calls but two transfers: the second 200 equals the last position and is not sent.
    EXPECT_EQ(sends(from), (std::vector<std::string>{"00 00 00 00 00 00 00 00", "80 C8 00 00 00 00 00 00"}));

    ASSERT_TRUE(inject("SEND 0x88 -> sense=film-jam"));
    from = mark();
    EXPECT_EQ(core().SetFocusPosition(0, -100), 0);
    EXPECT_EQ(core().driverState(), 208);
    // The failed move must not be recorded. If -100 were stored here, the repeated call would look
    // like a move already made and nothing would be sent.
    EXPECT_EQ(core().lastFocusPosition(), 200);
    EXPECT_EQ(core().SetFocusPosition(0, -100), 1);
    EXPECT_EQ(sends(from), (std::vector<std::string>{"00 64 00 00 00 00 00 00", "00 64 00 00 00 00 00 00"}));
    EXPECT_EQ(core().lastFocusPosition(), -100);
}

TEST_P(UsbFaces, CommandBlocksGoOutTenBytesLong) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9?motion=0&holder=strip"));
    const auto from = mark();
    EXPECT_EQ(core().TestUnitReady(0), 1);
    EXPECT_EQ(core().ObjectPosition(0, 3), 0);   // not a code the core sends
    EXPECT_EQ(core().ObjectPosition(0, 9), 0);
    EXPECT_EQ(core().MoveHome(0), 1);
    EXPECT_EQ(core().SetLampMode(0, 7), 1);       // larger modes go as 3
    const auto lines = since(from);
    // The exact counts also show that the two refused ObjectPosition calls sent nothing.
    EXPECT_EQ(count(lines, "[00 00 00 00 00 00 00 00 00 00]"), 2);  // two TEST UNIT READY, one by MoveHome
    EXPECT_EQ(count(lines, "OBJECT_POSITION [31 02 00 00 00 00 00 00 00 00]"), 1);
    EXPECT_EQ(count(lines, "OBJECT_POSITION"), 1);
    EXPECT_EQ(count(lines, "data [03 00 00 00 00 00 00 00]"), 1);
}

TEST_P(UsbFaces, FramesHolderAndLight) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9?motion=2&holder=strip&frames=6&warmup=3"));
    std::array<std::uint8_t, kHolderStatusLength> holder{};
    ASSERT_EQ(core().ReadHolderStatus(0, holder), 1);
    // Byte 0 is 2 for the strip holder and byte 2 carries its frame count, the limit that frame 7
    // exceeds below.
    EXPECT_EQ(holder[0], 2);
    EXPECT_EQ(holder[2], 6);

    auto from = mark();
    EXPECT_EQ(core().SetFramePosition(0, 7), 0);  // before InitializeDriver
    EXPECT_EQ(core().driverState(), 151);
    core().InitializeDriver();
    EXPECT_EQ(core().SetFramePosition(0, 7), 0);
    EXPECT_EQ(core().driverState(), 204);
    // Counted over both refusals: neither the uninitialised driver nor the missing frame lets a
    // SEND reach the device.
    EXPECT_EQ(count(since(from), "SEND"), 0);
    EXPECT_EQ(core().SetFramePosition(0, 3), 1);
    EXPECT_EQ(core().SetFramePosition(0, 255), 1);  // unloading skips the frame count
    EXPECT_EQ(count(since(from), "data [02 03 00 00 00 00 00 00]"), 1);
    EXPECT_EQ(count(since(from), "data [02 FF 00 00 00 00 00 00]"), 1);

    std::int32_t light = -1;
    ASSERT_TRUE(world("power-on"));
    EXPECT_EQ(core().GetLightStatus(0, &light), 1);
    EXPECT_EQ(light, 3);  // warming up
    ASSERT_TRUE(world("lamp=failed"));
    EXPECT_EQ(core().GetLightStatus(0, &light), 0);
    EXPECT_EQ(MapDriverState(lastState(), 0), STATUS_LAMP_OVERCURRENT);
}

TEST_P(UsbFaces, DeviceInformationAndNonVolatileDataArriveInHostOrder) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), "sim:model9"));
    // Reads the low byte first. The shift binds tighter than the OR, so no inner brackets are
    // needed.
    auto le16 = [](std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; };
    auto le32 = [&](std::span<const std::uint8_t> b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; };
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    ASSERT_EQ(core().ReadDeviceInfo(0, info), 1);
    EXPECT_EQ(le16(info, 0), 2688);
    EXPECT_EQ(le16(info, 9), 0x00C8);   // light levels
    // Offsets 15, 17 and 19 hold 4, 5 and 6. Left in wire order, the first would read as 1024.
    for (int c = 0; c < 3; ++c)         // dark levels, big-endian on the wire like the light levels
        EXPECT_EQ(le16(info, 15 + 2 * c), 4 + c);
    EXPECT_EQ(le16(info, 21), 30000);   // passed on as the device sent them
    EXPECT_EQ(le16(info, 29), 51566);
    std::array<std::uint8_t, kNonVolatileLength> nvm{};
    ASSERT_EQ(core().ReadNVMData(0, nvm), 1);
    EXPECT_EQ(le32(nvm, 2), 0x00012345);
    EXPECT_EQ(le32(nvm, 6), 2820);
    EXPECT_EQ(le16(nvm, 20), 2);        // option mode
    EXPECT_EQ(le16(nvm, 38), 0x10C);
}

// The ability record, written down from the INQUIRY bytes the device sends (extended record). The
// two configurations differ in the core's options and channel model only.
ScannerAbility expectedAbility() {
    // Offsets not set here, such as 76 to 79, 102, 103 and 114 to 117, keep what a fresh record
    // holds. The test compares them too, so a stray write there fails it.
    ScannerAbility a;
    const std::string texts[] = {"TAVENOR", "RQ-V2", "1.05", "USB", "NONE"};
    const std::size_t at[] = {0, 12, 32, 40, 52};
    for (int i = 0; i < 5; ++i)
        a.setBytes(at[i], std::span(reinterpret_cast<const std::uint8_t*>(texts[i].data()), texts[i].size()));
    for (std::uint8_t i = 0; i < 8; ++i) a.setU8(60 + i, static_cast<std::uint8_t>(i + 1));  // INQUIRY 65-72
    a.setU32(68, 0x10007);      // flag 0x4 (byte 39 bit 7 clear), 0x2 (byte 51 bit 7); byte 50 bit 3 set
    a.setU32(72, 0xFB716BFF);   // + 0x1000000 for the flag 0x4
    const std::uint16_t fixed[] = {286, 429, 205, 355, 2820, 2820, 2820, 2820, 2820, 160, 0x88};
    for (std::size_t i = 0; i < std::size(fixed); ++i) a.setU16(80 + 2 * i, fixed[i]);
    const std::uint8_t bytes104[] = {0xC0, 0x90, 5, 1, 8, 1, 4, 32, 32, 0};
    for (std::size_t i = 0; i < std::size(bytes104); ++i) a.setU8(104 + i, bytes104[i]);
    a.setU32(118, 0x14);        // non-volatile data present
    a.setU16(122, 0x0100);
    a.setU16(124, 0x0200);
    a.setU16(126, 0x0FFF);
    return a;
}

TEST_P(UsbFaces, AbilityRecordOfBothConfigurationsMatchesTheInquiry) {
    struct Config { const char* endpoint; std::uint32_t options; std::int16_t channelModel;
                    std::uint16_t gapEntries, gapDivisor; };
    for (const Config& c : {Config{"sim:model9", 0x880, 2, 0, 16}, Config{"sim:model9?channels=3", 0x890, 1, 9, 8}}) {
        ASSERT_NO_FATAL_FAILURE(start(GetParam(), c.endpoint));
        ScannerAbility a;
        // Filled beforehand to show that the flags are written afresh: bits merely added to the
        // old value would leave parts of this pattern behind.
        a.setU32(68, 0xDEADBEEF);
        ASSERT_EQ(core().GetScannerAbilityEx(0, a), 1) << c.endpoint;
        const ScannerAbility expected = expectedAbility();
        for (std::size_t i = 0; i < ScannerAbility::kSize; ++i)
            EXPECT_EQ(a.u8(i), expected.u8(i)) << c.endpoint << " offset " << i;
        EXPECT_EQ(core().abilityCopy(), expected);
        EXPECT_EQ(core().deviceOptions(), c.options) << c.endpoint;
        EXPECT_EQ(core().channelModel(), c.channelModel);
        EXPECT_EQ(core().lineGapEntries(), c.gapEntries);
        EXPECT_EQ(core().lineGapDivisor(), c.gapDivisor);
        EXPECT_EQ(core().maxResolution(), 2820);
        EXPECT_TRUE(core().abilityRead());
    }
}

// Each clock reading adds a second, so the count wraps after about 66 readings, well inside the
// 300 s wait. A precomputed end tick would wrap to a small number and, compared directly, end the
// wait at the first poll.
TEST_F(UsbBench, ReadyPollingIsBoundedByElapsedTimeAcrossTheTickWrap) {
    // The tick count wraps during the wait; only busy answers are polled again.
    SteppingClock stepping(0xFFFF0000u, 1000);
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9"));
    // Put in after start(), which installs the manual clock.
    layer_->clock().put(stepping);
    ASSERT_TRUE(inject("TEST_UNIT_READY#* -> status=busy"));
    auto from = mark();
    // Before InitializeDriver the focus wait runs 30 times its 10 s: 300 s of polling.
    EXPECT_EQ(core().SetFocusPosition(0, 50), 0);
    EXPECT_EQ(core().driverState(), 162);
    // 300 s at one second a reading gives about 300 polls; the range leaves room for readings
    // outside the loop.
    const long polls = count(since(from), "TEST_UNIT_READY");
    EXPECT_GE(polls, 295);
    EXPECT_LE(polls, 301);
    EXPECT_EQ(count(since(from), "SEND"), 0);

    core().InitializeDriver();
    from = mark();
    EXPECT_EQ(core().MoveHome(0), 0);
    // After InitializeDriver the wait is no longer stretched: MoveHome gives up after six polls, a
    // few seconds on this clock.
    EXPECT_EQ(count(since(from), "TEST_UNIT_READY"), 6);
    // The stepping clock ends with the test body, while TearDown still calls LibEnd on the layer.
    layer_->clock().put(clock_);
}

// An open door is not a busy answer, so waiting longer is pointless: one poll ends the wait, and
// state 104 remains to tell the caller why.
TEST_F(UsbBench, ANonBusyFailureEndsTheReadyWaitAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9"));
    ASSERT_TRUE(world("door=open"));
    const auto from = mark();
    EXPECT_EQ(core().WaitUntilReady(0, kReadyLimitMs), 0);
    EXPECT_EQ(count(since(from), "TEST_UNIT_READY"), 1);
    EXPECT_EQ(core().driverState(), 104);
}

} // namespace
} // namespace pexora::devicelayer::usb::test
