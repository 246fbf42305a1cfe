// Models 3 and 8 after a home move the device refused. A prescan ends with the library sending the
// carriage home. A SCSI window names its own start and direction, and the device takes its
// carriage there from wherever the last pass left it, so a refused move costs nothing but the
// refusal's code: the next prescan is the fault-free one, byte for byte. The device layer runs on
// a manual clock, so its waits pass at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "built_in_device_layer.h"
#include "final_scan.h"
#include "home_move.h"
#include "pexora/sim_control.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"

namespace pexora::scanlib {
namespace {

using fixtures::finalScan;
using pexora::test::ProgressRecorder;

class ScsiHomeRefused : public testing::TestWithParam<std::int32_t>, protected fixtures::BuiltInSimulatedSession {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(
            home_, GetParam(), "holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0");
        ASSERT_NO_FATAL_FAILURE(openBuiltInSession());
    }
    void TearDown() override { closeBuiltInSession(); }

    std::string log() const { return control_.log(fixtures::kDevicePath); }
    std::size_t logMark() const { return log().size(); }

    sim::SimControl control_;
};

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
    ASSERT_EQ(runJob(ACTION_PRESCAN, preview, first), STATUS_OK);
    const auto faultFree = first.image();
    ASSERT_GT(faultFree.lines, 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -> " + c.effect);
        // A prescan like the one to be refused names the commands of its home move.
        ProgressRecorder probe;
        std::size_t from = logMark();
        ASSERT_EQ(runJob(ACTION_PRESCAN, preview, probe), STATUS_OK);
        const std::string rule = fixtures::homeMoveFault(log().substr(from), c.command, c.effect);
        ASSERT_FALSE(rule.empty());
        ASSERT_TRUE(control_.injectFault(fixtures::kDevicePath, rule));
        from = logMark();
        ProgressRecorder refused;
        EXPECT_EQ(runJob(ACTION_PRESCAN, preview, refused), c.expected);
        const std::string refusedLog = log().substr(from);
        const std::size_t fault = refusedLog.find("fault: " + rule);
        ASSERT_NE(fault, std::string::npos) << "the fault met the home move";
        EXPECT_EQ(refusedLog.find('\n', fault) + 1, refusedLog.size()) << "the refused move was the job's last command";

        ProgressRecorder next;
        ASSERT_EQ(runJob(ACTION_PRESCAN, preview, next), STATUS_OK);
        const auto image = next.image();
        EXPECT_EQ(image.lines, faultFree.lines);
        EXPECT_TRUE(image.bytes == faultFree.bytes) << "the prescan after the refused home is the fault-free one"
                                                    << (image.bytes == fixtures::upsideDown(faultFree) ? ": it is that one upside down" : "");
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ScsiHomeRefused, testing::Values(3, 8),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

} // namespace
} // namespace pexora::scanlib
