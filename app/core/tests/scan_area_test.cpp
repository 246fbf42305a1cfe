// The scan area and frame setting records: edit kinds, the data size text, the binary forms
// against golden files and an independent Python reader, and the records that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/core/area/frame_setting.h"
#include "app/core/area/scan_area.h"
#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/scripted_scanner_fixture.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

// Checks the stored forms of the scan area and the frame setting, and the edits that change them
// in memory. Written bytes are compared with golden files and also unpacked by a separate Python
// process, so a layout mistake shared by Write and Read still shows. Refusal tests keep a copy of
// the record, attempt the read and compare the whole record afterwards. The frame setting tests
// run over a scripted scanner, whose answers about a format supply the default area.
std::vector<std::uint8_t> Golden(const char* name) {
    return testing::readBytes(std::filesystem::path(PEXORA_CORE_TEST_DATA) / name);
}

// The golden record: a distinct value in every field.
CScanArea GoldenArea() {
    CScanArea a;
    a.inputLock = 1;
    a.outputLock = 2;
    a.smallPreview = 3;
    a.swapAxes = 4;
    // Four different bytes expose a wrong byte order: stored as 04 03 02 01, the field must read
    // back as 16909060.
    a.filmFormatBit = 0x01020304;
    a.filmModeCode = 0x11121314;
    a.xLength = 0x21222324;
    a.yLength = 0x31323334;
    a.request = 0x4142;
    a.unit = 0x0506;
    a.inputRes = 0x0777;
    a.outputRes = 0x0388;
    a.times = 0x0999;
    a.guiWidth = 0x0A0B;
    a.guiHeight = 0x0C0D;
    a.guiResolution = 0x0E0F;
    a.trimmingSizeW = 0x1011;
    a.trimmingSizeH = 0x1213;
    a.trimLeft = 0x1415;
    a.trimTop = 0x1617;
    // These sizes are exact binary fractions, so they compare equal after a round trip and Python
    // prints them in the same short form.
    a.inputSizeW = 1.5;
    a.inputSizeH = 2.25;
    a.outputSizeW = 3.125;
    a.outputSizeH = 4.0625;
    a.areaWidthMm = 5.03125;
    a.areaHeightMm = 6.015625;
    a.dataSize = 0x71727374;
    // Negative values show that the exposure rectangle is stored signed.
    a.aeLeft = -1;
    a.aeTop = -2;
    a.aeWidth = 0x0333;
    a.aeHeight = 0x0444;
    return a;
}

