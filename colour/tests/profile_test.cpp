// The profile exports of libQCMLPQ.so: opening, creating, serialising, writing back, tags and
// the bounds-checked reading of malformed profiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "colour/qcmlpq.h"
#include "colour/tests/profile_builder.h"

using namespace colour_test;
namespace fs = std::filesystem;

namespace {

// Drives the library through its exported C functions and checks both the status codes and the
// bytes they produce. Profiles are either created with setters and serialised, or built with
// ProfileBuilder, damaged where a case needs it, and opened from memory or from a file. The
// library holds one current profile that all these calls share, so the order of calls matters: a
// getter on a created profile needs an earlier serialisation, and a call answered with 16 may have
// closed the profile. Besides that state, the tests cover files written by QICCEnd, the conversion
// engine's effect on a created profile, and the list of exported symbols.
std::uint32_t be32At(const std::uint8_t* p, std::size_t offset) {
    return std::uint32_t(p[offset]) << 24 | std::uint32_t(p[offset + 1]) << 16 | std::uint32_t(p[offset + 2]) << 8 |
           p[offset + 3];
}

// The current profile outlives a single test because it belongs to the library, not to this
// fixture. Both ends of a test therefore call QICCInit with null, which leaves no profile open.
class ProfileExports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QICCInit(nullptr), 0); }
    void TearDown() override { QICCInit(nullptr); }

    // The fixed 0x1234 is easy to find again: it appears in the serialised header at offset 52.
    static IccCreateRecord record(std::uint32_t cls = fourCC("mntr"), std::uint32_t platform = fourCC("MSFT")) {
        return {cls, platform, 0x1234, fourCC("RGB "), fourCC("XYZ ")};
    }
    // Returns a copy, so the bytes stay valid whatever the library does with its own image later.
    // If the call leaves size and image alone, as it does for an opened profile, the result is
    // empty.
    static Bytes serialised() {
        std::uint32_t size = 0;
        const void* image = nullptr;
        EXPECT_EQ(QICCGetIccProfile(&size, &image), 0);
        const auto* p = static_cast<const std::uint8_t*>(image);
        return Bytes(p, p + size);
    }
    // Two questions are needed because an open profile of an unknown device class answers 16 to
    // QICCDeviceClass, though its header can still be read.
    static bool isOpen() {
        std::uint32_t cls = 0;
        IccHeaderRecord h;
        return QICCGetHeader(&h) == 0 || QICCDeviceClass(&cls) == 0;
    }
};

} // namespace


// Getters that return a status answer 16 without a profile, while QICCVersion and QICCProfileSize
// return their value directly and so answer 0. A file that cannot be opened gives 18.
TEST_F(ProfileExports, NoProfile) {
    std::uint32_t cls = 0;
    EXPECT_EQ(QICCDeviceClass(&cls), 16);
    EXPECT_EQ(QICCVersion(), 0u);
    EXPECT_EQ(QICCProfileSize(), 0u);
    double xyz[3];
    EXPECT_EQ(QICCMediaWhitePoint(xyz), 16);
    EXPECT_EQ(QICCInit("/nonexistent/folder/x.icc"), 18);
}

