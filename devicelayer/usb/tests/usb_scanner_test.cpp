// The USB scanner class through the device layer, the real transport and the simulated model 9:
// opening with calibration and the base data, the state query, the base scan's delivery and
// correction, exposure, refusals and cancelling.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "devicelayer/lib/scanner_factory.h"
#include "devicelayer/usb/tests/base_data_reader.h"
#include "devicelayer/usb/tests/usb_bench.h"
#include "pexora/status_codes.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"

namespace pexora::devicelayer::usb {
int CalibrationFocusStep(std::int16_t focus);
}

namespace pexora::devicelayer::usb::test {
namespace {

namespace fs = std::filesystem;

BaseScanParams Params(std::int32_t scanType, std::int32_t kind, std::int32_t frame = 1) {
    BaseScanParams p{};
    p.scanType = scanType;
    p.filmFormat = 1;
    p.filmType = 5;  // colour positive
    p.frameNumber = frame;
    p.resolution = 2820;
    p.pixelsPerLine = 64;
    p.lineCount = 24;
    p.windowX = 1000;
    p.windowY = 1500;
    p.bytesPerSample = 2;
    p.scanKind = kind;
    p.sampleCount = 1;
    for (double& e : p.exposure) e = 1.0;
    if (scanType == BASE_SCAN_INDEX || scanType == BASE_SCAN_PRESCAN) {
        p.resolution = 352;
        p.pixelsPerLine = 336;
        p.lineCount = 504;
        p.windowX = p.windowY = 0;
    }
    return p;
}

class UsbScannerTest : public UsbBench, public ::testing::WithParamInterface<Face> {
public:
    void SetUp() override {
        UsbBench::SetUp();
        factory_ = MakeScanner;
    }
    void TearDown() override {
        if (layer_) layer_->DeleteScanner(0);
        UsbBench::TearDown();
        EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    }
    // A device layer on the face with a model-9 object opened at index 0.
    void open(const std::string& endpoint, std::int32_t expected = STATUS_OK) {
        ASSERT_NO_FATAL_FAILURE(start(GetParam(), endpoint));
        fs::create_directories(home());
        ASSERT_EQ(layer_->NewScanner(0, &host_), expected);
    }
    std::int32_t scan(const BaseScanParams& p, pexora::test::ProgressRecorder& recorder) {
        ActionRequest r{ACTION_BASE_SCAN, const_cast<BaseScanParams*>(&p), nullptr, 0};
        recorder.attachTo(r);
        return layer_->Action(0, &r);
    }
    std::int32_t action(ActionCode code, void* params = nullptr) {
        ActionRequest r{code, params, nullptr, 0};
        return layer_->Action(0, &r);
    }
    fs::path baseFile() const { return home() / "PQ_Kestrel2" / "Prefs" / "PQ_Kestrel2_Base.dat"; }
    static long reads(const std::vector<std::string>& lines, const char* type) {
        return count(lines, std::string("[28 00 ") + type);
    }
    // 16-bit samples of channel c of a recorded image.
    static std::vector<std::uint16_t> channel(const pexora::test::ProgressRecorder::Image& im, std::size_t c) {
        std::vector<std::uint16_t> v;
        for (std::size_t i = c; 2 * i + 1 < im.bytes.size(); i += im.channels)
            v.push_back(static_cast<std::uint16_t>(im.bytes[2 * i] | im.bytes[2 * i + 1] << 8));
        return v;
    }

    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope ledgerScope_{ledger_};
    HostCallbacks host_ = pexora::test::hostCallbacks();
};

TEST_P(UsbScannerTest, ColdScannerCalibratesOnOpenAndFillsTheBaseDataAWarmOneOpensWithout) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&warmup=40"));
    const auto log = logLines();
    EXPECT_EQ(reads(log, "62"), 9);  // nine reference passes
    EXPECT_GE(clock_.sleptMilliseconds(), 10000u);  // the lamp warmed up
    const fs::path cal = home() / "PQ_Kestrel2" / "Prefs" / "Calibration";
    for (const char* f : {"dark.bin", "white.bin", "darkAvg.bin", "whiteAvg.bin", "IRwhiteAvg.bin"}) EXPECT_TRUE(fs::exists(cal / f)) << f;
    ASSERT_EQ(layer_->DeleteScanner(0), STATUS_OK);  // saves the base data

