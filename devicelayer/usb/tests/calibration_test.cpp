// Calibration of the USB driver core against a cold simulated model 9 through the real
// transport: warm-up on the virtual clock, the nine reference passes, the five calibration files
// against an independent reduction, their reload, recalibration, and shading that leaves a flat
// grey film flat on both sensor configurations.
#include <filesystem>
#include <fstream>

#include "devicelayer/usb/tests/usb_bench.h"
#include "tests/support/programs.h"

namespace pexora::devicelayer::usb::test {
namespace {

namespace fs = std::filesystem;

struct CalibrationFileSize {
    const char* name;
    std::uintmax_t size;
};
constexpr CalibrationFileSize kFiles[] = {{"dark.bin", 22560},     {"white.bin", 22560}, {"darkAvg.bin", 22560},
                                          {"whiteAvg.bin", 22560}, {"IRwhiteAvg.bin", 50760}};

class Calibration : public UsbBench {
public:
    void open(const std::string& endpoint) {
        ASSERT_NO_FATAL_FAILURE(start(kUsb, endpoint));
        fs::create_directories(home());
        core().InitializeDriver();
        core().SetScanSpeedFlag(1);
        ScannerAbility ability;
        ASSERT_EQ(core().FindScanner(0), 1);
        ASSERT_EQ(core().GetScannerAbilityEx(0, ability), 1);
    }
    fs::path folder() const { return home() / "PQ_Kestrel2" / "Prefs" / "Calibration"; }
    // Focus positions sent with SEND 0x88, in order.
    std::vector<int> focusMoves(const std::vector<std::string>& lines) const {
        std::vector<int> moves;
        for (const auto& l : lines) {
            if (l.find("[2A 00 88") == std::string::npos) continue;
            const auto at = l.find("data [") + 6;
            const int word = std::stoi(l.substr(at, 2), nullptr, 16) << 8 | std::stoi(l.substr(at + 3, 2), nullptr, 16);
            moves.push_back(word & 0x8000 ? word & 0x7FFF : -word);
        }
        return moves;
    }
    static long reads(const std::vector<std::string>& lines, const char* type) {
        return count(lines, std::string("[28 00 ") + type);
    }
    // Calibrates a cold device through InitializeScanner.
    void calibrateCold() {
        std::int32_t value = -1;
        ASSERT_EQ(core().CalibrationStatus(0, 2, value), 1);
        ASSERT_EQ(value, 0);  // uncalibrated
        const auto dbg = mark();
        const int ok = core().InitializeScanner(0);
        if (!ok) { for (auto& l : since(dbg)) std::cerr << l << "\n"; std::cerr << "state " << core().driverState() << "\n"; }
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(core().calibrationStatus(), 2);
    }
    // The lines of one window read whole.
    std::vector<std::uint8_t> scan(const ScanWindow& w) {
        std::vector<std::uint8_t> image;
        EXPECT_EQ(core().SetScanParameter(0, w), 1);
        EXPECT_EQ(core().StartScan(0), 1);
        const std::uint32_t lineBytes = w.pixels * 6;
        std::vector<std::uint8_t> block(lineBytes * std::size_t{w.lines});
        EXPECT_EQ(core().ReadScanLines(0, 0, block), 1);
        EXPECT_EQ(core().StopScan(0), 1);
        return block;
    }
};

TEST_F(Calibration, ColdDeviceWarmsUpRunsNinePassesAndWritesFilesAnIndependentReductionGives) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip&warmup=40"));
    const auto from = mark();
    const std::uint64_t before = clock_.sleptMilliseconds();
    ASSERT_NO_FATAL_FAILURE(calibrateCold());
    const auto log = since(from);
    // The lamp settled at the first recheck: two measurements 10 s apart.
    EXPECT_EQ(reads(log, "71"), 2);
    EXPECT_GE(clock_.sleptMilliseconds() - before, 10001u + 1000u);
    EXPECT_LT(clock_.sleptMilliseconds() - before, 20000u);
    EXPECT_EQ(focusMoves(log), (std::vector<int>{0, 50, 100, 150, 200, 0, -50, -100, -150, -200, 0}));
    EXPECT_EQ(reads(log, "62"), 9);
    EXPECT_EQ(reads(log, "66"), 1);
    for (const auto& f : kFiles) EXPECT_EQ(fs::file_size(folder() / f.name), f.size) << f.name;