TEST_F(ProfileExports, CreatedHeaderAndLayout) {
    const IccCreateRecord rec = record(fourCC("scnr"), fourCC("MSFT"));
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    ASSERT_EQ(QICCSetCopyright("abc"), 0);
    const Bytes image = serialised();
    // 128 bytes of header, 4 of tag count, 12 for one table entry and 12 of tag data make 156.
    ASSERT_EQ(image.size(), 156u);
    const std::uint8_t* p = image.data();
    EXPECT_EQ(be32At(p, 0), 156u);
    // The CMM type follows from the platform: 'MSFT' gives 'Win ' here, and 'APPL' gives 'appl'
    // further down.
    EXPECT_EQ(be32At(p, 4), fourCC("Win "));
    EXPECT_EQ(be32At(p, 8), 0x02200000u);
    EXPECT_EQ(be32At(p, 12), fourCC("scnr"));
    EXPECT_EQ(be32At(p, 36), fourCC("acsp"));
    EXPECT_EQ(be32At(p, 40), fourCC("MSFT"));
    EXPECT_EQ(be32At(p, 48), fourCC("TVNR"));
    EXPECT_EQ(be32At(p, 52), 0x1234u);
    EXPECT_EQ(be32At(p, 56), 0u);
    // The low attribute word is 3 for this 'scnr' profile on 'MSFT' and 0 for the 'mntr' profile
    // on 'APPL' below.
    EXPECT_EQ(be32At(p, 60), 3u);
    // The illuminant in 16.16 fixed point: 0xF6D5 / 65536 = 0.96418762, then 1.0 and 0.82487488.
    EXPECT_EQ(be32At(p, 68), 0x0000F6D5u);
    EXPECT_EQ(be32At(p, 72), 0x00010000u);
    EXPECT_EQ(be32At(p, 76), 0x0000D32Bu);
    EXPECT_EQ(be32At(p, 80), fourCC("TVNR"));
    for (std::size_t i = 84; i < 128; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(be32At(p, 128), 1u);
    EXPECT_EQ(be32At(p, 132), fourCC("cprt"));
    // The first tag's data follows the table directly: 132 + 12 x 1 = 144.
    EXPECT_EQ(be32At(p, 136), 144u);
    EXPECT_EQ(be32At(p, 140), 12u);
    // A text tag is its type, four zero bytes and the text with its terminating zero: 4 + 4 + 3 +
    // 1 = 12 bytes.
    EXPECT_EQ(Bytes(p + 144, p + 156), (Bytes{'t', 'e', 'x', 't', 0, 0, 0, 0, 'a', 'b', 'c', 0}));
    EXPECT_EQ(QICCProfileSize(), 156u);

    IccHeaderRecord h{};
    ASSERT_EQ(QICCGetHeader(&h), 0);
    EXPECT_EQ(h.cmmType, fourCC("Win "));
    EXPECT_EQ(h.attributesLow, 3u);
    // The creation time comes from the running clock here, so only its plausibility can be
    // checked.
    EXPECT_GE(h.year, 2000);
    EXPECT_TRUE(h.month >= 1 && h.month <= 12);

    const IccCreateRecord other = record(fourCC("mntr"), fourCC("APPL"));
    // A second create replaces the unfinished profile without a QICCEnd in between.
    ASSERT_EQ(QICCCreate(nullptr, &other), 0);
    ASSERT_EQ(QICCGetHeader(&h), 0);
    EXPECT_EQ(h.cmmType, fourCC("appl"));
    EXPECT_EQ(h.platform, fourCC("APPL"));
    EXPECT_EQ(h.attributesLow, 0u);
}

TEST_F(ProfileExports, TagEncodings) {
    const IccCreateRecord rec = record();
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    const std::uint16_t gamma = 0x0233;
    ASSERT_EQ(QICCSetRedTRC(1, &gamma), 0);
    const double white[3] = {0.9505, 1.0, 1.0891};
    ASSERT_EQ(QICCSetMediaWhitePoint(white), 0);
    ASSERT_EQ(QICCSetProfileDescription("abcd"), 0);                          // 95 bytes
    ASSERT_EQ(QICCSetCopyright("x"), 0);
    Bytes image = serialised();
    const std::uint8_t* p = image.data();
    ASSERT_EQ(be32At(p, 128), 4u);
    // Table entry i starts at 132 + 12 x i with signature, offset and size. Tags keep the order in
    // which they were set, so the offsets of the curve, the white point and the description are at
    // 136, 148 and 160.
    const std::uint32_t trc = be32At(p, 136), wtpt = be32At(p, 148), desc = be32At(p, 160);
    // The table records the true size, 12 bytes of head plus one 2-byte entry, without the padding
    // that follows.
    EXPECT_EQ(be32At(p, 140), 14u);
    EXPECT_EQ(Bytes(p + trc, p + trc + 14), (Bytes{'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33}));
    EXPECT_EQ(be32At(p, wtpt + 8), 0x0000F353u);
    EXPECT_EQ(be32At(p, wtpt + 12), 0x00010000u);
    // 1.0891 x 65536 = 71375.26 is cut to 71375, which is 0x116CF.
    EXPECT_EQ(be32At(p, wtpt + 16), 0x000116CFu);
    // A description takes 90 fixed bytes plus the text with its terminating zero: 90 + 5 = 95
    // here, and 90 + 31 = 121 for the text of 30 characters below.
    EXPECT_EQ(be32At(p, 164), 95u);
    // 95 bytes are padded to 96, so that the next tag starts on a multiple of four.
    EXPECT_EQ(be32At(p, 172), desc + 96);

    std::uint32_t count = 0;
    const std::uint16_t* entries = nullptr;
    // The getter reads the serialised image, so this works only because serialised() ran above.
    ASSERT_EQ(QICCRedTRC(&count, &entries), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0], 0x0233);

    ASSERT_EQ(QICCSetProfileDescription("123456789012345678901234567890"), 0);
    image = serialised();
    // Assigning to image can release the buffer p pointed into, so p has to be taken again. The
    // new description still occupies the third table entry.
    p = image.data();
    EXPECT_EQ(be32At(p, 164), 121u);
    EXPECT_EQ(be32At(p, be32At(p, 160) + 8), 31u);
    const char* text = nullptr;
    ASSERT_EQ(QICCProfileDescription(&text), 0);
    EXPECT_STREQ(text, "123456789012345678901234567890");
}

TEST_F(ProfileExports, EveryTagRoundTrips) {
    const IccCreateRecord rec = record();
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    std::vector<std::uint16_t> table(300);
    // The largest value is 299 x 219 = 65481, so no entry wraps and all 300 differ.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i * 219);
    ASSERT_EQ(QICCSetGreenTRC(static_cast<std::uint32_t>(table.size()), table.data()), 0);
    ASSERT_EQ(QICCSetBlueTRC(0, nullptr), 0);
    const double colorants[3][3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
    ASSERT_EQ(QICCSetRedColorant(colorants[0]), 0);
    ASSERT_EQ(QICCSetGreenColorant(colorants[1]), 0);
    ASSERT_EQ(QICCSetBlueColorant(colorants[2]), 0);
    // -0.5 is exactly representable in 16.16 fixed point, so it tests the sign without any
    // tolerance.
    const double black[3] = {0.001, 0.0012, -0.5};
    ASSERT_EQ(QICCSetMediaBlackPoint(black), 0);

    // Channels and table lengths differ between input and output (3 x 4 and 2 x 5), so a mix-up of
    // the two sides changes the sizes and shows. The CLUT has 3^3 = 27 nodes of two values.
    std::vector<std::uint16_t> inT(3 * 4), outT(2 * 5), clut(27 * 2);
    for (std::size_t i = 0; i < inT.size(); ++i) inT[i] = static_cast<std::uint16_t>(i * 1000);
    for (std::size_t i = 0; i < outT.size(); ++i) outT[i] = static_cast<std::uint16_t>(65535 - i);
    for (std::size_t i = 0; i < clut.size(); ++i) clut[i] = static_cast<std::uint16_t>(i * 1201);
    IccLutRecord lut{3, 2, 4, 5, 3, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, inT.data(), outT.data(), clut.data()};
    for (auto setter : {QICCSetAToB0, QICCSetAToB1, QICCSetAToB2, QICCSetBToA0, QICCSetBToA1, QICCSetBToA2, QICCSetGamut})
        ASSERT_EQ(setter(&lut), 0);
    ASSERT_EQ(QICCSetCopyright("(c) test"), 0);
    const Bytes image = serialised();

    // Reopened from memory, every tag reads back as set.
    ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(image.size()), image.data()), 0);
    std::uint32_t count = 0;
    const std::uint16_t* entries = nullptr;
    ASSERT_EQ(QICCGreenTRC(&count, &entries), 0);
    ASSERT_EQ(count, table.size());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), entries));
    ASSERT_EQ(QICCBlueTRC(&count, &entries), 0);
    EXPECT_EQ(count, 0u);
    // No red curve was set. 20 means that the tag is absent, and the profile stays open for the
    // getters that follow.
    EXPECT_EQ(QICCRedTRC(&count, &entries), 20);

    double xyz[3];
    auto getters = {QICCRedColorant, QICCGreenColorant, QICCBlueColorant};
    int c = 0;
    for (auto getter : getters) {
        ASSERT_EQ(getter(xyz), 0);
        // Storing cuts a value to a multiple of 1/65536, so it may come back smaller by less than
        // one step: 0.4361 is 28580.25 steps and is kept as 28580.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], colorants[c][i], 1.0 / 65536);
        ++c;
    }
    ASSERT_EQ(QICCMediaBlackPoint(xyz), 0);
    EXPECT_DOUBLE_EQ(xyz[2], -0.5);

    for (auto getter : {QICCAToB0, QICCAToB1, QICCAToB2, QICCBToA0, QICCBToA1, QICCBToA2, QICCGamut}) {
        IccLutRecord back{};
        ASSERT_EQ(getter(&back), 0);
        EXPECT_EQ(back.inChannels, 3);
        EXPECT_EQ(back.outChannels, 2);
        EXPECT_EQ(back.inEntries, 4);
        EXPECT_EQ(back.outEntries, 5);
        EXPECT_EQ(back.gridPoints, 3);
        // The matrix was passed in with plain ones and reads back in 16.16 fixed point, where 1.0
        // is 0x10000.
        EXPECT_EQ(back.matrix[0], 0x10000);
        EXPECT_EQ(back.matrix[1], 0);
        EXPECT_EQ(back.matrix[8], 0x10000);
        EXPECT_TRUE(std::equal(inT.begin(), inT.end(), back.inTables));
        EXPECT_TRUE(std::equal(outT.begin(), outT.end(), back.outTables));
        EXPECT_TRUE(std::equal(clut.begin(), clut.end(), back.clut));
    }
    const char* text = nullptr;
    ASSERT_EQ(QICCCopyright(&text), 0);
    EXPECT_STREQ(text, "(c) test");

    // Opened profiles are read-only: a setter closes the profile.
    EXPECT_EQ(QICCSetGamut(&lut), 16);
    EXPECT_FALSE(isOpen());
}

