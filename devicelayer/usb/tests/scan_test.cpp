// Scan set-up, reading and line assembly of the USB driver core over the simulated model 9
// through the real transport: SET WINDOW blocks derived by hand, gamma and slope tables, ramps
// assembled at every resolution step, infrared, 12-bit scaling, line-gap alignment, failures.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "devicelayer/usb/tests/usb_bench.h"
#include "devicelayer/usb/usb_line_ops.h"
#include "sim/src/film.h"

namespace pexora::devicelayer::usb::test {
namespace {

using sim::rampValue;

class Scan : public UsbBench {
public:
    void open(const std::string& endpoint) {
        ASSERT_NO_FATAL_FAILURE(start(kUsb, endpoint));
        core().InitializeDriver();
        core().SetScanSpeedFlag(1);
        ScannerAbility ability;
        ASSERT_EQ(core().GetScannerAbilityEx(0, ability), 1);
    }
    // A window of width x height base units at one resolution, 16-bit colour.
    static ScanWindow window(std::uint16_t width, std::uint16_t height, std::uint16_t dpi, std::uint8_t bpp = 48) {
        ScanWindow w;
        w.x = 30, w.y = 60;
        w.width = width, w.height = height;
        w.pixels = static_cast<std::uint16_t>(width * dpi / 300);
        w.lines = static_cast<std::uint16_t>(height * dpi / 300);
        w.bitsPerPixel = bpp;
        w.options = windowopt::ResolutionsGiven;
        w.xResolution = w.yResolution = dpi;
        return w;
    }
    std::size_t lineBytes(const ScanWindow& w, int channels = 3) const { return std::size_t{w.pixels} * channels * 2; }
    // Starts the window and reads its lines in blocks of `perRead` lines.
    std::vector<std::uint8_t> scan(const ScanWindow& w, std::size_t line, std::size_t perRead = 0) {
        EXPECT_EQ(core().SetScanParameter(0, w), 1);
        EXPECT_EQ(core().StartScan(0), 1);
        std::vector<std::uint8_t> image(line * w.lines);
        if (perRead == 0) perRead = w.lines;
        for (std::size_t at = 0; at < image.size(); at += perRead * line) {
            const std::size_t n = std::min(perRead * line, image.size() - at);
            EXPECT_EQ(core().ReadScanLines(0, 0, std::span<std::uint8_t>(image.data() + at, n)), 1) << at;
        }
        EXPECT_EQ(core().StopScan(0), 1);
        return image;
    }
    static int sample(const std::vector<std::uint8_t>& image, std::size_t at) { return image[2 * at] | image[2 * at + 1] << 8; }
};


// The bytes of a block written as hex, in any grouping, as "XX XX ...".
std::string hexBytes(std::string_view text) {
    std::string out;
    for (char ch : text) {
        if (ch == ' ') continue;
        if (!out.empty() && out.size() % 3 == 2) out += ' ';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return out;
}
std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    char digits[4];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        if (!out.empty()) out += ' ';
        out += digits;
    }
    return out;
}

TEST_F(Scan, SetWindowSendsTheBlocksDerivedByHand) {
    auto frame = [](std::uint16_t pixels, std::uint16_t lines, std::uint16_t dpi) {
        ScanWindow w;
        w.width = 286, w.height = 429, w.pixels = pixels, w.lines = lines, w.bitsPerPixel = 48;
        w.options = windowopt::ResolutionsGiven;
        w.xResolution = w.yResolution = dpi;
        return w;
    };
    ScanWindow shifted = frame(336, 504, 352);
    shifted.x = 30, shifted.y = 60;
    ScanWindow fine = frame(336, 504, 352);  // the same frame in units of 1/2400 inch
    fine.options |= windowopt::Base2400;
    fine.x = 1000, fine.y = 480, fine.width = 2288, fine.height = 3432;
    ScanWindow stepUp = frame(672, 1008, 705);
    stepUp.stepUp = 1;
    ScanWindow grey = frame(336, 504, 352);
    grey.imageType = 2, grey.bitsPerPixel = 16;
    ScanWindow extended = frame(336, 504, 352);
    extended.options |= windowopt::Extended | windowopt::DoubleInfrared;
    extended.doubleCount = 2;
    struct Case {
        const char* what;
        const char* endpoint;
        ScanWindow window;
        const char* block;  // by field: header, descriptor length, id, resolutions, origin, size (1/1200
                            // inch), brightness to reverse, 38-47, 48-52, bytes per line, lines, 57, exposures
        std::uint64_t outputBytes;
    };
    constexpr const char* kFour = "sim:model9?holder=strip";
    const Case cases[] = {
        // 336 x 504 at the 352 step; 286 units are 335.6 pixels, 336 with the alignment of 4.
        {"prescan", kFour, frame(336, 504, 352),
         "000000000000 0033 0000 0160 0160 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01F8 00 64", 504 * 2016},
        {"prescan at origin 30, 60", kFour, shifted,
         "000000000000 0033 0000 0160 0160 00000078 000000F0 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01F8 00 64", 504 * 2016},
        // Base 2400: positions and sizes halved into 1/1200 inch.
        {"prescan at origin 1000, 480 of 1/2400 inch", kFour, fine,
         "000000000000 0033 0000 0160 0160 000001F4 000000F0 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01F8 00 64", 504 * 2016},
        {"full frame", kFour, frame(2688, 4032, 2820),
         "000000000000 0033 0000 0B04 0B04 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 3F00 0FC0 00 64", std::uint64_t{4032} * 16128},
        // 300 dpi: the 352 step, 336 raw pixels and round(352 x 429 / 300) = 503 raw lines.
        {"300 dpi", kFour, frame(286, 429, 300),
         "000000000000 0033 0000 0160 0160 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01F7 00 64", 429 * 1716},
        {"705 dpi", kFour, frame(672, 1008, 705),
         "000000000000 0033 0000 02C1 02C1 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 0FC0 03F0 00 64", 1008 * 4032},
        // One step higher: 1410, 1344 raw pixels, 2016 raw lines, the width 300 x 1344 / 1410 = 285.
        {"705 dpi one step higher", kFour, stepUp,
         "000000000000 0033 0000 0582 0582 00000000 00000000 00000474 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 1F80 07E0 00 64", 1008 * 4032},
        // Grey of 16 bits goes as colour of 48 and delivers a third of the colour bytes.
        {"16-bit grey", kFour, grey,
         "000000000000 0033 0000 0160 0160 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01F8 00 64", 504 * 2016 / 3},
        // The 62-byte descriptor with its exposures, byte 65 with option 0x20 and its count, and
        // the one byte more.
        {"62-byte descriptor, option 0x20", kFour, extended,
         "000000000000 0B33 0000 0160 0160 00000000 00000000 00000478 000006B4 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 14 60 00 00 07E0 01F8 00 64 0064 0064 0064 12 00 0000 02 00", 2 * 504 * 2016},
        // Sensor rows one line apart at 352 dpi: 2 x ((1 + 504 + 2) / 2) = 506 lines, whose height
        // is ceiling(300 x 506 / 352) = 432 units.
        {"prescan, sensor rows apart", "sim:model9?channels=3&holder=strip", frame(336, 504, 352),
         "000000000000 0033 0000 0160 0160 00000000 00000000 00000478 000006C0 80 80 80 05 0C 007F 03 "
         "00000000000000000000 FF 09 60 00 00 07E0 01FA 00 64", 504 * 2016},
    };
    std::string opened;
    for (const Case& c : cases) {
        if (opened != c.endpoint) {
            ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
            opened = c.endpoint;
        }
        const auto from = mark();
        ASSERT_EQ(core().SetScanParameter(0, c.window), 1) << c.what;
        const auto b = core().lastWindowData();
        EXPECT_EQ(hexBytes(b), hexBytes(c.block)) << c.what;
        EXPECT_EQ(core().geometry().outputBytesLeft, c.outputBytes) << c.what;
        // The device took the block as sent, and the shading tables that follow as fitting it.
        const auto log = since(from);
        EXPECT_EQ(count(log, "SET_WINDOW"), 1) << c.what;
        EXPECT_EQ(count(log, "-> GOOD"), static_cast<long>(log.size())) << c.what;
    }

    // Refused: no size (151), and image type 5, which the alignment step turns away before
    // anything is sent.
    ScanWindow noSize = frame(336, 504, 0);
    noSize.options = 0, noSize.width = 0;
    ScanWindow type5 = frame(336, 504, 352);
    type5.imageType = 5;
    struct Refusal {
        const char* what;
        ScanWindow window;
        std::int32_t state;
    };
    for (const Refusal& r : {Refusal{"no size", noSize, 151}, Refusal{"image type 5", type5, 123}}) {
        const auto from = mark();
        EXPECT_EQ(core().SetScanParameter(0, r.window), 0) << r.what;
        EXPECT_EQ(lastState(), r.state) << r.what;
        EXPECT_EQ(count(since(from), "SET_WINDOW"), 0) << r.what;
    }
}

TEST_F(Scan, FormsTheAssemblyCannotServeAreRefused) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    ScanWindow greyInfrared = window(30, 6, 352, 16);
    greyInfrared.imageType = 2;
    greyInfrared.options |= windowopt::Infrared;
    ScanWindow doubleEight = window(30, 6, 352, 24);
    doubleEight.options |= windowopt::Infrared | windowopt::DoubleInfrared | windowopt::Extended;
    doubleEight.doubleCount = 2;
    for (const ScanWindow& w : {greyInfrared, doubleEight}) {
        const auto from = mark();
        EXPECT_EQ(core().SetScanParameter(0, w), 0);
        EXPECT_EQ(lastState(), 151);
        EXPECT_EQ(count(since(from), "SET_WINDOW"), 0);
    }
}

