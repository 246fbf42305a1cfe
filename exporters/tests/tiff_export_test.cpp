// The TIFF plug-in against libtiff's tools, exiftool and ImageMagick: every writable type code
// from each source, both row orders, and the fields, profile and Exif data it carries.
#include <cstring>
#include <regex>

#include "exif_fixture.h"
#include "exporters/tiff/exif_block.h"
#include "exporters/tiff/tiff_fields.h"
#include "exporters/tiff/tiff_writer.h"
#include "platform/clock.h"
#include "platform/bytes.h"
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

using host::EntryPoint;
using host::SourceKind;

// None stands for an empty palette; the others select a branch of paletteFor. caseName indexes its
// name table by these values, so the two orders must match.
enum class Palette { None, Grey, WhiteFirst, Colour };

// One row of the table: the type code to export, the shape of the picture it is made from, and
// what tiffinfo must report for the result.
struct CodeCase {
    int code;
    int pictureChannels, pictureBits;
    Palette palette;
    const char* photometric; // as tiffinfo names it
};

// Builds four bytes per entry in the order the writer reads them: blue, green, red and one it
// ignores. The grey ramp divides by entries - 1, so it needs at least two entries; with two it
// yields 0 and 255.
std::vector<std::uint8_t> paletteFor(Palette kind, int entries) {
    std::vector<std::uint8_t> p;
    for (int i = 0; i < entries; ++i) {
        switch (kind) {
        case Palette::WhiteFirst: {
            // Only entry 0 is white. A first entry that is not black is what makes photometricOf
            // choose min-is-white for code 1.
            const auto v = static_cast<std::uint8_t>(i == 0 ? 255 : 0);
            p.insert(p.end(), {v, v, v, 0});
            break;
        }
        case Palette::Colour:
            // The products wrap at 256, but 7 and 13 are odd, so each component still takes a
            // different value for each of up to 256 entries. Entry 1 is blue 7, green 254, red 18,
            // which would expose swapped components.
            p.insert(p.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 13 + 5), 0});
            break;
        default: {
            const auto v = static_cast<std::uint8_t>(255 * i / (entries - 1));
            p.insert(p.end(), {v, v, v, 0});
        }
        }
    }
    return p;
}

// The rows cover each code that writableCode accepts. Code 1 appears with both palette polarities
// and code 8 with and without a palette, because the photometric field depends on the palette
// there.
const CodeCase kCodes[] = {
    {1, 1, 8, Palette::Grey, "min-is-black"},
    {1, 1, 8, Palette::WhiteFirst, "min-is-white"},
    {4, 1, 8, Palette::Colour, "palette color"},
    {8, 1, 8, Palette::Colour, "palette color"},
    {8, 1, 8, Palette::None, "min-is-black"},
    {10, 1, 16, Palette::None, "min-is-black"},
    {11, 3, 8, Palette::None, "RGB color"},
    {12, 3, 8, Palette::None, "RGB color"},
    {13, 3, 16, Palette::None, "RGB color"},
    {14, 1, 8, Palette::None, "min-is-black"},
    {16, 3, 8, Palette::None, "RGB color"},
    {17, 3, 8, Palette::None, "RGB color"},
    {18, 3, 16, Palette::None, "RGB color"},
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << "code " << c.code << " (" << c.photometric << ")"; }

using TiffParam = std::tuple<CodeCase, SourceKind, bool>;

class TiffCodes : public ScratchFolder, public ::testing::WithParamInterface<TiffParam> {};