    const auto reading = ReadBaseDataIndependently(fs::path(USB_TEST_DIR) / "base_data_reader.py", baseFile());
    ASSERT_EQ(reading.exitCode, 0) << reading.output;
    auto read = reading.values;
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    ASSERT_EQ(core().ReadDeviceInfo(0, info), 1);
    const auto& c = core().calibration();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read["ref"].at(i), info[21 + 2 * i] | info[22 + 2 * i] << 8) << i;
    std::vector<long long> dark, gain, irmin;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        long long d = 0, g = 0;
        for (std::size_t i = 0; i < 2688; ++i) {
            d += c.darkAvg[ch][i];
            g += std::max<std::uint16_t>(c.whiteAvg[ch][i], 0x4000);
        }
        dark.insert(dark.end(), {static_cast<long long>(ch), d});
        if (ch < 3) gain.insert(gain.end(), {static_cast<long long>(ch), g});
    }
    for (int k = 0; k < 9; ++k) {
        const auto& row = c.infraredWhite[static_cast<std::size_t>(CalibrationFocusStep(static_cast<std::int16_t>(200 - 50 * k)))];
        const std::uint16_t m = *std::min_element(row.begin(), row.begin() + 2688);
        irmin.insert(irmin.end(), {k, std::max<std::uint16_t>(m, 0x4000)});
    }
    EXPECT_EQ(read["dark"], dark);
    EXPECT_EQ(read["gain"], gain);
    EXPECT_EQ(read["irmin"], irmin);

    const auto from = mark();
    ASSERT_EQ(layer_->NewScanner(0, &host_), STATUS_OK);
    EXPECT_EQ(reads(since(from), "62"), 0);
}