TEST_F(Scan, IdentityGammaTableGoesAs256TimesTheIndex) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    std::vector<std::uint8_t> identity(65536);
    for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<std::uint8_t>(k / 256);
    const auto from = mark();
    ASSERT_EQ(core().SetGammaTable(0, identity, 7), 1);  // any other channel counts as green
    const auto log = since(from);
    ASSERT_EQ(count(log, "[2A 00 81 00 00 01 00 02 08 00]"), 1);
    EXPECT_NE(log.back().find("data [00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07] ... "
                              "[00 FC 00 FD 00 FE 00 FF 00 FF 00 FF 00 FF 00 FF]"), std::string::npos) << log.back();
    EXPECT_EQ(core().SetGammaTable(0, std::vector<std::uint8_t>(256), 1), 0);  // the reduction needs 65,536 entries
}

TEST_F(Scan, StartScanSendsFittedSlopeTablesAndRefusesBadBlocks) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
    const ScanWindow w = window(30, 6, 352);
    ASSERT_EQ(core().SetScanParameter(0, w), 1);
    auto from = mark();
    ASSERT_EQ(core().StartScan(0), 1);
    // The device checks each table: falling from start to end, its total a multiple of the divisor.
    const auto log = since(from);
    EXPECT_EQ(commands(log), (std::vector<std::string>{"RESERVE_UNIT", "SCAN", "READ", "SEND", "READ", "SEND"}));
    EXPECT_EQ(count(log, "-> GOOD"), 6);
    from = mark();
    ASSERT_EQ(core().StopScan(0), 1);
    EXPECT_EQ(commands(since(from)), (std::vector<std::string>{"RELEASE_UNIT", "TEST_UNIT_READY", "OBJECT_POSITION"}));

    struct Case {
        const char* fault;
        std::int32_t state;
    };
    for (const Case& c : {Case{"slopes=rising", 123}, Case{"slopes=long", 151}}) {
        ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
        ASSERT_TRUE(world(c.fault));
        ASSERT_EQ(core().SetScanParameter(0, w), 1);
        from = mark();
        EXPECT_EQ(core().StartScan(0), 0) << c.fault;
        EXPECT_EQ(lastState(), c.state) << c.fault;
        EXPECT_FALSE(core().geometry().scanRunning) << c.fault;
        EXPECT_EQ(count(since(from), "[2A 00 6C"), 0) << c.fault;
    }
}

