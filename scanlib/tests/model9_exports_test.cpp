// Model 9 through the library's entry points on both of its buses: a session that opens a cold
// scanner calibrates it and fills the base data, which an independent reader finds where it
// belongs, and a warm scanner with its files opens without calibrating. The library and the
// device layer are built in, so that the cold opening's lamp check of ten seconds and its
// settling pauses (one second, then three), and the warm one's three seconds, pass on a manual
// clock; the scan demo opens model 9 through the loaded library on the real clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devicelayer/usb/tests/base_data_reader.h"
#include "in_process_qfs_lib.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "qfs_lib_binding.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

namespace fs = std::filesystem;
using fixtures::Bus;

class Model9Exports : public ::testing::TestWithParam<Bus> {};

// Commands of the device's log from `from` characters on whose line holds `part`.
long commands(const std::string& log, const std::string& part, std::size_t from = 0) {
    std::istringstream lines(log.substr(from));
    long n = 0;
    for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
    return n;
}

TEST_P(Model9Exports, AColdScannerCalibratesWhenItsSessionOpensAndAWarmOneWithItsFilesDoesNot) {
    fixtures::TestHome home;
    fixtures::configureSimulatedScanner(home, 9, "holder=strip&motion=0", GetParam());
    const std::string path = fixtures::devicePath(GetParam());
    fixtures::InProcessQfsLib inProcess;
    fixtures::QfsLib lib{};
    fixtures::InProcessQfsLib::bind(lib);
    sim::SimControl control;
    ASSERT_TRUE(control) << control.error();
    control.reset();
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope(ledger);
    ASSERT_EQ(lib.libInit(), 0);
    ASSERT_EQ(lib.getTotalScanner() & 0xFFFF, 1);
    ScannerInfo info{};
    ASSERT_EQ(lib.getScannerInfo(0, &info), 0);
    EXPECT_EQ(info.modelType, 9);
    const HostCallbacks host = pexora::test::hostCallbacks();

    ASSERT_EQ(lib.newScanner(0, &host), STATUS_OK);
    EXPECT_EQ(commands(control.log(path), "[28 00 62"), 9) << "nine reference passes";
    EXPECT_GE(commands(control.log(path), "[28 00 71"), 2) << "the lamp measured until it is steady";
    const fs::path model = home.home() / "PQ_Kestrel2";
    for (const char* f : {"dark.bin", "white.bin", "darkAvg.bin", "whiteAvg.bin", "IRwhiteAvg.bin"})
        EXPECT_TRUE(fs::exists(model / "Prefs" / "Calibration" / f)) << f;
    ASSERT_EQ(lib.deleteScanner(0), 0);  // saves the base data

    // The base data as an independent reader finds it: the reference values at 0, the four dark
    // planes at 8, the three gain planes at 24,008 and nine infrared tables at 48,008 + 6,000 k.
    const auto reading =
        devicelayer::usb::test::ReadBaseDataIndependently(MODEL9_BASE_DATA_READER, model / "Prefs" / "PQ_Kestrel2_Base.dat");
    ASSERT_EQ(reading.exitCode, 0) << reading.output;
    auto read = reading.values;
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

    const std::size_t from = control.log(path).size();
    ASSERT_EQ(lib.newScanner(0, &host), STATUS_OK);
    EXPECT_EQ(commands(control.log(path), "[28 00 62", from), 0) << "a warm scanner with its files does not calibrate";
    EXPECT_EQ(commands(control.log(path), "[28 00 71", from), 0);
    EXPECT_EQ(lib.deleteScanner(0), 0);
    lib.libEnd();
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    control.reset();
}

INSTANTIATE_TEST_SUITE_P(Buses, Model9Exports, ::testing::Values(Bus::Usb, Bus::StillImage),
                         [](const auto& info) { return info.param == Bus::Usb ? "Usb" : "Ieee1394"; });

} // namespace
} // namespace pexora::scanlib
