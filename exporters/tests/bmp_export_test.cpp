// The BMP plug-in: every accepted code from each source and row order against ImageMagick, and
// the header, palette and row padding read back field by field.
#include "platform/bytes.h"
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

using host::EntryPoint;
using host::SourceKind;

// One type code with the picture it needs. channels must suit the code or layOut returns nothing;
// palette asks the test to build a coloured palette in place of layOut's grey ramp.
struct BmpCase {
    int code, channels, rowAlign;
    bool palette;
};

const BmpCase kCodes[] = {
    {1, 1, 4, true}, {4, 1, 4, true}, {8, 1, 4, true}, {11, 3, 4, false},
    {14, 1, 4, false}, {16, 3, 4, false},
    {16, 3, 1, false}, // stored rows of 3 × 37 bytes; the file's rows end on 4 bytes
};

// GoogleTest finds this by argument type and prints the text for a failing parameter.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << "code " << c.code << ", rows aligned to " << c.rowAlign; }

using BmpParam = std::tuple<BmpCase, SourceKind, bool>;
class BmpCodes : public ScratchFolder, public ::testing::WithParamInterface<BmpParam> {};

// Compares the file with the stored image's own appearance, then checks the file's size by
// arithmetic. The width of 37 makes 1-bit and 4-bit rows end inside a byte, so mistakes in the
// last pixels and the padding show.
TEST_P(BmpCodes, FileShowsThePicture) {
    const auto& [c, source, bottomUp] = GetParam();
    auto plugin = loadPlugin("BMP");
    ASSERT_TRUE(plugin);
    std::vector<std::uint8_t> palette;
    const int entries = c.code == 1 ? 2 : c.code == 4 ? 16 : 256;
    // The three channels run differently, so swapped channels or a wrong entry change the colours:
    // entry 2 is blue 6, green 199, red 22. The casts let the red value wrap; entry 24 gives 264
    // and is stored as 8.
    for (int i = 0; c.palette && i < entries; ++i)
        palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(200 - i / 2),
                                       static_cast<std::uint8_t>(i * 11), 0});
    auto image = host::layOut(makePicture(37, 19, c.channels, 8), c.code, bottomUp, c.rowAlign, 0, palette);
    ASSERT_TRUE(image);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, source, *image, path("out.bmp"), {}), 0);
    // The expected picture comes from the stored image, not from makePicture, so that detail lost
    // when layOut reduces samples to indices is not held against the plug-in.
    ASSERT_TRUE(host::writePnm(path("expected.pnm"), host::appearance(*image)));
    EXPECT_EQ(differingPixels(path("out.bmp"), path("expected.pnm")), "0");

    const auto bytes = readBytes(path("out.bmp"));
    bytes::Reader r(bytes);
    r.skip(2);
    EXPECT_EQ(r.u32(), bytes.size()) << "file size field";
    const std::uint32_t bitsPerPixel = c.code == 1 ? 1 : c.code == 4 ? 4 : c.channels == 3 ? 24 : 8;
    // Rows in the file end on 4 bytes whatever the stored alignment: 37 pixels take 8 bytes at 1
    // bit, 20 at 4, 40 at 8 and 112 at 24.
    const std::uint32_t fileStride = (37 * bitsPerPixel + 31) / 32 * 4;
    // Code 14 carries no palette in memory, yet its file is expected to hold 256 grey entries. For
    // code 1 the size is 54 + 8 + 19 × 8 = 214 bytes.
    const std::uint32_t paletteEntries = c.channels == 3 ? 0 : c.code == 14 ? 256 : entries;
    EXPECT_EQ(bytes.size(), 54 + 4 * paletteEntries + 19 * fileStride);
}

// The alignment is part of the name because code 16 is listed twice and GoogleTest needs distinct
// names.
std::string caseName(const ::testing::TestParamInfo<BmpParam>& info) {
    const auto& c = std::get<0>(info.param);
    const auto source = std::get<1>(info.param);
    const bool bottomUp = std::get<2>(info.param);
    return "Code" + std::to_string(c.code) + "Align" + std::to_string(c.rowAlign) +
           sourceAndOrderName(source, bottomUp);
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, BmpCodes,
    withEverySource(kCodes), caseName);

class BmpLayout : public ScratchFolder {};

TEST_F(BmpLayout, HeaderFieldsOfASmallColourImage) {
    auto plugin = loadPlugin("BMP");
    ASSERT_TRUE(plugin);
    auto image = host::layOut(makePicture(3, 2, 3, 8), 11, true);
    // 3 pixels of 3 bytes are 9, padded to 12. That equals the file's row length, which lets the
    // last check compare the pixel bytes directly; two such rows after 54 header bytes make the 78
    // expected below.
    ASSERT_EQ(image->rowBytes, 12);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("s.bmp"), {}), 0);
    const auto bytes = readBytes(path("s.bmp"));
    ASSERT_EQ(bytes.size(), 78u);
    // The reads follow the header field by field, so leaving one out would shift the checks after
    // it.
    bytes::Reader r(bytes);
    EXPECT_EQ(r.fixedString(2), "BM");
    EXPECT_EQ(r.u32(), 78u);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 54u);
    EXPECT_EQ(r.u32(), 40u);
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u16(), 24);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 0u);
    // The resolution is stored per metre: 300 / 0.0254 is about 11811.02.
    EXPECT_EQ(r.i32(), 11811) << "300 dots per inch";
    EXPECT_EQ(r.i32(), 11811);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 0u);
    // Code 11 is stored blue first, as the file wants: the first row is the stored bottom row.
    EXPECT_TRUE(std::equal(bytes.begin() + 54, bytes.end(), image->bytes.begin()));
}

TEST_F(BmpLayout, GreyRampsRunFromBlackToWhite) {
    auto plugin = loadPlugin("BMP");
    ASSERT_TRUE(plugin);
    for (const int code : {1, 4, 14}) {
        auto image = host::layOut(makePicture(8, 2, 1, 8), code, true);
        // layOut has filled in a ramp of its own for codes 1 and 4. Clearing it makes the plug-in
        // supply the palette that is checked here.
        image->palette.clear();
        ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("g.bmp"), {}), 0);
        const auto bytes = readBytes(path("g.bmp"));
        const int entries = code == 1 ? 2 : code == 4 ? 16 : 256;
        for (int i = 0; i < entries; ++i) {
            // Works out to 0 and 255 for code 1, steps of 17 for code 4, and the index itself for
            // code 14.
            const auto v = static_cast<std::uint8_t>(255 * i / (entries - 1));
            EXPECT_EQ(bytes.at(54 + 4 * i), v) << code << " entry " << i;
            EXPECT_EQ(bytes.at(54 + 4 * i + 1), v);
            EXPECT_EQ(bytes.at(54 + 4 * i + 2), v);
            EXPECT_EQ(bytes.at(54 + 4 * i + 3), 0);
        }
    }
}

} // namespace
} // namespace pexora::exporters::testing
