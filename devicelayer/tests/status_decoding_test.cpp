// Every sense condition and driver state the device layer knows, and what the rest give.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "devicelayer/core/status_decoding.h"
#include "pexora/status_codes.h"
#include "tests/support/programs.h"

namespace pexora::devicelayer {
namespace {

// Builds fixed-format sense blocks from a key, an additional code, its qualifier and one optional
// vendor bit, and checks which status DecodeSense makes of them. The table of rows feeds two
// tests: one compares the decoded status, the other gives the same blocks to an outside decoder,
// so that a mistake in the builder shows up too. Hand-made blocks then cover competing vendor
// bits, flags beside the key and truncated data. The MapDriverState tests do the same for numeric
// driver states, including the one state here whose result changes with the second argument.
struct VendorBit { int byte, bit; };
// The bit number -1 marks "no vendor bit"; the byte 0 beside it is not used, because sense() looks
// at the bit number first.
constexpr VendorBit kNoBit{0, -1};

// Fixed-format sense data, as the SCSI transport delivers it (21 bytes).
std::array<std::uint8_t, kSenseLength> sense(int key, int asc, int ascq, VendorBit bit = kNoBit) {
    // Zeroed first, so that a row's result can depend only on the fields set below.
    std::array<std::uint8_t, kSenseLength> s{};
    s[0] = 0x70;
    s[2] = static_cast<std::uint8_t>(key);
    s[7] = 13;   // additional length: bytes 8-20
    s[12] = static_cast<std::uint8_t>(asc);
    s[13] = static_cast<std::uint8_t>(ascq);
    // A bit number of -1 must not reach the shift, where it would be undefined. A row with {20, 2}
    // sets byte 20 to 0x04.
    if (bit.bit >= 0) s[bit.byte] |= static_cast<std::uint8_t>(1u << bit.bit);
    return s;
}

struct SenseCase {
    int key, asc, ascq;
    VendorBit bit;
    std::int32_t code;
};

// Rows sharing key, asc and ascq differ by vendor bit, and the kNoBit row among them gives the
// fallback. For 2/3A/00, byte 19 bit 0 gives STATUS_CODE_46, byte 20 bit 2 gives STATUS_NO_HOLDER
// and no bit gives STATUS_FAILED. The same bit can also mean different things: {20, 2} is a holder
// mismatch under 2/00/00 but missing film under 2/00/02.
const SenseCase kSenseCases[] = {
    {0, 0x12, 0x34, kNoBit, STATUS_OK},
    {1, 0x37, 0x00, kNoBit, STATUS_FAILED},
    {2, 0x00, 0x00, {20, 2}, STATUS_HOLDER_MISMATCH},
    {2, 0x00, 0x00, kNoBit, STATUS_FAILED},
    {2, 0x00, 0x02, {20, 2}, STATUS_NO_FILM},
    {2, 0x00, 0x02, {20, 1}, STATUS_FAILED},
    {2, 0x04, 0x01, kNoBit, STATUS_BUSY},
    {2, 0x11, 0x0C, kNoBit, STATUS_BUSY},
    {2, 0x3A, 0x00, {19, 0}, STATUS_CODE_46},
    {2, 0x3A, 0x00, {18, 0}, STATUS_NO_FILM},
    {2, 0x3A, 0x00, {20, 2}, STATUS_NO_HOLDER},
    {2, 0x3A, 0x00, kNoBit, STATUS_FAILED},
    {2, 0x3E, 0x00, kNoBit, STATUS_BUSY},
    {2, 0x60, 0x00, {20, 3}, STATUS_LAMP_OVERCURRENT},
    {2, 0x60, 0x00, kNoBit, STATUS_LED_ERROR},
    {2, 0x04, 0x02, kNoBit, STATUS_FAILED},
    {3, 0x11, 0x00, kNoBit, STATUS_FAILED},
    {4, 0x00, 0x00, {20, 2}, STATUS_TIMEOUT},
    {4, 0x00, 0x02, {19, 5}, STATUS_NO_FRAME},
    {4, 0x15, 0x01, {18, 5}, STATUS_HOME_NOT_FOUND},
    {4, 0x15, 0x01, {20, 5}, STATUS_FOCUS_HOME_NOT_FOUND},
    {4, 0x15, 0x01, {20, 0}, STATUS_OPTICS_DRIVE_ERROR},
    {4, 0x15, 0x01, kNoBit, STATUS_FAILED},
    {4, 0x4C, 0x00, kNoBit, STATUS_REMOVE_HOLDER},
    {4, 0x53, 0x00, {20, 6}, STATUS_HOLDER_DOOR_OPEN},
    {4, 0x53, 0x00, {18, 6}, STATUS_HOLDER_DOOR_OPEN},
    {4, 0x53, 0x00, {18, 3}, STATUS_HOLDER_DOOR_OPEN},
    {4, 0x53, 0x00, {18, 1}, STATUS_APS_LID_OPEN},
    {4, 0x53, 0x00, {19, 7}, STATUS_APS_LID_OPEN2},
    {4, 0x53, 0x00, {19, 2}, STATUS_FRAME_ADVANCE_ERROR},
    {4, 0x53, 0x00, {19, 1}, STATUS_REWIND_ERROR},
    {4, 0x53, 0x00, kNoBit, STATUS_FAILED},
    {4, 0x60, 0x00, {19, 6}, STATUS_LAMP_COVER_OPEN},
    {4, 0x60, 0x00, {20, 3}, STATUS_LAMP_OVERCURRENT},
    {4, 0x60, 0x00, kNoBit, STATUS_FAILED},
    {5, 0x00, 0x00, {20, 2}, STATUS_FEEDER_EJECT_BLOCKED},
    {5, 0x00, 0x00, kNoBit, STATUS_FAILED},
    {5, 0x1A, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x20, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x24, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x25, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x3D, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x26, 0x00, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x26, 0x01, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x26, 0x02, kNoBit, STATUS_BAD_PARAMETER},
    {5, 0x26, 0x03, kNoBit, STATUS_FAILED},
    {5, 0x3B, 0x09, kNoBit, STATUS_HARDWARE_ERROR},
    {5, 0x47, 0x00, kNoBit, STATUS_BUS_ERROR},
    {5, 0x48, 0x00, kNoBit, STATUS_BUS_ERROR},
    {5, 0x49, 0x00, kNoBit, STATUS_BUS_ERROR},
    {6, 0x00, 0x00, {19, 4}, STATUS_LAMP_COVER_OPENED},
    {6, 0x00, 0x00, {19, 3}, STATUS_LAMP_COVER_OPENED},
    {6, 0x00, 0x00, kNoBit, STATUS_FAILED},
    {6, 0x08, 0x01, {20, 2}, STATUS_TIMEOUT},
    {6, 0x28, 0x00, kNoBit, STATUS_HOLDER_CHANGED},
    {6, 0x29, 0x00, kNoBit, STATUS_OK},
    {7, 0x28, 0x00, kNoBit, STATUS_FAILED},
    {11, 0x00, 0x00, {20, 2}, STATUS_FAILED},
    {15, 0x29, 0x00, kNoBit, STATUS_FAILED},
};

TEST(DecodeSense, EveryConditionOfTheTable) {
    for (const SenseCase& c : kSenseCases) {
        // EXPECT lets the loop report every wrong row in one run. The message prints decimal
        // numbers, so asc 0x3A appears as 58.
        EXPECT_EQ(DecodeSense(sense(c.key, c.asc, c.ascq, c.bit)), c.code)
            << "key " << c.key << " asc " << c.asc << " ascq " << c.ascq << " byte " << c.bit.byte << " bit " << c.bit.bit;
    }
}

TEST(DecodeSense, VendorBitsAreTestedInTheirOrderAndTheKeyIsTheLowNibble) {
    // Several bits set: the first listed wins.
    auto s = sense(2, 0x3A, 0x00, {20, 2});
    // Byte 20 bit 2 alone would give STATUS_NO_HOLDER; with byte 19 bit 0 added, the latter
    // decides.
    s[19] |= 1;
    EXPECT_EQ(DecodeSense(s), STATUS_CODE_46);
    auto t = sense(4, 0x53, 0x00, {19, 1});
    // Value 2 is bit 1 of byte 18, which must win over the rewind error of byte 19 bit 1.
    t[18] |= 2;
    EXPECT_EQ(DecodeSense(t), STATUS_APS_LID_OPEN);
    // The flag bits above the key (filemark, EOM, ILI) do not change it.
    auto u = sense(6, 0x28, 0x00);
    // The key byte becomes 0xE6, whose low nibble is still 6.
    u[2] |= 0xE0;
    EXPECT_EQ(DecodeSense(u), STATUS_HOLDER_CHANGED);
}

TEST(DecodeSense, ShortSenseDataReadsMissingBytesAsZero) {
    // The deciding bit sits in the last byte, so dropping that one byte leaves a plain 4/53/00,
    // which the table lists as STATUS_FAILED.
    const auto full = sense(4, 0x53, 0x00, {20, 6});
    EXPECT_EQ(DecodeSense(std::span(full).first(20)), STATUS_FAILED);   // byte 20 missing
    // Fourteen bytes end with byte 13, the qualifier, so key, asc and ascq are all still present.
    EXPECT_EQ(DecodeSense(std::span(full).first(14)), STATUS_FAILED);
    EXPECT_EQ(DecodeSense(std::span<const std::uint8_t>{}), STATUS_OK);  // key 0
}

// The fixtures are standard fixed-format sense data: an independent decoder reads the same key.
TEST(DecodeSense, FixturesAgreeWithAnIndependentDecoder) {
    // Indexed by sense key; the texts have to match the decoder's output word for word.
    const char* keyNames[] = {"No Sense", "Recovered Error", "Not Ready", "Medium Error",
                              "Hardware Error", "Illegal Request", "Unit Attention"};
    for (const SenseCase& c : kSenseCases) {
        // Keys 7, 11 and 15 also occur in the table and would index past the seven names.
        if (c.key > 6) continue;
        const std::string out = pexora::testing::decodeSense(sense(c.key, c.asc, c.ascq, c.bit)).out;
        // ASSERT ends the test at the first row, since without the tool each further row would
        // fail for the same reason.
        ASSERT_NE(out.find("Fixed format"), std::string::npos) << "sg_decode_sense missing? " << out;
        EXPECT_NE(out.find(std::string("Sense key: ") + keyNames[c.key]), std::string::npos) << out;
    }
}

TEST(MapDriverState, EveryDriverStateOfTheTable) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {104, STATUS_CLOSE_FRONT_DOOR}, {105, STATUS_NO_HOLDER}, {115, STATUS_LAMP_OVERCURRENT},
        {127, STATUS_NO_MEMORY}, {152, STATUS_NO_MEMORY}, {129, STATUS_NO_SCANNER}, {155, STATUS_NO_SCANNER},
        {131, STATUS_DEVICE_BUSY}, {150, STATUS_BUSY}, {162, STATUS_BUSY}, {151, STATUS_BAD_PARAMETER},
        {154, STATUS_HARDWARE_ERROR}, {164, STATUS_HARDWARE_ERROR}, {200, STATUS_DOOR_TO_APS},
        {201, STATUS_APS_LID_OPEN}, {202, STATUS_NO_FILM}, {203, STATUS_APS_LID_OPEN2}, {204, STATUS_NO_FRAME},
        {205, STATUS_FRAME_ADVANCE_ERROR}, {206, STATUS_REWIND_ERROR}, {207, STATUS_LAMP_COVER_OPENED},
        {209, STATUS_HOLDER_CHANGED},
        // No recorded state (123), unknown states and the gaps between rows are plain failures.
        {123, STATUS_FAILED}, {0, STATUS_FAILED}, {208, STATUS_FAILED}, {-1, STATUS_FAILED},
    };
    for (auto [state, code] : cases) {
        // Running each state with 0 and 5 shows that the second argument has no influence on these
        // rows. State 103 is absent because there it does.
        EXPECT_EQ(MapDriverState(state, 0), code) << state;
        EXPECT_EQ(MapDriverState(state, 5), code) << state;
    }
}

TEST(MapDriverState, HolderConditionDependsOnCalibration) {
    EXPECT_EQ(MapDriverState(103, 0), STATUS_REMOVE_HOLDER);
    EXPECT_EQ(MapDriverState(103, 1), STATUS_REMOVE_HOLDER);
    // The result switches between 1 and 2, so both sides of the limit are checked.
    EXPECT_EQ(MapDriverState(103, 2), STATUS_DOOR_TO_35MM);
    EXPECT_EQ(MapDriverState(103, 3), STATUS_DOOR_TO_35MM);
}

TEST(MapDriverState, FailedTransferOrFileIsAPlainFailure) {
    // Whatever error number the system left behind, it is not a device condition.
    EXPECT_EQ(MapDriverState(kDriverStateSystemFailure, 0), STATUS_FAILED);
    // The value 2 would alter the result for state 103, but must not alter this one.
    EXPECT_EQ(MapDriverState(kDriverStateSystemFailure, 2), STATUS_FAILED);
}

} // namespace
} // namespace pexora::devicelayer