TEST_P(UsbScannerTest, StateQueryReportsHolderFramesSettingUpChangesAndBusy) {
    struct Case {
        const char* endpoint;
        HolderKind holder;
        std::uint16_t frames;
        std::int32_t film;
    };
    for (const Case& c : {Case{"sim:model9?holder=strip", HOLDER_STRIP, 6, 0}, Case{"sim:model9?holder=slide", HOLDER_SLIDE, 4, 0},
                          Case{"sim:model9?holder=aps&aps=25&film=pos", HOLDER_APS, 25, 5},
                          Case{"sim:model9?holder=none", HOLDER_NONE, 6, 0}}) {
        SCOPED_TRACE(c.endpoint);
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        ScannerState s{};
        EXPECT_EQ(layer_->GetState(0, &s), STATUS_OK);
        EXPECT_EQ(s.deviceState, DEVICE_STATE_READY);
        EXPECT_EQ(s.holderKind, c.holder);
        EXPECT_EQ(s.frameCount, c.frames);
        EXPECT_EQ(s.detectedFilmType, c.film);
        layer_->DeleteScanner(0);
    }
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&motion=2"));
    ScannerState s{};
    s.holderKind = HOLDER_REPORT_CHANGE;  // the fresh initialisation is reported once
    EXPECT_EQ(layer_->GetState(0, &s), STATUS_HOLDER_CHANGED);
    s.holderKind = HOLDER_REPORT_CHANGE;
    EXPECT_EQ(layer_->GetState(0, &s), STATUS_OK);

    // The carriage still moving: the device is busy.
    std::int16_t frame = 2;
    ASSERT_EQ(action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    s = ScannerState{};
    EXPECT_EQ(layer_->GetState(0, &s), STATUS_OK);
    EXPECT_EQ(s.deviceState, DEVICE_STATE_BUSY);

    // A swapped holder: the change once, setting up while the scanner sets itself up, then the holder.
    ASSERT_TRUE(world("holder=slide"));
    std::vector<std::int32_t> answers;
    for (int i = 0; i < 8; ++i) {
        s.holderKind = HOLDER_REPORT_CHANGE;
        answers.push_back(layer_->GetState(0, &s));
    }
    EXPECT_EQ(std::count(answers.begin(), answers.end(), STATUS_HOLDER_CHANGED), 1);
    EXPECT_GE(std::count(answers.begin(), answers.end(), STATUS_SETTING_UP), 1);
    EXPECT_EQ(answers.back(), STATUS_OK);
    EXPECT_EQ(s.holderKind, HOLDER_SLIDE);
    EXPECT_EQ(s.frameCount, 4);
}

TEST_P(UsbScannerTest, IndexScansOfAStripAlternateDirectionAndLandEachLineByItsNumber) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&frames=6&motion=0&pattern=ramp&noise=0&dust=0"));
    for (std::int16_t frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
        pexora::test::ProgressRecorder rec;
        const auto from = mark();
        ASSERT_EQ(scan(Params(BASE_SCAN_INDEX, SCAN_KIND_COLOUR, frame), rec), STATUS_OK);
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), 504u);
        const bool backward = frame % 2 == 0;
        EXPECT_EQ(calls.front().record.firstLine, backward ? 503 : 0);
        EXPECT_EQ(calls.back().record.firstLine, backward ? 0 : 503);
        EXPECT_EQ(calls.back().record.lastBlock, 1);
        const auto image = rec.image();
        EXPECT_EQ(image.lines, 504);
        EXPECT_TRUE(std::all_of(image.deliveries.begin(), image.deliveries.end(), [](std::uint32_t d) { return d == 1; }));
        // Upright: the ramp film grows down the frame whichever way the carriage ran.
        const auto first = image.bytes[0], last = image.bytes[image.bytes.size() - 3 * 336];
        EXPECT_LT(first, last);
        // Frames after the first skip the holder check and the window check.
        EXPECT_EQ(reads(since(from), "87") > 0, frame == 1) << frame;
    }
    // Final scans are numbered top-down in every position state and come so: the second one
    // starts at the far end, where the first left the carriage, and gives the same image.
    pexora::test::ProgressRecorder rec, again;
    ASSERT_EQ(scan(Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, 6), rec), STATUS_OK);
    EXPECT_EQ(rec.calls().front().record.firstLine, 0);
    ASSERT_EQ(scan(Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, 6), again), STATUS_OK);
    EXPECT_EQ(again.calls().front().record.firstLine, 0);
    EXPECT_EQ(again.image().bytes, rec.image().bytes);
}