// What Python's struct module reads from a file, one value a line.
std::string PythonUnpack(const std::vector<std::uint8_t>& bytes, const std::string& format) {
    testing::TempDir dir;
    testing::writeBytes(dir / "record.bin", bytes);
    // struct.unpack insists on the exact length, so a record one byte too long or too short ends
    // in a nonzero exit code.
    const auto run = testing::runCommand("/usr/bin/python3 -c \"import struct,sys; "
                                         "d=open(sys.argv[1],'rb').read(); "
                                         "print('\\n'.join(repr(v) for v in struct.unpack('" +
                                         format + "', d)))\" " + (dir / "record.bin").string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The leading < means little-endian without padding, giving 4 + 8 + 8 + 4 + 20 + 48 + 4 + 8 = 104
// bytes. A new or resized field has to change this format, the values and the golden file
// together.
constexpr const char* kAreaFormat = "<4B2i2IHh10H6di4h";
constexpr const char* kAreaValues =
    "1\n2\n3\n4\n16909060\n286397204\n555885348\n825373492\n16706\n1286\n1911\n904\n2457\n2571\n3085\n3599\n"
    "4113\n4627\n5141\n5655\n1.5\n2.25\n3.125\n4.0625\n5.03125\n6.015625\n1903326068\n-1\n-2\n819\n1092\n";

// Rotation swaps the paired codes: kind 3 gives 16 straight and 32 rotated, and kind 4 the
// reverse. Kinds that name both sides, such as 10 with 768 = 256 + 512, are unaffected, and values
// without a code of their own, such as 0, 20 or -3, become 1.
TEST(ScanArea, EditKindsBecomeRequestCodesAndEveryCallSetsSwapAxes) {
    struct Case {
        std::int32_t kind;
        std::uint16_t straight, rotated;
    } cases[] = {{1, 2, 2},       {2, 4, 4},       {3, 16, 32},     {4, 32, 16},   {5, 8, 8},     {6, 64, 128},
                 {7, 128, 64},    {8, 256, 512},   {12, 256, 512},  {14, 256, 512}, {9, 512, 256}, {13, 512, 256},
                 {15, 512, 256},  {10, 768, 768},  {16, 768, 768},  {19, 768, 768}, {11, 1, 1},    {0, 1, 1},
                 {20, 1, 1},      {-3, 1, 1}};
    for (const auto& c : cases) {
        for (bool rotated : {false, true}) {
            CScanArea area;
            // Cleared first, because the flag must end as 1 even for an unrotated call.
            area.swapAxes = 0;
            // Old bits that must vanish: the request is replaced, not added to.
            area.request = geo::kAutoTrim | geo::kTrimW;
            area.SetRequest(c.kind, rotated);
            EXPECT_EQ(area.request, rotated ? c.rotated : c.straight) << "kind " << c.kind;
            EXPECT_EQ(area.swapAxes, 1);
        }
    }
}

// 1000 x 1500 in three channels is 4,500,000 bytes, which divided by 1,048,576 gives 4.3MB.
// Exactly 1 MiB still reads 1024KB, so megabytes begin above it. Kilobytes are whole: 1056 bytes
// read 1KB.
TEST(ScanArea, DataSizeTextScalesByChannelsAndBitsAndPicksTheUnit) {
    const FilmModeCode colour = GetFilmModeCode(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    const FilmModeCode mono = GetFilmModeCode(film::k35mm, film::kWithoutGlass, film::kMonoPositive);
    struct Case {
        std::uint32_t x, y;
        FilmModeCode mode;
        std::int32_t bits;
        const char* text;
    } cases[] = {
        {1000, 1500, colour, 8, "4.3MB"}, {1000, 1500, mono, 8, "1.4MB"}, {16, 16, mono, 8, "256B"},
        {16, 16, mono, 1, "32B"},         {1024, 1024, mono, 8, "1024KB"}, {1024, 1024, mono, 16, "2.0MB"},
        {32, 33, mono, 8, "1KB"},
    };
    for (const auto& c : cases) {
        CScanArea area;
        area.xLength = c.x;
        area.yLength = c.y;
        // The film mode decides the number of channels, three for colour and one for monochrome.
        area.filmModeCode = c.mode;
        EXPECT_EQ(area.GetDataSizeText(c.bits, nullptr), c.text) << c.x << "x" << c.y;
    }
}

TEST(ScanArea, BinaryFormMatchesTheGoldenFileAndPythonsReading) {
    const CScanArea area = GoldenArea();
    const auto written = area.Write();
    EXPECT_EQ(written, Golden("scan-area-golden.bin"));
    EXPECT_EQ(PythonUnpack(written, kAreaFormat), kAreaValues);

    CScanArea read;
    // Set before the read to show that the record neither stores nor resets the model.
    read.modelType = 77;
    ASSERT_TRUE(read.Read(Golden("scan-area-golden.bin")));
    CScanArea expected = area;
    expected.modelType = 77;   // not stored
    EXPECT_EQ(read, expected);
}

// Whatever is refused leaves the record exactly as it was.
void ExpectRefusedUnchanged(const std::vector<std::uint8_t>& bytes, const std::string& label) {
    CScanArea area = GoldenArea();
    // Makes the target differ from the golden bytes. Without it, a read that copied part of the
    // record before refusing would write equal values and go unnoticed.
    area.filmModeCode = 9;
    const CScanArea before = area;
    EXPECT_FALSE(area.Read(bytes)) << label;
    EXPECT_EQ(area, before) << label;
}

// The longest short record, 103 bytes, lacks just the last byte.
TEST(ScanArea, ShortRecordsAndUnusableValuesAreRefusedWithTheRecordUnchanged) {
    const auto golden = Golden("scan-area-golden.bin");
    for (std::size_t size : {0u, 1u, 50u, 100u, 103u})
        ExpectRefusedUnchanged({golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(size)},
                               std::to_string(size) + " bytes");

    // A 35mm record of a 2820 dpi model whose values the calculator could not work with.
    CScanArea good;
    good.modelType = 6;
    good.filmFormatBit = 1;
    good.inputRes = 2820;
    good.outputRes = 300;
    // Consistent with the two resolutions: 2820 / 300 = 9.4, held as 940 percent.
    good.times = 940;
    good.guiWidth = 504;
    good.guiHeight = 336;
    good.guiResolution = 352;
    // The unspoiled record must be accepted first, so each refusal below is due to its one changed
    // field.
    ASSERT_TRUE(CScanArea{good}.Read(good.Write()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The input resolution is bounded by the model: 2820 passes in the good record, while 2821 and
    // 175 do not. Infinite and undefined sizes are refused even though the calculator might not
    // use them at once.
    const std::pair<const char*, std::function<void(CScanArea&)>> bad[] = {
        {"output resolution 35", [](CScanArea& a) { a.outputRes = 35; }},
        {"output resolution 0", [](CScanArea& a) { a.outputRes = 0; }},
        {"output resolution 2401", [](CScanArea& a) { a.outputRes = 2401; }},
        {"magnification 0", [](CScanArea& a) { a.times = 0; }},
        {"input resolution 0", [](CScanArea& a) { a.inputRes = 0; }},
        {"input resolution below the model's", [](CScanArea& a) { a.inputRes = 175; }},
        {"input resolution above the model's", [](CScanArea& a) { a.inputRes = 2821; }},
        {"preview resolution 0", [](CScanArea& a) { a.guiResolution = 0; }},
        {"input width NaN", [=](CScanArea& a) { a.inputSizeW = nan; }},
        {"output height infinite", [=](CScanArea& a) { a.outputSizeH = inf; }},
        {"millimetres infinite", [=](CScanArea& a) { a.areaWidthMm = -inf; }},
    };
    for (const auto& [label, spoil] : bad) {
        CScanArea stored = good;
        spoil(stored);
        CScanArea target = good;
        // The model is not in the record, so its limits have to come from the target.
        target.modelType = 6;
        // Differs from the stored length, so a partial read would show.
        target.xLength = 1234;
        const CScanArea before = target;
        EXPECT_FALSE(target.Read(stored.Write())) << label;
        EXPECT_EQ(target, before) << label;
    }
}

// Everything comes from the job except the model, the format, the preview size and resolution, and
// the exposure rectangle, which describe this frame.
TEST(ScanArea, JobSettingsKeepThePreviewTheFormatAndTheExposureRectangle) {
    CScanArea frame;
    frame.modelType = 6;
    frame.filmFormatBit = 1;
    frame.guiWidth = 504;
    frame.guiHeight = 336;
    frame.guiResolution = 352;
    frame.SetAeRect({1, 2, 30, 40});
    frame.areaWidthMm = 9;
    frame.areaHeightMm = 8;
    CScanArea job = GoldenArea();
    frame.ApplyJobSettings(job);

    CScanArea expected = job;
    expected.modelType = 6;
    expected.filmFormatBit = 1;
    expected.guiWidth = 504;
    expected.guiHeight = 336;
    expected.guiResolution = 352;
    expected.SetAeRect({1, 2, 30, 40});
    // The millimetre sizes are neither kept from the frame nor taken from the job; they go back to
    // zero.
    expected.areaWidthMm = expected.areaHeightMm = 0;
    EXPECT_EQ(frame, expected);
}

// ---- frame settings over a scanner of the scripted library

using FrameSettingTest = fixtures::ScriptedScannerTest;

TEST_F(FrameSettingTest, ResetGivesIdentityTablesNoExposureAndTheDefaultArea) {
    CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
    // Wrong values put in beforehand, so the checks prove that Reset rewrites them.
    frame.toneTables.fill(7);
    frame.exposure.red = 1.5;
    frame.Reset(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    // Three tables of 256 entries lie end to end, each mapping a value to itself; entry 300 is 300
    // - 256 = 44.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(frame.toneTables[i], i % 256);
    EXPECT_EQ(frame.exposure, CExposureAdjust{});
    CScanArea defaults = frame.area;
    // Asking for the default area again must change nothing, which shows the frame already holds
    // it.
    scanner->GetDefaultArea(film::k35mm, defaults);
    EXPECT_EQ(frame.area, defaults);
    EXPECT_EQ(frame.area.GetAeRect(), frame.area.GetTrimRect());
    EXPECT_EQ(frame.frameNumber, 3);
}

// The trimming is moved by the origin and scaled from 600 to 300 dpi: (10 + 80) / 2 = 45 and (20 +
// 120) / 2 = 70, while 300 by 200 becomes 150 by 100.
TEST_F(FrameSettingTest, CroppedPreviewTrimmingMapsBackIntoTheFramePreview) {
    library.ability.prescanSize = {300, 300, 300, {}};
    CFrameSetting frame(*scanner);
    frame.previewCropped = 1;
    // The first value is the vertical offset and the second the horizontal one, the opposite order
    // to the rectangle.
    frame.previewOrigin = {120, 80};
    frame.area.guiResolution = 600;
    frame.area.SetTrimRect({10, 20, 310, 220});
    frame.autoTrim = 1;
    frame.ResetGeometry();
    EXPECT_EQ(frame.area.GetTrimRect(), (AreaRect{45, 70, 45 + 150, 70 + 100}));
    // Clearing the crop state keeps a second reset from moving the rectangle again.
    EXPECT_EQ(frame.previewCropped, 0);
    EXPECT_EQ(frame.previewOrigin, PreviewOrigin{});
    EXPECT_EQ(frame.autoTrim, 0);
    EXPECT_EQ(frame.area.guiResolution, 300);
}

TEST_F(FrameSettingTest, GeometryRequestCarriesAutoTrimAndKindZeroComputesNothing) {
    CFrameSetting frame(*scanner);
    frame.autoTrim = 1;
    // An arbitrary length that a recalculation would replace.
    frame.area.xLength = 99;
    const auto before = frame.area.Write();
    EXPECT_EQ(frame.SetGeometryRequest(0, false), 0);
    EXPECT_EQ(frame.area.request, geo::kRecalcAll | geo::kAutoTrim);
    auto after = frame.area.Write();
    // Bytes 20 and 21 hold the request, after 4 + 8 + 8 bytes of earlier fields. It is the one
    // field allowed to change, so it is masked before comparing.
    after[20] = before[20];
    after[21] = before[21];
    EXPECT_EQ(after, before);
    frame.SetGeometryRequest(1, false);
    EXPECT_EQ(frame.area.request, geo::kInputRes | geo::kAutoTrim);
}

TEST_F(FrameSettingTest, BinaryFormMatchesTheGoldenFileAndShortFilesChangeNothing) {
    CFrameSetting frame(*scanner);
    frame.aeOption = -0x01020304;
    frame.exposureMeasured = 5;
    frame.focusMeasured = 6;
    frame.autoTrimMode = 7;
    frame.flag3 = 8;
    frame.positionX = 0x0901;
    frame.positionY = -0x0A02;
    frame.reserved16 = 0x0B03;
    frame.previewCropped = 0x0C0D0E0F;
    frame.previewOrigin = {0x10111213, -0x14151617};
    // The two trailing flags stay zero here because the frame record stores only the four values.
    frame.exposure = {-1.5, 0.25, 1.75, -2.0, 0, 0};
    frame.area = GoldenArea();
    const auto written = frame.Write();
    EXPECT_EQ(written, Golden("frame-setting-golden.bin"));
    // The 58 bytes of the frame's own fields are followed by the 104-byte area, which 104x skips,
    // 162 bytes in all.
    EXPECT_EQ(PythonUnpack(written, "<i4B3h3i4d104x"),
              "-16909060\n5\n6\n7\n8\n2305\n-2562\n2819\n202182159\n269554195\n-336926231\n-1.5\n0.25\n1.75\n-2.0\n");

    CFrameSetting read(*scanner);
    // Values set before the read in fields the record does not hold, so an unwanted reset would
    // show.
    read.frameNumber = 4;
    read.aeMode = 11;
    read.toneTables.fill(3);
    read.exposure.flag2 = 1;
    read.autoTrim = 1;
    ASSERT_TRUE(read.Read(written));
    EXPECT_EQ(read.Write(), written);
    EXPECT_EQ(read.frameNumber, 4);   // the fields the record does not hold stay
    EXPECT_EQ(read.aeMode, 11);
    EXPECT_EQ(read.toneTables[0], 3);
    EXPECT_EQ(read.exposure.flag2, 1);
    EXPECT_EQ(read.autoTrim, 1);

    // The lengths stop inside the exposure values, inside the area and one byte before the end.
    // Even when the leading fields are complete, none of them may be taken over.
    for (std::size_t size : {50u, 100u, 161u}) {
        CFrameSetting target(*scanner);
        const auto before = target.Write();
        EXPECT_FALSE(target.Read(std::span(written).first(size))) << size;
        EXPECT_EQ(target.Write(), before) << size;
    }
}

// The image is 8 unused bytes, four doubles, two flags and 6 zero bytes, 48 in all, so 47 must be
// refused.
TEST(ExposureAdjust, StoredImageHasTheValuesAtTheirOffsetsAndZerosElsewhere) {
    const CExposureAdjust adjust{0.5, -1.25, 2.0, -0.1, 1, 2};
    const auto image = adjust.Write();
    ASSERT_EQ(image.size(), CExposureAdjust::kImageSize);
    EXPECT_EQ(PythonUnpack(image, "<8B4d2B6B"), "0\n0\n0\n0\n0\n0\n0\n0\n0.5\n-1.25\n2.0\n-0.1\n1\n2\n0\n0\n0\n0\n0\n0\n");
    auto junk = image;
    for (int i = 0; i < 8; ++i) junk[i] = 0xEE;   // a writer may leave anything there
    CExposureAdjust read;
    ASSERT_TRUE(read.Read(junk));
    EXPECT_EQ(read, adjust);
    CExposureAdjust untouched{1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(untouched.Read(std::span(image).first(47)));
    EXPECT_EQ(untouched, (CExposureAdjust{1, 1, 1, 1, 1, 1}));
}

// The preset values are unlike any default, so even a single field filled in before the library's
// answer is checked would show.
TEST_F(FrameSettingTest, DefaultAreaLeavesTheAreaAloneWhenTheLibraryCannotDescribeTheFormat) {
    CScanArea area;
    area.inputRes = 1234;
    area.xLength = 5;
    area.swapAxes = 0;
    area.request = 5;
    area.guiResolution = 77;
    area.outputRes = 600;
    const CScanArea before = area;
    library.abilityStatus = 3;
    scanner->GetDefaultArea(film::k35mm, area);
    EXPECT_EQ(area, before);
}

} // namespace
} // namespace pexora::core