// The resampling weights as a float reference: the first pixel (line) copied, each further input
// weighted fully or split at the output boundary.
std::vector<double> referenceResample(const std::vector<double>& in, std::size_t outCount, double unit, double step,
                                      bool firstCopied) {
    std::vector<double> out;
    if (in.size() == outCount) return in;
    double p = firstCopied ? step : unit, w = 0, a = 0;
    std::size_t i = 0;
    if (firstCopied) out.push_back(in[0]), i = 1;
    for (; i < in.size() && out.size() < outCount; ++i) {
        if (p < unit) {
            a += in[i] * unit, w += unit;
        } else {
            p -= unit;
            out.push_back((a + in[i] * (unit - p)) / (w + unit - p));
            a = in[i] * p, w = p;
        }
        p += step;
    }
    while (out.size() < outCount) out.push_back(in.back());
    return out;
}

TEST_F(Scan, RampsAssembleWithinOneOfAnIndependentResampleAtEveryStep) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
    for (std::uint16_t dpi : {300, 352, 705, 1410, 2820}) {
        const ScanWindow w = window(40, 8, dpi);
        const auto image = scan(w, lineBytes(w));
        const auto& g = core().geometry();
        const std::uint32_t step = g.yStep, rawPixels = g.rawPixels, rawLines = g.rawLines;
        const std::int64_t x0 = std::int64_t{w.x} * 4 * 2820 / 1200, y0 = std::int64_t{w.y} * 4 * 2820 / 1200;
        const double unit = 10000;
        const double hStep = std::floor(double(w.pixels) * unit / rawPixels);
        const double vStep = std::min(unit, std::floor((w.lines + 1.0) * unit / rawLines));
        for (int c = 0; c < 3; ++c) {
            std::vector<std::vector<double>> rows;
            for (std::uint32_t l = 0; l < rawLines; ++l) {
                std::vector<double> raw;
                for (std::uint32_t j = 0; j < rawPixels; ++j)
                    raw.push_back(rampValue(x0 + std::int64_t{j} * 2820 / step, y0 + std::int64_t{l} * 2820 / step, c));
                rows.push_back(g.resampleKind == 1 ? referenceResample(raw, w.pixels, unit, hStep, true) : raw);
            }
            for (std::uint32_t x = 0; x < w.pixels; ++x) {
                std::vector<double> column;
                for (const auto& r : rows) column.push_back(r[x]);
                const auto expected = g.resampleMode == 1 ? referenceResample(column, w.lines, unit, vStep, false) : column;
                for (std::uint32_t l = 0; l < w.lines; ++l)
                    ASSERT_NEAR(sample(image, (std::size_t{l} * w.pixels + x) * 3 + c), expected[l], 1.0)
                        << dpi << " dpi, line " << l << " pixel " << x << " channel " << c;
            }
        }
    }
}

