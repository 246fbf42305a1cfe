// The JPEG plug-in against cjpeg and djpeg: the same picture at the same quality decodes to the
// same pixels, the markers stand in order, and failures leave nothing behind.
#include "exif_fixture.h"
#include "exporters/common/jpeg_glue/jpeg_glue.h"
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

using host::EntryPoint;
using host::SourceKind;

// One way of laying out a picture in memory. Each row is padded to a multiple of rowAlign and then
// lengthened by extraRowBytes: 45 grey pixels with 4 and 12 take 48 + 12 = 60 bytes.
struct JpegCase {
    int code, channels;
    int rowAlign, extraRowBytes; // the stride the host hands over
};

const JpegCase kCodes[] = {
    {11, 3, 4, 0}, {14, 1, 4, 0}, {16, 3, 4, 0},
    {16, 3, 1, 0},  // rows not padded to 4 bytes: the stride given is the one read
    {14, 1, 4, 12}, // rows longer than their pixels
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the case in
// failure messages, instead of dumping the struct's bytes.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << "code " << c.code << ", rows aligned to " << c.rowAlign << " + " << c.extraRowBytes;
}

using JpegParam = std::tuple<JpegCase, SourceKind, bool>;
class JpegCodes : public ScratchFolder, public ::testing::WithParamInterface<JpegParam> {};

// Exports each layout from each source and in both row orders, then decodes the result and a cjpeg
// file of the same picture with the same djpeg. Comparing decoded pixels, not file bytes, leaves
// room for differences in the markers.
TEST_P(JpegCodes, DecodesToWhatCjpegAtTheSameQualityDecodesTo) {
    const auto& [c, source, bottomUp] = GetParam();
    auto plugin = loadPlugin("JPEG");
    ASSERT_TRUE(plugin);
    // Neither 45 nor 31 is a multiple of 8, so the encoder must also fill partial blocks at the
    // right and lower edges. An RGB row is 135 bytes, or 136 when aligned to 4.
    const auto picture = makePicture(45, 31, c.channels, 8);
    auto image = host::layOut(picture, c.code, bottomUp, c.rowAlign, c.extraRowBytes);
    ASSERT_TRUE(image);
    host::ExportOptions options;
    options.quality = 83;
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, source, *image, path("out.jpg"), options), 0);

    // The reference is made from the picture itself, not from the laid-out image, so type code,
    // padding and row order cannot influence it.
    ASSERT_TRUE(host::writePnm(path("in.pnm"), picture));
    const auto ref = run("cjpeg -quality 83 '" + path("in.pnm").string() + "' > '" + path("ref.jpg").string() + "'");
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    const auto ours = run("djpeg -pnm '" + path("out.jpg").string() + "'");
    const auto theirs = run("djpeg -pnm '" + path("ref.jpg").string() + "'");
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    // Two empty outputs would compare equal in the next check.
    EXPECT_FALSE(ours.out.empty());
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the binary pixels.
    EXPECT_TRUE(ours.out == theirs.out) << "decoded pixels differ from cjpeg's";
}

// GoogleTest needs names that are unique and made of letters, digits and underscores. The type
// code alone is not enough: code 16 occurs with alignments 4 and 1, and code 14 with 0 and 12
// extra bytes.
std::string caseName(const ::testing::TestParamInfo<JpegParam>& info) {
    const auto& c = std::get<0>(info.param);
    const auto source = std::get<1>(info.param);
    const bool bottomUp = std::get<2>(info.param);
    return "Code" + std::to_string(c.code) + "Align" + std::to_string(c.rowAlign) + "Extra" +
           std::to_string(c.extraRowBytes) + sourceAndOrderName(source, bottomUp);
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, JpegCodes,
    withEverySource(kCodes), caseName);

class JpegMarkers : public ScratchFolder {};

