// Model 9's jobs through the scanner library over the device layer, on a manual clock: auto
// exposure on APS film, every line of a final scan its own, and the device's failed commands
// reaching the host with their codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "final_scan.h"
#include "model9_session.h"

namespace pexora::scanlib {
namespace {

using fixtures::Bus;
using fixtures::busName;
using fixtures::finalScan;
using fixtures::Model9Session;
using pexora::test::ProgressRecorder;

std::uint16_t sampleAt(const ProgressRecorder::Image& im, std::int32_t line, std::int32_t pixel, std::int32_t channel) {
    const std::size_t i = (static_cast<std::size_t>(line) * static_cast<std::size_t>(im.pixelsPerLine) + static_cast<std::size_t>(pixel)) *
                              im.channels + static_cast<std::size_t>(channel);
    return static_cast<std::uint16_t>(im.bytes[2 * i] | im.bytes[2 * i + 1] << 8);
}

class Model9Jobs : public ::testing::TestWithParam<Bus> {};

// An APS cartridge is measured like a 35 mm strip: a prescan and a final scan with auto exposure,
// and the restoration stage, which measures the frame first, deliver the whole image.
TEST_P(Model9Jobs, AutoExposureOnApsFilmDeliversTheImage) {
    struct Case {
        const char* name;
        ActionCode action;
        std::uint32_t options;
    };
    const Case cases[] = {
        {"prescan", ACTION_PRESCAN, SCAN_OPTION_AE_AREA},
        {"final scan", ACTION_SCAN, SCAN_OPTION_AE_AREA},
        {"restoration", ACTION_SCAN, SCAN_OPTION_ROC},
    };
    Model9Session s;
    ASSERT_NO_FATAL_FAILURE(s.start("holder=aps&aps=25&film=pos&warmup=0&motion=0&pattern=scene&noise=0", GetParam()));
    ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanJobParams p = finalScan(200, 400, 120, 90, 1410);
        p.filmFormat = FILM_FORMAT_APS;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = 3;
        p.options = c.options;
        ProgressRecorder host;
        ASSERT_EQ(s.act(c.action, &p, host), STATUS_OK);
        const auto image = host.image();
        EXPECT_EQ(image.lines, c.action == ACTION_PRESCAN ? 416 : 90);
        EXPECT_EQ(image.pixelsPerLine, c.action == ACTION_PRESCAN ? 240 : 120);
    }
}

INSTANTIATE_TEST_SUITE_P(Buses, Model9Jobs, ::testing::Values(Bus::Usb, Bus::StillImage), busName);

// The final scans in which the device read fewer lines than the job needs: each line of the
// ramp film lies one step of the resolution further along the film than the line above, the
// last one too (the device layer's own test walks the resolutions between the optics' steps).
TEST(Model9Lines, EveryLineOfAFinalScanIsItsOwn) {
    Model9Session s;
    ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&warmup=0&motion=0&pattern=ramp&noise=0&dust=0", Bus::Usb));
    ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
    struct Case {
        std::int16_t resolution;
        std::int32_t lines;
    };
    for (const Case c : {Case{2800, 50}, Case{2401, 3}, Case{1400, 1}}) {
        SCOPED_TRACE(std::to_string(c.resolution) + " dpi, " + std::to_string(c.lines) + " lines");
        ScanJobParams p = finalScan(40, 120, 8, c.lines, c.resolution);
        ProgressRecorder host;
        ASSERT_EQ(s.act(ACTION_SCAN, &p, host), STATUS_OK);
        const auto image = host.image();
        ASSERT_EQ(image.lines, c.lines);
        // The ramp climbs 4 a film row; a line of this resolution is 2820 / resolution rows on.
        const double step = 4.0 * 2820 / c.resolution;
        for (std::int32_t y = 1; y < c.lines; ++y) {
            const double rise = sampleAt(image, y, 4, 1) - sampleAt(image, y - 1, 4, 1);
            EXPECT_GT(rise, 0.5 * step) << "line " << y << " repeats the one above";
            EXPECT_LT(rise, 1.5 * step) << "a line is missing above line " << y;
        }
    }
}

// A command block that does not go out over USB is written once more after the transport has
// found the device again; when that fails too, the job ends with the failure's code. Nothing is
// sent a third time, and the host hears no cancel.
TEST(Model9UsbTransport, ACommandThatCannotBeWrittenIsTriedOnceMoreThenEndsTheJob) {
    for (const char* command : {"READ 0x87", "SET_WINDOW", "SEND 0x82", "READ 0x00"}) {
        SCOPED_TRACE(command);
        Model9Session s;
        ASSERT_NO_FATAL_FAILURE(s.start("holder=strip&warmup=0&motion=0&pattern=ramp&noise=0&dust=0", Bus::Usb));
        ASSERT_NO_FATAL_FAILURE(s.openAndInitialise());
        ASSERT_TRUE(s.control.injectFault(s.path, std::string(command) + "#* -> transport-failure"));
        const std::size_t from = s.logMark();
        ScanJobParams p = finalScan(64, 64, 16, 6, 1410);
        ProgressRecorder host;
        EXPECT_EQ(s.act(ACTION_SCAN, &p, host), STATUS_FAILED);
        EXPECT_EQ(s.commands("transfer failed", from), 2) << "the first write and one more";
        for (const auto& call : host.calls()) EXPECT_FALSE(call.record.hasData);
    }
}

} // namespace
} // namespace pexora::scanlib