// Reading a tag of a created profile must not disturb what is written next time.
TEST_F(ProfileExports, ReadingACreatedProfileKeepsItsTags) {
    const IccCreateRecord rec = record();
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    // Each value has two different bytes, so a table left in swapped byte order after the read
    // would show in the second image.
    const std::uint16_t curve[3] = {0x0102, 0x0304, 0xFFFE};
    ASSERT_EQ(QICCSetRedTRC(3, curve), 0);
    // Called for its effect only: it builds the image that the getter below reads.
    serialised();
    std::uint32_t count = 0;
    const std::uint16_t* entries = nullptr;
    ASSERT_EQ(QICCRedTRC(&count, &entries), 0);
    ASSERT_EQ(QICCSetCopyright("later"), 0);
    const Bytes image = serialised();
    const std::uint32_t offset = be32At(image.data(), 136);
    // Twelve bytes of type, reserved word and count come before the entries, and three entries
    // take six bytes, most significant byte first.
    EXPECT_EQ(Bytes(image.begin() + offset + 12, image.begin() + offset + 18),
              (Bytes{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE}));
    // A getter before any serialisation has no image: 16 and the profile is closed.
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    ASSERT_EQ(QICCSetRedTRC(3, curve), 0);
    EXPECT_EQ(QICCRedTRC(&count, &entries), 16);
    EXPECT_FALSE(isOpen());
}