// Exports one picture, then lets tiffinfo judge the fields and ImageMagick the pixels, so the
// writer is not checked by its own code.
TEST_P(TiffCodes, FileShowsThePictureAndToolsAgree) {
    const auto& [c, source, bottomUp] = GetParam();
    auto plugin = loadPlugin("TIFF");
    ASSERT_TRUE(plugin);
    const auto picture = makePicture(37, 23, c.pictureChannels, c.pictureBits);
    // The palette size follows the index width: 1 bit gives 2 entries, 4 bits give 16 and 8 bits
    // give 256. The value is used only by cases that have a palette.
    const int entries = c.code == 1 ? 2 : c.code == 4 ? 16 : 256;
    auto image = host::layOut(picture, c.code, bottomUp, 4, 0,
                              c.palette == Palette::None ? std::vector<std::uint8_t>{} : paletteFor(c.palette, entries));
    ASSERT_TRUE(image);
    if (c.palette == Palette::None && c.code == 8) image->palette.clear(); // indexes written as grey

    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, source, *image, path("out.tif"), {}), 0);
    const auto info = run("tiffinfo '" + path("out.tif").string() + "'");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.err, "") << "tiffinfo warned";
    EXPECT_NE(info.out.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << info.out;
    // Expected for bottom-up sources too: the writer reverses the rows itself and does not record
    // a different orientation.
    EXPECT_NE(info.out.find("Orientation: row 0 top, col 0 lhs"), std::string::npos);
    EXPECT_NE(info.out.find("Resolution: 300, 300 pixels/inch"), std::string::npos);

    auto expected = host::appearance(*image);
    if (!image->palette.empty() || c.palette == Palette::None) {
        ASSERT_TRUE(host::writePnm(path("expected.pnm"), expected));
        EXPECT_EQ(differingPixels(path("out.tif"), path("expected.pnm")), "0");
    }
    // The listing must match exactly, so a temporary file left beside the output fails the test as
    // well.
    EXPECT_EQ(folderNames(dir_), (std::vector<std::string>{"expected.pnm", "out.tif"}));
}

// GoogleTest needs unique names made of letters, digits and underscores. The palette part keeps
// the two rows of code 1 and of code 8 apart: "Code8ColourMappingBottomUp" against
// "Code8MappingBottomUp".
std::string caseName(const ::testing::TestParamInfo<TiffParam>& info) {
    const auto& c = std::get<0>(info.param);
    const auto source = std::get<1>(info.param);
    const bool bottomUp = std::get<2>(info.param);
    static const char* kPalettes[] = {"", "Grey", "WhiteFirst", "Colour"};
    return "Code" + std::to_string(c.code) + kPalettes[static_cast<int>(c.palette)] +
           sourceAndOrderName(source, bottomUp);
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, TiffCodes,
    withEverySource(kCodes), caseName);

class TiffFields : public ScratchFolder {};

// The directory as tiffdump lists it.
std::string dump(const fs::path& file) {
    const auto r = run("tiffdump '" + file.string() + "'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST_F(TiffFields, RowsPerStripDateTimeTextTagsAndIccProfile) {
    auto plugin = loadPlugin("TIFF");
    ASSERT_TRUE(plugin);
    // 1000 pixels of 3 bytes make a 3000-byte row, and 8192 / 3000 gives 2 rows per strip. The
    // third row therefore ends up alone in a short last strip.
    auto image = host::layOut(makePicture(1000, 3, 3, 8), 16, false);
    ASSERT_EQ(image->rowBytes, 3000);

    host::ExportOptions options;
    options.icc = sampleIccProfile();
    auto tag = [](std::int32_t number, const char* text) {
        TiffTextTag t{};
        t.tag = number;
        std::strncpy(t.text, text, sizeof t.text);
        return t;
    };
    // Tag 270 comes twice to show that the later text replaces the earlier one, and 315 is not
    // among the tags the writer passes on.
    options.textTags = {tag(270, "first description"), tag(271, "Maker"), tag(315, "an artist is ignored"),
                        tag(270, "second description"), tag(305, "")};
    // A text that fills all 64 bytes without a NUL is read no further than its record.
    std::memset(options.textTags.back().text, 'S', sizeof options.textTags.back().text);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("a.tif"), options), 0);

    const std::string d = dump(path("a.tif"));
    EXPECT_NE(d.find("RowsPerStrip (278) SHORT (3) 1<2>"), std::string::npos) << d;
    // The count includes the terminating NUL: 18 characters and 1 make 19.
    EXPECT_NE(d.find("ImageDescription (270) ASCII (2) 19<second description\\0>"), std::string::npos) << d;
    EXPECT_NE(d.find("Make (271) ASCII (2) 6<Maker\\0>"), std::string::npos) << d;
    // The 64 bytes of the record plus the NUL added in the file make 65.
    EXPECT_NE(d.find("Software (305) ASCII (2) 65<SSSS"), std::string::npos) << d;
    EXPECT_EQ(d.find("(315)"), std::string::npos) << d;
    // The plug-in stamps the file from the real clock, so only the shape can be checked: 19
    // characters and a NUL.
    EXPECT_TRUE(std::regex_search(d, std::regex(R"(DateTime \(306\) ASCII \(2\) 20<\d{4}:\d\d:\d\d \d\d:\d\d:\d\d\\0>)"))) << d;

    // The profile is extracted as raw bytes and must equal the input exactly, not just be present.
    const auto icc = run("exiftool -b -ICC_Profile '" + path("a.tif").string() + "' > '" + path("icc.out").string() + "'");
    EXPECT_EQ(icc.exitCode, 0) << icc.err;
    EXPECT_EQ(readBytes(path("icc.out")), options.icc);

    // A 9000-byte row is larger than the 8192-byte target, so the division gives 0 and the minimum
    // of one row per strip applies.
    image = host::layOut(makePicture(3000, 2, 3, 8), 16, false);
    ASSERT_EQ(image->rowBytes, 9000);
    ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, SourceKind::Memory, *image, path("b.tif"), {}), 0);
    EXPECT_NE(dump(path("b.tif")).find("RowsPerStrip (278) SHORT (3) 1<1>"), std::string::npos);
}