TEST_P(UsbScannerTest, RefusalsComeBeforeAnyScanStarts) {
    struct Case {
        const char* endpoint;
        const char* world;
        std::int32_t format, filmType, frame, windowX;
        std::int32_t expected;
    };
    for (const Case& c : {
             Case{"sim:model9?holder=aps&film=pos", nullptr, 64, 0, 1, 0, STATUS_HOLDER_MISMATCH},
             Case{"sim:model9?holder=aps&aps=0", nullptr, 64, 5, 1, 0, STATUS_NO_FILM},
             Case{"sim:model9?holder=strip&frames=6", nullptr, 1, 5, 7, 0, STATUS_NO_FRAME},
             Case{"sim:model9?holder=none", nullptr, 1, 5, 1, 0, STATUS_NO_HOLDER},
             Case{"sim:model9?holder=strip", nullptr, 1, 5, 1, 2688, STATUS_BAD_PARAMETER},
             Case{"sim:model9?holder=strip", "door=open", 1, 5, 1, 0, STATUS_CLOSE_FRONT_DOOR},
             // The device comes back uncalibrated with a failed lamp: the scan's calibration
             // finds it in the warm-up.
             Case{"sim:model9?holder=strip", "power-on&lamp=failed", 1, 5, 1, 0, STATUS_LAMP_OVERCURRENT},
         }) {
        SCOPED_TRACE(c.endpoint);
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        // Several world events are joined by '&'.
        for (std::string events = c.world ? c.world : ""; !events.empty();) {
            const auto cut = events.find('&');
            ASSERT_TRUE(world(events.substr(0, cut)));
            events = cut == std::string::npos ? "" : events.substr(cut + 1);
        }
        BaseScanParams p = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, c.frame);
        p.filmFormat = c.format;
        p.filmType = c.filmType;
        p.windowX = c.windowX;
        if (c.format == 64) p.windowX = p.windowY = 0;
        pexora::test::ProgressRecorder rec;
        const auto from = mark();
        EXPECT_EQ(scan(p, rec), c.expected);
        if (!c.world) {
            EXPECT_EQ(count(since(from), "[1B"), 0);  // no SCAN command
        }
        EXPECT_TRUE(rec.calls().empty());
        layer_->DeleteScanner(0);
    }
}

// The carriage away from home lets an index scan or a focus strip skip the pass's preparation;
// their windows are checked all the same. After a prescan, lines far wider than the index size
// (8-bit grey, averaged over two readings) and a strip beyond the frame are refused with 2 before
// the device scans, and nothing reaches the host.
TEST_P(UsbScannerTest, AWindowBeyondTheFormatIsRefusedWhereverTheCarriageIs) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&motion=0"));
    pexora::test::ProgressRecorder prescan;
    ASSERT_EQ(scan(Params(BASE_SCAN_PRESCAN, SCAN_KIND_COLOUR), prescan), STATUS_OK);
    BaseScanParams wide = Params(BASE_SCAN_INDEX, SCAN_KIND_MONO, 2);
    wide.bytesPerSample = 1, wide.pixelsPerLine = 20160, wide.sampleCount = 2;
    BaseScanParams strip = Params(BASE_SCAN_FOCUS_STRIP, SCAN_KIND_COLOUR);
    strip.windowX = 2680, strip.pixelsPerLine = 512, strip.lineCount = 1;
    for (const BaseScanParams& p : {wide, strip}) {
        SCOPED_TRACE(p.scanType == BASE_SCAN_INDEX ? "index scan" : "focus strip");
        pexora::test::ProgressRecorder rec;
        const auto from = mark();
        EXPECT_EQ(scan(p, rec), STATUS_BAD_PARAMETER);
        EXPECT_EQ(count(since(from), "[1B"), 0) << "no SCAN command";
        EXPECT_TRUE(rec.calls().empty());
    }
}

// Mean and largest deviation from it of each channel of a recorded 16-bit image.
struct Spread {
    double mean = 0, deviation = 0;
};
std::vector<Spread> Spreads(const pexora::test::ProgressRecorder::Image& image) {
    std::vector<Spread> out;
    for (std::size_t c = 0; c < image.channels; ++c) {
        std::vector<double> v;
        for (std::size_t i = c; 2 * i + 1 < image.bytes.size(); i += image.channels)
            v.push_back(image.bytes[2 * i] | image.bytes[2 * i + 1] << 8);
        Spread s;
        for (double x : v) s.mean += x;
        s.mean /= double(v.size());
        for (double x : v) s.deviation = std::max(s.deviation, std::abs(x - s.mean));
        out.push_back(s);
    }
    return out;
}

