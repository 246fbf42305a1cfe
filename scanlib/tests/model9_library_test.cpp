// Model 9 through the scanner library on both of its buses, USB and IEEE-1394: both buses deliver
// the same images; scans the device must refuse end with the device's code before anything is
// scanned; an 8-bit scan through the device's tables matches a 16-bit one through the host's.
// The device layer runs on a manual clock, so the lamp warm-up passes at once (the opening of a
// cold and a warm scanner runs through the exports on the real clock: model9_exports_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "final_scan.h"
#include "home_move.h"
#include "model9_session.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using fixtures::Bus;
using fixtures::busName;
using fixtures::finalScan;
using fixtures::Model9Session;
using pexora::test::ProgressRecorder;

constexpr const char* kRampFilm = "holder=strip&warmup=0&motion=0&pattern=ramp&noise=0&dust=0";

class Model9Library : public ::testing::TestWithParam<Bus> {};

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
// device applies them. The tables the library builds from the host's are the film's curve (for
// positive film the lift of the dark end) followed by the host's table, whichever end applies
// them: a 16-bit scan that asks for the same tables gets them applied here, and the raw 16-bit
// scan of the window goes through neither. At full resolution the driver resamples nothing after
// the device's tables; at 705 dpi a final scan reads 1410 lines per inch, and the driver averages
// them down after the device's tables, in 8 bits, truncating across and then down. On the barn's
// smooth wall either way the 8-bit scan is the 16-bit one through the same tables within 2.
TEST_P(Model9Library, AnEightBitFinalScanThroughTheDeviceTablesMatchesTheSixteenBitScanThroughThemOnTheHost) {
    std::array<std::vector<std::uint8_t>, 3> tables;
    for (std::size_t c = 0; c < 3; ++c) {
        tables[c].resize(65536);
        for (std::size_t i = 0; i < 65536; ++i) {
            const double x = i / 65535.0;  // a curve, an inverted line and a near line
            const double y = c == 0 ? 0.3 * x + 0.7 * x * x : c == 1 ? 1 - x : 0.9 * x + 0.1 * x * x;
            tables[c][i] = static_cast<std::uint8_t>(std::lround(255.0 * y));
        }
    }
    std::vector<std::uint16_t> lift(65536);
    ToneCurveBuilder().positiveCurve({lift.data(), TABLE_SIZE_65536, 4}, 100);
    auto sample = [](const std::vector<std::uint8_t>& b, std::size_t i) {
        return static_cast<std::uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
    };
    for (const std::int16_t resolution : {2820, 705}) {
        SCOPED_TRACE(std::to_string(resolution) + " dpi");
        Model9Session s;
        ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&warmup=0&motion=0&pattern=scene&dust=0&noise=0", GetParam()));
        ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
        // The same stretch of the fields at either resolution, away from the picture's edges (where
        // the device's tables and the host's see a line's samples mixed in another order).
        const ScanJobParams raw = finalScan(100 * resolution / 2820, 1600 * resolution / 2820, 160, 60, resolution);
        ScanJobParams wide = raw;
        wide.options |= SCAN_OPTION_TONE_TABLES;
        for (std::size_t c = 0; c < 3; ++c) wide.toneTables[c] = {tables[c].data(), TABLE_SIZE_65536, 0};
        ScanJobParams narrow = wide;
        narrow.bytesPerSample = 1;

        ProgressRecorder rawHost, wideHost, narrowHost;
        ScanJobParams p = raw;
        ASSERT_EQ(s.act(ACTION_SCAN, &p, rawHost), STATUS_OK);
        std::size_t from = s.logMark();
        ASSERT_EQ(s.act(ACTION_SCAN, &wide, wideHost), STATUS_OK);
        EXPECT_EQ(s.commands("[2A 00 81", from), 0) << "a 16-bit scan keeps its tables on the host";
        from = s.logMark();
        ASSERT_EQ(s.act(ACTION_SCAN, &narrow, narrowHost), STATUS_OK);
        EXPECT_EQ(s.commands("[2A 00 81", from), 3) << "a gamma table per channel";

        const auto r = rawHost.image(), w = wideHost.image(), n = narrowHost.image();
        ASSERT_EQ(w.bytes.size(), r.bytes.size());
        ASSERT_EQ(n.bytes.size() * 2, w.bytes.size());
        int worst = 0;
        std::set<int> levels;
        for (std::size_t i = 0; i < n.bytes.size(); ++i) {
            const std::size_t c = i % 3;
            // The same exposure on both roads: the raw sample through the film's curve and the
            // host's table (its 8-bit entries widened by 257) is what the 16-bit road delivers.
            ASSERT_EQ(sample(w.bytes, i), 257 * tables[c][lift[sample(r.bytes, i)]]) << "sample " << i;
            worst = std::max(worst, std::abs(int{n.bytes[i]} - int{tables[c][lift[sample(r.bytes, i)]]}));
            levels.insert(n.bytes[i]);
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(levels.size(), 20u) << "a scene, not a flat field";
    }
}

// A prescan ends at the far end of the carriage's travel and the library sends the carriage home.
// When the device refuses that move (on its ready check or on the move itself), or is still busy
// for it, the carriage stays at the far end: the job answers the refusal's code (a busy move
// counts as done), and the next prescan of the frame still comes out upright, as the first.
TEST_P(Model9Library, AfterAHomeMoveTheDeviceRefusedTheNextPrescanComesOutUpright) {
    struct Case {
        const char* command;  // of the home move
        const char* effect;
        StatusCode expected;
    };
    const Case cases[] = {
        {"OBJECT_POSITION", "sense=front-door-open", STATUS_CLOSE_FRONT_DOOR},
        {"TEST_UNIT_READY", "sense=front-door-open", STATUS_CLOSE_FRONT_DOOR},
        {"OBJECT_POSITION", "status=busy", STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -> " + c.effect);
        Model9Session s;
        ASSERT_NO_FATAL_FAILURE(s.start(kRampFilm, GetParam()));
        ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
        ScanJobParams preview = finalScan(0, 0, 0, 0, 0);
        ProgressRecorder upright;
        std::size_t from = s.logMark();
        ASSERT_EQ(s.act(ACTION_PRESCAN, &preview, upright), STATUS_OK);
        const std::string rule = fixtures::homeMoveFault(s.control.log(s.path).substr(from), c.command, c.effect);
        ASSERT_FALSE(rule.empty());
        ASSERT_TRUE(s.control.injectFault(s.path, rule));
        from = s.logMark();
        ProgressRecorder refused;
        EXPECT_EQ(s.act(ACTION_PRESCAN, &preview, refused), c.expected);
        EXPECT_EQ(s.commands("fault: ", from), 1) << "the fault met the home move";

        ProgressRecorder next;
        ASSERT_EQ(s.act(ACTION_PRESCAN, &preview, next), STATUS_OK);
        const auto a = upright.image(), b = next.image();
        ASSERT_GT(a.lines, 0);
        EXPECT_EQ(b.lines, a.lines);
        EXPECT_TRUE(b.bytes == a.bytes) << "the prescan after the refused home is the first one"
                                        << (b.bytes == fixtures::upsideDown(a) ? ": it is the first one upside down" : "");
        for (const std::uint32_t d : b.deliveries) EXPECT_EQ(d, 1u);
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