TEST_F(Scan, InfraredJoinsFromTheFirstSampleOfEachTripleAndTwelveBitWordsScaleOnlyOnThreeChannels) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
    ScanWindow w = window(40, 4, 705);
    w.options |= windowopt::Infrared | windowopt::Extended;
    const auto image = scan(w, lineBytes(w, 4));
    const std::int64_t x0 = 30 * 4 * 2820 / 1200, y0 = 60 * 4 * 2820 / 1200;
    for (std::uint32_t l = 0; l < w.lines; ++l)
        for (std::uint32_t x = 0; x < w.pixels; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(sample(image, (std::size_t{l} * w.pixels + x) * 4 + c), rampValue(x0 + x * 4, y0 + l * 4, c))
                    << l << " " << x << " " << c;

    // A 16-bit grey window comes as colour and is delivered as its green samples.
    ScanWindow grey = window(40, 4, 705, 16);
    grey.imageType = 2;
    const auto greyImage = scan(grey, std::size_t{grey.pixels} * 2);
    for (std::uint32_t l = 0; l < grey.lines; ++l)
        for (std::uint32_t x = 0; x < grey.pixels; ++x)
            ASSERT_EQ(sample(greyImage, std::size_t{l} * grey.pixels + x), rampValue(x0 + x * 4, y0 + l * 4, 1)) << l << " " << x;

    // The three-channel device sends 12-bit words (a ramp value 0xABCx as 0x0ABC) that become
    // 0xABC0; model 9's four-channel words stay as they come (above).
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?channels=3&holder=strip&pattern=ramp"));
    const ScanWindow plain = window(40, 4, 705);
    const auto twelve = scan(plain, lineBytes(plain));
    for (std::uint32_t x = 0; x < plain.pixels; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(sample(twelve, std::size_t{x} * 3 + c), rampValue(x0 + x * 4, y0, c) & 0xFFF0) << x << " " << c;
}

TEST_F(Scan, LineGapAlignmentTakesEachLineFromOneFilmRowInBothDirections) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?channels=3&holder=strip&pattern=ramp"));
    for (std::uint16_t dpi : {352, 1410, 2820}) {
        ScanWindow w = window(20, 4, dpi);
        w.options |= windowopt::NoHome;  // the next pass runs back from where this one ended
        int firstRed[2] = {0, 0};
        for (const char* pass : {"forward", "backward"}) {
            const auto from = mark();
            const auto image = scan(w, lineBytes(w));
            EXPECT_EQ(count(since(from), "OBJECT_POSITION"), 0) << "option 0x8: no move home at the stop";
            firstRed[pass[0] == 'b'] = sample(image, 0);
            ASSERT_EQ(core().geometry().lineGap, dpi / 352u) << dpi;
            for (std::uint32_t l = 0; l < w.lines; ++l)
                for (std::uint32_t x = 0; x < w.pixels; ++x) {
                    const std::size_t at = (std::size_t{l} * w.pixels + x) * 3;
                    // Green and blue lie one and two channel offsets above red on the same row.
                    ASSERT_EQ(sample(image, at + 1) - sample(image, at), 8192) << dpi << " " << pass << " " << l;
                    ASSERT_EQ(sample(image, at + 2) - sample(image, at), 16384) << dpi << " " << pass << " " << l;
                }
        }
        // Only a preview-step pass comes bottom-up from the far end; finer ones come top-down.
        if (dpi == 352) EXPECT_GT(firstRed[1], firstRed[0]) << dpi << ": the backward pass starts at the bottom";
        else EXPECT_EQ(firstRed[1], firstRed[0]) << dpi << ": a final-scan step comes top-down";
    }
}