TEST_P(UsbScannerTest, ColourInfraredScanIsFlatOnFlatFilmAndItsInfraredPlaneShowsTheDust) {
    // Lines across the whole width, through the lamp's fall-off: colour planes flat within ±0.5 %
    // whether the device shades them with the host's tables or the host corrects them, the
    // infrared plane within 2 %.
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=flat&level=40000&dust=0"));
    for (const std::int32_t kind : {SCAN_KIND_COLOUR, SCAN_KIND_COLOUR_INFRARED}) {
        for (const std::int16_t resolution : {352, 705, 2820}) {
            BaseScanParams p = Params(BASE_SCAN_FINAL, kind);
            p.resolution = resolution;
            p.pixelsPerLine = 2688 * resolution / 2820 / 4 * 4;  // whole frame widths of the ratio
            p.lineCount = 4;
            p.windowX = 0, p.windowY = 100;
            pexora::test::ProgressRecorder flat;
            ASSERT_EQ(scan(p, flat), STATUS_OK);
            const auto spreads = Spreads(flat.image());
            ASSERT_EQ(spreads.size(), kind == SCAN_KIND_COLOUR ? 3u : 4u);
            for (std::size_t c = 0; c < spreads.size(); ++c) {
                EXPECT_GT(spreads[c].mean, 1000) << c;
                EXPECT_LE(spreads[c].deviation, spreads[c].mean * (c < 3 ? 0.005 : 0.02))
                    << "kind " << kind << " at " << resolution << " dpi, channel " << c;
            }
        }
    }
    layer_->DeleteScanner(0);

    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=scene&dust=1&scale=16&stock=colourneg"));
    // The scene shrunk sixteen times: the whole picture with its dust in a window of 160 x 240.
    BaseScanParams p = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR_INFRARED);
    p.pixelsPerLine = 160;
    p.lineCount = 240;
    p.windowX = p.windowY = 0;
    pexora::test::ProgressRecorder dusty;
    ASSERT_EQ(scan(p, dusty), STATUS_OK);
    const auto infrared = channel(dusty.image(), 3);
    std::vector<std::uint16_t> sorted = infrared;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto specks = std::count_if(infrared.begin(), infrared.end(), [&](std::uint16_t v) { return v < median / 2; });
    EXPECT_GT(specks, 0);
    EXPECT_LT(specks, static_cast<long>(infrared.size() / 10));
    // Away from the specks the infrared plane stays flat.
    const auto clean = std::count_if(infrared.begin(), infrared.end(), [&](std::uint16_t v) { return std::abs(v - median) <= median * 0.02; });
    EXPECT_GE(clean + specks * 3, static_cast<long>(infrared.size() * 0.95));

    // The red that leaks into the infrared sensor row is taken out: away from the specks, the
    // infrared plane over the reddest quarter of the colour negative is level with that over the
    // least red quarter, though even a twelfth of their difference in red would be 2 % of it.
    const auto red = channel(dusty.image(), 0);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> redAndInfrared;
    for (std::size_t i = 0; i < red.size(); ++i)
        if (infrared[i] >= median / 2) redAndInfrared.emplace_back(red[i], infrared[i]);
    std::sort(redAndInfrared.begin(), redAndInfrared.end());
    const std::size_t quarter = redAndInfrared.size() / 4;
    auto mean = [&](std::size_t from, bool ofRed) {
        double sum = 0;
        for (std::size_t i = from; i < from + quarter; ++i) sum += ofRed ? redAndInfrared[i].first : redAndInfrared[i].second;
        return sum / static_cast<double>(quarter);
    };
    const double low = mean(0, false), high = mean(redAndInfrared.size() - quarter, false);
    ASSERT_GT((mean(redAndInfrared.size() - quarter, true) - mean(0, true)) / 12, 0.02 * median) << "too little red to tell";
    EXPECT_NEAR(high, low, 0.02 * low) << "infrared over the least red and the reddest quarter";
}

