// Carrying commands: status, sense and the transport's own outcome codes on every transport.
#include <cstdio>
#include <cstring>
#include <optional>

#include "tests/support/programs.h"
#include "transport/tests/transport_bench.h"

namespace pexora::transport::test {
namespace {

// One scanner on one transport.
struct Rig {
    const char* name;
    std::string path;
    RegistryFixture registry;
    std::string identity;  // INQUIRY vendor and product identification
};

// The identity is the 24 characters at bytes 8 to 31 of the INQUIRY answer, 8 for the vendor and
// 16 for the product, so the trailing blanks are part of the comparison and must stay.
Rig aspiModel8() {
    Rig rig{"ASPI model 8", "aspi:0:5", {}, "Tavenor #7145           "};
    rig.registry.platformVersion("4.10").device(rig.path, "sim:model8?motion=0&busy=status");
    return rig;
}
// The path is entered twice, as the simulated endpoint and as the device the image class entry
// names. Both take it from `rig.path`, so they cannot drift apart.
Rig stillImageModel8() {
    Rig rig{"still-image SCSI model 8", "\\\\.\\Scanner0", {}, "Tavenor #7145           "};
    rig.registry.platformVersion("5.1")
        .device(rig.path, "sim:model8?motion=0&busy=status")
        .imageDevice(kNtImageClass, "0000", "scsi\\tavenor_#7145___________", rig.path);
    return rig;
}
Rig stillImageModel9() {
    Rig rig{"still-image IEEE-1394 model 9", "\\\\.\\Sbp2Scan0", {}, "TAVENOR RQ-V2           "};
    rig.registry.platformVersion("5.1")
        .device(rig.path, "sim:model9")
        .imageDevice(kNtImageClass, "0000", "sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8", rig.path);
    return rig;
}
// Unlike the still-image rigs, this one has no image class entry: the configured device path alone
// is enough for the scanner to be found.
Rig usbModel9() {
    Rig rig{"USB model 9", "\\\\.\\UsbScan0", {}, "TAVENOR RQ-V2           "};
    rig.registry.platformVersion("5.1").device(rig.path, "sim:model9");
    return rig;
}

// The 11 bytes announced in the command block are a 4-byte mode header and a 7-byte page: code
// 0x25, length 5, then big-endian 0x0960 = 2400, 0x01F4 = 500 and a closing zero.
Command modeSelectResolution() {
    // Page 0x25: resolution 2400, focus 500.
    return Command{{0x15, 0x10, 0, 0, 11, 0}, SCSI_DIRECTION_OUT, {0, 0, 0, 0, 0x25, 5, 0x09, 0x60, 0x01, 0xF4, 0}};
}
// Asks for the same 11 bytes, header and page. The buffer starts as 0xCC, so a byte the device did
// not deliver shows up in a comparison.
Command modeSenseResolution() {
    return Command{{0x1A, 0, 0x25, 0, 11, 0}, SCSI_DIRECTION_IN, std::vector<std::uint8_t>(11, 0xCC)};
}
// Only the `Command` fields change here; they reach the request when `build()` copies them.
// Presetting 8 makes an untouched status look like SCSI busy.
Command withAutoSense(Command c, std::uint8_t autoSense, std::int32_t presetStatus = 0x55) {
    c.autoSense = autoSense;
    c.presetStatus = presetStatus;
    return c;
}

// Must equal the default `presetStatus` of `Command` and of `withAutoSense`, otherwise "left
// alone" is checked against the wrong number.
constexpr std::int32_t kUntouched = 0x55;
// Packed as `senseCode()` packs them: 0x020401 is key 2, ASC 0x04, ASCQ 0x01, and 0x045300 is key
// 4, ASC 0x53, ASCQ 0x00.
constexpr std::uint32_t kBecomingReady = 0x020401, kDoorOpen = 0x045300;

struct Expect {
    int result;
    std::int32_t status;                       // kUntouched: the transport left it alone
    std::optional<std::uint8_t> sense0;        // the outcome byte of model 9
    std::uint32_t senseCode = 0;               // 0xKKAAQQ delivered in the sense buffer; 0: not checked
    std::vector<std::string> logHas = {};      // lines of the device's transaction log, in order
    std::vector<std::string> logLacks = {};
};

struct Case {
    const char* name;
    // Rules name a command and what happens to it, such as "INQUIRY -> short=10", and are injected
    // in the order listed.
    std::vector<std::string> faults;  // injected into the device before the command
    Command command;
    Expect expect;
};

class Execution : public TransportBench {
protected:
    // Starts the library on the rig's registry, finds its one scanner, clears the device's
    // power-on attention and runs the case's command.
    void run(const Rig& rig, Case c) {
        SCOPED_TRACE(std::string(rig.name) + ": " + c.name);
        // A fresh start for each case resets the simulator, so neither faults nor log lines carry
        // over from the case before.
        start(rig.registry);
        ASSERT_EQ(total(), 1);
        Command clear = testUnitReady();
        // The result is ignored on purpose. This has to run before the faults go in, or a
        // TEST_UNIT_READY rule would meet this command instead of the case's own.
        exec(0, &clear.build());
        for (const auto& rule : c.faults) inject(rig.path, rule);
        // The log already holds the commands sent so far, including the TEST UNIT READY above.
        // Without this offset, a case that forbids TEST_UNIT_READY in the log would fail on that
        // line.
        const std::size_t logBefore = log(rig.path).size();

        // `build()` points the request at the vectors inside `c`, which is why the case is taken
        // by value: the transport writes into this copy and the table stays as it was.
        EXPECT_EQ(exec(0, &c.command.build()), c.expect.result);
        EXPECT_EQ(c.command.request.status, c.expect.status);
        // Tests whether a value is expected, not whether it is nonzero, so an expected 0x00 is
        // compared too. The buffer is prefilled with 0xEE, so a match on 0 means the transport
        // wrote it.
        if (c.expect.sense0) {
            EXPECT_EQ(c.command.sense[0], *c.expect.sense0);
        }
        if (c.expect.senseCode) {
            EXPECT_EQ(c.command.senseCode(), c.expect.senseCode);
        }
        // Result 0 alone does not promise a whole answer: model 9 on the still-image path returns
        // 0 with sense byte 0x9D after a short read, and a check condition returns 0 with status
        // 2. Neither has an identity to compare.
        const bool inquiryAnswered = c.command.cdb[0] == 0x12 && c.expect.result == 0 &&
                                     c.expect.sense0.value_or(0) == 0 && c.expect.status != 2;
        if (inquiryAnswered) {
            EXPECT_EQ(std::string(c.command.data.begin() + 8, c.command.data.begin() + 32), rig.identity);
        }
        // The local hides the member function of the same name from its own declaration on, hence
        // `this->`.
        const std::string log = this->log(rig.path).substr(logBefore);
        std::size_t at = 0;
        for (const auto& line : c.expect.logHas) {
            // Each search begins where the previous line was found, which enforces the order. Once
            // a line is missing, `at` is npos and the lines after it are reported missing as well.
            at = log.find(line, at);
            EXPECT_NE(at, std::string::npos) << "missing \"" << line << "\" in\n" << log;
        }
        for (const auto& line : c.expect.logLacks) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
};

// Result 0 means the command was carried, not that the device liked it: check condition and busy
// both return 0 and show in `status`. A command that was sent but failed returns -1 with status 0,
// while a refused one leaves the preset 0x55.
TEST_F(Execution, Aspi) {
    const Rig rig = aspiModel8();
    // The size limit is checked from both sides. A READ of 0x010000 = 65536 bytes reaches the
    // device, which answers CHECK, whereas 65537 bytes leave no READ in the log. After busy, the
    // transport itself sends a REQUEST SENSE for 0x15 = 21 bytes, but only with auto sense on.
    const Case cases[] = {
        {"good INQUIRY", {}, inquiry(), {0, 0, std::nullopt, 0, {"INQUIRY [12 00 00 00 24 00] in 36 -> GOOD"}}},
        {"check condition delivers the sense", {"TEST_UNIT_READY -> sense=door-open"}, testUnitReady(),
         {0, 2, std::nullopt, kDoorOpen, {}, {"REQUEST_SENSE"}}},
        {"busy fetches the sense", {"TEST_UNIT_READY -> status=busy"}, testUnitReady(),
         {0, 8, std::nullopt, kBecomingReady, {"-> BUSY", "REQUEST_SENSE [03 00 00 00 15 00] in 21 -> GOOD"}}},
        {"busy without auto sense", {"TEST_UNIT_READY -> status=busy"}, withAutoSense(testUnitReady(), 0),
         {0, 8, std::nullopt, 0, {"-> BUSY"}, {"REQUEST_SENSE"}}},
        {"a short data-in phase is an underrun", {"INQUIRY -> short=10"}, inquiry(), {-1, 0, std::nullopt}},
        {"transport failure", {"TEST_UNIT_READY -> transport-failure"}, testUnitReady(), {-1, 0, std::nullopt}},
        {"65536 bytes are sent", {}, Command{{0x28, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0}, SCSI_DIRECTION_IN,
                                                  std::vector<std::uint8_t>(65536)},
         {0, 2, std::nullopt, 0, {"READ [28 00 00 00 00 00 01 00 00 00] in 65536 -> CHECK"}}},
        {"65537 bytes are refused", {}, Command{{0x28, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0}, SCSI_DIRECTION_IN,
                                                     std::vector<std::uint8_t>(65537)},
         {-1, kUntouched, std::nullopt, 0, {}, {"READ"}}},
        {"a command block over 16 bytes is refused", {}, Command{std::vector<std::uint8_t>(17)},
         {-1, kUntouched, std::nullopt, 0, {}, {"TEST_UNIT_READY"}}},
    };
    for (const auto& c : cases) run(rig, c);
}

// Differs from ASPI in its failures: a command that fails in the transport leaves `status` at the
// preset and sense byte 0 at zero. When only the REQUEST SENSE after busy fails, the result is -1
// but status 8 is kept.
TEST_F(Execution, StillImageScsi) {
    const Rig rig = stillImageModel8();
    const Case cases[] = {
        {"good INQUIRY", {}, inquiry(), {0, 0, std::nullopt, 0, {"INQUIRY [12 00 00 00 24 00] in 36 -> GOOD"}}},
        {"check condition delivers the sense", {"TEST_UNIT_READY -> sense=door-open"}, testUnitReady(),
         {0, 2, std::nullopt, kDoorOpen, {}, {"REQUEST_SENSE"}}},
        {"busy fetches the sense", {"TEST_UNIT_READY -> status=busy"}, testUnitReady(),
         {0, 8, std::nullopt, kBecomingReady, {"-> BUSY", "REQUEST_SENSE [03 00 00 00 15 00] in 21 -> GOOD"}}},
        {"busy without auto sense", {"TEST_UNIT_READY -> status=busy"}, withAutoSense(testUnitReady(), 0),
         {0, 8, std::nullopt, 0, {"-> BUSY"}, {"REQUEST_SENSE"}}},
        {"failed REQUEST SENSE after busy",
         {"TEST_UNIT_READY -> status=busy", "REQUEST_SENSE -> transport-failure"},
         testUnitReady(),
         {-1, 8, std::nullopt}},
        // An SRB error without sense data says nothing about the device: a failure, not good.
        {"SRB error without sense", {"TEST_UNIT_READY -> srb-error"}, testUnitReady(), {-1, kUntouched, 0}},
        {"transport failure", {"TEST_UNIT_READY -> transport-failure"}, testUnitReady(), {-1, kUntouched, 0}},
        {"device gone", {"TEST_UNIT_READY -> reenumerate"}, testUnitReady(), {-1, kUntouched, 0}},
        {"a command block over 16 bytes is refused", {}, Command{std::vector<std::uint8_t>(17)},
         {-1, kUntouched, 0, 0, {}, {"TEST_UNIT_READY"}}},
    };
    for (const auto& c : cases) run(rig, c);
}

// Model 9 reports its outcome in sense byte 0 and the transport leaves `status` alone, also
// when it happens to read busy.
TEST_F(Execution, StillImageModel9) {
    const Rig rig = stillImageModel9();
    // Byte 0 reads 0x00 for good, 0x02 for check condition, 0x08 for busy, 0x9D for a short read
    // and 0xFA for a failure, the last being the only one with result -1. The busy case presets
    // status 8 to show that no REQUEST SENSE follows from it.
    const Case cases[] = {
        {"good INQUIRY", {}, inquiry(), {0, kUntouched, 0x00, 0, {"INQUIRY"}}},
        {"short read", {"INQUIRY -> short=10"}, inquiry(), {0, kUntouched, 0x9D}},
        {"check condition", {"TEST_UNIT_READY -> sense=door-open"}, testUnitReady(), {0, kUntouched, 0x02}},
        {"busy reads ASC 0x90", {"TEST_UNIT_READY -> status=busy"}, withAutoSense(testUnitReady(), 1, 8),
         {0, 8, 0x08, 0, {"sense 2/90/00"}, {"REQUEST_SENSE"}}},
        {"SRB error without sense", {"TEST_UNIT_READY -> srb-error"}, testUnitReady(), {-1, kUntouched, 0xFA}},
        {"transport failure", {"TEST_UNIT_READY -> transport-failure"}, testUnitReady(), {-1, kUntouched, 0xFA}},
    };
    for (const auto& c : cases) run(rig, c);
}

TEST_F(Execution, Usb) {
    const Rig rig = usbModel9();
    // The outcome bytes match the still-image model 9, but a short read returns -1 here instead of
    // 0. A device that re-enumerates during INQUIRY is found again within the same call, so the
    // caller sees only success. MODE SELECT ends in CHECK, yet the log proves its 11 bytes
    // arrived.
    const Case cases[] = {
        {"good INQUIRY", {}, inquiry(), {0, kUntouched, 0x00, 0, {"INQUIRY [12 00 00 00 24 00] in 36 -> GOOD"}}},
        {"status byte 2", {"TEST_UNIT_READY -> sense=door-open"}, testUnitReady(), {0, kUntouched, 0x02}},
        {"busy is reported, not followed up", {"TEST_UNIT_READY -> status=busy"}, withAutoSense(testUnitReady(), 1, 8),
         {0, 8, 0x08, 0, {"-> BUSY"}, {"REQUEST_SENSE"}}},
        {"data out reaches the device", {}, modeSelectResolution(),
         {0, kUntouched, 0x02, 0, {"MODE_SELECT [15 10 00 00 0B 00] out 11 -> CHECK"}}},
        {"short read", {"INQUIRY -> short=10"}, inquiry(), {-1, kUntouched, 0x9D}},
        {"re-enumerated device is found again", {"INQUIRY -> reenumerate"}, inquiry(),
         {0, kUntouched, 0x00, 0, {"device re-enumerated", "INQUIRY [12 00 00 00 24 00] in 36 -> GOOD"}}},
        {"repeated write fails", {"INQUIRY#* -> transport-failure"}, inquiry(), {-1, kUntouched, 0xFA}},
        {"no status event", {"TEST_UNIT_READY -> no-event"}, testUnitReady(), {-1, kUntouched, 0xFA}},
    };
    for (const auto& c : cases) run(rig, c);
}

// Every path tells its caller how many bytes the data phase moved, so that a short answer is
// never taken for a whole one; an ASPI underrun fails the command outright.
TEST_F(Execution, ByteCountOfTheDataPhaseReachesTheCaller) {
    struct Row { Rig rig; const char* fault; int result; std::uint32_t transferred; };
    // The same 10-byte answer gives three outcomes: ASPI returns -1 and counts 0, the still-image
    // path returns 0 and counts 10, and USB returns -1 but still counts 10.
    const Row rows[] = {
        {aspiModel8(), "", 0, 36},          {aspiModel8(), "INQUIRY -> short=10", -1, 0},
        {stillImageModel8(), "", 0, 36},    {stillImageModel8(), "INQUIRY -> short=10", 0, 10},
        {stillImageModel8(), "INQUIRY -> short=0", 0, 0},
        {stillImageModel9(), "", 0, 36},    {stillImageModel9(), "INQUIRY -> short=10", 0, 10},
        {usbModel9(), "", 0, 36},           {usbModel9(), "INQUIRY -> short=10", -1, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rig.name) + " " + row.fault);
        start(row.rig.registry);
        ASSERT_EQ(total(), 1);
        Command clear = testUnitReady();
        exec(0, &clear.build());
        if (*row.fault) inject(row.rig.path, row.fault);
        Command command = inquiry();
        ScsiRequest& request = command.build();
        // Has to follow `build()`, which resets the whole request; for the same reason the call
        // below passes `request` rather than building again.
        request.transferred = 0xA5A5A5A5u;  // whatever the caller left there is overwritten
        EXPECT_EQ(exec(0, &request), row.result);
        EXPECT_EQ(request.transferred, row.transferred);
    }
}

// Data out and back in through each SCSI transport.
TEST_F(Execution, DataTravelsBothWays) {
    for (const Rig& rig : {aspiModel8(), stillImageModel8()}) {
        SCOPED_TRACE(rig.name);
        start(rig.registry);
        ASSERT_EQ(total(), 1);
        Command clear = testUnitReady();
        exec(0, &clear.build());
        Command select = modeSelectResolution();
        ASSERT_EQ(exec(0, &select.build()), 0);
        // Checked apart from the result, because `exec` also returns 0 for a command the device
        // rejected with status 2.
        EXPECT_EQ(select.request.status, 0);
        Command sense = modeSenseResolution();
        ASSERT_EQ(exec(0, &sense.build()), 0);
        EXPECT_EQ(sense.request.status, 0);
        // The page comes back exactly as it was sent, 2400 and 500 included. Only the header
        // differs, with 6 in its third byte where the select sent 0.
        EXPECT_EQ(sense.data, (std::vector<std::uint8_t>{0, 0, 6, 0, 0x25, 5, 0x09, 0x60, 0x01, 0xF4, 0}));
    }
}

// The sense data a check condition delivers is the device's, as an independent decoder reads it.
TEST_F(Execution, DeliveredSenseDecodesAsTheDevicesCondition) {
    for (const Rig& rig : {aspiModel8(), stillImageModel8()}) {
        SCOPED_TRACE(rig.name);
        start(rig.registry);
        ASSERT_EQ(total(), 1);
        Command clear = testUnitReady();
        exec(0, &clear.build());
        inject(rig.path, "TEST_UNIT_READY -> sense=door-open");
        Command command = testUnitReady();
        ASSERT_EQ(exec(0, &command.build()), 0);
        ASSERT_EQ(command.request.status, 2);
        // Hands the raw sense bytes to an external program, so the check does not depend on this
        // bench's own `senseCode()`.
        const auto run = testing::decodeSense(command.sense);
        const std::string& decoded = run.out;
        ASSERT_EQ(run.exitCode, 0) << "sg_decode_sense (sg3-utils) is needed: " << decoded;
        // These two texts are the standard's names for key 4 and for ASC/ASCQ 53/00, the same
        // condition as `kDoorOpen`.
        EXPECT_NE(decoded.find("Sense key: Hardware Error"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("Media load or eject failed"), std::string::npos) << decoded;
    }
}

TEST_F(Execution, RefusedRecordsAreLeftUntouched) {
    start(stillImageModel8().registry);
    ASSERT_EQ(total(), 1);
    Command command = inquiry();
    ScsiRequest& request = command.build();
    request.valid = 0;
    const ScsiRequest before = request;
    // The record holds only a pointer to the sense buffer, so comparing the records would not
    // notice a write into the buffer itself.
    const auto senseBefore = command.sense;
    EXPECT_EQ(exec(0, &request), -1);
    EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0);
    EXPECT_EQ(command.sense, senseBefore);
    EXPECT_EQ(command.data, std::vector<std::uint8_t>(36, 0xCC));

    request.valid = 1;
    // With `valid` set again, the index is the only reason left to refuse. One scanner means index
    // 0 alone exists, so 1 is the first one out of range.
    for (int index : {1, 8, 0x7FFF}) EXPECT_EQ(exec(index, &request), -1) << index;
    EXPECT_EQ(exec(0, nullptr), -1);
    // A data phase without a buffer cannot be carried.
    request.data = nullptr;
    // `dataLength` is still 36 and the direction still data-in, so the missing buffer is the only
    // thing wrong.
    EXPECT_EQ(exec(0, &request), -1);
    EXPECT_EQ(request.status, kUntouched);
}

// After a failed open of another device, the device used before is opened afresh rather than
// addressed through a handle that was closed.
TEST_F(Execution, FailedOpenLeavesNoStaleCurrentDevice) {
    const RegistryFixture r = twoStillImageScanners();
    start(r);
    ASSERT_EQ(total(), 2);
    Command first = inquiry();
    // Makes scanner 0 the device in use, so the failed switch to scanner 1 below has an open
    // device to leave behind.
    ASSERT_EQ(exec(0, &first.build()), 0);

    {
        // The exclusive hold makes the library's own open of scanner 1 fail. It ends with this
        // block, which is what lets the last command reach that scanner.
        auto held = holdExclusively("\\\\.\\Scanner1");
        ASSERT_TRUE(held);
        Command blocked = inquiry();
        EXPECT_EQ(exec(1, &blocked.build()), -1);
        EXPECT_EQ(blocked.data, std::vector<std::uint8_t>(36, 0xCC));
    }
    Command again = inquiry();
    EXPECT_EQ(exec(0, &again.build()), 0);
    EXPECT_EQ(std::string(again.data.begin() + 8, again.data.begin() + 32), "Tavenor #7145           ");
    Command other = inquiry();
    EXPECT_EQ(exec(1, &other.build()), 0);
    EXPECT_EQ(std::string(other.data.begin() + 8, other.data.begin() + 32), "Tavenor #7141           ");
}

// A still-image device that dropped off the bus is opened afresh by the next command.
TEST_F(Execution, StillImageDeviceThatCameBackIsReopened) {
    const Rig rig = stillImageModel8();
    start(rig.registry);
    ASSERT_EQ(total(), 1);
    Command clear = testUnitReady();
    exec(0, &clear.build());
    inject(rig.path, "TEST_UNIT_READY -> reenumerate");
    // The command that meets the loss is not repeated: it returns -1, and only the next one
    // reopens the device. The USB path recovers within a single call instead.
    Command gone = testUnitReady();
    EXPECT_EQ(exec(0, &gone.build()), -1);
    Command back = inquiry();
    EXPECT_EQ(exec(0, &back.build()), 0);
    EXPECT_EQ(back.request.status, 0);
    EXPECT_EQ(std::string(back.data.begin() + 8, back.data.begin() + 32), rig.identity);
}

// The caller of the USB transport reads the outcome from sense byte 0 alone: a device that
// cannot be reached must never read as good.
TEST_F(Execution, UsbDeviceThatCannotBeOpenedIsNotGood) {
    start(usbModel9().registry);
    ASSERT_EQ(total(), 1);
    Command first = testUnitReady();
    exec(0, &first.build());
    // The scanner drops off the bus and, when it comes back, another program holds it.
    simReset();
    // Taken after the reset and before the next command; otherwise the library could reopen the
    // scanner first.
    auto held = holdExclusively("\\\\.\\UsbScan0");
    ASSERT_TRUE(held);
    // Two attempts, because the second starts after an open has already failed and must not read
    // as good either.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Command command = inquiry();
        EXPECT_EQ(exec(0, &command.build()), -1) << attempt;
        EXPECT_EQ(command.sense[0], 0xFA) << attempt;
        EXPECT_EQ(command.request.status, kUntouched) << attempt;
    }
    held.reset();
    // The failed commands have not dropped the scanner from the list, so index 0 is still valid
    // once the other program lets go.
    ASSERT_EQ(total(), 1);
    Command command = inquiry();
    EXPECT_EQ(exec(0, &command.build()), 0);
    EXPECT_EQ(command.sense[0], 0x00);
}

} // namespace
} // namespace pexora::transport::test