    // The same reference blocks reduced by numpy.
    const auto dir = dir_.path();
    auto capture = [&](std::uint8_t type, std::size_t bytes, const char* name) {
        std::vector<std::uint8_t> block(bytes);
        ASSERT_EQ(core().ReadData(0, type, block), 1);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    };
    ASSERT_EQ(core().WaitUntilReady(0, 6000), 1);
    ASSERT_NO_FATAL_FAILURE(capture(0x66, 2 * 2 * 24 * 2688, "dark.block"));
    ASSERT_NO_FATAL_FAILURE(capture(0x62, 2 * 2 * 24 * 2688, "white.block"));
    ASSERT_NO_FATAL_FAILURE(capture(0x60, 34, "info.block"));
    const auto run = pexora::testing::runCommand(
        "/usr/bin/python3 '" + std::string(USB_TEST_DIR) + "/calibration_reduction.py' '" + (dir / "dark.block").string() +
        "' '" + (dir / "white.block").string() + "' '" + (dir / "info.block").string() + "' " +
        std::to_string(core().abilityCopy().u16(ScannerAbility::kWhiteTarget)) + " '" + folder().string() + "' 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const auto& f : kFiles) {
        const auto expected = pexora::testing::readBytes(folder() / (std::string(f.name) + ".expected"));
        EXPECT_EQ(pexora::testing::readBytes(folder() / f.name), expected) << f.name;
    }
}

TEST_F(Calibration, AWarmUpThatNeverSettlesEndsAt120SecondsOfVirtualTime) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    ASSERT_TRUE(world("lamp=drifting"));
    const auto from = mark();
    const std::uint64_t before = clock_.sleptMilliseconds();
    EXPECT_EQ(core().WarmUpCheck(0), 1);
    const std::uint64_t waited = clock_.sleptMilliseconds() - before;
    EXPECT_GT(waited, 120000u);
    EXPECT_LT(waited, 120000u + 10001u + 1000u);
    EXPECT_EQ(reads(since(from), "71"), 1 + 12);
}

