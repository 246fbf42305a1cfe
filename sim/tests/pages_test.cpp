// Vendor pages, holder mechanics (APS cartridge, slide feeder, object position), reference reads
// and the refusal of malformed command blocks.
#include "sim/tests/sim_bench.h"

namespace pexora::sim::test {
namespace {

using Pages = SimBench;

// Sends commands to simulated scanners and compares the reply bytes and sense codes with fixed
// values. Each test opens an endpoint string that describes the device, spends one TEST UNIT READY
// on the power-on attention, and then works through the bench's mode select, mode sense and read
// helpers. A movement goes on after the command that started it has succeeded, so a test calls
// settle before it checks the final state, or reads at once to catch the movement. Tests that go
// through several endpoints call resetDevices first, so that no state carries over.
TEST_F(Pages, EachPageReadsWithItsListLength) {
    // The length is the allocation length of the whole reply, not of the page's own data, which is
    // listed apart in data.
    struct Case { const char* endpoint; std::uint8_t page, length; std::vector<std::uint8_t> data; };
    const Case cases[] = {
        {"sim:model3?holder=aps&aps=15&film=pos&loaded=1", 0x20, 9, {0, 0x16, 0}},
        {"sim:model3?holder=aps&aps=25&film=mono&loaded=1", 0x20, 9, {0, 0x19, 0}},
        {"sim:model8?holder=strip", 0x20, 9, {0, 0x00, 0}},
        {"sim:model8?holder=feeder&frames=3", 0x21, 9, {0, 0, 0x02}},
        {"sim:model8?holder=strip", 0x24, 9, {0, 2, 0}},
        {"sim:model8?holder=medium", 0x24, 9, {0, 0, 0}},
        {"sim:model8?holder=slide", 0x24, 9, {0, 3, 0}},
        {"sim:model8?holder=none", 0x24, 9, {0, 0x0F, 0}},
        {"sim:model8", 0x25, 11, {0, 0, 0x01, 0xAE, 0}},  // focus rests at 430
        {"sim:model8", 0x28, 8, {0, 0x40}},                // calibration due
        {"sim:model8?calibration=done", 0x28, 8, {0, 0x00}},
        {"sim:model3", 0x29, 9, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        resetDevices();
        auto port = open(c.endpoint);
        ASSERT_TRUE(port);
        testUnitReady(*port);
        auto reply = modeSense(*port, c.page, c.length);
        ASSERT_TRUE(reply.good()) << c.endpoint << " page " << int(c.page);
        // Six bytes come before the page data: a four-byte header, the page code and the count of
        // data bytes. A length of 9 therefore leaves 3 data bytes, and page 0x25 with 11 leaves 5.
        std::vector<std::uint8_t> expected = {0, 0, 6, 0, c.page, static_cast<std::uint8_t>(c.length - 6)};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(reply.data, expected) << c.endpoint << " page " << int(c.page);
        // A wrong allocation length is refused.
        EXPECT_EQ(modeSense(*port, c.page, static_cast<std::uint8_t>(c.length + 1)).senseCode(), 0x052400u);
    }
}

TEST_F(Pages, ResolutionAndSignedFocusWrittenReadBackAndReportedByTheFocusRead) {
    // One positive and two negative values, so that a lost sign or a swapped byte shows up.
    for (const std::int16_t focus : {std::int16_t{400}, std::int16_t{-150}, std::int16_t{-1}}) {
        resetDevices();
        auto port = open("sim:model8?motion=1");
        testUnitReady(*port);
        // Splitting into bytes is done on the unsigned form: -150 becomes 0xFF6A and goes out as
        // 0xFF, 0x6A. The checks below cast the 16-bit word back to a signed one.
        const auto f = static_cast<std::uint16_t>(focus);
        ASSERT_TRUE(modeSelect(*port, 0x25, {0x12, 0xC0, std::uint8_t(f >> 8), std::uint8_t(f), 0}).good());  // 4800 dpi
        settle(*port);
        auto page = modeSense(*port, 0x25, 11);
        // Page data starts at byte 6 of the reply, so the resolution is the word at 6 and the
        // focus the word at 8.
        EXPECT_EQ(page.be16(6), 4800);
        EXPECT_EQ(static_cast<std::int16_t>(page.be16(8)), focus);
        auto read = read10(*port, 0x85, 0, 4);
        ASSERT_TRUE(read.good());
        // The four bytes of this read are two big-endian words, and both must hold the focus just
        // written.
        EXPECT_EQ(static_cast<std::int16_t>(read.be16(0)), focus);
        EXPECT_EQ(static_cast<std::int16_t>(read.be16(2)), focus);
        EXPECT_NE(log(path_).find("focus " + std::to_string(focus)), std::string::npos) << log(path_);
    }
}

TEST_F(Pages, WarmUpIsReportedOnTheReadyPageEvenWhileBusy) {
    auto port = open("sim:model8?warmup=3");
    testUnitReady(*port);  // power-on (first poll)
    auto page = modeSense(*port, 0x28, 8);
    // The reply carries a sense code and data together, so a host can read the warm-up bit while
    // the device still refuses to be ready.
    EXPECT_EQ(page.senseCode(), 0x020401u) << "busy";
    ASSERT_EQ(page.data.size(), 8u) << "with the page";
    EXPECT_EQ(page.data[7] & 0x20, 0x20);
    // Of the three polls set by warmup=3 the first TEST UNIT READY used one; the mode sense used
    // none, which leaves two.
    EXPECT_EQ(settle(*port), 2);
    EXPECT_EQ(modeSense(*port, 0x28, 8).data.at(7) & 0x20, 0);
}

TEST_F(Pages, CalibrationStepsClearTheirDueFlags) {
    // Starting from calibration=done gives a flag byte of zero, so the bits seen below come from
    // the two world events alone. With motion=0 no step has to be waited for.
    auto port = open("sim:model8?motion=0&calibration=done");
    testUnitReady(*port);
    world(path_.c_str(), "calibration=due35");
    world(path_.c_str(), "calibration=due-medium");
    EXPECT_EQ(modeSense(*port, 0x28, 8).data.at(7), 0x18);
    // Steps 6, 7 and 8 together clear bit 0x10 and must leave 0x08 standing: 0x18 becomes 0x08.
    // Steps 3, 4 and 5 then clear the other one.
    for (std::uint8_t step : {6, 7, 8}) ASSERT_TRUE(modeSelect(*port, 0x28, {step, 0}).good());
    EXPECT_EQ(modeSense(*port, 0x28, 8).data.at(7), 0x08);
    for (std::uint8_t step : {3, 4, 5}) ASSERT_TRUE(modeSelect(*port, 0x28, {step, 0}).good());
    EXPECT_EQ(modeSense(*port, 0x28, 8).data.at(7), 0x00);
    EXPECT_TRUE(modeSelect(*port, 0x28, {0x0A, 0}).good());
    EXPECT_TRUE(modeSelect(*port, 0x28, {6, 1}).good());
    EXPECT_TRUE(modeSelect(*port, 0x29, {0, 0, 0}).good());
    // Step 9 is no valid step although its neighbours 8 and 0x0A are accepted; the refusal blames
    // the parameter list, not the command block.
    EXPECT_EQ(modeSelect(*port, 0x28, {9, 0}).senseCode(), 0x052600u);
}

TEST_F(Pages, ApsCartridgeLoadsPositionsAndRewinds) {
    // The endpoint leaves out loaded=1, so the cartridge is in the holder with its film still
    // inside.
    auto port = open("sim:model3?holder=aps&aps=25&motion=2");
    testUnitReady(*port);
    auto page = modeSense(*port, 0x20, 9);
    EXPECT_EQ(page.senseCode(), 0x023A00u) << "film not loaded, with the page";
    // The lowest bit is clear here; the loaded 25 cartridge in the page table above reads 0x19.
    EXPECT_EQ(page.data.at(7), 0x18);
    EXPECT_EQ(modeSelect(*port, 0x20, {7, 0, 0}).senseCode(), 0x023A00u) << "no positioning before loading";
    // In the first data byte 0x80 loads the film, 0xC0 rewinds it, and a plain number moves to
    // that frame. Loading has to come first, as the refusal just above shows.
    ASSERT_TRUE(modeSelect(*port, 0x20, {0x80, 0, 0}).good());
    EXPECT_EQ(settle(*port), 2);
    ASSERT_TRUE(modeSelect(*port, 0x20, {7, 0, 0}).good());
    settle(*port);
    EXPECT_EQ(modeSense(*port, 0x20, 9).data.at(6), 7);
    // Frame 26 is one past the end of a 25-frame cartridge, so the order is refused and starts no
    // movement to wait for.
    EXPECT_EQ(modeSelect(*port, 0x20, {26, 0, 0}).senseCode(), 0x040002u);
    ASSERT_TRUE(modeSelect(*port, 0x20, {0xC0, 0, 0}).good());
    settle(*port);
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x023A00u) << "rewound into the cartridge";
}

TEST_F(Pages, SlideFeederCyclesUntilEmpty) {
    auto port = open("sim:model8?holder=feeder&frames=2&motion=2");
    testUnitReady(*port);
    // Each round feeds one slide with 0x80 and puts it away with 0xC0. The counter in byte 7 reads
    // 1 in the first round and 2 in the second, which uses up frames=2.
    for (std::uint8_t slide = 1; slide <= 2; ++slide) {
        ASSERT_TRUE(modeSelect(*port, 0x21, {0x80, 0, 0}).good());
        // Read before settle on purpose, since bit 0x80 is gone once the movement has ended. Just
        // the data is checked, not the status of the reply.
        auto moving = modeSense(*port, 0x21, 9);
        EXPECT_EQ(moving.data.at(8) & 0x80, 0x80) << "moving";
        settle(*port);
        auto page = modeSense(*port, 0x21, 9);
        EXPECT_EQ(page.data.at(7), slide);
        EXPECT_EQ(page.data.at(8), 0x02);
        ASSERT_TRUE(modeSelect(*port, 0x21, {0xC0, 0, 0}).good());
        settle(*port);
    }
    EXPECT_EQ(modeSense(*port, 0x21, 9).data.at(8), 0x06) << "attached and empty";
    // Feeding from the empty magazine is refused, while the 0xE0 order below is still accepted.
    EXPECT_EQ(modeSelect(*port, 0x21, {0x80, 0, 0}).senseCode(), 0x020002u);
    EXPECT_TRUE(modeSelect(*port, 0x21, {0xE0, 0, 0}).good());
}

TEST_F(Pages, ObjectPositionUnloadsHomesAndLocks) {
    auto port = open("sim:model8?holder=strip&motion=1");
    testUnitReady(*port);
    ASSERT_TRUE(modeSelect(*port, 0x24, {3, 0, 0}).good());
    settle(*port);
    // The second byte of command 0x31 picks the action: 2 sends the carriage home, 0 unloads the
    // holder and 5 locks.
    EXPECT_TRUE(run(*port, {0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    settle(*port);
    EXPECT_EQ(modeSense(*port, 0x24, 9).data.at(6), 3) << "home moves the carriage; the holder keeps its frame";
    EXPECT_TRUE(run(*port, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x062800u) << "the holder came out";
    // The holder byte now has the value that an endpoint with holder=none gives.
    EXPECT_EQ(modeSense(*port, 0x24, 9).data.at(7), 0x0F);
    EXPECT_TRUE(run(*port, {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).good());
}

TEST_F(Pages, AMechanicalOrderDuringAMoveIsCarriedOutAfterIt) {
    // Unload, then lock the optics right after the ready wait that saw the holder change.
    auto port = open("sim:model8?motion=4");
    testUnitReady(*port);
    ASSERT_TRUE(run(*port, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(testUnitReady(*port).senseCode(), 0x062800u);
    EXPECT_TRUE(run(*port, {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    // The lock's good status alone would not show that it was carried out. Had it been dropped,
    // the count could not go beyond the four polls of motion=4.
    EXPECT_EQ(settle(*port), 6) << "the rest of the unload, then the lock";
}

// One reference read and whether the model accepts it; a refused one must answer 0x052400. The
// length has to match exactly: 8063 bytes fail where 8064 pass, and a length that fits qualifier 0
// fails with qualifier 1.
struct ReferenceRead { std::uint8_t type; std::uint16_t qualifier; std::uint32_t length; bool ok; };

TEST_F(Pages, ReferenceReadsHaveTheModelsTypesQualifiersAndLengths) {
    struct Model { const char* endpoint; std::vector<ReferenceRead> reads; };
    const Model models[] = {
        {"sim:model3?motion=0",
         {{0x81, 3, 6, true}, {0x81, 7, 6, true}, {0x83, 0, 8064, true}, {0x83, 1, 7488, true}, {0x84, 0, 28, true},
          {0x82, 3, 6, true}, {0x85, 0, 4, true},
          {0x81, 4, 6, false}, {0x83, 0, 8063, false}, {0x82, 4, 6, false}, {0x99, 0, 6, false}}},
        {"sim:model8?motion=0",
         {{0x81, 4, 8, true}, {0x81, 9, 8, true}, {0x83, 0, 37824, true}, {0x83, 1, 57024, true}, {0x82, 4, 8, true},
          {0x85, 0, 4, true},
          {0x84, 0, 28, false}, {0x81, 3, 8, false}, {0x83, 1, 37824, false}}},
    };
    for (const auto& m : models) {
        resetDevices();
        auto port = open(m.endpoint);
        testUnitReady(*port);
        for (const auto& r : m.reads) {
            auto reply = read10(*port, r.type, r.qualifier, r.length);
            if (r.ok) {
                EXPECT_TRUE(reply.good()) << m.endpoint << std::hex << " type " << int(r.type) << " q " << r.qualifier;
                EXPECT_EQ(reply.data.size(), r.length);
            } else {
                EXPECT_EQ(reply.senseCode(), 0x052400u) << m.endpoint << std::hex << " type " << int(r.type);
            }
        }
        // Bit 0x40 is the one a fresh model 8 shows as calibration due. It is checked after the
        // whole list, so the refused reads at its end must not set it again.
        EXPECT_EQ(modeSense(*port, 0x28, 8).data.at(7) & 0x40, 0) << "calibrated after the reference lines";
    }
}

TEST_F(Pages, ReferenceLineComesPlaneAfterPlaneInLittleEndianSamples) {
    auto port = open("sim:model8?motion=0");
    testUnitReady(*port);
    auto line = read10(*port, 0x83, 0, 37824);
    ASSERT_TRUE(line.good());
    // Model 8's reference line gives each plane's white as a shading code, 32768 × (full scale /
    // white − 1): whites between half and all of full scale, even across the line.
    for (std::size_t plane = 0; plane < 4; ++plane) {
        // A plane has 4728 samples of two bytes, 9456 bytes, so plane 3 starts at byte 28368 and
        // the four fill the 37824 bytes asked for. Sample 2364 is the middle of a plane.
        const std::size_t base = plane * 4728 * 2;
        const auto edge = line.le16(base), middle = line.le16(base + 2364 * 2);
        // By the formula above a white at full scale gives 0 and one at half scale 32768; both
        // ends are excluded. A white at two thirds of full scale would give 16384.
        EXPECT_GT(middle, 0);
        EXPECT_LT(middle, 32768);
        EXPECT_EQ(middle, edge);
    }
    auto words = read10(*port, 0x81, 4, 8);
    // These four words are big-endian, unlike the samples of the reference line.
    for (std::size_t c = 0; c < 4; ++c) EXPECT_GT(words.be16(2 * c), 0);
}

TEST_F(Pages, MalformedCommandBlocksAreRefused) {
    // The length sizes the zero-filled buffer passed along, whichever way the data goes; code is
    // the sense code expected.
    struct Case { const char* what; std::vector<std::uint8_t> cdb; dev::Direction dir; std::size_t length; std::uint32_t code; };
    const std::vector<Case> cases = {
        {"10-byte TEST UNIT READY", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, dev::Direction::None, 0, 0x052400},
        {"control byte set", {0, 0, 0, 0, 0, 0x80}, dev::Direction::None, 0, 0x052400},
        {"unknown opcode", {0xC7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, dev::Direction::None, 0, 0x052000},
        {"vital product data", {0x12, 1, 0x80, 0, 36, 0}, dev::Direction::In, 36, 0x052400},
        {"unknown page", {0x1A, 0x10, 0x30, 0, 9, 0}, dev::Direction::In, 9, 0x052400},
        {"changeable values", {0x1A, 0x10, 0x64, 0, 9, 0}, dev::Direction::In, 9, 0x052400},
        {"window length of the other model", {0x24, 0, 0, 0, 0, 0, 0, 0, 86, 0}, dev::Direction::Out, 86, 0x052400},
        {"image read outside a scan", {0x28, 0, 0, 0, 0xFF, 2, 0, 0, 48, 0}, dev::Direction::In, 48, 0x052C00},
        {"read direction out", {0x28, 0, 0x85, 0, 0, 0, 0, 0, 4, 0}, dev::Direction::Out, 4, 0x052400},
        {"object position 3", {0x31, 3, 0, 0, 0, 0, 0, 0, 0, 0}, dev::Direction::None, 0, 0x052400},
    };
    auto port = open("sim:model8");
    // Takes the power-on attention, so that the first case is judged by its own command block.
    testUnitReady(*port);
    // The cases share one open port, so a refused command must leave the device able to judge the
    // next one.
    for (const auto& c : cases) {
        auto reply = run(*port, c.cdb, c.dir, std::vector<std::uint8_t>(c.length));
        EXPECT_EQ(reply.senseCode(), c.code) << c.what;
    }
    // Mode parameter lists: a page length that does not fit the page, a list cut short.
    EXPECT_EQ(modeSelect(*port, 0x25, {1, 2, 3}).senseCode(), 0x052600u);
    // The page announces 5 data bytes but the 9-byte list ends after 3 of them; a full list has 11
    // bytes.
    EXPECT_EQ(out(*port, {0x15, 0x10, 0, 0, 9, 0}, {0, 0, 6, 0, 0x25, 5, 0x12, 0xC0, 0}).senseCode(), 0x051A00u);
    // Here the command block promises 11 bytes and just 6 are sent.
    EXPECT_EQ(out(*port, {0x15, 0x10, 0, 0, 11, 0}, {0, 0, 6, 0, 0x25, 5}).senseCode(), 0x051A00u);
}

} // namespace
} // namespace pexora::sim::test
