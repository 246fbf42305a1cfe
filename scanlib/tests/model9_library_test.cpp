// Model 9 through the scanner library on both of its buses, USB and IEEE-1394: a session that opens
// a cold scanner calibrates it and fills the base data, which an independent reader finds where it
// belongs, and a warm scanner with its files opens without calibrating; both buses deliver the
// same images; scans the device must refuse end with the device's code before anything is
// scanned. The device layer runs on a manual clock, so the lamp warm-up passes at once.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "built_in_device_layer.h"
#include "devicelayer/usb/tests/base_data_reader.h"
#include "final_scan.h"
#include "live_workers.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

namespace fs = std::filesystem;
using fixtures::Bus;
using fixtures::finalScan;
using pexora::test::ProgressRecorder;

constexpr const char* kRampFilm = "holder=strip&warmup=0&motion=0&pattern=ramp&noise=0&dust=0";

// One library over the built-in device layer and a simulated model 9, in a home of its own.
struct Model9Session {
    fixtures::TestHome home;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope{ledger};
    sim::SimControl control;
    platform::Module sim;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn;
    std::unique_ptr<ScannerLibrary> library;
    std::string path;
    bool opened = false;

    // Lists the scanner on the bus and starts the library; the session is not opened.
    void start(const std::string& scenario, Bus bus) {
        fixtures::configureSimulatedScanner(home, 9, scenario, bus);
        path = fixtures::devicePath(bus);
        sim = platform::Module::load("pexorasim");
        ASSERT_TRUE(sim) << sim.error();
        fixtures::resetSimulator(sim);
        builtIn.emplace();
        library = std::make_unique<ScannerLibrary>(fixtures::BuiltInDeviceLayer::api());
        ScanJobController::install(*library);
        ASSERT_EQ(library->libInit(), 0);
        ASSERT_EQ(library->getTotalScanner() & 0xFFFF, 1);
    }
    StatusCode open() {
        const HostCallbacks host = pexora::test::hostCallbacks();
        const StatusCode r = library->newScanner(0, &host);
        opened = r == STATUS_OK;
        return r;
    }
    // Opened and initialised, as a program starts a scanner.
    void openAndInitialise() {
        ASSERT_EQ(open(), STATUS_OK);
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_INITIALIZE, nullptr, host), STATUS_OK);
    }
    StatusCode close() {
        opened = false;
        return library->deleteScanner(0);
    }
    StatusCode act(ActionCode action, void* params, ProgressRecorder& host) {
        ActionRequest request{action, params, nullptr, 0};
        host.attachTo(request);
        return library->action(0, &request);
    }
    bool world(const std::string& event) const { return control.worldEvent(path, event); }
    // Commands of the device's log since `from` characters into it whose line holds `part`.
    long commands(const std::string& part, std::size_t from = 0) const {
        std::istringstream log(control.log(path).substr(from));
        long n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(part) != std::string::npos;
        return n;
    }
    std::size_t logMark() const { return control.log(path).size(); }
    fs::path modelFolder() const { return home.home() / "PQ_Kestrel2"; }

    ~Model9Session() {
        if (!library) return;
        if (opened) {
            EXPECT_EQ(close(), STATUS_OK);
        }
        EXPECT_EQ(library->workers().size(), 0u);
        EXPECT_EQ(fixtures::workersLeftAfterAction(), 0u) << "no worker outlives its action";
        library->libEnd();
        library.reset();
        builtIn.reset();
        EXPECT_TRUE(ledger.clean()) << ledger.report();
        fixtures::resetSimulator(sim);
    }
};

std::string busName(const ::testing::TestParamInfo<Bus>& info) { return info.param == Bus::Usb ? "Usb" : "Ieee1394"; }

class Model9Library : public ::testing::TestWithParam<Bus> {};

// The base data as an independent reader finds it: the reference values at 0, the four dark
// planes at 8, the three gain planes at 24,008 and nine infrared tables at 48,008 + 6,000 k.
std::map<std::string, std::vector<long long>> readBaseData(const fs::path& file) {
    const auto reading = devicelayer::usb::test::ReadBaseDataIndependently(MODEL9_BASE_DATA_READER, file);
    EXPECT_EQ(reading.exitCode, 0) << reading.output;
    return reading.values;
}