TEST_F(ProfileExports, OpenedProfileStates) {
    ProfileBuilder b;
    b.tags = {{fourCC("wtpt"), xyzTag(0xF6D5, 0x10000, 0xD32B)}, {fourCC("lumi"), xyzTag(1, 2, 3)}};
    const Bytes image = b.build();
    const auto path = writeTemp("states.icc", image);
    ASSERT_EQ(QICCInit(path.c_str()), 0);
    EXPECT_EQ(QICCVersion(), 0x02100000u);
    EXPECT_EQ(QICCProfileSize(), image.size());
    std::uint32_t cls = 0;
    ASSERT_EQ(QICCDeviceClass(&cls), 0);
    EXPECT_EQ(cls, fourCC("mntr"));

    // Serialising an opened profile does nothing.
    std::uint32_t size = 7;
    // size and ptr start with recognisable values, so the checks can tell an untouched output from
    // one that was set.
    const void* ptr = &size;
    EXPECT_EQ(QICCGetIccProfile(&size, &ptr), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(ptr, &size);

    // An absent tag leaves the profile readable.
    double xyz[3];
    EXPECT_EQ(QICCRedColorant(xyz), 20);
    ASSERT_EQ(QICCMediaWhitePoint(xyz), 0);
    EXPECT_DOUBLE_EQ(xyz[0], 0xF6D5 / 65536.0);

    // A size that does not match the header leaves the current profile alone.
    EXPECT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(image.size() - 1), image.data()), 16);
    EXPECT_EQ(QICCSetIccProfile(2, image.data()), 16);
    EXPECT_EQ(QICCSetIccProfile(0, nullptr), 16);
    // Succeeds only if the three refusals above really kept the earlier profile open.
    EXPECT_EQ(QICCMediaWhitePoint(xyz), 0);
    EXPECT_EQ(QICCEnd(), 0);
    EXPECT_FALSE(isOpen());

    // An unknown device class answers 16 but keeps the profile open.
    b.deviceClass = fourCC("odd ");
    const Bytes odd = b.build();
    ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(odd.size()), odd.data()), 0);
    EXPECT_EQ(QICCDeviceClass(&cls), 16);
    EXPECT_TRUE(QICCMediaWhitePoint(xyz) == 0);

    // Versions: 2.0.0 opens, 1.x does not.
    for (auto [version, status] : {std::pair{0x02000000u, 0}, {0x01FFFFFFu, 16}, {0x04300000u, 0}}) {
        b.version = version;
        const Bytes v = b.build();
        EXPECT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(v.size()), v.data()), status) << std::hex << version;
        EXPECT_EQ(QICCInit(writeTemp("version.icc", v).c_str()), status) << std::hex << version;
    }
}