// Doubling -verbose makes djpeg trace the markers on stderr while the pixels are thrown away. Only
// the lines about markers and the start of the image are kept, in file order. A failed decode is
// recorded as a test failure, but the trace gathered so far is still returned.
std::string markerTrace(const fs::path& file) {
    const auto r = run("djpeg -verbose -verbose '" + file.string() + "' > /dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string trace;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("marker") != std::string::npos || line.find("Start of Image") != std::string::npos)
            trace += line + "\n";
    return trace;
}

TEST_F(JpegMarkers, JfifDensityThenApp1ThenApp2AsGiven) {
    auto plugin = loadPlugin("JPEG");
    ASSERT_TRUE(plugin);
    auto image = host::layOut(makePicture(40, 30, 3, 8), 16, false);
    const auto profile = sampleIccProfile();
    host::ExportOptions options;
    // The trace below expects 299: the fraction is dropped, not rounded to 300.
    options.resolutionX = 299.9f;
    options.resolutionY = 72.0f;
    options.exif = exifApp1Payload(40, 30);
    // The host hands the APP2 payload over whole, identifier included.
    const std::string iccId("ICC_PROFILE\0\1\1", 14);
    // The explicit length 14 keeps the zero byte and the two ones after the 11 letters; a plain C
    // string would end at the zero. The ones mean chunk 1 of 1.
    options.icc.assign(iccId.begin(), iccId.end());
    options.icc.insert(options.icc.end(), profile.begin(), profile.end());
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("m.jpg"), options), 0);

    // The whole trace is compared, so a wrong order or an additional traced marker fails as well.
    // The lengths are those of the payloads, without the two bytes of the marker's own length
    // field.
    EXPECT_EQ(markerTrace(path("m.jpg")),
              "Start of Image\n"
              "JFIF APP0 marker: version 1.01, density 299x72  1\n"
              "Miscellaneous marker 0xe1, length " + std::to_string(options.exif.size()) + "\n"
              "Miscellaneous marker 0xe2, length " + std::to_string(options.icc.size()) + "\n");

    const auto validate = run("exiftool -validate -warning -a '" + path("m.jpg").string() + "'");
    EXPECT_EQ(validate.exitCode, 0) << validate.err;
    EXPECT_EQ(validate.out, "Validate                        : OK\n");
    // The date stands in the Exif directory and R98 in the interoperability directory behind it,
    // so reading both back shows that the nested offsets still hold inside the finished file.
    EXPECT_EQ(run("exiftool -n -s -s -s -DateTimeOriginal -InteropIndex '" + path("m.jpg").string() + "'").out,
              std::string(kExifDateTimeOriginal) + "\nR98\n");
    ASSERT_EQ(run("exiftool -b -ICC_Profile '" + path("m.jpg").string() + "' > '" + path("icc").string() + "'").exitCode, 0);
    // exiftool returns the profile without the 14-byte identifier, hence the comparison with the
    // bare profile.
    EXPECT_EQ(readBytes(path("icc")), profile);

    options.writeJfif = false;
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("n.jpg"), options), 0);
    EXPECT_EQ(markerTrace(path("n.jpg")).find("JFIF"), std::string::npos);

    // The form without a JFIF argument writes the marker.
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Ex, SourceKind::Memory, *image, path("x.jpg"), options), 0);
    // The options still say writeJfif = false here, so finding the marker shows that the setting
    // does not reach this entry point.
    EXPECT_NE(markerTrace(path("x.jpg")).find("JFIF APP0"), std::string::npos);
}

// Checks the smallest picture, then that one picture handed over in three ways (code 11, code 16,
// and code 16 without a stride) gives byte-identical files.
TEST_F(JpegMarkers, OneByOneGreyAndCodesElevenAndSixteenGiveTheSameFile) {
    auto plugin = loadPlugin("JPEG");
    ASSERT_TRUE(plugin);
    auto tiny = host::layOut(makePicture(1, 1, 1, 8), 14, false);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *tiny, path("t.jpg"), {}), 0);
    const auto bytes = readBytes(path("t.jpg"));
    ASSERT_GE(bytes.size(), 4u);
    // FF D8 starts the image and FF E0 is APP0, so with default options the JFIF marker follows at
    // once.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xE0);
    auto decoded = jpeg::decodeJpeg(bytes);
    ASSERT_TRUE(decoded);
    // For positive sizes the product is 1 only if width, height and component count are all 1.
    EXPECT_EQ(decoded->width * decoded->height * decoded->components, 1);

    const auto picture = makePicture(20, 10, 3, 8);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *host::layOut(picture, 11, false),
                              path("b.jpg"), {}), 0);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *host::layOut(picture, 16, false),
                              path("r.jpg"), {}), 0);
    EXPECT_EQ(readBytes(path("b.jpg")), readBytes(path("r.jpg")));

    // A host that gives no stride gets rows padded to 4 bytes.
    auto unpadded = *host::layOut(picture, 16, false, 4);
    // Only the number is cleared; the bytes keep their layout, so the plug-in has to arrive at the
    // stride of 20 x 3 = 60 by itself.
    unpadded.rowBytes = 0;
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, unpadded, path("z.jpg"), {}), 0);
    EXPECT_EQ(readBytes(path("z.jpg")), readBytes(path("r.jpg")));
}