// A lost base-data file while the device and its calibration files report a calibrated scanner:
// the scan fills the base data from the calibration instead of shading with zeros.
TEST_P(UsbScannerTest, BaseDataLostWhileCalibratedIsFilledFromTheCalibrationBeforeTheScan) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=flat&level=40000&dust=0"));
    ASSERT_EQ(layer_->DeleteScanner(0), STATUS_OK);
    ASSERT_TRUE(fs::remove(baseFile()));
    const auto from = mark();
    ASSERT_EQ(layer_->NewScanner(0, &host_), STATUS_OK);
    EXPECT_EQ(reads(since(from), "62"), 0);  // opened warm
    pexora::test::ProgressRecorder rec;
    ASSERT_EQ(scan(Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR_INFRARED), rec), STATUS_OK);
    for (const Spread& s : Spreads(rec.image())) {
        EXPECT_GT(s.mean, 1000);
        EXPECT_LE(s.deviation, s.mean * 0.02);
    }
    ASSERT_EQ(layer_->DeleteScanner(0), STATUS_OK);
    const auto saved = pexora::testing::readBytes(baseFile());
    ASSERT_EQ(saved.size(), kUsbBaseDataSize);
    EXPECT_NE(saved[0] | saved[1] << 8, 0);
}

// The infrared exposure pass runs before a final scan exactly when the exposure the device will
// scan with is above 1.43 in a colour channel (the window's percentages show it), and it then
// refreshes the dark rows of the base data. A colour negative asks for large factors that the
// negative's own limit brings down below that: no pass; one that stays above it gets the pass.
TEST_P(UsbScannerTest, TheInfraredExposurePassRunsWhenTheExposureTheDeviceGetsIsAbove143) {
    struct Case {
        const char* name;
        std::int32_t filmType;
        std::array<double, 3> exposure;
        bool pass;
    };
    for (const Case& c : {Case{"positive, red 1.5", 5, {1.5, 1.0, 1.0}, true},
                          Case{"positive, red 1.43", 5, {1.43, 1.0, 1.0}, false},
                          Case{"colour negative, its nominal factors", 6, {1.5384615384615383, 3.3333333333333335, 5.0}, false},
                          Case{"colour negative, blue far beyond", 6, {1.5, 3.0, 100.0}, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
        BaseScanParams p = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR);
        p.filmType = c.filmType;
        for (std::size_t i = 0; i < 3; ++i) p.exposure[i] = c.exposure[i];
        pexora::test::ProgressRecorder rec;
        const auto from = mark();
        ASSERT_EQ(scan(p, rec), STATUS_OK);
        const auto log = since(from);
        const auto exposurePass = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("[2A 00 91") != std::string::npos; });
        const auto window = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("[24 ") != std::string::npos; });
        ASSERT_NE(window, log.end());
        EXPECT_EQ(exposurePass != log.end(), c.pass);
        if (exposurePass != log.end()) {
            EXPECT_LT(exposurePass - log.begin(), window - log.begin()) << "the pass comes first";
        }
        // The percentages the window gives the device (bytes 59-64).
        const auto data = core().lastWindowData();
        ASSERT_GE(data.size(), 65u);
        int largest = 0;
        for (std::size_t i = 0; i < 3; ++i) largest = std::max(largest, data[59 + 2 * i] << 8 | data[60 + 2 * i]);
        EXPECT_EQ(largest >= 144, c.pass) << "largest percentage " << largest;

        ASSERT_EQ(layer_->DeleteScanner(0), STATUS_OK);  // saves the base data
        const auto saved = pexora::testing::readBytes(baseFile());
        ASSERT_EQ(saved.size(), kUsbBaseDataSize);
        const auto& cal = core().calibration();
        bool refreshed = true;
        for (std::size_t ch = 0; ch < 4; ++ch)
            for (std::size_t i = 0; i < 2688; ++i) {
                const std::size_t at = 8 + 2 * (2688 * ch + i);
                const int dark = saved[at] | saved[at + 1] << 8;
                refreshed = refreshed && dark == cal.infraredPass[ch][i];
            }
        EXPECT_EQ(refreshed, c.pass) << "dark planes from the infrared pass";
    }
}

