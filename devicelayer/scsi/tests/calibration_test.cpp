// Calibration into the base data, compared with the simulator's reference data read past the
// driver and rearranged here on its own.
#include <fstream>
#include <iterator>

#include "devicelayer/core/scsi_base_data.h"
#include "devicelayer/scsi/tests/scsi_bench.h"

namespace pexora::devicelayer::test {
namespace {

// Calibrates a simulated scanner and checks the outcome in three places: the base data block in
// memory, the command log and the file on disk. The calibration tests open a model, bring it up
// and only then call Calibrate. Expected values come from DeviceRead, which sends its own READ
// through ExecCommand, and are put in order by the test itself. Further tests cover a missing
// folder, a failing read and the channel reference.
std::vector<std::uint8_t> DeviceRead(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length) {
    std::vector<std::uint8_t> data(length);
    EXPECT_EQ(scsi::ScsiCommands(&ExecCommand, 0).ReadData(length, data, type, qualifier), STATUS_OK);
    return data;
}

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

struct CalibrationCase {
    std::int32_t model;
    std::uint32_t line35Bytes;
    std::uint32_t lineMediumBytes;
};

// ScsiBench is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Calibration : public ScsiBench, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(Calibration, FillsTheBaseDataAndWritesItsFile) {
    const CalibrationCase& c = GetParam();
    Open("sim:model" + std::to_string(c.model) + "?holder=strip&warmup=0", c.model);
    BringUp();
    auto profile = CreateScsiModelProfile(c.model);
    const std::size_t n = profile->GetChannelCount();
    const auto q = profile->GetReferenceQualifiers();
    const ReferenceGeometry g = profile->GetReferenceGeometry();
    // A view of the scanner's own block, not a copy, so it shows what Calibrate writes later.
    std::span<std::uint8_t> base(static_cast<std::uint8_t*>(scanner_->baseBlock().ptr), scanner_->baseBlock().size);
    // Marks the tail with a pattern before calibrating, so that bytes left untouched can be told
    // from bytes written as zero.
    std::fill(base.begin() + scsi_base::kCurveTables, base.end(), 0xAB);

    ASSERT_EQ(scanner_->Calibrate(), STATUS_OK) << Log();

    // Reference words: big-endian from the device, native in the base data.
    const auto words35 = DeviceRead(0x81, static_cast<std::uint16_t>(q[0]), static_cast<std::uint32_t>(2 * n));
    const auto wordsMedium = DeviceRead(0x81, static_cast<std::uint16_t>(q[1]), static_cast<std::uint32_t>(2 * n));
    for (std::size_t ch = 0; ch < n; ++ch) {
        EXPECT_EQ(Le16(base, 2 * ch), words35[2 * ch] << 8 | words35[2 * ch + 1]);
        // The second set of words starts at byte 8, so four 16-bit entries fit before it even
        // where n is 3.
        EXPECT_EQ(Le16(base, 8 + 2 * ch), wordsMedium[2 * ch] << 8 | wordsMedium[2 * ch + 1]);
    }
    // Reference lines: planes from the device, pixel-interleaved 16-bit values in the base data;
    // model 8's infrared samples become correction factors, so only the colours are compared.
    struct Path {
        std::uint16_t qualifier;
        std::uint32_t pixels;
        std::size_t offset;
        std::uint32_t bytes;
    };
    for (const Path& path : {Path{static_cast<std::uint16_t>(q[2]), static_cast<std::uint32_t>(g.pixels35), scsi_base::kReferenceRow35, c.line35Bytes},
                             Path{static_cast<std::uint16_t>(q[3]), static_cast<std::uint32_t>(g.pixelsMedium), scsi_base::kReferenceRowMedium,
                                  c.lineMediumBytes}}) {
        ASSERT_EQ(g.bytesPerSample * n * path.pixels, path.bytes);
        const auto planes = DeviceRead(0x83, path.qualifier, path.bytes);
        for (std::uint32_t x = 0; x < path.pixels; x += 97)
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // Sample index in plane order. With 1000 pixels, x 97 and channel 2 it is 2097,
                // while the interleaved index for three channels is 3 * 97 + 2 = 293, at byte 586
                // of the row.
                const std::size_t at = ch * path.pixels + x;
                // One-byte samples are widened into the high byte: 0x80 is expected as 0x8000.
                const std::uint16_t expected =
                    g.bytesPerSample == 2 ? Le16(planes, 2 * at) : static_cast<std::uint16_t>(planes[at] * 256);
                ASSERT_EQ(Le16(base, path.offset + 2 * (n * x + ch)), expected) << "x " << x << " c " << ch;
            }
    }
    // The log shows the reads with their lengths.
    const std::string log = Log();
    EXPECT_NE(log.find("in " + std::to_string(c.line35Bytes) + " -> GOOD"), std::string::npos);
    EXPECT_NE(log.find("in " + std::to_string(c.lineMediumBytes) + " -> GOOD"), std::string::npos);
    if (c.model == 3) {
        // A READ of data type 0x84 with qualifier 0; the length byte 0x1C asks for 28 bytes.
        EXPECT_NE(log.find("[28 00 84 00 00 00 00 00 1C 00]"), std::string::npos) << log;
        EXPECT_NE(base[scsi_base::kMaxPercent], 0xAB);
    } else {
        EXPECT_EQ(log.find("[28 00 84"), std::string::npos);
        // Without that read the marker has to survive from the curve tables through the three
        // bytes starting at kMaxPercent.
        for (std::size_t i = scsi_base::kCurveTables; i < scsi_base::kMaxPercent + 3; ++i) ASSERT_EQ(base[i], 0xAB) << i;
    }

