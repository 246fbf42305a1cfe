// Models 3 and 8 after a home move the device refused. A prescan ends with the library sending the
// carriage home. A SCSI window names its own start and direction, and the device takes its
// carriage there from wherever the last pass left it, so a refused move costs nothing but the
// refusal's code: the next prescan is the fault-free one, byte for byte. The device layer runs on
// a manual clock, so its waits pass at once.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "built_in_device_layer.h"
#include "final_scan.h"
#include "pexora/sim_control.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"

namespace pexora::scanlib {
namespace {

using fixtures::finalScan;
using pexora::test::ProgressRecorder;

class ScsiHomeRefused : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(
            home_, GetParam(), "holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0");
        DeviceLayerApi unused;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, unused));
        builtIn_.emplace();
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(fixtures::BuiltInDeviceLayer::api(), library_));
    }
    void TearDown() override {
        fixtures::closeSession(library_, sim_, ledger_);
        builtIn_.reset();
    }

    StatusCode act(ActionCode action, ScanJobParams p, ProgressRecorder& host) {
        return fixtures::runLeavingNothing(*library_, ledger_, action, p, host);
    }
    std::size_t logMark() const { return control_.log(fixtures::kDevicePath).size(); }
    std::vector<std::string> logSince(std::size_t from) const {
        std::istringstream log(control_.log(fixtures::kDevicePath).substr(from));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    sim::SimControl control_;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn_;
    std::unique_ptr<ScannerLibrary> library_;
};

// The image upside down, to name the fault when a pass reads the wrong way.
std::vector<std::uint8_t> turned(const ProgressRecorder::Image& image) {
    std::vector<std::uint8_t> out;
    if (image.lines <= 0) return out;
    const std::size_t line = image.bytes.size() / static_cast<std::size_t>(image.lines);
    for (std::size_t y = static_cast<std::size_t>(image.lines); y-- > 0;)
        out.insert(out.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(y * line),
                   image.bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * line));
    return out;
}

// The home move is a ready check, then OBJECT POSITION. A refused move answers its code (a busy
// device answers 34). Refused at the ready check, it leaves the position state of the prescan, so
// model 3's next prescan homes first and model 8's reads the other way; refused at the move, it
// leaves state 0 with the carriage at the far end. Either way the next prescan is the fault-free
// one. (The final scan's own home move is refused at each step by the fault sweep.)
TEST_P(ScsiHomeRefused, TheNextPrescanIsTheFaultFreeOne) {
    struct Case {
        const char* command;  // of the home move
        const char* effect;
        StatusCode expected;
    };
    const Case cases[] = {
        {"TEST_UNIT_READY", "sense=home-not-found", STATUS_HOME_NOT_FOUND},
        {"OBJECT_POSITION", "sense=home-not-found", STATUS_HOME_NOT_FOUND},
        {"OBJECT_POSITION", "status=busy", STATUS_BUSY},
    };
    const ScanJobParams preview = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder first;
    ASSERT_EQ(act(ACTION_PRESCAN, preview, first), STATUS_OK);
    const auto faultFree = first.image();
    ASSERT_GT(faultFree.lines, 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -> " + c.effect);
        // A prescan like the one to be refused finds the ready check of its home move: the last
        // one before its OBJECT POSITION.
        ProgressRecorder probe;
        std::size_t from = logMark();
        ASSERT_EQ(act(ACTION_PRESCAN, preview, probe), STATUS_OK);
        long readyChecks = 0, readyChecksToHome = 0;
        for (const std::string& line : logSince(from)) {
            readyChecks += line.find(" TEST_UNIT_READY ") != std::string::npos;
            if (line.find(" OBJECT_POSITION ") != std::string::npos) readyChecksToHome = readyChecks;
        }
        ASSERT_GT(readyChecksToHome, 0);
        const std::string occurrence =
            std::string(c.command) == "TEST_UNIT_READY" ? "#" + std::to_string(readyChecksToHome) : "";
        ASSERT_TRUE(control_.injectFault(fixtures::kDevicePath, std::string(c.command) + occurrence + " -> " + c.effect));
        from = logMark();
        ProgressRecorder refused;
        EXPECT_EQ(act(ACTION_PRESCAN, preview, refused), c.expected);
        const auto refusedLog = logSince(from);
        ASSERT_FALSE(refusedLog.empty());
        EXPECT_NE(refusedLog.back().find("fault: " + std::string(c.command)), std::string::npos)
            << "the home move was refused and nothing followed it: " << refusedLog.back();

        ProgressRecorder next;
        ASSERT_EQ(act(ACTION_PRESCAN, preview, next), STATUS_OK);
        const auto image = next.image();
        EXPECT_EQ(image.lines, faultFree.lines);
        EXPECT_TRUE(image.bytes == faultFree.bytes) << "the prescan after the refused home is the fault-free one"
                                                    << (image.bytes == turned(faultFree) ? ": it is that one upside down" : "");
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ScsiHomeRefused, testing::Values(3, 8),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

} // namespace
} // namespace pexora::scanlib
