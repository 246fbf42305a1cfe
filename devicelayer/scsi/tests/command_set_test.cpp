// The six command blocks and the mode parameter lists byte for byte, and how the executor turns
// a transport outcome into a status.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devicelayer/scsi/scsi_commands.h"
#include "pexora/status_codes.h"

namespace pexora::devicelayer::scsi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks command building and status mapping without a device. The block and list tests compare
// what the builders return with literal bytes. The Executor tests run ScsiCommands over FakeExec,
// which answers from gAnswer and leaves what it was handed in gLast and gSent. A test therefore
// sets gAnswer before the call it wants to steer and reads the records afterwards. SetUp resets
// gAnswer and gSent between tests, but not gLast.
Bytes CdbOf(const CommandBlock& b) { return Bytes(b.cdb().begin(), b.cdb().end()); }

struct BlockCase {
    const char* name;
    CommandBlock block;
    Bytes cdb;
    std::int32_t direction;
    std::uint32_t dataLength;
};

TEST(CommandBlocks, LayoutsByteForByte) {
    // Multi-byte fields go out high byte first. READ has a three-byte length in bytes 6 to 8, so
    // 74565 = 0x012345 becomes 01 23 45; the window length ends at byte 8 too, 86 giving 00 56. An
    // unlisted page code such as 0x30 gives length 0.
    const BlockCase cases[] = {
        {"test unit ready", TestUnitReadyBlock(), {0, 0, 0, 0, 0, 0}, SCSI_DIRECTION_NONE, 0},
        {"mode select 0x25", ModeSelectBlock(ModeListLength(0x25)), {0x15, 0x10, 0, 0, 0x0B, 0}, SCSI_DIRECTION_OUT, 11},
        {"mode select 0x28", ModeSelectBlock(ModeListLength(0x28)), {0x15, 0x10, 0, 0, 8, 0}, SCSI_DIRECTION_OUT, 8},
        {"mode sense 0x24", ModeSenseBlock(0x24), {0x1A, 0x10, 0x24, 0, 9, 0}, SCSI_DIRECTION_IN, 9},
        {"mode sense unlisted", ModeSenseBlock(0x30), {0x1A, 0x10, 0x30, 0, 0, 0}, SCSI_DIRECTION_IN, 0},
        {"set window 86", SetWindowBlock(86), {0x24, 0, 0, 0, 0, 0, 0, 0, 0x56, 0}, SCSI_DIRECTION_OUT, 86},
        {"set window 65535", SetWindowBlock(65535), {0x24, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, SCSI_DIRECTION_OUT, 65535},
        {"read 74565", ReadBlock(74565, 0x83, 0x0102), {0x28, 0, 0x83, 0, 0x01, 0x02, 0x01, 0x23, 0x45, 0},
         SCSI_DIRECTION_IN, 74565},
        {"object position lock", ObjectPositionBlock(5), {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_DIRECTION_NONE, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CdbOf(c.block), c.cdb);
        EXPECT_EQ(c.block.direction, c.direction);
        EXPECT_EQ(c.block.dataLength, c.dataLength);
    }
}

TEST(ModeLists, LengthsHeaderAndDataBytes) {
    // Four header bytes, page code, page length, then data: 0x25 has 5 data bytes, so 4 + 2 + 5 =
    // 11. The page sets the size, not the caller: 0x28 pads one byte with a zero, 0x24 cuts five
    // to three.
    EXPECT_EQ(BuildModeList(0x25, {0x0B, 0x04, 0x02, 0xAD, 0}), (Bytes{0, 0, 6, 0, 0x25, 5, 0x0B, 0x04, 0x02, 0xAD, 0}));
    EXPECT_EQ(BuildModeList(0x28, {0x0A}), (Bytes{0, 0, 6, 0, 0x28, 2, 0x0A, 0}));
    EXPECT_EQ(BuildModeList(0x24, {3, 9, 9, 9, 9}), (Bytes{0, 0, 6, 0, 0x24, 3, 3, 9, 9}));
    EXPECT_EQ(BuildModeList(0x20, {0x80}).size(), 9u);
    EXPECT_EQ(BuildModeList(0x21, {0xE0}).size(), 9u);
    EXPECT_EQ(BuildModeList(0x29, {}).size(), 9u);
    EXPECT_TRUE(BuildModeList(0x30, {1}).empty());

    const Bytes sensed{0, 0, 6, 0, 0x25, 5, 0x0B, 0x04, 0x01, 0xAE, 0x01};
    // Offsets count from the first data byte, byte 6 of the list, and words are big-endian: 0B 04
    // reads as 0x0B04.
    EXPECT_EQ(ModeData16(sensed, 0), 0x0B04);
    EXPECT_EQ(ModeData16(sensed, 2), 0x01AE);
    EXPECT_EQ(ModeData(sensed, 4), 0x01);
    // Bytes past the list read as zero.
    EXPECT_EQ(ModeData(sensed, 5), 0);
    // A word needs both its bytes: the one at offset 4 is 0x01, but its partner lies past the end,
    // so the whole word is 0 and not 0x0100.
    EXPECT_EQ(ModeData16(sensed, 4), 0);
}

// A transport stand-in that records the request and answers as told.
struct Answer {
    std::int32_t result = 0;
    std::int32_t status = SCSI_STATUS_GOOD;
    Bytes sense;
    std::optional<std::uint32_t> transferred;  // the whole data phase when not given
};
Answer gAnswer;
std::vector<Bytes> gSent;
ScsiRequest gLast;

std::int32_t FakeExec(std::int32_t, ScsiRequest* r) {
    // Copied before the answer is filled in, so gLast shows the request as ScsiCommands made it.
    // The data pointer is copied, not the bytes behind it.
    gLast = *r;
    gSent.emplace_back(r->cdb, r->cdb + r->cdbLength);
    r->status = gAnswer.status;
    r->transferred = gAnswer.transferred.value_or(r->dataLength);
    for (std::size_t i = 0; i < gAnswer.sense.size(); ++i) r->sense[i] = gAnswer.sense[i];
    return gAnswer.result;
}

// Fixed-format sense: 0x70 in byte 0, the key in byte 2, the two additional codes in bytes 12 and
// 13. Byte 7 counts the bytes after it, so 8 + 13 = 21 in all.
Bytes Sense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    Bytes s(21, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 13;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

class Executor : public ::testing::Test {
protected:
    void SetUp() override {
        gAnswer = {};
        gSent.clear();
    }
    ScsiCommands commands_{&FakeExec, 3};
};

TEST_F(Executor, RequestFieldsAndOutcomes) {
    EXPECT_EQ(commands_.TestUnitReady(), STATUS_OK);
    EXPECT_EQ(gLast.valid, 1);
    EXPECT_EQ(gLast.autoSense, 1);
    EXPECT_EQ(gLast.senseLength, 21);
    EXPECT_EQ(gLast.data, nullptr);

    // A transport result of -1 outweighs the GOOD status beside it.
    gAnswer = {-1, SCSI_STATUS_GOOD, {}, std::nullopt};
    EXPECT_EQ(commands_.TestUnitReady(), STATUS_FAILED);

    // Busy with sense that decodes to busy; a check condition whose sense decodes to 0.
    gAnswer = {0, SCSI_STATUS_BUSY, Sense(2, 0x04, 0x01), std::nullopt};
    EXPECT_EQ(commands_.TestUnitReady(), STATUS_BUSY);
    gAnswer = {0, SCSI_STATUS_CHECK_CONDITION, Sense(6, 0x29, 0x00), std::nullopt};
    EXPECT_EQ(commands_.TestUnitReady(), STATUS_OK);
    gAnswer = {0, SCSI_STATUS_CHECK_CONDITION, Sense(6, 0x28, 0x00), std::nullopt};
    EXPECT_EQ(commands_.TestUnitReady(), STATUS_HOLDER_CHANGED);

    gAnswer = {};
    const Bytes list = BuildModeList(0x25, {1, 2, 3, 4, 0});
    EXPECT_EQ(commands_.ModeSelect(list), STATUS_OK);
    EXPECT_EQ(gSent.back(), (Bytes{0x15, 0x10, 0, 0, 11, 0}));
    EXPECT_EQ(gLast.direction, SCSI_DIRECTION_OUT);
    EXPECT_EQ(gLast.dataLength, 11u);
}

// A good status whose data phase came up short is no answer: nothing of it may be decoded.
TEST_F(Executor, AShortDataInPhaseFailsTheCommand) {
    struct Case { const char* name; std::optional<std::uint32_t> transferred; std::int32_t expected; };
    const Case cases[] = {
        {"whole", std::nullopt, STATUS_OK}, {"one byte short", 15, STATUS_FAILED}, {"empty", 0, STATUS_FAILED}};
    std::array<std::uint8_t, 16> line{};
    std::array<std::uint8_t, kModeBufferLength> list{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAnswer = {0, SCSI_STATUS_GOOD, {}, c.transferred};
        EXPECT_EQ(commands_.ReadData(16, line, 0x00, 0), c.expected);
        // The list for page 0x24 is 9 bytes long, so the count is brought below that: 15 % 9 = 6
        // and 0 stays 0, both still short.
        gAnswer.transferred = c.transferred ? std::optional<std::uint32_t>(*c.transferred % 9) : std::nullopt;
        EXPECT_EQ(commands_.ModeSense(0x24, list), c.expected);
    }
    // A data-out phase is not judged by what came back.
    gAnswer = {0, SCSI_STATUS_GOOD, {}, 0};
    EXPECT_EQ(commands_.ModeSelect(BuildModeList(0x25, {1, 2, 3, 4, 0})), STATUS_OK);
}

// Sizes that would make the device write past the caller's buffer are refused unsent.
TEST_F(Executor, BuffersTooSmallAreRefusedUnsent) {
    std::array<std::uint8_t, 16> small{};
    EXPECT_EQ(commands_.ReadData(17, small, 0x00, 0), STATUS_BAD_PARAMETER);
    // One more than a three-byte length can hold; cut to 24 bits it would go out as 0.
    EXPECT_EQ(commands_.ReadData(0x1000000, small, 0x00, 0), STATUS_BAD_PARAMETER);
    std::array<std::uint8_t, 10> sense10{};
    EXPECT_EQ(commands_.ModeSense(0x25, sense10), STATUS_BAD_PARAMETER);
    // The list announces 5 data bytes, hence 11 in all, but only 8 are there.
    const Bytes truncated{0, 0, 6, 0, 0x25, 5, 1, 2};
    EXPECT_EQ(commands_.ModeSelect(truncated), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(gSent.empty());

    // Exactly filling the buffer is allowed.
    EXPECT_EQ(commands_.ReadData(16, small, 0x00, 0x0203), STATUS_OK);
    EXPECT_EQ(gSent.back(), (Bytes{0x28, 0, 0, 0, 2, 3, 0, 0, 16, 0}));
}

} // namespace
} // namespace pexora::devicelayer::scsi
