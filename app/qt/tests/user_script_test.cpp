// The user driver's script: every step read with its arguments, and each wrong line refused with its
// number and the reason, before anything runs.
#include <gtest/gtest.h>

#include "app/qt/user_driver/user_script.h"

namespace pexora::qt::user {
namespace {

TEST(UserScript, ReadsEveryStepWithItsArguments) {
    const auto parsed = ParseScript(R"(# a session
wait-window Pexora Scan

click 2165
click 1010 at 40 30 ctrl shift
double-click 1010 at 5 6
drag 1100 10 20 110 120
type 1234 Frame  two
key Ctrl+A
tab 1000 3
choose 2114 35 mm film
file-type JPEG
file-name /tmp/out dir/scan.tif
message ok could not be written
message cancel
menu Save index
close
quit
shot after-scan
sleep 250
timeout 5000
wait-idle
wait-enabled 12324
read 2224
shot-of 9113 tone curve
)");
    // The streamed text is evaluated only when the assertion fails, so std::get<ScriptError> is
    // not reached on a good parse, where it would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << std::get<ScriptError>(parsed).message;
    const auto& steps = std::get<std::vector<Step>>(parsed);
    // Asserted, not just expected: the indexed checks below would read past the end of a shorter
    // list.
    ASSERT_EQ(steps.size(), 23u);
    EXPECT_EQ(steps[0].verb, Verb::WaitWindow);
    EXPECT_EQ(steps[0].text, "Pexora Scan");
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].id, 2165);
    EXPECT_TRUE(steps[1].numbers.empty());
    EXPECT_EQ(steps[2].numbers, (std::vector<int>{40, 30}));
    EXPECT_EQ(steps[2].modifiers, kCtrl | kShift);
    // The source text is kept word for word because the driver writes it into its log lines.
    EXPECT_EQ(steps[2].source, "click 1010 at 40 30 ctrl shift");
    EXPECT_EQ(steps[3].verb, Verb::DoubleClick);
    EXPECT_EQ(steps[4].numbers, (std::vector<int>{10, 20, 110, 120}));
    EXPECT_EQ(steps[5].text, "Frame  two") << "the text typed keeps its inner spaces";
    EXPECT_EQ(steps[6].text, "Ctrl+A");
    EXPECT_EQ(steps[7].numbers, std::vector<int>{3});
    EXPECT_EQ(steps[8].text, "35 mm film");
    EXPECT_EQ(steps[10].text, "/tmp/out dir/scan.tif");
    EXPECT_EQ(steps[11].text, "ok");
    // The first word names the button and the rest of the line is the text the box must contain.
    EXPECT_EQ(steps[11].expected, "could not be written");
    // A message step with a button alone is valid; the text to look for is optional.
    EXPECT_EQ(steps[12].expected, "");
    EXPECT_EQ(steps[13].verb, Verb::Menu);
    EXPECT_EQ(steps[16].text, "after-scan");
    EXPECT_EQ(steps[17].numbers, std::vector<int>{250});
    EXPECT_EQ(steps[18].verb, Verb::Timeout);
    EXPECT_EQ(steps[19].verb, Verb::WaitIdle);
    EXPECT_EQ(steps[20].verb, Verb::WaitEnabled);
    EXPECT_EQ(steps[20].id, 12324);
    EXPECT_EQ(steps[21].verb, Verb::Read);
    EXPECT_EQ(steps[21].id, 2224);
    EXPECT_EQ(steps[22].verb, Verb::ShotOf);
    EXPECT_EQ(steps[22].text, "tone curve");
}

TEST(UserScript, AWrongLineIsRefusedWithItsNumberAndReason) {
    const struct {
        const char* script;
        int line;
        const char* says;
    } cases[] = {
        {"wait-idle\nclik 2165", 2, "unknown step \"clik\""},
        {"click", 1, "a control id was expected"},
        {"click OK", 1, "a control id was expected, not \"OK\""},
        {"click 12 at 4", 1, "a number was expected"},
        {"click 12 at 4 5 meta", 1, "shift, ctrl or alt was expected"},
        {"drag 12 1 2 3", 1, "a number was expected"},
        {"tab 12", 1, "a number was expected"},
        {"type 12", 1, "a text was expected after the id"},
        {"message maybe", 1, "the button is ok, cancel, yes or no"},
        {"sleep soon", 1, "a number was expected"},
        {"wait-idle now", 1, "takes nothing after it"},
        {"wait-enabled", 1, "a control id was expected"},
        {"wait-enabled 12324 now", 1, "too much after it"},
        {"\n\nwait-window", 3, "a text was expected"},
        {"tab 12 1 2", 1, "too much after it"},
        {"read", 1, "a control id was expected"},
        {"read 12 13", 1, "too much after it"},
    };
    // A script that parses after all ends the test at that case, since std::get<ScriptError> would
    // throw on it.
    for (const auto& c : cases) {
        const auto parsed = ParseScript(c.script);
        ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.script;
        const ScriptError& error = std::get<ScriptError>(parsed);
        EXPECT_EQ(error.line, c.line) << c.script;
        // Only a fragment has to appear, so the wording around it may change without breaking the
        // test.
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.script << " -> " << error.message;
    }
}

} // namespace
} // namespace pexora::qt::user