TEST_F(Scan, ASmallRequestLeavesTheRestOfTheCarryForTheNextCall) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
    const ScanWindow w = window(40, 8, 352);
    const auto whole = scan(w, lineBytes(w));
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp"));
    EXPECT_EQ(scan(w, lineBytes(w), 1), whole);
    // Reading on after all data: 151 with success.
    std::vector<std::uint8_t> more(lineBytes(w));
    ASSERT_EQ(core().SetScanParameter(0, w), 1);
    ASSERT_EQ(core().StartScan(0), 1);
    std::vector<std::uint8_t> all(whole.size());
    ASSERT_EQ(core().ReadScanLines(0, 0, all), 1);
    EXPECT_EQ(core().ReadScanLines(0, 0, more), 1);
    EXPECT_EQ(lastState(), 151);
    EXPECT_EQ(core().ReadScanLines(0, 0, std::span<std::uint8_t>(more.data(), 7)), 1);  // nothing left comes first
    EXPECT_EQ(core().StopScan(0), 1);
    EXPECT_EQ(core().ReadScanLines(0, 0, more), 0);
    EXPECT_EQ(lastState(), 159);
}

TEST_F(Scan, LinesTheDeviceReadsInTheReverseFormAreMirroredUprightForEveryPixelWidth) {
    // Direction code 1 asks the device to read each line right to left (and the three-channel
    // device's sensor rows in the other order); the host mirrors whole pixels of the line's own
    // width, and on the line-gap path lets blue lead. Each scan runs on a fresh device, so that
    // both directions start from the same end of the film.
    ScanWindow colour8 = window(40, 4, 705, 24);
    ScanWindow infrared = window(40, 4, 705);
    infrared.options |= windowopt::Infrared | windowopt::Extended;
    ScanWindow grey = window(40, 4, 705, 16);
    grey.imageType = 2;
    struct Case {
        const char* what;
        const char* endpoint;
        ScanWindow window;
        std::size_t pixelBytes;
        bool mirrored;
    };
    constexpr const char* kHost = "sim:model9?holder=strip&pattern=ramp&direction=host";
    const Case cases[] = {
        {"16-bit colour, 6-byte pixels", kHost, window(40, 4, 705), 6, true},
        {"8-bit colour, 3-byte pixels", kHost, colour8, 3, true},
        {"colour and infrared, 8-byte pixels", kHost, infrared, 8, true},
        {"16-bit grey, 2-byte pixels", kHost, grey, 2, true},
        {"sensor rows apart, blue leading", "sim:model9?channels=3&holder=strip&pattern=ramp&direction=host",
         window(40, 4, 705), 6, true},
        // A device that picks the direction itself gets code 0 and nothing is mirrored.
        {"direction left to the device", "sim:model9?holder=strip&pattern=ramp", window(40, 4, 705), 6, false},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        const std::size_t lineBytes = c.window.pixels * c.pixelBytes;
        const auto upright = scan(c.window, lineBytes);
        ScanWindow reverse = c.window;
        reverse.direction = 1;
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        const auto from = mark();
        const auto mirrored = scan(reverse, lineBytes);
        const auto window = since(from);
        ASSERT_EQ(count(window, "SET_WINDOW"), 1) << c.what;
        EXPECT_EQ(core().lastWindowData()[50] & 0x80, c.mirrored ? 0x80 : 0) << c.what;
        EXPECT_EQ(core().geometry().mirrorLines, c.mirrored) << c.what;
        EXPECT_EQ(mirrored, upright) << c.what;
        // Upright: the line starts with the window's left edge.
        const std::int64_t x0 = 30 * 4 * 2820 / 1200, y0 = 60 * 4 * 2820 / 1200;
        const int first = c.window.bitsPerPixel == 24 ? mirrored[0] : sample(mirrored, 0);
        int expected = c.window.imageType == 2 ? rampValue(x0, y0, 1) : rampValue(x0, y0, 0);
        if (std::string_view(c.endpoint).find("channels=3") != std::string_view::npos) expected &= 0xFFF0;  // 12-bit words
        EXPECT_EQ(first, c.window.bitsPerPixel == 24 ? std::min(255, (expected + 128) >> 8) : expected) << c.what;  // the nearest 8-bit level
    }
}