TEST_F(Calibration, StatusQueryReloadsTheFilesAndMissingOrTruncatedOnesAskForRecalibration) {
    ASSERT_NO_FATAL_FAILURE(open("sim:model9?holder=strip"));
    ASSERT_NO_FATAL_FAILURE(calibrateCold());
    const auto kept = pexora::testing::readBytes(folder() / "darkAvg.bin");

    // A second query after a new driver start reads the files, and nothing is calibrated.
    auto changed = kept;
    changed[0] ^= 0x5A;
    std::ofstream(folder() / "darkAvg.bin", std::ios::binary).write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
    core().InitializeDriver();
    auto from = mark();
    std::int32_t value = -1;
    ASSERT_EQ(core().CalibrationStatus(0, 2, value), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(core().calibration().darkAvg[0][0], static_cast<std::uint16_t>(changed[0] | changed[1] << 8));
    EXPECT_EQ(reads(since(from), "62"), 0);
    EXPECT_FALSE(core().calibrationReload());

    struct Case {
        const char* what;
        const char* file;
        std::intmax_t keep;  // bytes kept; -1: the file is removed
    };
    const Case cases[] = {{"missing", "dark.bin", -1}, {"short by one entry", "whiteAvg.bin", 22558}, {"empty", "IRwhiteAvg.bin", 0}};
    for (const Case& c : cases) {
        if (c.keep < 0) fs::remove(folder() / c.file);
        else fs::resize_file(folder() / c.file, static_cast<std::uintmax_t>(c.keep));
        core().InitializeDriver();
        value = -1;
        ASSERT_EQ(core().CalibrationStatus(0, 2, value), 1) << c.what;
        EXPECT_EQ(value, 3) << c.what;
        // Recalibration: the nine passes without a warm-up, and the file is whole again.
        from = mark();
        ASSERT_EQ(core().DoCalibration(0), 1) << c.what;
        const auto log = since(from);
        EXPECT_EQ(reads(log, "62"), 9) << c.what;
        EXPECT_EQ(reads(log, "71") + reads(log, "A0"), 0) << c.what;
        EXPECT_EQ(core().calibrationStage(), 9) << c.what;
        core().InitializeDriver();
        ASSERT_EQ(core().CalibrationStatus(0, 2, value), 1);
        EXPECT_EQ(value, 2) << c.what;
    }
}

TEST_F(Calibration, AFlatGreyFilmScansFlatAfterShadingOnBothConfigurations) {
    struct Case {
        const char* endpoint;
        long uploads;  // SEND 0x82 during calibration
    };
    for (const Case& c : {Case{"sim:model9?holder=strip&pattern=flat&level=40000", 0},
                          Case{"sim:model9?channels=3&holder=strip&pattern=flat&level=40000", 27}}) {
        // Every pixel within ±0.5 % of the film's grey as the optics pass it (0.9 x 40000), on
        // both devices. The three-channel device's reference window asks for 8-bit samples, so
        // its white above dark is known in whole levels only (190 to 216 across the fall-off, one
        // level 0.53 % at worst): that is good to half a level, 0.26 %, only while each 8-bit code
        // stands for its own level and the dark reads on one.
        const double tolerance = 36000 * 0.005;
        ASSERT_NO_FATAL_FAILURE(open(c.endpoint));
        const auto from = mark();
        ASSERT_NO_FATAL_FAILURE(calibrateCold());
        const auto log = since(from);
        EXPECT_EQ(count(log, "[2A 00 82"), c.uploads) << c.endpoint;
        if (c.uploads) {
            // Three planes of one gain per reference pixel for each of the nine passes, the first
            // pass's gains packed with its dark levels; their ends as numpy reduces the blocks.
            ASSERT_EQ(core().WaitUntilReady(0, 6000), 1);
            const auto dir = dir_.path();
            std::vector<std::uint8_t> info(34);
            ASSERT_EQ(core().ReadData(0, 0x60, info), 1);
            EXPECT_EQ(info[2], 1) << "8-bit reference samples for the reference window's 8-bit samples";
            for (auto [type, name] : {std::pair{0x66, "dark.block"}, std::pair{0x62, "white.block"}, std::pair{0x60, "info.block"}}) {
                std::vector<std::uint8_t> block(type == 0x60 ? 34 : std::size_t{info[2]} * 24 * 2688);
                ASSERT_EQ(core().ReadData(0, static_cast<std::uint8_t>(type), block), 1);
                std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
            }
            const auto run = pexora::testing::runCommand("/usr/bin/python3 '" + std::string(USB_TEST_DIR) +
                                                         "/calibration_upload.py' '" + (dir / "dark.block").string() + "' '" +
                                                         (dir / "white.block").string() + "' '" + (dir / "info.block").string() + "' 2>&1");
            ASSERT_EQ(run.exitCode, 0) << run.out;
            std::vector<std::string> expected;
            for (std::size_t at = 0; at < run.out.size();) {
                const auto end = run.out.find('\n', at);
                expected.push_back(run.out.substr(at, end - at));
                at = end + 1;
            }
            ASSERT_EQ(expected.size(), 6u);
            for (int q = 0; q < 3; ++q) {
                const std::string cdb = "[2A 00 82 00 00 0" + std::to_string(q) + " 00 15 00 00]";
                std::vector<std::string> sends;
                for (const auto& l : log)
                    if (l.find(cdb) != std::string::npos) sends.push_back(l.substr(l.find("data [") + 5));
                ASSERT_EQ(sends.size(), 9u) << cdb;
                EXPECT_EQ(sends[0], expected[static_cast<std::size_t>(2 * q)]) << "plane " << q << ", first pass";
                for (std::size_t pass = 1; pass < 9; ++pass)
                    EXPECT_EQ(sends[pass], expected[static_cast<std::size_t>(2 * q + 1)]) << "plane " << q << ", pass " << pass;
            }
        }
        // A full-width line across the fall-off, the dark offset gone; the rounding of the gains
        // leans no way, so each channel's mean lies within 0.2 %.
        ScanWindow w;
        w.width = 286, w.height = 4, w.pixels = 336, w.lines = 4, w.bitsPerPixel = 48;
        w.options = windowopt::ResolutionsGiven;
        w.xResolution = w.yResolution = 352;
        const auto image = scan(w);
        double sum[3] = {0, 0, 0};
        for (std::size_t at = 0; at + 1 < image.size(); at += 2) {
            const int v = image[at] | image[at + 1] << 8;
            ASSERT_NEAR(v, 36000, tolerance) << c.endpoint << " sample " << at / 2;
            sum[at / 2 % 3] += v;
        }
        for (double s : sum) EXPECT_NEAR(s / (image.size() / 6.0), 36000, 36000 * 0.002) << c.endpoint;
    }
}

TEST(CalibrationFocus, PositionsSelectTheStepOfTheirPass) {
    struct Case {
        std::int16_t focus;
        int step;
    };
    for (const Case& c : {Case{24, 0}, Case{-25, 0}, Case{25, 1}, Case{74, 1}, Case{75, 2}, Case{175, 4}, Case{200, 4},
                          Case{-26, 5}, Case{-76, 6}, Case{-126, 7}, Case{-176, 8}, Case{-200, 8}, Case{201, 0}, Case{-201, 0}})
        EXPECT_EQ(CalibrationFocusStep(c.focus), c.step) << c.focus;
    for (int k = 0; k < kFocusSteps; ++k) EXPECT_EQ(CalibrationFocusStep(kCalibrationFocusOrder[k]), k);
}

} // namespace
} // namespace pexora::devicelayer::usb::test