// Only the packed bytes of a row are read, so an image whose data ends right after its last
// pixel is written; a stride the source cannot hold is refused before anything is allocated.
TEST_F(JpegMarkers, RowsAreReadToTheirLastPixelAndTheStrideIsChecked) {
    auto plugin = loadPlugin("JPEG");
    ASSERT_TRUE(plugin);
    const auto whole = *host::layOut(makePicture(5, 4, 3, 8), 16, false, 4);   // 15 bytes in rows of 16
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, whole, path("whole.jpg"), {}), 0);
    for (SourceKind source : {SourceKind::Mapping, SourceKind::File}) {
        const std::string name = source == SourceKind::File ? "file" : "mapping";
        auto trimmed = whole;
        // Removes the single padding byte of the last row. The 63 bytes left are three rows of 16
        // and one of 15.
        trimmed.bytes.pop_back();
        ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, source, trimmed, path(name + ".jpg"), {}), 0) << name;
        EXPECT_EQ(readBytes(path(name + ".jpg")), readBytes(path("whole.jpg"))) << name;

        auto garbage = whole;
        // The fourth row would start at 3 x 2147483632, about 6.4 GB in. That is more than 32 bits
        // can hold, so the range check needs wider arithmetic.
        garbage.rowBytes = 0x7FFFFFF0;
        EXPECT_EQ(host::runExport(*plugin, EntryPoint::Map, source, garbage, path(name + "-g.jpg"), {}), 7) << name;
        EXPECT_FALSE(fs::exists(path(name + "-g.jpg"))) << name;
    }
}

TEST_F(JpegMarkers, FatalLibraryErrorFailsAndKeepsTheEarlierFile) {
    auto plugin = loadPlugin("JPEG");
    ASSERT_TRUE(plugin);
    writeBytes(path("p.jpg"), {'o', 'l', 'd'});
    host::ExportOptions options;
    // A marker's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
    // payload.
    options.exif.assign(65534, 'x'); // one byte beyond what a marker can hold
    const auto image = host::layOut(makePicture(8, 8, 3, 8), 16, false);
    EXPECT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("p.jpg"), options), 4);
    EXPECT_EQ(readBytes(path("p.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"p.jpg"});
}

// What the compression glue does on its own, as the programs' index files will use it.
TEST(JpegGlue, RoundTripAndFatalErrorsEndCleanly) {
    jpeg::CompressSettings s;
    s.width = 16;
    s.height = 8;
    s.input = jpeg::InputKind::Grey;
    s.quality = 100;
    jpeg::JpegEncoder encoder;
    ASSERT_TRUE(encoder.start(s));
    std::vector<std::uint8_t> row(16);
    for (int y = 0; y < 8; ++y) {
        // A ramp from 0 to 240 that still fits in a byte and runs across two 8-pixel blocks, the
        // same in every row.
        for (int x = 0; x < 16; ++x) row[x] = static_cast<std::uint8_t>(x * 16);
        ASSERT_TRUE(encoder.writeRow(row.data()));
    }
    ASSERT_TRUE(encoder.finish());
    auto decoded = jpeg::decodeJpeg(encoder.output());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 16);
    EXPECT_EQ(decoded->components, 1);
    // JPEG loses a little even at quality 100, so each value may be off by 2. The first 16 pixels
    // are the top row.
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(decoded->pixels[x], x * 16, 2);

    // Noise at full quality compresses to more than the first block of output: the block grows.
    jpeg::CompressSettings noisy = s;
    // A grey picture of this size is 1 MiB of raw pixels, the figure the output size is compared
    // with below.
    noisy.width = noisy.height = 1024;
    jpeg::JpegEncoder large;
    ASSERT_TRUE(large.start(noisy));
    std::vector<std::uint8_t> noise(1024);
    std::uint32_t seed = 12345;
    for (int y = 0; y < 1024; ++y) {
        // The multiplication is meant to wrap at 32 bits. The top byte is used because the low
        // bits of such a generator repeat after short periods, and the fixed seed gives the same
        // noise in every run.
        for (auto& v : noise) v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        ASSERT_TRUE(large.writeRow(noise.data()));
    }
    ASSERT_TRUE(large.finish());
    EXPECT_GT(large.output().size(), 1u << 20);
    const auto bigDecoded = jpeg::decodeJpeg(large.output());
    ASSERT_TRUE(bigDecoded);
    EXPECT_EQ(bigDecoded->height, 1024);
    // FF D9 is the end-of-image marker, so the tail of the stream has survived the growth of the
    // block.
    EXPECT_EQ(large.output()[large.output().size() - 2], 0xFF);
    EXPECT_EQ(large.output().back(), 0xD9);

    // A marker beyond the JPEG limit and a row after the last are libjpeg's fatal errors.
    std::vector<std::uint8_t> tooLong(65534, 1);
    jpeg::CompressSettings big = s;
    big.app1 = tooLong;
    jpeg::JpegEncoder refused;
    // The marker makes start itself fail, before any row. The failure must stick: a later writeRow
    // returns false as well.
    EXPECT_FALSE(refused.start(big));
    EXPECT_TRUE(refused.failed());
    EXPECT_FALSE(refused.writeRow(row.data()));

    // A start-of-image marker followed by bytes that form no marker, then no data at all: both
    // must come back as an empty result.
    EXPECT_FALSE(jpeg::decodeJpeg(std::vector<std::uint8_t>{0xFF, 0xD8, 0x00, 0x11}));
    EXPECT_FALSE(jpeg::decodeJpeg({}));
}

} // namespace
} // namespace pexora::exporters::testing