    // The file holds what the memory holds.
    const auto folder = ModelFolder(c.model);
    std::ifstream in(home_ / folder / "Prefs" / (folder + "_Base.dat"), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The sizes have to match first, since std::equal below is given no end for the base data and
    // would run past it with a longer file.
    ASSERT_EQ(file.size(), base.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), base.begin()));
}

INSTANTIATE_TEST_SUITE_P(Models, Calibration,
                         ::testing::Values(CalibrationCase{3, 8064, 7488}, CalibrationCase{8, 37824, 57024}),
                         [](const auto& info) { return "model" + std::to_string(info.param.model); });

TEST_F(ScsiBench, UnwritableBaseDataGivesTwentyOne) {
    Open("sim:model3?holder=strip&warmup=0", 3);
    BringUp();
    // Takes away the folder that holds Prefs after bring-up and just before calibrating, so the
    // file has nowhere to go.
    std::filesystem::remove_all(home_ / ModelFolder(3));
    EXPECT_EQ(scanner_->Calibrate(), STATUS_FILE_ERROR);
    // The memory was completed all the same.
    std::span<std::uint8_t> base(static_cast<std::uint8_t*>(scanner_->baseBlock().ptr), scanner_->baseBlock().size);
    EXPECT_NE(Le16(base, scsi_base::kReferenceRow35), 0);
}

TEST_F(ScsiBench, ChannelReferenceOfModelThreeKeepsTheFourthEntry) {
    Open("sim:model3?holder=strip&warmup=0", 3);
    BringUp();
    ASSERT_EQ(scanner_->ReadChannelReference(), STATUS_OK);
    const auto words = DeviceRead(0x82, 3, 6);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(static_cast<std::uint16_t>(scanner_->channelReference()[c]), words[2 * c] << 8 | words[2 * c + 1]);
    // Six bytes carry three words, so the fourth entry has no source and stays 0.
    EXPECT_EQ(scanner_->channelReference()[3], 0);
}

TEST_F(ScsiBench, AReadErrorStopsCalibrationWithoutWritingTheFile) {
    Open("sim:model8?holder=strip&warmup=0", 8);
    BringUp();
    ASSERT_TRUE(Inject("READ#3 -> sense=medium-error"));
    EXPECT_NE(scanner_->Calibrate(), STATUS_OK);
    const auto folder = ModelFolder(8);
    EXPECT_FALSE(std::filesystem::exists(home_ / folder / "Prefs" / (folder + "_Base.dat")));
}

} // namespace
} // namespace pexora::devicelayer::test