TEST_F(ProfileExports, WriteBackAndMonitorCheck) {
    const auto dir = tempDir() / "writeback";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto path = dir / "monitor.icc";
    // Puts a 10-byte file at the path the new profile will be written to, so the test covers
    // replacing a file and not only creating one.
    fs::path old = writeTemp("writeback/monitor.icc", Bytes(10, 0xAA));

    const IccCreateRecord rec = record(fourCC("mntr"));
    ASSERT_EQ(QICCCreate(path.c_str(), &rec), 0);
    ASSERT_EQ(QICCSetProfileDescription("Monitor"), 0);
    ASSERT_EQ(QICCEnd(), 0);
    EXPECT_FALSE(isOpen());
    // The old file was replaced whole and nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The programs' monitor-profile check.
    std::uint32_t cls = 0;
    ASSERT_EQ(QICCInit(path.c_str()), 0);
    ASSERT_EQ(QICCDeviceClass(&cls), 0);
    EXPECT_EQ(cls, fourCC("mntr"));
    const char* text = nullptr;
    ASSERT_EQ(QICCProfileDescription(&text), 0);
    EXPECT_STREQ(text, "Monitor");
    EXPECT_EQ(QICCEnd(), 0);

    // A path that cannot be created: 18 and no profile left.
    ASSERT_EQ(QICCCreate((dir / "missing" / "x.icc").c_str(), &rec), 0);
    EXPECT_EQ(QICCEnd(), 18);
    EXPECT_FALSE(isOpen());
}

// Written back by QICCEnd, or taken over by the conversion engine, a created profile is gone:
// its setters are refused with 16 rather than accepted and dropped, and an engine that fails
// early while opening a side never writes the caller's half-built profile to its path.
TEST_F(ProfileExports, NoCreatedProfileOutlivesTheEndOrTheEngine) {
    const auto dir = tempDir() / "created-states";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto path = dir / "built.icc";
    const IccCreateRecord rec = record();
    // Checks that no created profile is left: the setter answers 16, and QICCGetIccProfile
    // succeeds without touching its outputs, so size keeps its 7.
    auto setterRefused = [] {
        EXPECT_EQ(QICCSetCopyright("late"), 16);
        std::uint32_t size = 7;
        const void* image = &size;
        EXPECT_EQ(QICCGetIccProfile(&size, &image), 0);
        EXPECT_EQ(size, 7u) << "nothing left to serialise";
    };

    ASSERT_EQ(QICCCreate(path.c_str(), &rec), 0);
    ASSERT_EQ(QICCSetCopyright("first"), 0);
    ASSERT_EQ(QICCEnd(), 0);
    const Bytes written = readFile(path);
    setterRefused();
    // Ending without a profile is not an error; the file is compared to show that it was not
    // written again.
    EXPECT_EQ(QICCEnd(), 0);
    EXPECT_EQ(readFile(path), written) << "a second end writes nothing";

    // The engine generates the profile of a built-in space in the same state.
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    ConversionInit init{};
    init.inKind = 24;
    init.outKind = 24;
    init.bitsPerSample = 16;
    init.width = 1;
    ASSERT_EQ(QCMInit(&init), 0);
    std::int32_t size = 0;
    void* image = nullptr;
    // Asking for the output profile makes the engine generate one, and this happens in the state
    // that held the caller's created profile.
    ASSERT_EQ(QCMGetOutIccProfile(&size, &image, nullptr), 0);
    QCMEnd();
    setterRefused();

    // A side whose file declares a size too small to open fails early in the engine.
    const auto other = dir / "half-built.icc";
    // The first four bytes declare a size of 2 in a file of 8 bytes. The string is kept in a named
    // variable because init.inPath points into it until QCMInit has run.
    const std::string tiny = writeTemp("created-states/tiny.icc", Bytes{0, 0, 0, 2, 0, 0, 0, 0}).string();
    ASSERT_EQ(QICCCreate(other.c_str(), &rec), 0);
    ASSERT_EQ(QICCSetCopyright("half"), 0);
    init.inKind = CONVERSION_KIND_ICC;
    init.inPath = tiny.c_str();
    EXPECT_NE(QCMInit(&init), 0);
    // Checked right after the failed start and again after QICCEnd, since either of them could
    // have written the caller's unfinished profile.
    EXPECT_FALSE(fs::exists(other));
    setterRefused();
    EXPECT_EQ(QICCEnd(), 0);
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(ProfileExports, Lut8IsWidened) {
    ProfileBuilder b;
    b.tags = {{fourCC("A2B0"), lutTag(false, 3, 3, 2)}, {fourCC("gamt"), lutTag(false, 3, 1, 2)}};
    const Bytes image = b.build();
    ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(image.size()), image.data()), 0);
    IccLutRecord lut{};
    ASSERT_EQ(QICCAToB0(&lut), 0);
    EXPECT_EQ(lut.inEntries, 256);
    EXPECT_EQ(lut.outEntries, 256);
    EXPECT_EQ(lut.gridPoints, 2);
    EXPECT_EQ(lut.matrix[4], 0x10000);
    EXPECT_EQ(lut.inTables[1], 7 << 8);
    // The CLUT follows 3 x 256 = 768 input bytes, and lutTag wrote byte i as i x 7 modulo 256. 768
    // x 7 = 5376 is 21 x 256, so the first CLUT value is 0.
    EXPECT_EQ(lut.clut[0], static_cast<std::uint8_t>(768 * 7) << 8);
    // A low byte of zero throughout shows v << 8; a widening by 257 would repeat the value there.
    for (int i = 0; i < 3 * 256; ++i) EXPECT_EQ(lut.outTables[i] % 256, 0);
    // The gamut tag is read as lut16 only.
    EXPECT_EQ(QICCGamut(&lut), 16);
    EXPECT_FALSE(isOpen());
}