TEST_P(Model9Library, AColdScannerCalibratesWhenItsSessionOpensAndAWarmOneWithItsFilesDoesNot) {
    Model9Session s;
    ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&motion=0", GetParam()));
    ASSERT_EQ(s.open(), STATUS_OK);
    EXPECT_EQ(s.commands("[28 00 62"), 9) << "nine reference passes";
    EXPECT_GE(s.commands("[28 00 71"), 2) << "the lamp measured until it is steady";
    for (const char* f : {"dark.bin", "white.bin", "darkAvg.bin", "whiteAvg.bin", "IRwhiteAvg.bin"})
        EXPECT_TRUE(fs::exists(s.modelFolder() / "Prefs" / "Calibration" / f)) << f;
    ASSERT_EQ(s.close(), STATUS_OK);  // saves the base data

    auto read = readBaseData(s.modelFolder() / "Prefs" / "PQ_Kestrel2_Base.dat");
    EXPECT_EQ(read["ref"], (std::vector<long long>{30000, 31000, 32000, 28000})) << "the device information's values";
    ASSERT_EQ(read["dark"].size(), 8u);
    ASSERT_EQ(read["gain"].size(), 6u);
    ASSERT_EQ(read["irmin"].size(), 18u);
    for (std::size_t c = 0; c < 4; ++c) {
        // Dark levels as the calibration flattened them: small, and never all zero.
        EXPECT_GT(read["dark"][2 * c + 1], 0) << "dark plane " << c;
        EXPECT_LT(read["dark"][2 * c + 1], 2688LL * 4096) << "dark plane " << c;
    }
    for (std::size_t c = 0; c < 3; ++c) EXPECT_GE(read["gain"][2 * c + 1], 2688LL * 0x4000) << "gain plane " << c;
    for (std::size_t k = 0; k < 9; ++k) EXPECT_GT(read["irmin"][2 * k + 1], 0) << "infrared table " << k;

    const std::size_t from = s.logMark();
    ASSERT_EQ(s.open(), STATUS_OK);
    EXPECT_EQ(s.commands("[28 00 62", from), 0) << "a warm scanner with its files does not calibrate";
    EXPECT_EQ(s.commands("[28 00 71", from), 0);
}

// What the device refuses reaches the host as the device's code, before any scan command.
TEST_P(Model9Library, ScansTheDeviceRefusesEndWithItsCodeBeforeAnythingIsScanned) {
    struct Case {
        const char* scenario;
        std::vector<std::string> world;
        FilmFormatBit format;
        FilmModeCode filmType;
        std::int16_t frame;
        std::int32_t cropX;
        StatusCode expected;
    };
    const FilmModeCode positive = FILM_MODE_COLOUR_POSITIVE;
    const Case cases[] = {
        {"holder=aps&film=pos", {}, FILM_FORMAT_APS, static_cast<FilmModeCode>(0), 1, 0, STATUS_HOLDER_MISMATCH},
        // An empty cartridge counts no frames: the library's own frame check answers first.
        {"holder=aps&aps=0", {}, FILM_FORMAT_APS, positive, 1, 0, STATUS_NO_FRAME},
        {"holder=strip&frames=6", {}, FILM_FORMAT_35MM, positive, 7, 0, STATUS_NO_FRAME},
        {"holder=none", {}, FILM_FORMAT_35MM, positive, 1, 0, STATUS_NO_HOLDER},
        {"holder=strip", {}, FILM_FORMAT_35MM, positive, 1, 2688, STATUS_BAD_PARAMETER},
        {"holder=strip", {"door=open"}, FILM_FORMAT_35MM, positive, 1, 0, STATUS_CLOSE_FRONT_DOOR},
        // The device comes back uncalibrated with a failed lamp: the scan calibrates it, and the
        // warm-up finds the lamp failed.
        {"holder=strip", {"power-on", "lamp=failed"}, FILM_FORMAT_35MM, positive, 1, 0, STATUS_LAMP_OVERCURRENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.world.empty() ? "" : " then " + c.world.front()));
        Model9Session s;
        ASSERT_NO_FATAL_FAILURE(s.start(std::string(c.scenario) + "&warmup=0&motion=0&pattern=ramp", GetParam()));
        ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
        for (const auto& event : c.world) ASSERT_TRUE(s.world(event)) << event;
        ScanJobParams p = finalScan(c.cropX, 0, 48, 20, 2820);
        p.filmFormat = c.format;
        p.filmType = c.filmType;
        p.frameNumber = c.frame;
        const std::size_t from = s.logMark();
        ProgressRecorder host;
        EXPECT_EQ(s.act(ACTION_SCAN, &p, host), c.expected);
        EXPECT_EQ(s.commands("[1B", from), 0) << "no SCAN command";
        for (const auto& call : host.calls()) EXPECT_FALSE(call.record.hasData);
    }
}

