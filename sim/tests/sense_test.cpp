// Every sense condition the scanners report, how the world raises it, and an independent decode
// of each sense image with sg_decode_sense.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "sim/src/sense.h"
#include "tests/support/programs.h"
#include "sim/tests/sim_bench.h"

namespace pexora::sim::test {
namespace {

// Produces sense data in two ways, by injecting the simulator's named conditions and by bringing
// the simulated world into a state that causes them, and checks the bytes with a decoder that is
// not part of the simulator. The raw bytes go through expectDecodes, which runs the decoder here
// and searches its text for the names of the key and the additional code. Those names are kept
// apart from the simulator's own tables, so a wrong byte cannot confirm itself. The last tests
// check how long a condition lasts and who may fetch it.
std::string decodeWithSgDecodeSense(const std::vector<std::uint8_t>& sense) {
    return pexora::testing::decodeSense(sense).out;
}

const char* keyName(int key) {
    // The sense key is the index, so the order is fixed: 2 is Not Ready, 6 is Unit Attention.
    static const char* names[] = {"No Sense", "Recovered Error", "Not Ready", "Medium Error",
                                  "Hardware Error", "Illegal Request", "Unit Attention"};
    return names[key];
}

// The T10 names of the additional sense codes the scanners use.
const std::map<std::uint16_t, const char*>& ascNames() {
    // The key is the additional code in the high byte and its qualifier in the low one: 0x3B09 is
    // 3B with 09. The texts are searched for letter by letter in the decoder's output, so they
    // must keep its spelling and capitals. A new non-vendor code needs an entry here or
    // expectDecodes fails.
    static const std::map<std::uint16_t, const char*> names = {
        {0x0000, "No additional sense information"},
        {0x0002, "End-of-partition/medium detected"},
        {0x0401, "Logical unit is in process of becoming ready"},
        {0x0801, "Logical unit communication time-out"},
        {0x110C, "Unrecovered read error - recommend rewrite the data"},
        {0x1501, "Mechanical positioning error"},
        {0x1A00, "Parameter list length error"},
        {0x2000, "Invalid command operation code"},
        {0x2400, "Invalid field in cdb"},
        {0x2500, "Logical unit not supported"},
        {0x2600, "Invalid field in parameter list"},
        {0x2601, "Parameter not supported"},
        {0x2602, "Parameter value invalid"},
        {0x2800, "Not ready to ready change, medium may have changed"},
        {0x2900, "Power on, reset, or bus device reset occurred"},
        {0x2C00, "Command sequence error"},
        {0x3A00, "Medium not present"},
        {0x3B09, "Read past end of medium"},
        {0x3D00, "Invalid bits in identify message"},
        {0x3E00, "Logical unit has not self-configured yet"},
        {0x4700, "SCSI parity error"},
        {0x4800, "Initiator detected error message received"},
        {0x4900, "Invalid message error"},
        {0x4C00, "Logical unit failed self-configuration"},
        {0x5300, "Media load or eject failed"},
        {0x6000, "Lamp failure"},
    };
    return names;
}

// The assertions in here end just this helper, not the test that called it, so a loop over
// conditions goes on to the next one.
void expectDecodes(const std::vector<std::uint8_t>& sense, const std::string& what) {
    // Byte 13 is the last one read below, hence at least 14 bytes.
    ASSERT_GE(sense.size(), 14u) << what;
    const std::string decoded = decodeWithSgDecodeSense(sense);
    // The positions used below, 2 for the key and 12 and 13 for the additional code, hold for the
    // fixed format alone, so the format is settled first.
    ASSERT_NE(decoded.find("Fixed format, current"), std::string::npos) << what << ": " << decoded;
    // The key is the low half of byte 2; the upper bits are flags and are masked off.
    EXPECT_NE(decoded.find(std::string("Sense key: ") + keyName(sense[2] & 0x0F)), std::string::npos)
        << what << ": " << decoded;
    // Codes from 0x80 up have no standard name, so the numbers themselves are looked for: 90 with
    // 00 must appear as "vendor specific ASC=90, ASCQ=00". The name table is then skipped.
    if (sense[12] >= 0x80) {  // vendor codes (model 9: its conditions and its busy)
        char vendor[48];
        std::snprintf(vendor, sizeof vendor, "vendor specific ASC=%02X, ASCQ=%02X", sense[12], sense[13]);
        EXPECT_NE(decoded.find(vendor), std::string::npos) << what << ": " << decoded;
        return;
    }
    auto name = ascNames().find(static_cast<std::uint16_t>(sense[12] << 8 | sense[13]));
    ASSERT_NE(name, ascNames().end()) << what;
    EXPECT_NE(decoded.find(name->second), std::string::npos) << what << ": " << decoded;
}

using Sense = SimBench;

TEST_F(Sense, EveryConditionInjectedDecodesWithSgDecodeSense) {
    auto port = open("sim:model8");
    ASSERT_TRUE(port);
    // Runs over the simulator's own list, so a condition added there is tested without a change
    // here.
    for (const auto& condition : senseConditions()) {
        // Zero means that the rule was accepted; the TEST UNIT READY that follows sets it off.
        ASSERT_EQ(inject(path_.c_str(), ("TEST_UNIT_READY -> sense=" + std::string(condition.name)).c_str()), 0);
        auto reply = testUnitReady(*port);
        ASSERT_EQ(reply.result.targetStatus, dev::target::CheckCondition) << condition.name;
        // A check condition reaches the host as three facts that must agree: the target status, an
        // error with valid autosense, and an I/O device error.
        EXPECT_EQ(reply.result.srbStatus, dev::srb::Error | dev::srb::AutosenseValid);
        EXPECT_EQ(reply.result.hostError, dev::HostError::IoDevice);
        EXPECT_EQ(reply.result.sense.size(), 22u);
        expectDecodes(reply.result.sense, std::string(condition.name));
    }
}

// How the world raises each condition: the steps after opening, the command that reports it, and
// the sense the driver's decode table turns into the right code (key/ASC/ASCQ, vendor byte and bit).
struct WorldCase {
    const char* what;
    const char* endpoint;
    // Does everything after the opening and returns the one reply that carries the sense to check.
    std::function<Reply(SimBench&, dev::DevicePort&)> provoke;
    std::uint32_t code;
    // A byte of 0 means that no vendor bit is expected, because the check looks at bytes 18 to 20
    // only.
    int vendorByte, vendorBit;
};

TEST_F(Sense, TheWorldRaisesEachConditionItDecodesTo) {
    auto tur = [](SimBench&, dev::DevicePort& p) { return SimBench::testUnitReady(p); };
    // Wraps a step so that the power-on attention is out of the way first; otherwise that
    // attention would be reported in place of the condition. The step is captured by value because
    // the wrapper returns before the closure runs.
    auto afterAttention = [](auto then) {
        return [then](SimBench& b, dev::DevicePort& p) {
            SimBench::testUnitReady(p);  // consumes the power-on attention
            return then(b, p);
        };
    };
    // The world changes after the attention has been taken, so the second TEST UNIT READY is the
    // first command to meet the change.
    auto event = [](const char* e) {
        return [e](SimBench& b, dev::DevicePort& p) {
            SimBench::testUnitReady(p);
            b.world(b.path_.c_str(), e);
            return SimBench::testUnitReady(p);
        };
    };
    const WorldCase cases[] = {
        {"power-on once", "sim:model8", tur, 0x062900, 0, 0},
        {"busy while warming up", "sim:model8?warmup=5", afterAttention(tur), 0x020401, 0, 0},
        {"busy while moving", "sim:model8?motion=3",
         afterAttention([](SimBench&, dev::DevicePort& p) {
             // Starts a frame move that motion=3 keeps going, so the next command finds the device
             // busy.
             SimBench::modeSelect(p, 0x24, {1, 0, 0});
             return SimBench::testUnitReady(p);
         }),
         0x020401, 0, 0},
        {"holder changed once", "sim:model8", event("holder=slide"), 0x062800, 0, 0},
        {"APS film not loaded", "sim:model3?holder=aps", afterAttention(tur), 0x023A00, 19, 0},
        {"no holder for a frame move", "sim:model8?holder=none",
         afterAttention([](SimBench&, dev::DevicePort& p) { return SimBench::modeSelect(p, 0x24, {1, 0, 0}); }),
         0x023A00, 20, 2},
        {"no such frame", "sim:model8?holder=strip&frames=6",
         afterAttention([](SimBench&, dev::DevicePort& p) { return SimBench::modeSelect(p, 0x24, {4, 0, 0}); }),
         0x040002, 19, 5},
        {"holder mismatch", "sim:model8?holder=strip",
         afterAttention([](SimBench&, dev::DevicePort& p) { return SimBench::modeSelect(p, 0x21, {0x80, 0, 0}); }),
         0x020000, 20, 2},
        {"door open", "sim:model8", event("door=open"), 0x045300, 20, 6},
        {"APS lid open", "sim:model3?holder=aps", event("lid=open"), 0x045300, 18, 1},
        {"cover opened, then open", "sim:model8", event("cover=open"), 0x060000, 19, 4},
        {"model-9 busy", "sim:model9?motion=0",
         afterAttention([](SimBench& b, dev::DevicePort& p) {
             // The rule asks for a busy status, yet model 9 is expected to answer with a check
             // condition and its vendor code 0x90.
             b.inject(b.path_.c_str(), "TEST_UNIT_READY -> status=busy");
             return SimBench::testUnitReady(p);
         }),
         0x029000, 0, 0},
    };
    for (const auto& c : cases) {
        // Gives each case a device that has not yet reported its power-on, which the first case
        // relies on.
        resetDevices();
        auto port = open(c.endpoint);
        ASSERT_TRUE(port) << c.what;
        auto reply = c.provoke(*this, *port);
        ASSERT_EQ(reply.result.targetStatus, dev::target::CheckCondition) << c.what;
        EXPECT_EQ(reply.senseCode(), c.code) << c.what;
        for (int b = 18; b <= 20; ++b) {
            // The whole byte is compared, so a stray bit fails too. An open door expects bit 6 of
            // byte 20, that is 0x40, with bytes 18 and 19 at zero.
            const int expected = b == c.vendorByte ? 1 << c.vendorBit : 0;
            EXPECT_EQ(reply.result.sense.at(static_cast<std::size_t>(b)), expected) << c.what << " byte " << b;
        }
        expectDecodes(reply.result.sense, c.what);
    }
}

TEST_F(Sense, AttentionsAreReportedOnceAndNotToInquiry) {
    auto port = open("sim:model8");
    ASSERT_TRUE(port);
    // The inquiry succeeds and leaves the attention pending, which is why the next command still
    // reports it.
    EXPECT_TRUE(inquiry(*port).good());
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x062900u);
    EXPECT_TRUE(testUnitReady(*port).good());
    world(path_.c_str(), "cover=open");
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x060000u);  // opened: once
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x046000u);  // open: until closed
    world(path_.c_str(), "cover=closed");
    // Closing the cover raises no attention of its own: the very next command is good.
    EXPECT_TRUE(testUnitReady(*port).good());
}