// Malformed profiles give 16 (structure) or 19 (short file), both from memory and from a file,
// and whatever getter touches the damaged part never reads outside the image.
TEST_F(ProfileExports, MalformedProfilesAreRefused) {
    // The undamaged base image. Its three table entries start at 132, 144 and 156, and the data
    // starts at 168 with the curve, followed by the lut at 188 and the description at 312, for 328
    // bytes in total.
    auto valid = [] {
        ProfileBuilder b;
        b.tags = {{fourCC("rTRC"), curveTag({0, 100, 65535})}, {fourCC("A2B0"), lutTag(true, 3, 3, 2)},
                  {fourCC("desc"), be({fourCC("desc"), 0, 3, 0x61620000})}};
        return b;
    };
    // Overwrites four bytes with a big-endian value. Offset 0 is the declared size, 128 the tag
    // count, 136 the first tag's offset and 140 its size.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = valid().build();
        for (int i = 0; i < 4; ++i) b[offset + std::size_t(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        return b;
    };
    auto withTag = [&](std::uint32_t sig, Bytes data) {
        ProfileBuilder b;
        b.tags = {{sig, std::move(data)}};
        return b.build();
    };
    const Bytes good = valid().build();
    Bytes overlapping = good;   // the lut's offset moved back into the curve tag
    for (int i = 0; i < 4; ++i) overlapping[148 + std::size_t(i)] = good[136 + std::size_t(i)];
    // Bytes 148 to 151 now hold the curve's offset 168. Adding 4 to the last one gives 172, inside
    // the curve's 18 bytes but not equal to its start.
    overlapping[151] += 4;
    Bytes truncated(good.begin(), good.end() - 10);

    Bytes lutBadIn = lutTag(true, 3, 3, 2);
    // The input entry count is the 16-bit value after the 48-byte head.
    lutBadIn[48] = 0; lutBadIn[49] = 1;                 // one input entry
    Bytes lutShort = lutTag(true, 3, 3, 2);
    // Cuts off the last output table entry, so the tables need two bytes more than the tag has.
    lutShort.resize(lutShort.size() - 2);
    Bytes lutHuge = lutTag(true, 3, 3, 2);
    // The product is far beyond 64 bits, so a size found by plain multiplication would wrap and
    // could look small.
    lutHuge[8] = 15; lutHuge[9] = 15; lutHuge[10] = 255;   // 255^15 x 15 CLUT values

    // A tag of 0 marks an image that must be refused on opening, with fileStatus as the answer for
    // the file. Otherwise the image opens, and reading the named tag is what fails.
    struct Case { const char* name; Bytes image; std::uint32_t tag; int fileStatus; };
    // Some values are chosen so that a 32-bit sum wraps: offset 168 plus size 0xFFFFFFF0 would
    // come out as 152, which looks in range. A tag count of 4 stretches the table to byte 180,
    // over the first tag's data at 168.
    const std::vector<Case> cases = {
        {"tag count beyond image", patched(128, 0x10000000), 0, 16},
        {"tag count one too many", patched(128, 4), 0, 16},
        {"tag offset past end", patched(136, 0x7FFFFFF0), 0, 16},
        {"tag size past end", patched(140, 0xFFFFFFF0), 0, 16},
        {"tag inside tag table", patched(136, 8), 0, 16},
        {"overlapping tags", overlapping, 0, 16},
        {"declared size below header", patched(0, 100), 0, 16},
        {"declared size beyond file", patched(0, static_cast<std::uint32_t>(good.size() + 64)), 0, 19},
        {"truncated file", truncated, 0, 19},
        {"header only", Bytes(good.begin(), good.begin() + 60), 0, 19},
        {"curve count beyond tag", withTag(fourCC("rTRC"), be({fourCC("curv"), 0, 0x40000000})), fourCC("rTRC"), 16},
        {"parametric curve", withTag(fourCC("rTRC"), be({fourCC("para"), 0, 0, 0x10000})), fourCC("rTRC"), 16},
        {"curve tag too short", withTag(fourCC("gTRC"), be({fourCC("curv")})), fourCC("gTRC"), 16},
        {"XYZ of another type", withTag(fourCC("wtpt"), be({fourCC("sf32"), 0, 1, 2, 3})), fourCC("wtpt"), 16},
        {"XYZ too short", withTag(fourCC("wtpt"), be({fourCC("XYZ "), 0, 1})), fourCC("wtpt"), 16},
        {"text of another type", withTag(fourCC("cprt"), be({fourCC("mluc"), 0, 1, 12})), fourCC("cprt"), 16},
        {"desc count beyond tag", withTag(fourCC("desc"), be({fourCC("desc"), 0, 0xFFFFFFFF, 0})), fourCC("desc"), 16},
        {"lut of v4 type", withTag(fourCC("A2B0"), be({fourCC("mAB "), 0, 0x03030000, 0, 0, 0, 0, 0})), fourCC("A2B0"), 16},
        {"zero grid", withTag(fourCC("A2B0"), lutTag(true, 3, 3, 0)), fourCC("A2B0"), 16},
        {"one grid point", withTag(fourCC("B2A0"), lutTag(false, 3, 3, 1)), fourCC("B2A0"), 16},
        {"zero input channels", withTag(fourCC("A2B0"), lutTag(true, 0, 3, 2)), fourCC("A2B0"), 16},
        {"sixteen output channels", withTag(fourCC("A2B0"), lutTag(true, 3, 16, 2)), fourCC("A2B0"), 16},
        {"one input table entry", withTag(fourCC("A2B0"), lutBadIn), fourCC("A2B0"), 16},
        {"lut tables past tag", withTag(fourCC("A2B0"), lutShort), fourCC("A2B0"), 16},
        {"huge grid", withTag(fourCC("A2B1"), lutHuge), fourCC("A2B1"), 16},
    };
    // The locals only receive results and are thrown away, as the status is all that matters. A
    // tag without a case gives -1, which matches no expected status.
    auto readTag = [](std::uint32_t tag) {
        std::uint32_t count;
        const std::uint16_t* entries;
        double xyz[3];
        const char* text;
        IccLutRecord lut;
        switch (tag) {
        case fourCC("rTRC"): return QICCRedTRC(&count, &entries);
        case fourCC("gTRC"): return QICCGreenTRC(&count, &entries);
        case fourCC("wtpt"): return QICCMediaWhitePoint(xyz);
        case fourCC("cprt"): return QICCCopyright(&text);
        case fourCC("desc"): return QICCProfileDescription(&text);
        case fourCC("A2B0"): return QICCAToB0(&lut);
        case fourCC("A2B1"): return QICCAToB1(&lut);
        case fourCC("B2A0"): return QICCBToA0(&lut);
        default: return -1;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = writeTemp("malformed.icc", c.image);
        if (c.tag == 0) {
            EXPECT_EQ(QICCInit(path.c_str()), c.fileStatus);
            EXPECT_FALSE(isOpen());
            const std::uint32_t size = c.image.size() >= 4 ? be32At(c.image.data(), 0) : 0;
            // When the declared size equals the real one, the image passes the size comparison, so
            // the refusal has to come from its structure. Otherwise the call below is refused for
            // the mismatch, with 16 where the file gave 19.
            if (size == c.image.size()) {
                EXPECT_EQ(QICCSetIccProfile(size, c.image.data()), 16);
            }
            EXPECT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(c.image.size()), c.image.data()), 16);
        } else {
            ASSERT_EQ(QICCInit(path.c_str()), 0);
            EXPECT_EQ(readTag(c.tag), 16);
            EXPECT_FALSE(isOpen());
            // The failed read closed the profile, so the same image is opened again, this time
            // from memory.
            ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(c.image.size()), c.image.data()), 0);
            EXPECT_EQ(readTag(c.tag), 16);
        }
    }
    // Two tags may share the same data.
    Bytes shared = good;
    // Copies both offset and size of the curve entry into the third entry. Unlike the partial
    // overlap above, an identical range is accepted.
    for (int i = 0; i < 8; ++i) shared[160 + std::size_t(i)] = good[136 + std::size_t(i)];
    EXPECT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(shared.size()), shared.data()), 0);
    EXPECT_EQ(readTag(fourCC("rTRC")), 0);
}