TEST_F(Scan, AveragedReadsStoreTheTruncatedMeanOfThePasses) {
    // At 1500 dpi, unquantised, the window's lines 0, 1, 2 fall on film rows 0, 1 and 3 below its
    // top: ramp rows s apart give v, v + s, v + 3s, whose mean v + 4s/3 truncates to v + 1 for
    // s = 1 (10, 11, 13 give 11) and to v + 2, not the rounded v + 3, for s = 2.
    for (std::uint32_t s : {1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=ramp&rampstep=" + std::to_string(s)));
        core().SetScanSpeedFlag(0);
        ScanWindow w = window(32, 1, 1500);
        w.lines = 3;
        ASSERT_EQ(core().SetScanParameter(0, w), 1);
        ASSERT_EQ(core().StartScan(0), 1);
        std::vector<std::uint8_t> line(lineBytes(w), 0xEE);
        std::vector<std::uint32_t> sums(line.size() / 2, 0xDEAD);
        ASSERT_EQ(core().ReadAveragedLines(0, line, 3, sums, 2), 1) << s;
        EXPECT_EQ(core().StopScan(0), 1);
        const std::int64_t x0 = 30 * 4 * 2820 / 1200, y0 = 60 * 4 * 2820 / 1200;
        for (std::uint32_t x = 0; x < w.pixels; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sample(line, std::size_t{x} * 3 + c),
                          rampValue(x0 + std::int64_t{x} * 2820 / 1500, y0, c, s) + (4 * s) / 3)
                    << "rows " << s << " apart, pixel " << x << " channel " << c;
    }
}

TEST(LineOps, MirroringReversesWholePixelsAndAveragingTruncates) {
    std::vector<std::uint8_t> colour{1, 2, 3, 4, 5, 6};
    MirrorPixels(colour.data(), 2, 3);
    EXPECT_EQ(colour, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
    std::vector<std::uint8_t> wide{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MirrorPixels(wide.data(), 2, 8);
    EXPECT_EQ(wide, (std::vector<std::uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));

    for (std::size_t bytes : {1u, 2u}) {
        std::uint32_t sum = 0;
        for (std::uint8_t v : {10, 11, 13}) {
            const std::uint8_t sample[2] = {v, 0};
            AddSamples(&sum, sample, 1, bytes);
        }
        std::uint8_t mean[2] = {0xEE, 0xEE};
        StoreMeans(mean, &sum, 1, bytes, 3);
        EXPECT_EQ(mean[0], 11) << bytes;
    }
}

TEST_F(Scan, AFailedReadFailsTheScanWithItsStateOnEveryPathAndReleaseFollows) {
    struct Case {
        const char* what;
        const char* endpoint;
        std::uint32_t options;
        bool averaged;
    };
    const Case cases[] = {
        {"assembly", "sim:model9?holder=strip&pattern=ramp", 0, false},
        {"line-gap alignment", "sim:model9?channels=3&holder=strip&pattern=ramp", 0, false},
        {"averaged read", "sim:model9?holder=strip&pattern=ramp", 0, true},
        {"focus run (multi-sample form A)", "sim:model9?holder=strip&pattern=ramp", windowopt::Extended | windowopt::FormA, false},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        ScanWindow w = window(40, 8, 352);
        w.options = static_cast<std::uint16_t>(w.options | c.options);
        w.multiLines = 1, w.sampleCount = 4;
        ASSERT_EQ(core().SetScanParameter(0, w), 1) << c.what;
        ASSERT_EQ(core().StartScan(0), 1) << c.what;
        ASSERT_TRUE(inject("READ 0x00 -> sense=film-jam")) << c.what;
        std::vector<std::uint8_t> block(lineBytes(w), 0);
        const auto from = mark();
        if (c.averaged) {
            std::vector<std::uint32_t> sums(block.size() / 2);
            EXPECT_EQ(core().ReadAveragedLines(0, block, 3, sums, 2), 0) << c.what;
            EXPECT_EQ(lastState(), 208) << c.what;
            EXPECT_EQ(count(since(from), "RELEASE_UNIT"), 1) << c.what;
            continue;
        }
        EXPECT_EQ(core().ReadScanLines(0, 0, block), 0) << c.what;
        EXPECT_EQ(lastState(), 208) << c.what;
        // The scan stays failed: no padding is ever handed out as image, however often asked.
        for (int i = 0; i < 20; ++i) ASSERT_EQ(core().ReadScanLines(0, 0, block), 0) << c.what;
        EXPECT_EQ(lastState(), 208) << c.what;
        EXPECT_EQ(core().StopScan(0), 1) << c.what;
        EXPECT_EQ(count(since(from), "RELEASE_UNIT"), 1) << c.what;
    }
}

TEST_F(Scan, ReferenceLinesWiderThanTheRowsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    ASSERT_TRUE(world("reference=wide"));
    const auto from = mark();
    EXPECT_EQ(core().DoCalibration(0), 0);
    EXPECT_EQ(lastState(), 151);
    EXPECT_EQ(count(since(from), "[28 00 62"), 0);
}

} // namespace
} // namespace pexora::devicelayer::usb::test