TEST_F(Sense, BusyAsStatusLeavesTheSenseForRequestSense) {
    // With busy=status the device answers a command during a move with the plain busy status and
    // keeps the sense to itself.
    auto port = open("sim:model3?busy=status&motion=2");
    ASSERT_TRUE(port);
    testUnitReady(*port);
    ASSERT_TRUE(modeSelect(*port, 0x24, {1, 0, 0}).good());
    auto busy = testUnitReady(*port);
    EXPECT_EQ(busy.result.targetStatus, dev::target::Busy);
    EXPECT_EQ(busy.result.srbStatus, dev::srb::Busy);
    // Nothing comes with the status, so the host has to ask for the reason with REQUEST SENSE
    // below.
    EXPECT_TRUE(busy.result.sense.empty());
    // The sense arrives as ordinary data under a good status. Its 21 bytes still include the
    // vendor bytes 18 to 20.
    auto sense = in(*port, {0x03, 0, 0, 0, 21, 0}, 21);
    ASSERT_TRUE(sense.good());
    ASSERT_EQ(sense.data.size(), 21u);
    EXPECT_EQ(sense.data[2], 0x02);
    EXPECT_EQ(sense.data[12], 0x04);
    EXPECT_EQ(sense.data[13], 0x01);
    expectDecodes(sense.data, "REQUEST SENSE after busy");
    // Fetched once; then the device has nothing more to say.
    EXPECT_EQ(in(*port, {0x03, 0, 0, 0, 21, 0}, 21).data[2], 0x00);
    // Of the two polls of motion=2 the busy answer used one; the two REQUEST SENSE commands used
    // none, so one is left.
    EXPECT_EQ(settle(*port), 1);
}

} // namespace
} // namespace pexora::sim::test