TEST_F(ProfileExports, SettersRefuseBadArguments) {
    const IccCreateRecord rec = record();
    EXPECT_EQ(QICCCreate(nullptr, nullptr), 1);
    ASSERT_EQ(QICCCreate(nullptr, &rec), 0);
    // Null data is refused only together with a count; elsewhere a count of 0 with null sets the
    // identity curve.
    EXPECT_EQ(QICCSetRedTRC(4, nullptr), 1);
    std::uint16_t t[4] = {};
    // t has 4 entries while the record claims 3 x 2 = 6 per table, so the refusal has to come
    // before the tables are read.
    IccLutRecord zeroGrid{3, 3, 2, 2, 0, 0, {}, t, t, t};
    EXPECT_EQ(QICCSetAToB0(&zeroGrid), 1);
    IccLutRecord noTables{3, 3, 2, 2, 2, 0, {}, nullptr, t, t};
    EXPECT_EQ(QICCSetAToB0(&noTables), 1);
    EXPECT_EQ(QICCSetCopyright(nullptr), 1);
    // The profile is still being created.
    EXPECT_EQ(QICCSetCopyright("ok"), 0);
}

// The library exports exactly its entry points and nothing else.
TEST(LibraryExports, ExactlyTheEntryPoints) {
    // The library is looked up relative to the running test binary, in the lib folder next to the
    // binary's own folder, so the working directory does not matter.
    const fs::path lib = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libQCMLPQ.so";
    ASSERT_TRUE(fs::exists(lib)) << lib;
    FILE* pipe = popen(("nm -D --defined-only '" + lib.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char type = 0;
    char name[256];
    char address[64];
    // Each line of nm is read as address, type letter and name; the widths leave room for the
    // terminating zero. Only 'T', a global function, is collected, so exported data would not
    // appear in the comparison.
    while (fscanf(pipe, "%63s %c %255s", address, &type, name) == 3)
        if (type == 'T') exported.insert(name);
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected = {
        "XYZ2LAB", "LAB2XYZ", "LCH2Lab", "Lab2LCH", "XYZ2Lab16", "Lab2XYZ16", "LCH2Lab16", "Lab2LCH16",
        "QICCPcsToFixed16", "QICCFixed16ToPcs", "QICCRadToFixed16", "QICCFixed16ToRad",
        "QICCFixed16ToDouble", "QICCDoubleToFixed16", "QICCFixed32ToDouble", "QICCDoubleToFixed32",
        "QICCInit", "QICCSetIccProfile", "QICCCreate", "QICCGetIccProfile", "QICCEnd", "QICCGetHeader",
        "QICCDeviceClass", "QICCVersion", "QICCProfileSize",
        "QICCRedTRC", "QICCGreenTRC", "QICCBlueTRC", "QICCSetRedTRC", "QICCSetGreenTRC", "QICCSetBlueTRC",
        "QICCRedColorant", "QICCGreenColorant", "QICCBlueColorant",
        "QICCSetRedColorant", "QICCSetGreenColorant", "QICCSetBlueColorant",
        "QICCMediaWhitePoint", "QICCSetMediaWhitePoint", "QICCMediaBlackPoint", "QICCSetMediaBlackPoint",
        "QICCCopyright", "QICCSetCopyright", "QICCProfileDescription", "QICCSetProfileDescription",
        "QICCAToB0", "QICCAToB1", "QICCAToB2", "QICCBToA0", "QICCBToA1", "QICCBToA2", "QICCGamut",
        "QICCSetAToB0", "QICCSetAToB1", "QICCSetAToB2", "QICCSetBToA0", "QICCSetBToA1", "QICCSetBToA2",
        "QICCSetGamut",
        "QCMVersion", "QCMInit", "QCMSetInIccProfile", "QCMSetOutIccProfile", "QCMExec", "QCMEnd",
        "QCMGetInIccProfile", "QCMGetOutIccProfile", "QCMWidth", "QCMInputChannels", "QCMOutputChannels",
        "QCMInputPCSChannels", "QCMOutputPCSChannels", "QCMInputPCS", "QCMOutputPCS",
        "QCMDevice2PCS", "QCMPCS2Device", "QCMGetInputLut", "QCMInterpolate", "QCMGetCLUTdata",
        "QCMSpline_init", "QCMSpline", "QCMSpline_end"};
    // A set drops duplicates, so a name listed twice above would make this count fall short.
    EXPECT_EQ(expected.size(), 82u);   // 23 conversion, 51 profile and 8 Lab/XYZ/LCh functions
    EXPECT_EQ(exported, expected);
}

// The 16-bit and double exports agree with the core they wrap (one spot check per family).
TEST(LibraryExports, FormulaEntryPoints) {
    const std::uint16_t white[3] = {32768, 32768, 32768};
    std::uint16_t lab16[3];
    XYZ2Lab16(white, lab16);
    EXPECT_EQ(lab16[0], 65279);
    const double lab[3] = {50, 0, 5};
    double lch[3];
    Lab2LCH(lab, lch);
    // With a = 0 and b = 5 the hue is a quarter turn in radians. The expected value has six
    // decimals, not the full precision of pi / 2.
    EXPECT_DOUBLE_EQ(lch[2], 1.570796);
    // A negative angle wraps round the circle: 65536 - 0.1 / (2 pi) x 65536 is about 64493.
    EXPECT_EQ(QICCRadToFixed16(-0.1), 64493);
    // XYZ values are scaled by 32768, so 2.0 would be 65536 and is limited to the largest 16-bit
    // value.
    EXPECT_EQ(QICCPcsToFixed16(2.0, fourCC("XYZ ")), 65535);
    // 0.75 x 2^31 = 0x60000000.
    EXPECT_EQ(QICCDoubleToFixed32(0.75, fourCC("sf31")), 0x60000000);
}