TEST(TiffFieldValues, DateTimeAndRowsPerStrip) {
    // The fourth value, 3, does not show in the text: the hour is the 5 that follows it.
    EXPECT_EQ(tiffDateTime({2025, 1, 1, 3, 5, 6, 7, 0}), "2025:01:01 05:06:07");
    EXPECT_EQ(tiffRowsPerStrip(3000), 2u);
    EXPECT_EQ(tiffRowsPerStrip(9000), 1u);
    // A one-byte row gives the largest count the function can return.
    EXPECT_EQ(tiffRowsPerStrip(1), 8192u);
}

// The time stamp is the writer's clock: with the clock pinned the field holds its time, and two
// exports of one image are the same file byte for byte.
TEST_F(TiffFields, DateTimeComesFromTheClock) {
    const auto image = host::layOut(makePicture(40, 3, 3, 8), 16, false);
    ASSERT_TRUE(image);
    platform::ManualClock clock(0, {2031, 12, 24, 3, 23, 59, 58, 0});
    // The request is filled by hand and goes straight to writeTiff, because the plug-in's own
    // entry uses the module clock and would not see the pinned one.
    ExportRequest request;
    request.typeCode = 16;
    request.source.pixels = image->bytes.data();
    request.width = image->width;
    request.height = image->height;
    request.resolutionX = request.resolutionY = 300;
    request.rowBytes = image->rowBytes;
    request.channels = 3;
    request.bitsPerChannel = 8;
    for (const char* name : {"pinned-1.tif", "pinned-2.tif"}) {
        // request.path only points at these characters, so the string needs a name that lives
        // until writeTiff has returned.
        const std::string file = path(name).string();
        request.path = file.c_str();
        ASSERT_EQ(writeTiff(request, clock), 0);
    }
    EXPECT_NE(dump(path("pinned-1.tif")).find("DateTime (306) ASCII (2) 20<2031:12:24 23:59:58\\0>"), std::string::npos)
        << dump(path("pinned-1.tif"));
    EXPECT_EQ(readBytes(path("pinned-1.tif")), readBytes(path("pinned-2.tif")));
}

