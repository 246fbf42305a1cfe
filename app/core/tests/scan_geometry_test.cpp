// The scan geometry calculator: the worked cases, one hand-computed vector for each rule set and
// request that changes something, the codes each rule set ignores, and properties over random edits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "app/core/area/scan_area.h"
#include "app/core/area/scan_geometry.h"

namespace pexora::core {
namespace {

// A whole '35mm' frame of a 2820 dpi model: preview 504 wide, 336 high at 352 dpi, x along the
// height, scanned at 2820 dpi and printed at 300 dpi.
CScanArea Frame35(std::int16_t unitCode = unit::kPixel, bool inputLock = false, bool outputLock = false) {
    // The record starts at full resolution, where one preview pixel stands for 8 scan pixels: 336
    // * 8 = 2688 and 504 * 8 = 4032. The magnification is 2820 / 300 in percent, 940. The four
    // sizes do not follow from these counts (2688 / 300 is 8.96, not 2.0), so a rule that
    // recomputes a size shows up as a changed value.
    CScanArea a;
    a.modelType = 6;
    a.filmFormatBit = 1;
    a.filmModeCode = 5;   // colour positive
    a.swapAxes = 1;
    a.unit = unitCode;
    a.inputLock = inputLock;
    a.outputLock = outputLock;
    a.guiWidth = a.trimmingSizeW = 504;
    a.guiHeight = a.trimmingSizeH = 336;
    a.guiResolution = 352;
    a.inputRes = 2820;
    a.outputRes = 300;
    a.times = 940;
    a.xLength = 2688;
    a.yLength = 4032;
    a.inputSizeH = 0.5;
    a.inputSizeW = 1.0;
    a.outputSizeH = 2.0;
    a.outputSizeW = 3.0;
    return a;
}

// Works on the caller's record in place, so the tests read the results from the same object. The
// status is -1 where the edited value had to be raised to a lower bound, 1 where it was cut to an
// upper one, and 0 otherwise.
std::int16_t Calculate(CScanArea& a, std::uint16_t code) {
    a.request = code;
    return a.Calc();
}

// The ratio of 2820 to the wanted resolution is held between 1 and 16. For 100 dpi it would be
// 28.2, so 16 applies: 2820 / 16 = 176.25 is stored as 176, and the counts become 2688 / 16 = 168
// and 4032 / 16 = 252.
TEST(ScanGeometry, InputResolutionOfAWhole35mmFrameIsHeldToTheModelsRange) {
    struct Case {
        std::uint16_t edited;
        std::uint16_t inputRes;
        std::uint32_t x, y;
        std::int16_t status;
    } cases[] = {{2820, 2820, 2688, 4032, 0}, {100, 176, 168, 252, -1}, {3000, 2820, 2688, 4032, 1}};
    for (const auto& c : cases) {
        CScanArea a = Frame35();
        a.inputRes = c.edited;
        EXPECT_EQ(Calculate(a, geo::kInputRes), c.status) << c.edited;
        EXPECT_EQ(a.inputRes, c.inputRes);
        EXPECT_EQ(a.xLength, c.x);
        EXPECT_EQ(a.yLength, c.y);
    }
}

TEST(ScanGeometry, SubsampleRatioTruncatesToMultiplesOf256ths) {
    // 2820 / 1000 is 2.82, or 721.92 parts of 1/256; dropping the fraction leaves 721 / 256 =
    // 2.81640625. The two calls after it reach the ends of the range, since 28.2 is above 16 and
    // 0.94 is below 1.
    EXPECT_DOUBLE_EQ(SubsampleRatio(1000, 2820, 1, 16), 2.81640625);
    EXPECT_DOUBLE_EQ(SubsampleRatio(100, 2820, 1, 16), 16);
    EXPECT_DOUBLE_EQ(SubsampleRatio(3000, 2820, 1, 16), 1);
    // Some stored integers stand for a value with a half that the field cannot hold. 352 has to be
    // read as 352.5, which is 2820 / 8, or scale factors derived from it would drift; 607 likewise
    // gets its half back, while 608 is taken as it is.
    EXPECT_DOUBLE_EQ(GuiResolutionValue(352), 352.5);
    EXPECT_DOUBLE_EQ(GuiLengthValue(607), 607.5);
    EXPECT_DOUBLE_EQ(GuiLengthValue(608), 608);
}

// With neither side locked, the scan counts stay and the output size absorbs the new resolution.
// At 36 dpi the magnification is 2820 / 36 = 78.333, stored as 7833 percent; at 2400 dpi it is
// 117.5 percent, stored as 117, so the fraction is dropped and not rounded.
TEST(ScanGeometry, OutputResolutionIsHeldTo36Through2400) {
    CScanArea low = Frame35(unit::kInch);
    low.outputRes = 30;
    EXPECT_EQ(Calculate(low, geo::kOutputRes), -1);
    EXPECT_EQ(low.outputRes, 36);
    EXPECT_DOUBLE_EQ(low.outputSizeH, 2688.0 / 36);
    EXPECT_DOUBLE_EQ(low.outputSizeW, 4032.0 / 36);
    EXPECT_EQ(low.times, 7833);

    CScanArea high = Frame35(unit::kInch);
    high.outputRes = 5000;
    EXPECT_EQ(Calculate(high, geo::kOutputRes), 1);
    EXPECT_EQ(high.outputRes, 2400);
    EXPECT_DOUBLE_EQ(high.outputSizeH, 1.12);
    EXPECT_EQ(high.times, 117);
}

// In pixel units the size fields hold a pixel count plus 0.001, for input and output alike. The
// request for 50000 ends at the 4032 pixels that the film gives at 2820 dpi, and the trimming
// still spans the whole preview width of 504.
TEST(ScanGeometry, PixelOutputWidthIsCutTo32767AndThenToTheModelsLimit) {
    CScanArea a = Frame35();
    a.outputSizeW = 50000;
    EXPECT_EQ(Calculate(a, geo::kOutputW), 1);
    EXPECT_EQ(a.yLength, 4032u);
    EXPECT_DOUBLE_EQ(a.outputSizeW, 4032.001);
    EXPECT_DOUBLE_EQ(a.inputSizeW, 4032.001);
    EXPECT_EQ(a.trimmingSizeW, 504);
}

// A trimming wider than the preview is cut to it and reported with 1. Widening to the 8 pixel
// minimum is reported as 0, so a caller cannot learn from the status that a small trimming was
// changed.
TEST(ScanGeometry, TrimmingIsCutToTheFrameAndWidenedToEightPixels) {
    CScanArea big = Frame35();
    big.trimmingSizeW = 600;
    EXPECT_EQ(Calculate(big, geo::kTrimW), 1);
    EXPECT_EQ(big.trimmingSizeW, 504);
    EXPECT_EQ(big.yLength, 4032u);

    CScanArea tiny = Frame35();
    // At this resolution each preview pixel covers 8 / 2 = 4 scan pixels, so a trimming of 1 gives
    // 4, below the minimum of 8. The count is raised to 8 and the trimming is derived back from it
    // as 8 / 4 = 2, which keeps the two in step.
    tiny.inputRes = 1410;   // ratio 2: one preview pixel gives 4 scan pixels
    tiny.trimmingSizeW = 1;
    EXPECT_EQ(Calculate(tiny, geo::kTrimW), 0);
    EXPECT_EQ(tiny.yLength, 8u);
    EXPECT_EQ(tiny.trimmingSizeW, 2);
    EXPECT_DOUBLE_EQ(tiny.outputSizeW, 8.001);
}

// The trimming is stored in preview pixels, so it must be converted when the preview changes
// between its small and large scale. Plain doubling of 295 and 445 would give 590 and 890; the
// expected 591 and 891 come from reading them as 295.5 and 445.5. The origin is doubled without
// such a correction, 10 to 20 and 7 to 14.
TEST(ScanGeometry, PreviewScaleChangeRescalesTheTrimming) {
    CScanArea model8;
    model8.modelType = 8;
    model8.filmFormatBit = 1;
    model8.smallPreview = 0;
    model8.trimmingSizeH = 295;   // x-paired
    model8.trimmingSizeW = 445;
    model8.trimLeft = 10;
    model8.trimTop = 7;
    EXPECT_EQ(Calculate(model8, geo::kPreviewScale), 0);
    EXPECT_EQ(model8.trimmingSizeH, 591);
    EXPECT_EQ(model8.trimmingSizeW, 891);
    EXPECT_EQ(model8.GetTrimRect().left, 20);
    EXPECT_EQ(model8.GetTrimRect().top, 14);

    // Going to the small preview multiplies by 3/4, and going back by 4/3. Truncation alone would
    // turn 517 into 387 and 232 into 309, but these lengths come out one higher, as 388 and 310.
    // The lengths 500 and 300 scale exactly to 375 and 400.
    struct Case {
        std::int32_t bit;
        std::uint8_t small;
        std::uint16_t ty, tyAfter;
    } cases[] = {{8, 1, 517, 388}, {16, 1, 578, 434}, {8, 1, 500, 375}, {2, 0, 232, 310},
                 {32, 0, 464, 619}, {128, 0, 464, 619}, {64, 0, 416, 555}, {1, 0, 300, 400}};
    for (const auto& c : cases) {
        CScanArea a;
        a.modelType = 4;
        a.filmFormatBit = c.bit;
        a.smallPreview = c.small;
        a.trimmingSizeW = c.ty;   // the other dimension with x along the height
        a.trimmingSizeH = 100;
        // The conversion is called directly here, without a request code. The height of 100 is an
        // ordinary length, so it shows the plain truncating rule: 75 one way, and 133.33 cut to
        // 133 the other way.
        a.CalcDirect();
        EXPECT_EQ(a.trimmingSizeW, c.tyAfter) << c.bit << " " << c.ty;
        EXPECT_EQ(a.trimmingSizeH, c.small ? 75 : 133);
    }
}

// One edit for each rule set and code that changes something, computed by hand from the rules.
TEST(ScanGeometry, EachRuleSetAppliesItsRule) {
    // The expectation is written as changes to a copy of the starting record. A compared field
    // that a case does not mention must therefore keep its starting value, which also checks that
    // a rule set leaves the other fields alone.
    struct Case {
        const char* name;
        std::function<CScanArea()> make;
        std::uint16_t code;
        std::int16_t status;
        std::function<void(CScanArea&)> expect;   // the expected record, from the starting one
    };
    const Case cases[] = {
        {"A input resolution", [] { auto a = Frame35(); a.inputRes = 1410; return a; }, geo::kInputRes, 0,
         [](CScanArea& e) {
             // Half of 2820 dpi means a ratio of 2, so both counts are halved. The data size is
             // three bytes for each pixel, the film area in millimetres is count / resolution *
             // 25.4, and the magnification is 1410 / 300 = 470 percent.
             e.xLength = 1344; e.yLength = 2016;
             e.inputSizeH = e.outputSizeH = 1344.001; e.inputSizeW = e.outputSizeW = 2016.001;
             e.dataSize = 1344 * 2016 * 3;
             e.areaHeightMm = 1344.0 / 1410 * 25.4; e.areaWidthMm = 2016.0 / 1410 * 25.4;
             e.times = 470;
         }},
        {"B input resolution", [] { auto a = Frame35(unit::kInch); a.inputRes = 1410; return a; }, geo::kInputRes, 0,
         [](CScanArea& e) {
             // In inches the output size is the count divided by the output resolution. The input
             // size and the millimetre area are not listed, so they must keep their old values,
             // unlike in the pixel case above.
             e.xLength = 1344; e.yLength = 2016; e.dataSize = 1344 * 2016 * 3;
             e.outputSizeH = 1344.0 / 300; e.outputSizeW = 2016.0 / 300; e.times = 470;
         }},
        {"F input resolution", [] { auto a = Frame35(unit::kInch, true, true); a.inputRes = 1410; return a; },
         geo::kInputRes, 0,
         [](CScanArea& e) { e.outputRes = 150; e.xLength = 1344; e.yLength = 2016; e.dataSize = 1344 * 2016 * 3; }},
        {"F input resolution below 36 dpi output", [] { auto a = Frame35(unit::kInch, true, true); a.inputRes = 300; return a; },
         geo::kInputRes, -1,
         [](CScanArea& e) {
             // The locked magnification of 940 percent ties the two resolutions together. An input
             // of 300 would need an output of 31.9, which is raised to 36, and the input then
             // follows as 36 * 9.4 = 338.4, stored as 338. The ratio 2820 / 338, cut to 256ths, is
             // 8.3398, which gives 322 by 483 pixels.
             e.outputRes = 36; e.inputRes = 338; e.xLength = 322; e.yLength = 483; e.dataSize = 322 * 483 * 3;
         }},
        {"B magnification", [] { auto a = Frame35(unit::kInch); a.times = 470; a.inputSizeH = 1.0; a.inputSizeW = 1.5; return a; },
         geo::kMagnification, 0,
         [](CScanArea& e) {
             // The magnification sets the input resolution, 300 * 4.7 = 1410, with the output
             // resolution kept. The output size is then the given input size times the
             // magnification, not a quotient of the pixel counts.
             e.inputRes = 1410; e.xLength = 1344; e.yLength = 2016; e.dataSize = 1344 * 2016 * 3;
             e.outputSizeH = 1.0 * 470 * 0.01; e.outputSizeW = 1.5 * 470 * 0.01;
         }},
        {"B trimming width", [] { auto a = Frame35(unit::kInch); a.trimmingSizeW = 252; return a; }, geo::kTrimW, 0,
         [](CScanArea& e) {
             // 252 preview pixels give 252 * 8 = 2016 scan pixels, and the output width follows
             // from them. Converting back to the input width adds 0.0001. The height keeps its
             // sizes, but its millimetre value is recomputed from the stored 0.5.
             e.yLength = 2016; e.dataSize = 2688 * 2016 * 3;
             e.outputSizeW = 2016.0 / 300; e.inputSizeW = e.outputSizeW * 100 / 940 + 0.0001;
             e.areaWidthMm = 25.4 * e.inputSizeW; e.areaHeightMm = 25.4 * 0.5;
         }},
        {"C input resolution", [] {
             auto a = Frame35(unit::kPixel, false, true);
             // With the output locked in pixels, the counts stay and the trimming gives way. At
             // 2820 dpi each preview pixel covers 8 scan pixels, so 1344 and 2016 need a trimming
             // of 168 by 252.
             a.xLength = 1344; a.yLength = 2016;   // the locked counts
             return a;
         }, geo::kInputRes, 0,
         [](CScanArea& e) {
             e.trimmingSizeH = 168; e.trimmingSizeW = 252;
             e.areaHeightMm = 1344.0 / 2820 * 25.4; e.areaWidthMm = 2016.0 / 2820 * 25.4;
         }},
        {"D trimming width", [] {
             auto a = Frame35(unit::kInch, false, true);
             // The locked count of 2016 over a trimming of 504 is 4 scan pixels for each preview
             // pixel, which is 1410 dpi. The height follows at the same scale, 1344 / 4 = 336, so
             // the proportions of the output are kept.
             a.xLength = 1344; a.yLength = 2016; a.inputRes = 1410;
             a.trimmingSizeH = 168; a.trimmingSizeW = 504;
             return a;
         }, geo::kTrimW, 0,
         [](CScanArea& e) {
             e.trimmingSizeH = 336; e.times = 470;
             e.inputSizeH = 2.0 * 100 / 470 + 0.0001; e.inputSizeW = 3.0 * 100 / 470 + 0.0001;
             e.areaHeightMm = 25.4 * e.inputSizeH; e.areaWidthMm = 25.4 * e.inputSizeW;
         }},
        {"D trimming width below one pixel a sample", [] {
             auto a = Frame35(unit::kInch, false, true);
             // Fitting the locked 4032 pixels into 252 preview pixels would take 16 scan pixels
             // for each, twice the 8 that 2820 dpi can give. The trimming is raised to 504
             // instead, and the status of -1 reports it.
             a.trimmingSizeW = 252;
             return a;
         }, geo::kTrimW, -1,
         [](CScanArea& e) {
             e.trimmingSizeW = 504;   // widened until one preview pixel gives one scan pixel
             e.inputSizeH = 2.0 * 100 / 940 + 0.0001; e.inputSizeW = 3.0 * 100 / 940 + 0.0001;
             e.areaHeightMm = 25.4 * e.inputSizeH; e.areaWidthMm = 25.4 * e.inputSizeW;
         }},
        {"F output resolution", [] { auto a = Frame35(unit::kInch, true, true); a.outputRes = 150; return a; },
         geo::kOutputRes, 0,
         [](CScanArea& e) { e.inputRes = 1410; e.xLength = 1344; e.yLength = 2016; e.dataSize = 1344 * 2016 * 3; }},
        {"B input width", [] { auto a = Frame35(unit::kInch); a.inputSizeW = 0.7; return a; }, geo::kInputW, 0,
         [](CScanArea& e) {
             // The width runs through a chain: 0.7 * 9.4 = 6.58 inches of output, times 300 is
             // 1974 pixels, and 1974 / 8 = 246.75 is a trimming of 246. The input width is then
             // derived back from the output, which is why it ends at 0.7001 and not 0.7.
             e.outputSizeW = 6.58; e.yLength = 1974; e.inputSizeW = 0.7001; e.trimmingSizeW = 246;
             e.dataSize = 2688 * 1974 * 3;
             e.areaWidthMm = 25.4 * 0.7001; e.areaHeightMm = 25.4 * 0.5;
         }},
        {"D output resolution", [] { auto a = Frame35(unit::kInch, false, true); a.outputRes = 600; return a; },
         geo::kOutputRes, 0,
         [](CScanArea& e) {
             // The locked output of 2.0 by 3.0 inches at 600 dpi needs 1200 by 1800 pixels. The
             // input resolution stays at 2820, so the trimming shrinks to an eighth of those
             // counts and the magnification falls to 2820 / 600 = 470 percent.
             e.xLength = 1200; e.yLength = 1800; e.trimmingSizeH = 150; e.trimmingSizeW = 225;
             e.dataSize = 1200 * 1800 * 3; e.times = 470;
             e.inputSizeH = 2.0 * 100 / 470 + 0.0001; e.inputSizeW = 3.0 * 100 / 470 + 0.0001;
             e.areaHeightMm = 25.4 * e.inputSizeH; e.areaWidthMm = 25.4 * e.inputSizeW;
         }},
        {"B output width", [] { auto a = Frame35(unit::kInch); a.outputSizeW = 4.0; return a; }, geo::kOutputW, 0,
         [](CScanArea& e) {
             // 4.0 inches at 300 dpi are 1200 pixels, or 150 preview pixels. The magnification is
             // kept, so the input width is the output width divided by 9.4 plus 0.0001.
             e.yLength = 1200; e.inputSizeW = 4.0 * 100 / 940 + 0.0001; e.trimmingSizeW = 150;
             e.dataSize = 2688 * 1200 * 3;
             e.areaWidthMm = 25.4 * e.inputSizeW; e.areaHeightMm = 25.4 * 0.5;
         }},
        {"E output width", [] { auto a = Frame35(unit::kInch, true, false); return a; }, geo::kOutputW, 0,
         [](CScanArea& e) {
             // With the input locked, the resolution gives way: 3.0 inches at 300 dpi are 900 of
             // the 4032 available pixels, a ratio of about 4.48, which brings 2820 dpi to about
             // 630 and 2688 to 600. The magnification of 400 is the output height over the input
             // height, 2.0 / 0.5, and not 630 / 300.
             e.yLength = 900; e.inputRes = 630; e.xLength = 600; e.outputSizeH = 2.0;
             e.dataSize = 900 * 600 * 3; e.times = 400;
         }},
    };
    for (const auto& c : cases) {
        CScanArea a = c.make();
        // Copied before the calculation, so the expectation starts from the edited input and not
        // from the result.
        CScanArea expected = a;
        c.expect(expected);
        a.request = c.code;
        expected.request = c.code;
        EXPECT_EQ(a.Calc(), c.status) << c.name;
        EXPECT_EQ(a.inputRes, expected.inputRes) << c.name;
        EXPECT_EQ(a.outputRes, expected.outputRes) << c.name;
        EXPECT_EQ(a.times, expected.times) << c.name;
        EXPECT_EQ(a.xLength, expected.xLength) << c.name;
        EXPECT_EQ(a.yLength, expected.yLength) << c.name;
        EXPECT_EQ(a.trimmingSizeW, expected.trimmingSizeW) << c.name;
        EXPECT_EQ(a.trimmingSizeH, expected.trimmingSizeH) << c.name;
        EXPECT_EQ(a.dataSize, expected.dataSize) << c.name;
        // The sizes come out of chained divisions, so they are compared with a tolerance of a few
        // units in the last place, while the counts above must match exactly.
        for (auto [got, want] : {std::pair{a.inputSizeW, expected.inputSizeW}, {a.inputSizeH, expected.inputSizeH},
                                 {a.outputSizeW, expected.outputSizeW}, {a.outputSizeH, expected.outputSizeH},
                                 {a.areaWidthMm, expected.areaWidthMm}, {a.areaHeightMm, expected.areaHeightMm}})
            EXPECT_DOUBLE_EQ(got, want) << c.name;
    }
}

TEST(ScanGeometry, CodesARuleSetIgnoresLeaveTheRecordByteIdentical) {
    struct Case {
        std::int16_t unitCode;
        bool inputLock, outputLock;
        std::uint16_t code;
    } cases[] = {
        {unit::kPixel, false, true, geo::kOutputW},      {unit::kPixel, false, false, geo::kInputW},
        {unit::kPixel, false, false, geo::kOutputRes},   {unit::kPixel, false, false, geo::kMagnification},
        {unit::kInch, true, false, geo::kTrimW},         {unit::kInch, true, true, geo::kMagnification},
        {unit::kInch, true, true, geo::kOutputW},        {unit::kInch, false, false, 0},
        {unit::kInch, false, false, 0x800},              {unit::kMillimetre, true, true, geo::kTrimWH},
    };
    for (const auto& c : cases) {
        CScanArea a = Frame35(c.unitCode, c.inputLock, c.outputLock);
        // This width does not fit the pixel counts, so a rule set that recalculated anyway would
        // overwrite it and change the bytes. The request is stored before the first image is
        // taken, so it cannot cause a difference itself.
        a.outputSizeW = 7;
        a.request = c.code;
        const auto before = a.Write();
        EXPECT_EQ(a.Calc(), 0) << c.code;
        EXPECT_EQ(a.Write(), before) << c.code;
    }
}

TEST(ScanGeometry, ScanPositionIsPulledBackInsideTheFilm) {
    // At 1410 dpi a preview pixel is 4 scan pixels, so the offsets 100 and 10 become 400 and 40.
    // The start is pulled back to 1344 - 1000 = 344. A length of the full 1344 leaves no room and
    // forces 0, and a crop offset of 50 is added before scaling: (100 + 50) * 4 = 600.
    FramePositionInput in{6, 1, 352, 1410, 0, 0, 100, 10, 1000, 100};
    EXPECT_EQ(CalcScanPosition(in), (ScanPosition{344, 40}));   // 400 + 1000 passes 2688 / 2
    in.xLength = 1344;
    EXPECT_EQ(CalcScanPosition(in).x, 0);
    in.xLength = 100;
    in.cropX = 50;
    EXPECT_EQ(CalcScanPosition(in).x, 600);
}

TEST(ScanGeometry, ZoomWindowScalesTheTrimmingUpToTheNativePreviewAndStaysOnTheFilm) {
    struct Case {
        ZoomInput in;
        ZoomGeometry out;
    } cases[] = {
        // Twice the trimming fits the native 336 x 504 preview: 705 dpi, ratio 4, limit 672 x 1008.
        {{6, 1, 352, 252, 168, 20, 10, 0, 0, false}, {{20, 40}, 336, 504, 705}},
        // A small trimming would need 7402 dpi: held to 2820 (scale 8), pulled back from 2640 + 128.
        {{6, 1, 352, 16, 16, 0, 330, 0, 0, false}, {{2560, 0}, 128, 128, 2820}},
        // The cropped preview's origin adds to the trimming origin.
        {{6, 1, 352, 16, 16, 5, 100, 200, 7, false}, {{2400, 96}, 128, 128, 2820}},
    };
    // The x position and length run along the preview height, so top and height feed x, and left
    // and width feed y. In the first case a scan pixel is half a preview pixel, and top 10, left
    // 20 become 20 and 40.
    for (const auto& c : cases) EXPECT_EQ(CalcZoomGeometry(c.in), c.out) << c.in.trimTop;
}

TEST(ScanGeometry, DivisionsByStoredZerosGiveNoTrapAndNoInfinity) {
    for (std::uint16_t code : {geo::kRecalcAll, geo::kInputRes, geo::kOutputRes, geo::kMagnification, geo::kInputW,
                               geo::kOutputW, geo::kTrimW, geo::kTrimWH}) {
        for (std::int16_t u : {unit::kPixel, unit::kInch}) {
            // Bit 0 sets the input lock and bit 1 the output lock, so each unit and code runs
            // under all four lock combinations.
            for (int locks = 0; locks < 4; ++locks) {
                CScanArea a = Frame35(u, locks & 1, locks & 2);
                // These four fields can act as divisors in one rule set or another. An integer
                // division by zero would stop the program, and a floating one would put an
                // infinity or NaN into the sizes. Just that is checked here; the status and the
                // exact results are left open.
                a.times = 0;
                a.outputRes = 0;
                a.xLength = 0;
                a.inputSizeW = 0;
                a.request = code;
                a.Calc();
                for (double v : {a.inputSizeW, a.inputSizeH, a.outputSizeW, a.outputSizeH, a.areaWidthMm, a.areaHeightMm})
                    EXPECT_TRUE(std::isfinite(v)) << code;
            }
        }
    }
}

// Random edits against what the rules guarantee.
TEST(ScanGeometry, RandomEditsKeepTheRulesGuarantees) {
    // The fixed seed repeats the same edits on each run with the same library, and the loop index
    // in the failure messages identifies the edit.
    std::mt19937 random(28);
    std::uniform_int_distribution<int> res(1, 4000), trim(1, 700), out(1, 3000);
    for (int i = 0; i < 3000; ++i) {
        const double ratio = SubsampleRatio(res(random), 2820, 1, 16);
        ASSERT_GE(ratio, 1);
        ASSERT_LE(ratio, 16);
        // A multiple of 1/256 up to 16 fits a double exactly, so this comparison needs no
        // tolerance.
        ASSERT_EQ(ratio * 256, std::trunc(ratio * 256));

        CScanArea a = Frame35(random() % 2 ? unit::kPixel : unit::kMillimetre, false, false);
        // Covers 176 through 2820, the range the model accepts, so the first calculation starts
        // from a valid resolution.
        a.inputRes = static_cast<std::uint16_t>(176 + random() % 2645);
        a.SetRequest(11, false);
        a.Calc();   // consistent sizes first
        const std::uint16_t codes[] = {geo::kTrimW, geo::kTrimH, geo::kTrimWH, geo::kInputRes, geo::kOutputW};
        const std::uint16_t code = codes[random() % 5];
        // The trimming, resolution and output width are all overwritten whichever code was drawn,
        // so the calculation also meets stale values in fields it was not asked about. The
        // trimming reaches 700, beyond both preview dimensions, and the resolution leaves its
        // range on both sides.
        a.trimmingSizeW = static_cast<std::uint16_t>(trim(random));
        a.trimmingSizeH = static_cast<std::uint16_t>(trim(random));
        a.inputRes = static_cast<std::uint16_t>(res(random));
        a.outputSizeW = out(random);
        a.request = code;
        a.Calc();
        // The edited trimming lies inside the preview afterwards.
        if (code & geo::kTrimW) { ASSERT_LE(a.trimmingSizeW, a.guiWidth) << i; }
        if (code & geo::kTrimH) { ASSERT_LE(a.trimmingSizeH, a.guiHeight) << i; }
        if (a.unit == unit::kPixel) {
            // The height belongs to xLength and the width to yLength because x runs along the
            // height; swapping them here would fail for most frames.
            ASSERT_DOUBLE_EQ(a.inputSizeH, a.xLength + 0.001);
            ASSERT_DOUBLE_EQ(a.outputSizeW, a.yLength + 0.001);
        }
        ASSERT_GE(a.xLength, 8u);
        ASSERT_GE(a.yLength, 8u);
    }
}

} // namespace
} // namespace pexora::core