// Down a final scan of the ramp film each line lies one step of its resolution further along
// the film than the line above: none repeats the one before, none is left out, whatever the
// resolution between the two optics steps and however few the lines.
TEST_P(UsbScannerTest, EveryLineOfAFinalScanIsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&motion=0&pattern=ramp&noise=0&dust=0"));
    std::vector<std::int16_t> resolutions{2800, 2401, 1400, 1410, 1411, 2819, 2820};
    // And forty more spread over the range by a fixed walk.
    std::uint32_t r = 1423;
    for (int k = 0; k < 40; ++k, r = r * 1103 % 1409 + 1411) resolutions.push_back(static_cast<std::int16_t>(r));
    for (const std::int16_t resolution : resolutions) {
        for (const std::int32_t lines : {50, 3, 5, 2, 1}) {
            SCOPED_TRACE(std::to_string(resolution) + " dpi, " + std::to_string(lines) + " lines");
            BaseScanParams p = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR);
            p.resolution = resolution, p.pixelsPerLine = 8, p.lineCount = lines, p.windowX = 40, p.windowY = 120;
            pexora::test::ProgressRecorder rec;
            ASSERT_EQ(scan(p, rec), STATUS_OK);
            const auto image = rec.image();
            ASSERT_EQ(image.lines, lines);
            for (const std::uint32_t d : image.deliveries) ASSERT_EQ(d, 1u);
            const auto green = channel(image, 1);
            // The ramp climbs 4 a film row, and a line of this resolution is 2820 / resolution rows on.
            const double step = 4.0 * 2820 / resolution;
            for (std::int32_t y = 1; y < lines; ++y) {
                const double rise = double(green[static_cast<std::size_t>(y) * 8 + 4]) - green[static_cast<std::size_t>(y - 1) * 8 + 4];
                ASSERT_GT(rise, 0.5 * step) << "line " << y << " repeats the one above";
                ASSERT_LT(rise, 1.5 * step) << "a line is missing above line " << y;
            }
        }
    }
}

// A channel that needs more light than the device gives (red 2.0 on a reference value of 30,000
// needs 60,000 of 51,566) is exposed at the limit and makes up the rest, f = 60,000 / 51,566, with
// its output table stretched when it has one, or else as a gain on its samples. The ramp film
// shows what the device delivered whatever the exposure.
TEST_P(UsbScannerTest, AChannelBeyondTheLimitGetsItsTableStretchedElseTheRemainingGain) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&motion=0&pattern=ramp"));
    const double f = 60000.0 / 51566.0;
    auto red = [&](BaseScanParams p) {
        pexora::test::ProgressRecorder rec;
        EXPECT_EQ(scan(p, rec), STATUS_OK);
        EXPECT_EQ(action(ACTION_HOME), STATUS_OK);  // the next pass starts from the same end
        return channel(rec.image(), 0);
    };
    const BaseScanParams nominal = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR);
    const auto ramp = red(nominal);
    ASSERT_FALSE(ramp.empty());

    BaseScanParams p = nominal;
    p.exposure[0] = 2.0;
    const auto gained = red(p);
    ASSERT_EQ(gained.size(), ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(gained[i], ramp[i] * f, ramp[i] * f * 0.01) << i;

    std::vector<std::uint16_t> table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i);
    p.channelLut[0] = {table.data(), TABLE_SIZE_65536, TABLE_SIZE_65536};
    const auto withTable = red(p);
    EXPECT_EQ(withTable, ramp) << "no gain where the table takes the factor";
    for (std::size_t i = 100; i < 56000; i += 97) ASSERT_NEAR(table[i], i * f, i * f * 0.01) << i;
}

