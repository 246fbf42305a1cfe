// The bitmap class: standard tables, pixel access, drawing into bitmaps, and both stream forms
// against ImageMagick and Python PIL, with the headers the readers must refuse.
#include <gtest/gtest.h>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/tests/imaging_fixtures.h"
#include "platform/bytes.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

using testing::colours;
using testing::patterned;
using testing::quoted;
using testing::run;

// Checks the bitmap class from its standard colour tables through pixel access, copying and
// stretching to its two stream forms. Most tests build a bitmap with Create, a copy or a read,
// then compare its colours with a patterned source or with values worked out by hand. A refused
// creation or read must return 0 and leave the bitmap invalid. Table entries hold blue first,
// while pixel colours hold red in the low byte, so the helpers here and rgb() are not
// interchangeable.
ColourEntry grey(std::uint8_t v) { return {v, v, v, 0}; }
// Takes red first but stores blue first, as a BMP colour table does: rgbEntry(255, 0, 0) becomes
// {0, 0, 255, 0}.
ColourEntry rgbEntry(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

TEST(DibStandardTables, EightBitWithoutTableCarriesTheHalftoneTable) {
    CDibBitmap b;
    ASSERT_EQ(b.Create({5, 3}, 8), 1);
    EXPECT_EQ(b.Header().clrUsed, 256u);
    // 96 dpi is 96 / 0.0254 = 3779.5 pixels per metre, with the fraction dropped.
    EXPECT_EQ(b.Header().xPelsPerMeter, 3779);
    ASSERT_TRUE(b.Palette());
    const auto& t = *b.Palette();
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ(t[10], rgbEntry(0, 0, 0));
    // Entries 10 to 225 form a cube of six levels per channel, 51 apart, at index 10 + 36 * red +
    // 6 * green + blue. Levels 1, 2 and 3 give entry 61, which is (51, 102, 153).
    EXPECT_EQ(t[10 + 36 * 1 + 6 * 2 + 3], rgbEntry(51, 102, 153));
    EXPECT_EQ(t[225], rgbEntry(255, 255, 255));
    // Eight greys follow the cube in steps of 32, from 0 at entry 226 to 224 at entry 233; full
    // white comes separately at 234.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[226 + i], grey(static_cast<std::uint8_t>(32 * i))) << i;
    EXPECT_EQ(t[234], grey(255));
    for (int i = 235; i <= 245; ++i) EXPECT_EQ(t[i], grey(0)) << i;
    // The same grey also stands at 226 + 4 = 230, so a search of the table meets this lower entry
    // first.
    EXPECT_EQ(t[7], grey(128));  // the entry dithering picks for grey 128
    // A new bitmap is white: the first white entry of the table.
    EXPECT_EQ(b.GetPixel(4, 2), 0xFFFFFF);

    // Creating again on the same object replaces the earlier bitmap and its table.
    ASSERT_EQ(b.Create({2, 2}, 4), 1);
    EXPECT_EQ((*b.Palette())[9], rgbEntry(166, 202, 0));
    EXPECT_EQ((*b.Palette())[15], rgbEntry(42, 95, 255));
    ASSERT_EQ(b.Create({2, 2}, 1), 1);
    EXPECT_EQ(*b.Palette(), (std::vector<ColourEntry>{grey(0), grey(255)}));
}

TEST(DibQueries, DepthsAndTheirCodes) {
    struct Case { int bits, channels, bitsPerChannel, typeCode; bool table; };
    // At 16 bits the channel count and the bits per channel are both reported as 0, although the
    // bitmap itself is created.
    const Case cases[] = {{1, 1, 1, 1, true},   {4, 1, 4, 4, true},   {8, 1, 8, 8, true},
                          {16, 0, 0, 9, false}, {24, 3, 8, 11, false}, {32, 4, 8, 12, false}};
    for (const Case& c : cases) {
        CDibBitmap b;
        ASSERT_EQ(b.Create({3, 2}, c.bits), 1) << c.bits;
        EXPECT_EQ(b.GetChannelCount(), c.channels) << c.bits;
        EXPECT_EQ(b.GetBitsPerChannel(), c.bitsPerChannel) << c.bits;
        EXPECT_EQ(b.GetImageTypeCode(), c.typeCode) << c.bits;
        EXPECT_EQ(b.HasColorTable(), c.table) << c.bits;
        // Rows are rounded up to whole 32-bit words: three pixels at 24 bits give (72 + 31) / 32 =
        // 3 words, or 12 bytes, and at 1 bit a single word of 4.
        EXPECT_EQ(b.GetRowBytes(), (3u * c.bits + 31) / 32 * 4) << c.bits;
    }
    CDibBitmap none;
    EXPECT_EQ(none.Create({3, 2}, 2), 0);
    EXPECT_EQ(none.Create({0, 2}, 24), 0);
    EXPECT_FALSE(none.IsValid());
    // An empty bitmap still answers queries, with zeros and a null pointer, so callers can ask
    // before checking validity.
    EXPECT_EQ(none.GetSize(), (BitmapSize{0, 0}));
    EXPECT_EQ(none.GetBitsPerPixel(), 0);
    EXPECT_EQ(none.GetBits(), nullptr);
}

TEST(DibPixels, ReadWriteAndFillFromTheTopLeft) {
    CDibBitmap one;
    const std::vector<ColourEntry> inverted{grey(255), grey(0)};
    ASSERT_EQ(one.Create({9, 2}, 1, nullptr, inverted), 1);
    EXPECT_TRUE(one.SetPixel(8, 1, 1));
    EXPECT_TRUE(one.SetPixel(0, 1, 0));
    // A set bit reads 0 and a clear bit white, whatever the table says.
    EXPECT_EQ(one.GetPixel(8, 1), 0);
    EXPECT_EQ(one.GetPixel(0, 1), 0xFFFFFF);
    // Pixel 8 is the first one of the row's second byte, and the leftmost pixel of a byte is its
    // highest bit, hence index 1 and mask 0x80.
    EXPECT_EQ(one.GetBits()[1] & 0x80, 0x80) << "row 1 from the top is the bottom storage row";

    CDibBitmap eight;
    ASSERT_EQ(eight.Create({4, 4}, 8), 1);
    // Red level 5 with no green or blue is entry 190, pure red.
    EXPECT_TRUE(eight.SetPixel(3, 0, 10 + 36 * 5));
    EXPECT_EQ(eight.GetPixel(3, 0), 0x0000FF);  // red as 0x00BBGGRR
    EXPECT_FALSE(eight.SetPixel(4, 0, 1));
    // Reading outside the bitmap gives -1, which no 24-bit colour can equal; writing there returns
    // false.
    EXPECT_EQ(eight.GetPixel(-1, 0), -1);
    EXPECT_EQ(eight.GetPixel(0, 4), -1);

    const CDibBitmap deep = patterned(5, 4, 24);
    // The expected colour is (85, 60, 13). Three different values make a swapped channel show.
    EXPECT_EQ(deep.GetPixel(2, 1), rgb(2 * 37 + 11, 53 + 7, 2 * 5 + 3));
    CDibBitmap filled(&deep);
    EXPECT_TRUE(filled.Fill(0x80));
    for (const ColourRef c : colours(filled)) ASSERT_EQ(c, rgb(128, 128, 128));
    // The one byte is repeated in every channel of a deep bitmap; an 8-bit bitmap refuses the
    // fill.
    EXPECT_FALSE(eight.Fill(0x80));
    CDibBitmap four = patterned(4, 4, 4);
    // At 4 bits these calls refuse even a position inside the bitmap, so -1 does not always mean
    // out of range.
    EXPECT_EQ(four.GetPixel(1, 1), -1);
    EXPECT_FALSE(four.SetPixel(1, 1, 3));
}

TEST(DibCopies, CopyCreateFromRectAndPaste) {
    const CDibBitmap source = patterned(7, 5, 24);
    const CDibBitmap copy(&source);
    EXPECT_EQ(colours(copy), colours(source));
    const CDibBitmap eight = patterned(7, 5, 8);
    const CDibBitmap eightCopy(&eight);
    EXPECT_EQ(*eightCopy.Palette(), *eight.Palette());
    EXPECT_EQ(colours(eightCopy), colours(eight));
    const CDibBitmap nothing(nullptr);
    EXPECT_FALSE(nothing.IsValid());

    // A part at the same size copies; a part stretched takes, for each target pixel, the source
    // pixel at sourceLeft + x * sourceWidth / targetWidth.
    CDibBitmap part;
    ASSERT_EQ(part.CreateFromRect(source, {10, 10, 13, 12}, {2, 1, 5, 3}, 0), 1);
    // Only the size of the target rectangle counts here: from (10, 10) to (13, 12) makes a bitmap
    // of 3 by 2 that starts at its own origin.
    EXPECT_EQ(part.GetSize(), (BitmapSize{3, 2}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(part.ColourAt(x, y), source.ColourAt(2 + x, 1 + y));
    CDibBitmap stretched;
    ASSERT_EQ(stretched.CreateFromRect(source, {0, 0, 7, 4}, {1, 1, 4, 3}, 24), 1);
    // Columns 0 to 6 take source columns 1, 1, 1, 2, 2, 3, 3, and rows 0 to 3 take source rows 1,
    // 1, 2, 2, since the integer division drops the fraction.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(stretched.ColourAt(x, y), source.ColourAt(1 + x * 3 / 7, 1 + y * 2 / 4));
    // Beyond the source stays white; a clip keeps white outside it.
    CDibBitmap beyond;
    // The source is 7 wide, so target columns 0 and 1 have source columns 5 and 6 behind them, and
    // columns 2 and 3 have nothing. The clip lets only column 0 through.
    ASSERT_EQ(beyond.CreateFromRect(source, {0, 0, 4, 2}, {5, 0, 9, 2}, 24, Rect{0, 0, 1, 2}), 1);
    EXPECT_EQ(beyond.ColourAt(0, 0), source.ColourAt(5, 0));
    // Source column 6 exists for this pixel, so it is white because of the clip alone.
    EXPECT_EQ(beyond.ColourAt(1, 0), rgb(255, 255, 255));
    EXPECT_EQ(beyond.ColourAt(3, 1), rgb(255, 255, 255));

    // A deep picture drawn into a palette bitmap is dithered, and then the whole picture is
    // drawn, whatever the source rectangle; with noDither it takes the nearest entries.
    CDibBitmap eightFromDeep;
    ASSERT_EQ(eightFromDeep.CreateFromRect(source, {0, 0, 7, 4}, {1, 1, 4, 3}, 8), 1);
    CDibBitmap whole, dithered;
    // Builds the expected result in two steps: the whole 7 by 5 picture is scaled to 7 by 4 in
    // full colour, and only then dithered to the palette.
    ASSERT_EQ(whole.CreateFromRect(source, {0, 0, 7, 4}, {0, 0, 7, 5}, 24), 1);
    ASSERT_EQ(whole.ConvertTo8Bit(dithered), 1);
    EXPECT_EQ(colours(eightFromDeep), colours(dithered));
    CDibBitmap nearest;
    ASSERT_EQ(nearest.Create({7, 4}, 8), 1);
    ASSERT_EQ(source.DrawInto(nearest, {0, 0, 7, 4}, {1, 1, 4, 3}, std::nullopt, true), 1);
    // The pixel comes from source (1, 1). With cube levels 51 apart, 48 and 60 both go to 51, and
    // 8 goes to 0.
    EXPECT_EQ(nearest.GetPixel(0, 0), rgb(51, 51, 0)) << "nearest to (48, 60, 8)";

    // Paste puts the source's top-left on the rectangle's and clips at the edges.
    CDibBitmap canvas;
    // The odd background colour shows which pixels the paste left alone.
    ASSERT_EQ(canvas.Create({6, 4}, 24, nullptr, {}, rgb(1, 2, 3)), 1);
    // With the top at -1 the source's first row falls outside, so canvas (4, 0) takes source (0,
    // 1); only two source columns fit before the right edge.
    ASSERT_EQ(canvas.Paste(source, {4, -1, 11, 4}), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(canvas.ColourAt(x, y), x >= 4 ? source.ColourAt(x - 4, y + 1) : rgb(1, 2, 3)) << x << "," << y;
    // An 8-bit source is not converted for a 24-bit canvas: the paste is refused.
    EXPECT_EQ(canvas.Paste(eight, {0, 0, 1, 1}), 0);
    // A rectangle starting just past the right edge draws nothing and still counts as success.
    EXPECT_EQ(canvas.Paste(source, {6, 0, 9, 2}), 1);
}

TEST(DibResources, PlaceholdersLoadByIdAndFilesByExtension) {
    for (const int id : {1003, 1004}) {
        CDibBitmap b;
        ASSERT_EQ(b.LoadResourceBitmap(id), 1) << id;
        EXPECT_TRUE(b.HasBits());
        EXPECT_EQ(b.GetSize().cx, 96);
    }
    CDibBitmap missing;
    EXPECT_EQ(missing.LoadResourceBitmap(4242), 0);
    EXPECT_FALSE(missing.IsValid());

    pexora::testing::TempDir dir;
    const CDibBitmap source = patterned(5, 3, 24);
    // The capitals in the name check that the extension is matched whatever its case.
    ASSERT_TRUE(testing::writeBmpFile(source, dir / "a.BMP"));
    std::filesystem::copy_file(dir / "a.BMP", dir / "a.dat");
    CDibBitmap b;
    EXPECT_EQ(b.LoadFile(dir / "a.BMP"), 1);
    EXPECT_EQ(colours(b), colours(source));
    // The bytes are the same as in a.BMP, so only the extension causes the refusal; passing true
    // as the second argument lifts that check.
    EXPECT_EQ(b.LoadFile(dir / "a.dat"), 0);
    EXPECT_EQ(b.LoadFile(dir / "a.dat", true), 1);
    EXPECT_EQ(b.LoadFile(dir / "none.bmp"), 0);
}

TEST(DibStreams, FileLayoutFieldByField) {
    const CDibBitmap eight = patterned(5, 3, 8);
    MemoryStream out;
    ASSERT_EQ(eight.WriteBmp(out, 96.0f), 1);
    bytes::Reader r(out.Data());
    EXPECT_EQ(r.u8(), 'B');
    EXPECT_EQ(r.u8(), 'M');
    // Five 8-bit pixels are padded to 8 bytes a row, so the size is 24 + 1024 + 54 = 1102. The
    // reader moves on with each call, so the order of these checks is the layout of the file.
    EXPECT_EQ(r.u32(), 8u * 3 + 4 * 256 + 54);
    r.skip(4);
    // The pixels start after the 14-byte file header, the 40-byte information header and 256
    // entries of 4 bytes, at 1078.
    EXPECT_EQ(r.u32(), 4u * 256 + 54);
    EXPECT_EQ(r.u32(), 40u);
    EXPECT_EQ(r.i32(), 5);
    EXPECT_EQ(r.i32(), 3);
    // Passes over planes, bit count, compression and image size, which take 2 + 2 + 4 + 4 bytes.
    r.skip(12);
    EXPECT_EQ(r.i32(), 3779);
    EXPECT_EQ(r.i32(), 3779);
    EXPECT_EQ(out.Data().size(), 54u + 4 * 256 + 8 * 3);

    MemoryStream at300;
    ASSERT_EQ(eight.WriteBmp(at300, 300.0f), 1);
    bytes::Reader r300(at300.Data());
    // The horizontal resolution lies 24 bytes into the information header, which itself begins at
    // byte 14.
    r300.skip(38);
    EXPECT_EQ(r300.i32(), 11811);

    MemoryStream body;
    ASSERT_EQ(eight.WriteBmpStream(body, 96.0f), 1);
    // The stream form is the same file without its 14-byte file header, which is also what the
    // packed reader takes.
    EXPECT_EQ(body.Data(), std::vector<std::uint8_t>(out.Data().begin() + 14, out.Data().end()));
    CDibBitmap packed;
    ASSERT_EQ(packed.CreateFromPackedDib(body.Data()), 1);
    EXPECT_EQ(colours(packed), colours(eight));
}

TEST(DibStreams, WithoutBmSignatureTheDeviceRecordIsRead) {
    bytes::Writer w;
    // The leading zero type puts two zero bytes where a BMP file has its signature, and that
    // selects this form.
    for (const std::int32_t v : {0, 3, 2, 4}) w.i32(v);  // type, width, height, bytes per row
    w.u16(1);
    w.u16(8);
    w.zeros(4);
    // Two rows of three palette indices, each padded to the four bytes a row given in the header.
    w.raw(std::vector<std::uint8_t>{10, 225, 234, 0, 7, 8, 9, 0});
    MemoryStream in(w.take());
    CDibBitmap b;
    ASSERT_EQ(b.Read(in), 1);
    EXPECT_TRUE(b.IsDeviceDependent());
    EXPECT_FALSE(b.HasBits());
    EXPECT_EQ(b.GetBits(), nullptr);
    EXPECT_EQ(b.GetSize(), (BitmapSize{3, 2}));
    ASSERT_TRUE(b.Palette());
    EXPECT_EQ(b.Palette()->size(), 256u);  // the standard table of the depth
    // Index 225 is white and stands second in the record's first row, so these rows run from the
    // top, unlike those of a BMP file.
    EXPECT_EQ(b.ColourAt(1, 0), rgb(255, 255, 255));

    // Written back in the same form, and read again.
    MemoryStream again;
    ASSERT_EQ(b.WriteBmp(again, 96.0f), 1);
    EXPECT_EQ(again.Data(), in.Data());

    // A section made device-dependent keeps its picture and palette.
    CDibBitmap section = patterned(5, 3, 24);
    const auto before = colours(section);
    ASSERT_EQ(section.ConvertToDeviceDependent(32), 1);
    EXPECT_FALSE(section.HasBits());
    EXPECT_EQ(colours(section), before);
    MemoryStream ddb;
    ASSERT_EQ(section.WriteBmp(ddb, 96.0f), 1);
    // Goes back to the start, so that the read begins at the record and not behind what was just
    // written.
    ddb.Seek(0);
    CDibBitmap read;
    ASSERT_EQ(read.Read(ddb), 1);
    EXPECT_EQ(colours(read), before);
    // A copy of a device-dependent bitmap has no bits to copy: white.
    const CDibBitmap white(&section);
    for (const ColourRef c : colours(white)) ASSERT_EQ(c, rgb(255, 255, 255));
}

// Headers a reader cannot honour leave the bitmap empty with 0: the fields of a valid file
// patched one at a time, and the file cut at every boundary.
TEST(DibStreams, MalformedAndTruncatedHeadersAreRefused) {
    MemoryStream valid;
    ASSERT_EQ(patterned(5, 3, 8).WriteBmp(valid, 96.0f), 1);
    const std::vector<std::uint8_t> file = valid.Data();
    // Offsets count from the start of the file. The value is written low byte first into the given
    // number of bytes, so 5000 becomes 0x88, 0x13, 0, 0.
    struct Patch { const char* what; std::size_t offset; std::uint32_t value; int bytes; };
    // Each patch breaks one field of the 5 by 3 file. Height 4 would need 32 bytes of pixels where
    // 24 follow, and 257 colours are one more than an 8-bit index can reach. Negative heights,
    // which the BMP format uses for rows stored from the top, are refused as well.
    const Patch patches[] = {
        {"bit count 2", 28, 2, 2},         {"bit count 0", 28, 0, 2},        {"bit count 15", 28, 15, 2},
        {"bit count 64", 28, 64, 2},       {"width 0", 18, 0, 4},            {"width -5", 18, 0xFFFFFFFB, 4},
        {"height 0", 22, 0, 4},            {"height -3", 22, 0xFFFFFFFD, 4}, {"width huge", 18, 0x7FFFFFFF, 4},
        {"header size 12", 14, 12, 4},     {"header past the end", 14, 5000, 4},
        {"run-length compression", 30, 1, 4}, {"bit fields on 8 bits", 30, 3, 4},
        {"image larger than the stream", 22, 4, 4},
        {"11,558,912 colours: a table that cannot be held", 46, 11558912, 4},
        {"257 colours", 46, 257, 4},
    };
    for (const Patch& p : patches) {
        auto bytes = file;
        for (int i = 0; i < p.bytes; ++i) bytes[p.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(p.value >> (8 * i));
        MemoryStream in(bytes);
        CDibBitmap b;
        EXPECT_EQ(b.Read(in), 0) << p.what;
        EXPECT_FALSE(b.IsValid()) << p.what;
        CDibBitmap packed;
        // Every patched offset is 14 or more, so the damage is still there once the file header is
        // cut off, and the packed reader must refuse it too.
        EXPECT_EQ(packed.CreateFromPackedDib(std::span(bytes).subspan(14)), 0) << p.what;
    }
    // The cuts leave nothing, the signature, the file header, part of the information header, both
    // headers without a table, a table one byte short, and pixels one byte short.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{14}, std::size_t{30}, std::size_t{54},
                                  std::size_t{54 + 1023}, file.size() - 1}) {
        MemoryStream in(std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        CDibBitmap b;
        EXPECT_EQ(b.Read(in), 0) << "cut at " << cut;
        EXPECT_FALSE(b.IsValid()) << "cut at " << cut;
    }

    // The last member is the number of pixel bytes that follow the record's header, so a case can
    // supply fewer than its rows need.
    struct Record { const char* what; std::int32_t width, height, rowBytes; std::uint16_t bits; std::size_t data; };
    // Three pixels need 3 bytes a row at 8 bits and 9 at 24, so rows of 2 and of 8 bytes are too
    // short. In the last case height times row bytes no longer fits in 32 bits.
    const Record records[] = {
        {"width 0", 0, 2, 4, 8, 8},          {"height -1", 3, -1, 4, 8, 8},     {"row bytes 0", 3, 2, 0, 8, 8},
        {"rows shorter than the pixels", 3, 2, 2, 8, 8}, {"24 bits in 8 bytes a row", 3, 2, 8, 24, 16},
        {"bit count 3", 3, 2, 4, 3, 8},       {"bits cut short", 3, 2, 4, 8, 7},   {"huge", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 8, 8},
    };
    for (const Record& rec : records) {
        bytes::Writer w;
        for (const std::int32_t v : {0, rec.width, rec.height, rec.rowBytes}) w.i32(v);
        w.u16(1);
        w.u16(rec.bits);
        w.zeros(4 + rec.data);
        MemoryStream in(w.take());
        CDibBitmap b;
        EXPECT_EQ(b.Read(in), 0) << rec.what;
        EXPECT_FALSE(b.IsValid()) << rec.what;
    }
}

// Files we write, read by ImageMagick and Python PIL; and files they write, read by us.
class DibForeignReaders : public ::testing::TestWithParam<int> {};

TEST_P(DibForeignReaders, OurFilesTheirPixelsAndBack) {
    const int bits = GetParam();
    pexora::testing::TempDir dir;
    const CDibBitmap source = patterned(13, 7, bits);
    for (const float dpi : {96.0f, 300.0f}) {
        const auto ours = dir / ("ours" + std::to_string(static_cast<int>(dpi)) + ".bmp");
        ASSERT_TRUE(testing::writeBmpFile(source, ours, dpi));
        // A hundred times the resolution per centimetre is the resolution per metre, the unit the
        // file stores.
        const std::string ppm = dpi == 96.0f ? "3779" : "11811";
        // ImageMagick reports the resolution per centimetre.
        EXPECT_EQ(run("identify -units PixelsPerCentimeter -format '%w %h %[fx:round(resolution.x*100)] "
                      "%[fx:round(resolution.y*100)]' " + quoted(ours)),
                  "13 7 " + ppm + " " + ppm);
        // PIL's pixels, row by row from the top, as hexadecimal RGB.
        const std::string pil = run("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                    "print(im.info.get('dpi')); print(''.join('%02x%02x%02x' % p for p in im.convert('RGB').getdata()))\" " +
                                    quoted(ours));
        std::string expected;
        char hex[8];
        for (const ColourRef c : colours(source)) {
            // Red is in the low byte of the colour, so it is printed first, in the order PIL
            // gives.
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            expected += hex;
        }
        // The first line of the output is the resolution, so the pixels begin after the first line
        // break.
        EXPECT_EQ(pil.substr(pil.find('\n') + 1), expected + "\n");
        // PIL converts back from whole pixels per metre: 3779 * 0.0254 is 95.99 and 11811 * 0.0254
        // is 299.9994, so neither reads as the round number.
        EXPECT_NE(pil.find(dpi == 96.0f ? "95.9" : "299.9"), std::string::npos) << pil;
    }
    // Their files: ImageMagick's version-3 BMP (uncompressed: the reader takes no run-length
    // coding) and PIL's, each read back to the same colours.
    const auto ours = dir / "ours96.bmp";
    // Uses the file left by the 96 dpi pass of the loop above.
    run("convert " + quoted(ours) + " -compress none BMP3:" + quoted(dir / "magick.bmp"));
    run("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])\" " + quoted(ours) +
        " " + quoted(dir / "pil.bmp"));
    for (const char* name : {"magick.bmp", "pil.bmp"}) {
        CDibBitmap theirs;
        ASSERT_EQ(theirs.LoadFile(dir / name), 1) << name;
        // Only colours are compared, so the other program may choose a different depth or table
        // order.
        EXPECT_EQ(colours(theirs), colours(source)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DibForeignReaders, ::testing::Values(1, 4, 8, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "Bits"; });

} // namespace
} // namespace pexora::core