// An 8-bit final scan hands its tone tables to the device, one gamma table per channel, and the
// device applies them: each channel follows its own table (the green one inverted) over the
// scene that the 16-bit scan of the same window shows. (The device layer's tests compare the two
// within 2; here the library's exposure of the two roads differs.)
TEST_P(Model9Library, AnEightBitFinalScanGoesThroughTheDeviceTablesOfEachChannel) {
    Model9Session s;
    ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&warmup=0&motion=0&pattern=scene&dust=0", GetParam()));
    ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
    std::array<std::vector<std::uint8_t>, 3> tables;
    for (std::size_t c = 0; c < 3; ++c) {
        tables[c].resize(65536);
        for (std::size_t i = 0; i < 65536; ++i) {
            const double x = i / 65535.0;  // a curve, an inverted line and a near line
            const double y = c == 0 ? 0.3 * x + 0.7 * x * x : c == 1 ? 1 - x : 0.9 * x + 0.1 * x * x;
            tables[c][i] = static_cast<std::uint8_t>(std::lround(255.0 * y));
        }
    }
    ScanJobParams wide = finalScan(200, 600, 160, 120, 705);  // hills, barn and sky
    ProgressRecorder wideHost, narrowHost;
    ASSERT_EQ(s.act(ACTION_SCAN, &wide, wideHost), STATUS_OK);
    ScanJobParams narrow = wide;
    narrow.bytesPerSample = 1;
    narrow.options |= SCAN_OPTION_TONE_TABLES;
    for (std::size_t c = 0; c < 3; ++c) narrow.toneTables[c] = {tables[c].data(), TABLE_SIZE_65536, 0};
    const std::size_t from = s.logMark();
    ASSERT_EQ(s.act(ACTION_SCAN, &narrow, narrowHost), STATUS_OK);
    EXPECT_EQ(s.commands("[2A 00 81", from), 3) << "a gamma table per channel";
    const auto w = wideHost.image(), n = narrowHost.image();
    ASSERT_EQ(n.bytes.size() * 2, w.bytes.size());
    for (std::size_t c = 0; c < 3; ++c) {
        // How the channel's 8-bit samples go with its 16-bit ones: Pearson's correlation.
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, count = 0;
        for (std::size_t i = c; i < n.bytes.size(); i += 3) {
            const double x = w.bytes[2 * i] | w.bytes[2 * i + 1] << 8, y = n.bytes[i];
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, ++count;
        }
        const double r = (sxy - sx * sy / count) / std::sqrt((sxx - sx * sx / count) * (syy - sy * sy / count));
        EXPECT_GT(c == 1 ? -r : r, 0.9) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Buses, Model9Library, ::testing::Values(Bus::Usb, Bus::StillImage), busName);

// The same film on the two buses gives the same final scan and prescan, byte for byte.
TEST(Model9LibraryBuses, UsbAndIeee1394DeliverTheSameImages) {
    std::map<Bus, std::vector<std::vector<std::uint8_t>>> images;
    for (const Bus bus : {Bus::Usb, Bus::StillImage}) {
        Model9Session s;
        ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&warmup=0&motion=0&pattern=scene&dust=1", bus));
        ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
        ScanJobParams final = finalScan(600, 800, 96, 64, 1410);
        ProgressRecorder finalHost, prescanHost;
        ASSERT_EQ(s.act(ACTION_SCAN, &final, finalHost), STATUS_OK);
        ScanJobParams preview = finalScan(0, 0, 0, 0, 0);
        ASSERT_EQ(s.act(ACTION_PRESCAN, &preview, prescanHost), STATUS_OK);
        images[bus] = {finalHost.image().bytes, prescanHost.image().bytes};
    }
    ASSERT_EQ(images.size(), 2u);
    ASSERT_FALSE(images[Bus::Usb][0].empty());
    EXPECT_TRUE(images[Bus::Usb][0] == images[Bus::StillImage][0]) << "final scans";
    EXPECT_TRUE(images[Bus::Usb][1] == images[Bus::StillImage][1]) << "prescans";
}

} // namespace
} // namespace pexora::scanlib