// The device applies the tone tables of an 8-bit scan (reduced to its 256-step form): the result
// is the 16-bit scan of the same window through the same tables on the host, within 2.
TEST_P(UsbScannerTest, EightBitScanThroughTheDeviceTablesMatchesTheSixteenBitScanThroughThemOnTheHost) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&motion=0&pattern=scene&dust=0&noise=0"));
    std::array<std::vector<std::uint8_t>, 3> tables;
    for (std::size_t c = 0; c < 3; ++c) {
        tables[c].resize(65536);
        for (std::size_t i = 0; i < 65536; ++i) {
            // A curve, an inverted line and a near line: each channel must get its own.
            const double x = i / 65535.0;
            const double y = c == 0 ? 0.3 * x + 0.7 * x * x : c == 1 ? 1 - x : 0.9 * x + 0.1 * x * x;
            tables[c][i] = static_cast<std::uint8_t>(std::lround(255.0 * y));
        }
    }
    BaseScanParams p = Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR);
    // A window of sky: the tables' steps, not a picture's edges, are what the two roads may differ by.
    p.resolution = 352, p.pixelsPerLine = 96, p.lineCount = 60, p.windowX = 232, p.windowY = 200;
    pexora::test::ProgressRecorder wide, narrow;
    ASSERT_EQ(scan(p, wide), STATUS_OK);
    ASSERT_EQ(action(ACTION_HOME), STATUS_OK);
    p.bytesPerSample = 1;
    for (std::size_t c = 0; c < 3; ++c) p.channelLut[c] = {tables[c].data(), TABLE_SIZE_65536, 0};
    ASSERT_EQ(scan(p, narrow), STATUS_OK);
    const auto w = wide.image(), n = narrow.image();
    ASSERT_EQ(n.bytes.size() * 2, w.bytes.size());
    int worst = 0;
    std::set<int> levels;
    for (std::size_t i = 0; i < n.bytes.size(); ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(w.bytes[2 * i] | w.bytes[2 * i + 1] << 8);
        worst = std::max(worst, std::abs(int{n.bytes[i]} - int{tables[i % 3][v]}));
        levels.insert(n.bytes[i]);
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(levels.size(), 20u) << "a scene, not a flat field";
}

TEST_P(UsbScannerTest, CancellingAtLineFiveStopsAfterFiveCallbacks) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    pexora::test::ProgressRecorder rec;
    rec.cancelAtCall(5);
    const auto from = mark();
    EXPECT_EQ(scan(Params(BASE_SCAN_FINAL, SCAN_KIND_COLOUR), rec), STATUS_CANCELLED);
    EXPECT_EQ(rec.calls().size(), 5u);
    EXPECT_EQ(count(since(from), "RELEASE"), 1);
}

TEST_P(UsbScannerTest, FocusStripsRunAsOneDeviceScanUntilHome) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&pattern=focus"));
    BaseScanParams p = Params(BASE_SCAN_FOCUS_STRIP, SCAN_KIND_COLOUR);
    p.lineCount = 4;
    const auto from = mark();
    pexora::test::ProgressRecorder first, second;
    ASSERT_EQ(scan(p, first), STATUS_OK);
    const auto calls = first.calls();
    ASSERT_EQ(calls.size(), 5u);  // its first line twice
    EXPECT_EQ(calls[0].record.firstLine, 0);
    EXPECT_EQ(calls[1].record.firstLine, 0);
    p.focusPosition = 50;
    ASSERT_EQ(scan(p, second), STATUS_OK);
    EXPECT_EQ(second.calls().size(), 4u);
    const auto starts = count(since(from), "[1B");
    EXPECT_EQ(count(since(from), "RELEASE"), 1);  // the averaged first line only
    ASSERT_EQ(action(ACTION_HOME), STATUS_OK);
    EXPECT_EQ(count(since(from), "RELEASE"), 2);
    EXPECT_EQ(starts, 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, UsbScannerTest, ::testing::Values(kUsb, kIeee1394), faceName);

} // namespace
} // namespace pexora::devicelayer::usb::test