TEST_F(TiffFields, CompleteExifValidatesAndTheCallersBlockIsUntouched) {
    auto plugin = loadPlugin("TIFF");
    ASSERT_TRUE(plugin);
    for (const SourceKind source : {SourceKind::Memory, SourceKind::Mapping, SourceKind::File}) {
        // An odd width makes the data end on an odd offset: the directory must still start on an even one.
        auto image = host::layOut(makePicture(33, 7, 1, 8), 14, false, 1);
        host::ExportOptions options;
        options.exif = exifDirectory(ExifFor::Tiff, 0);
        // Relocation patches offsets, and this copy shows that it does so in a buffer of its own
        // and not in the caller's block.
        const auto original = options.exif;
        ASSERT_EQ(host::runExport(*plugin, EntryPoint::Map, source, *image, path("e.tif"), options), 0);
        EXPECT_EQ(options.exif, original);

        const auto validate = run("exiftool -validate -warning -a '" + path("e.tif").string() + "'");
        EXPECT_EQ(validate.exitCode, 0) << validate.err;
        // Compared as a whole, so a single warning line from exiftool is enough to fail.
        EXPECT_EQ(validate.out, "Validate                        : OK\n");
        const auto values = run("exiftool -s -s -s -ExposureTime -FNumber -DateTimeOriginal '" +
                                path("e.tif").string() + "'");
        EXPECT_EQ(values.out, std::string("1/125\n2.8\n") + kExifDateTimeOriginal + "\n");
        EXPECT_EQ(run("tiffinfo '" + path("e.tif").string() + "'").err, "");
        std::smatch offset;
        const std::string d = dump(path("e.tif"));
        // Captures the hexadecimal digits of the Exif pointer, which the next check parses in base
        // 16.
        ASSERT_TRUE(std::regex_search(d, offset, std::regex(R"(34665 \(0x8769\) IFD \(13\) 1<0x([0-9a-f]+)>)"))) << d;
        // The 8-byte header and 33 * 7 = 231 bytes of samples end at 239; the pad byte moves the
        // directory to 240.
        EXPECT_EQ(std::stoul(offset[1].str(), nullptr, 16) % 2, 0u) << "the Exif directory starts on an odd offset";
    }
}

// Exif relocation: offsets move by the block's position in the file.
TEST(ExifBlock, ValuesBeyondFourBytesAndDirectoryPointersMove) {
    // The block is laid out by hand, and each offset written in an entry must match where its data
    // lands. Entries start 2 bytes after a directory's count and take 12 bytes each, so the first
    // four stand at 2, 14, 26 and 38, with the next pointer at 50.
    bytes::Writer w;
    w.u16(4);
    w.u16(0x010E); w.u16(2); w.u32(20); w.u32(58);  // text at 58: moves
    w.u16(0x0128); w.u16(3); w.u32(2); w.u32(0x00020001); // two shorts in the entry: unchanged
    w.u16(0x927C); w.u16(7); w.u32(30); w.u32(78);  // maker note directory at 78
    w.u16(0xA005); w.u16(4); w.u32(1); w.u32(110);  // interoperability directory at 110
    w.u32(130);                                      // a next directory at 130
    // The next pointer ends at 54; four zeros bring the text to 58, where its entry expects it.
    w.zeros(58 - w.size());
    w.fixedString("twenty bytes of text", 20);
    // The maker note: a directory of two entries whose first value reads "TVN0".
    w.u16(2);
    w.u16(1); w.u16(7); w.u32(4); w.fixedString("TVN0", 4);
    w.u16(2); w.u16(2); w.u32(6); w.u32(104);
    // The two entries already end at 104, where the second one points. There is no next pointer in
    // between, and the relocator does not look for one in a maker note.
    w.zeros(104 - w.size());
    w.fixedString("notes", 6);
    w.u16(1);                                        // interoperability: one entry
    // This value and the one in the next directory share the data at 148. Each entry has its own
    // offset field, so both must move, once each.
    w.u16(2); w.u16(2); w.u32(8); w.u32(148);
    w.u32(0);
    w.zeros(130 - w.size());
    w.u16(1);                                        // the next directory: one entry
    w.u16(0x0131); w.u16(2); w.u32(8); w.u32(148);
    w.u32(0);
    w.fixedString("software", 8);
    const auto block = w.take();

    const auto moved = relocateExifBlock(block, 100000);
    ASSERT_TRUE(moved);
    bytes::Reader r(*moved);
    // An entry's value follows its tag, type and count, which take 2 + 2 + 4 = 8 bytes.
    auto valueAt = [&](std::size_t entryOffset) { r.seek(entryOffset + 8); return r.u32(); };
    EXPECT_EQ(valueAt(2), 100058u);
    EXPECT_EQ(valueAt(14), 0x00020001u);
    EXPECT_EQ(valueAt(26), 100078u);
    EXPECT_EQ(valueAt(38), 100110u);
    r.seek(50);
    EXPECT_EQ(r.u32(), 100130u);
    // The bytes 54 56 4E 30 read as a little-endian number. Four bytes fit in the entry, so they
    // are data and not an offset.
    EXPECT_EQ(valueAt(80), 0x304E5654u); // "TVN0" stays
    EXPECT_EQ(valueAt(92), 100104u);
    EXPECT_EQ(valueAt(112), 100148u);
    EXPECT_EQ(valueAt(132), 100148u);

    // Any other maker note is left as it is.
    auto foreign = block;
    // Changes the first value to "XVN0", so the note is no longer recognised as a directory. The
    // second entry's offset, at 92 + 8, must then stay 104.
    foreign[80 + 8] = 'X';
    const auto movedForeign = relocateExifBlock(foreign, 100000);
    ASSERT_TRUE(movedForeign);
    bytes::Reader f(*movedForeign);
    f.seek(92 + 8);
    EXPECT_EQ(f.u32(), 104u);
}

TEST(ExifBlock, MalformedBlocksAreRefused) {
    const std::uint32_t kPosition = 1000;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    // Builds a directory with one real entry, whatever count it claims, and a zero next pointer.
    // That takes 18 bytes, so a value at 18 is the first position behind it; zeros fill the block
    // up to size.
    auto make = [](std::uint16_t count, std::uint16_t tag, std::uint16_t type, std::uint32_t n, std::uint32_t value,
                   std::size_t size) {
        bytes::Writer w;
        w.u16(count);
        w.u16(tag); w.u16(type); w.u32(n); w.u32(value);
        w.u32(0);
        w.zeros(size > w.size() ? size - w.size() : 0);
        return w.take();
    };
    // In 40-byte blocks, five entries would need 62 bytes, 30 bytes at 18 would end at 48, and a
    // pointer to 400 is outside. The third case asks for 8 * 0xFFFFFFFF bytes, which only a 64-bit
    // product holds.
    const Case cases[] = {
        {"entry table longer than the block", make(5, 0x010E, 2, 8, 18, 40)},
        {"value past the end", make(1, 0x010E, 2, 30, 18, 40)},
        {"count that overflows", make(1, 0x010E, 5, 0xFFFFFFFF, 18, 40)},
        {"sub-directory pointer outside", make(1, 0xA005, 4, 1, 400, 40)},
    };
    for (const auto& c : cases) EXPECT_FALSE(relocateExifBlock(c.block, kPosition)) << c.what;
    // The block itself is well formed, so the position alone causes the refusal: 0xFFFFFFF0 + 18
    // is 0x100000002.
    EXPECT_FALSE(relocateExifBlock(make(1, 0x010E, 2, 8, 18, 40), 0xFFFFFFF0u)) << "offset beyond 32 bits";

    // Directory chains that come back on themselves would be written as endless chains.
    auto chain = [](std::vector<std::uint32_t> nextOf) {   // empty directories 8 bytes apart
        bytes::Writer w;
        // Count, next pointer and two zeros make 8 bytes, so directory i stands at 8 * i and {8,
        // 16, 0} runs from 0 to 8 to 16 and ends.
        for (std::uint32_t next : nextOf) {
            w.u16(0);
            w.u32(next);
            w.zeros(2);
        }
        return w.take();
    };
    EXPECT_TRUE(relocateExifBlock(chain({8, 16, 0}), kPosition)) << "a chain that ends";
    EXPECT_FALSE(relocateExifBlock(chain({8, 8}), kPosition)) << "a directory that is its own next";
    // The directory at 8 is still being relocated when 16 leads back to it, since a next directory
    // is followed before the current one returns.
    EXPECT_FALSE(relocateExifBlock(chain({8, 16, 8}), kPosition)) << "a chain that loops back";
    auto selfPointer = make(1, 0x8769, 4, 1, 20, 40);   // the Exif directory at 20 points to itself
    bytes::Writer sub;
    sub.u16(1);
    sub.u16(0x8769); sub.u16(4); sub.u32(1); sub.u32(20);
    sub.u32(0);
    const auto subBytes = sub.take();
    // The sub-directory takes 18 bytes, from 20 to 38, and so fits in the 40-byte block. Its only
    // entry points to 20 again.
    std::copy(subBytes.begin(), subBytes.end(), selfPointer.begin() + 20);
    EXPECT_FALSE(relocateExifBlock(selfPointer, kPosition)) << "a sub-directory that points to itself";
    // One byte cannot even hold the entry count.
    EXPECT_FALSE(relocateExifBlock(std::vector<std::uint8_t>{1}, kPosition));
}

} // namespace
} // namespace pexora::exporters::testing
