// The levels panel model: gamma and the grey handle, edits confirmed with the sliders' gap
// rules, field checks, channel labels, the notices of a drag, a ramp through the panel's levels
// against ImageMagick, and gamma 0 building a sound tone table.
#include <gtest/gtest.h>

#include <sstream>

#include "app/core/correction/tone_table.h"
#include "app/main/models/levels_panel_model.h"
#include "app/qt/curve/curve_model.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui {
namespace {

using core::LevelsSetting;

// Drives the levels panel over records that the test owns and watches three results: the records,
// the texts and handles, and the notices sent to this sink. Typed text or a dragged handle changes
// the record of the current channel. Code 1027 arrives during a drag, 1026 when a value is set,
// and 1025 on a channel switch or a refresh. A test that writes to a record directly has to call
// UpdateFromData before it looks at the fields. The later tests feed the records to the tone curve
// and check the tables it builds.
struct NoticeLog : ui::ControlNoticeSink {
    std::vector<int> codes;
    void OnControlNotice(const ui::ControlNotice& notice) override { codes.push_back(notice.code); }
};

// A panel on the master channel of its own four records.
class LevelsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        panel.SetChannel(core::kMaster);
        // The panel works on these very objects through their addresses, so master() sees an edit
        // at once.
        panel.SetData(&levels, &bins);
        // Choosing the channel has already sent a notice, which would otherwise be counted in the
        // test.
        log.codes.clear();
    }
    const LevelsSetting& master() const { return levels[core::kMaster]; }
    // Typing alone sets nothing. ConfirmEdit checks the fields, takes the value over and returns
    // an error if a field is bad.
    std::optional<FieldError> type(int id, const std::string& text) {
        panel.SetEditText(id, text);
        return panel.ConfirmEdit(id);
    }
    LevelsRecords levels{};
    HistogramCounts bins{};
    // Declared before the panel, as are the records, so they are destroyed after the panel that
    // points to them.
    NoticeLog log;
    LevelsPanelModel panel{"JP", &log};
};

// The typed gamma is turned into a whole handle position, and the stored gamma is worked out again
// from that position. For "0.5" the place is trunc(255 - 0.7071 x 127.5) = 164, and ((255 - 164) /
// 127.5)^2 = 0.509 is stored as 50.
TEST_F(LevelsPanel, TypedGammaIsRoundedToWhatTheGreyHandleGives) {
    struct Case { const char* typed; std::int32_t handle, stored; const char* shown; };
    const Case cases[] = {
        {"2.00", 74, 201, "2.01"},   // trunc(255 - 1.41421 x 127.5) = 74; ((255 - 74) / 127.5)^2 = 2.015
        {"1.00", 127, 100, "1.00"},
        {"0.5", 164, 50, "0.50"},
        {"4", 2, 393, "3.93"},       // the black handle's place is kept two above it
        {"0", 253, 0, "0.00"},       // the white handle's place likewise
        {"-1.5", 253, 0, "0.00"},    // negative counts as 0
        {"x", 253, 0, "0.00"},       // no number: 0
        {" 1.5x", 98, 151, "1.51"},  // the leading number counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        levels[core::kMaster].gamma = 100;
        // The record was written directly, so the panel has to read it before the row begins.
        panel.UpdateFromData();
        log.codes.clear();
        EXPECT_EQ(type(kLevelsGammaEdit, c.typed), std::nullopt);
        EXPECT_EQ(panel.InputSlider().Middle(), c.handle);
        EXPECT_EQ(master().gamma, c.stored);
        EXPECT_EQ(panel.EditText(kLevelsGammaEdit), c.shown);
        EXPECT_EQ(log.codes, std::vector<int>{1026});
    }
}

// Input black and white stay at least 2 apart, output black and white at least 1. The edited value
// gives way and its partner stays: with black at 100, a typed white of 50 becomes 102.
TEST_F(LevelsPanel, TypedLevelsFollowTheSlidersGapRules) {
    struct Case {
        const char* what;
        LevelsSetting before;
        int edit;
        const char* typed;
        LevelsSetting after;
    };
    // The five numbers of a setting are input black, input white, output black, output white and
    // gamma times 100.
    const Case cases[] = {
        {"white below black + 2", {100, 200, 0, 255, 100}, kLevelsInWhiteEdit, "50", {100, 102, 0, 255, 100}},
        {"black above white - 2", {10, 150, 0, 255, 100}, kLevelsInBlackEdit, "200", {148, 150, 0, 255, 100}},
        {"output black above white - 1", {0, 255, 0, 150, 100}, kLevelsOutBlackEdit, "200", {0, 255, 149, 150, 100}},
        {"output white below black + 1", {0, 255, 60, 255, 100}, kLevelsOutWhiteEdit, "1", {0, 255, 60, 61, 100}},
        {"a plain value", {0, 255, 0, 255, 100}, kLevelsInBlackEdit, " 30 ", {30, 255, 0, 255, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levels[core::kMaster] = c.before;
        panel.UpdateFromData();
        EXPECT_EQ(type(c.edit, c.typed), std::nullopt);
        EXPECT_EQ(master(), c.after);
        EXPECT_EQ(panel.EditText(kLevelsInBlackEdit), std::to_string(c.after.inputBlack));
        EXPECT_EQ(panel.EditText(kLevelsInWhiteEdit), std::to_string(c.after.inputWhite));
        EXPECT_EQ(panel.EditText(kLevelsOutBlackEdit), std::to_string(c.after.outputBlack));
        EXPECT_EQ(panel.EditText(kLevelsOutWhiteEdit), std::to_string(c.after.outputWhite));
    }
}

// Confirming one field checks the others too. The ranges leave room for the gap to the partner, so
// input black ends at 253 and output black at 254. For gamma the limit of 5 counts characters, and
// "1.2345" has six.
TEST_F(LevelsPanel, EveryFieldIsCheckedBeforeAnEditIsConfirmed) {
    struct Case { int badField; const char* text; FieldError error; };
    const Case cases[] = {
        {kLevelsInBlackEdit, "254", {kLevelsInBlackEdit, FieldError::OutOfRange, 0, 253}},
        {kLevelsInWhiteEdit, "1", {kLevelsInWhiteEdit, FieldError::OutOfRange, 2, 255}},
        {kLevelsOutWhiteEdit, "0", {kLevelsOutWhiteEdit, FieldError::OutOfRange, 1, 255}},
        {kLevelsOutBlackEdit, "255", {kLevelsOutBlackEdit, FieldError::OutOfRange, 0, 254}},
        {kLevelsInBlackEdit, "12a", {kLevelsInBlackEdit, FieldError::NotAnInteger, 0, 253}},
        {kLevelsOutBlackEdit, "", {kLevelsOutBlackEdit, FieldError::NotAnInteger, 0, 254}},
        {kLevelsGammaEdit, "1.2345", {kLevelsGammaEdit, FieldError::TooLong, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Brings back the texts of the untouched record, so the bad text of the row before does
        // not linger.
        panel.UpdateFromData();
        log.codes.clear();
        panel.SetEditText(c.badField, c.text);
        // A valid 100 goes into a field other than the bad one, and that field is the one
        // confirmed. The record must stay at its defaults in spite of the good value.
        panel.SetEditText(kLevelsInWhiteEdit == c.badField ? kLevelsInBlackEdit : kLevelsInWhiteEdit, "100");
        // Confirming another field still reports the bad one, and nothing is set.
        EXPECT_EQ(panel.ConfirmEdit(kLevelsInWhiteEdit == c.badField ? kLevelsInBlackEdit : kLevelsInWhiteEdit), c.error);
        EXPECT_EQ(master(), LevelsSetting{});
        EXPECT_TRUE(log.codes.empty());
    }
}

// The language code is compared exactly: "FR" labels green "V", while "fr" keeps "G". The colours
// hold red in the lowest byte, so 0x0000C0 is red.
TEST(LevelsPanelLabels, ChannelsTheirColoursAndTheFrenchGreen) {
    struct Case { const char* language; int channel; const char* label; std::uint32_t colour; int gradient; };
    const Case cases[] = {
        {"JP", core::kRed, "R", 0x0000C0, 1024},  {"JP", core::kGreen, "G", 0x00C000, 1011},
        {"FR", core::kGreen, "V", 0x00C000, 1011}, {"FR", core::kRed, "R", 0x0000C0, 1024},
        {"FR", core::kBlue, "B", 0xC00000, 1001},  {"JP", core::kMaster, "RGB", 0x000000, 1009},
        {"IT", core::kGreen, "G", 0x00C000, 1011}, {"fr", core::kGreen, "G", 0x00C000, 1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.channel));
        NoticeLog log;
        LevelsPanelModel panel(c.language, &log);
        panel.SetChannel(c.channel);
        EXPECT_EQ(panel.Label(), c.label);
        EXPECT_EQ(panel.ChannelColour(), c.colour);
        EXPECT_EQ(panel.GradientBitmapId(), c.gradient);
        EXPECT_EQ(log.codes, std::vector<int>{1025});
    }
}

TEST_F(LevelsPanel, DragSendsDraggingNoticesThenOneValueSet) {
    levels[core::kMaster].gamma = 150;
    panel.UpdateFromData();
    for (int x : {10, 20, 30}) panel.InputSliderDragged(qt::kHandleLow, x);
    panel.SliderReleased();
    EXPECT_EQ(log.codes, (std::vector<int>{1027, 1027, 1027, 1026}));
    // The black handle keeps the gamma; the grey one moves with it.
    EXPECT_EQ(master(), (LevelsSetting{30, 255, 0, 255, 150}));
    // Black moved from 0 to 30, so the same gamma of 150 belongs to another position between black
    // and white.
    EXPECT_EQ(panel.InputSlider().Middle(), panel.GammaToMid(150));
    EXPECT_EQ(panel.EditText(kLevelsInBlackEdit), "30");

    // The grey handle sets the gamma; the white one stops two above the black.
    log.codes.clear();
    panel.InputSliderDragged(qt::kHandleMiddle, 142);
    EXPECT_EQ(master().gamma, panel.MidToGamma(142));
    EXPECT_EQ(panel.EditText(kLevelsGammaEdit), FormatGamma(master().gamma));
    // Black is at 30, so white stops at 32 instead of following the mouse to 5.
    panel.InputSliderDragged(qt::kHandleHigh, 5);
    EXPECT_EQ(master().inputWhite, 32);
    panel.OutputSliderDragged(qt::kHandleHigh, 200);
    // Output white is at 200 and its gap is 1, so black stops at 199.
    panel.OutputSliderDragged(qt::kHandleLow, 220);
    panel.SliderReleased();
    EXPECT_EQ(master().outputWhite, 200);
    EXPECT_EQ(master().outputBlack, 199);
    EXPECT_EQ(panel.EditText(kLevelsOutBlackEdit), "199");
    // Four drags over both sliders send four dragging notices, and the one release ends them with
    // a single set notice.
    EXPECT_EQ(log.codes, (std::vector<int>{1027, 1027, 1027, 1027, 1026}));
}

// One 1025 comes from the channel switch and one from the refresh. The fields then show the red
// record instead of the master.
TEST_F(LevelsPanel, RefreshAndChannelSwitchWarnTheParentFirst) {
    levels[core::kRed] = {5, 250, 1, 254, 120};
    panel.SetChannel(core::kRed);
    panel.Refresh();
    EXPECT_EQ(log.codes, (std::vector<int>{1025, 1025}));
    EXPECT_EQ(panel.EditText(kLevelsInBlackEdit), "5");
    EXPECT_EQ(panel.EditText(kLevelsGammaEdit), "1.20");
    EXPECT_EQ(panel.OutputSlider().High(), 254);
}

// An 8-bit ramp through the tone-curve composition of levels set on the panel, against
// ImageMagick's -level (input black, white, gamma) and +level (output black, white).
TEST_F(LevelsPanel, RampThroughThePanelsLevelsAgreesWithImageMagick) {
    testing::TempDir dir;
    std::string ramp;
    // The value of a byte equals its position, so byte v of the output is what the program makes
    // of input v.
    for (int i = 0; i < 256; ++i) ramp.push_back(static_cast<char>(i));
    testing::writeFile(dir / "ramp.raw", ramp);
    // Levels are passed as percentages of 255, so 20 becomes 7.84313725490%. Twelve digits keep
    // rounding of the text out of the comparison.
    auto percent = [](std::int32_t level) {
        std::ostringstream s;
        s.precision(12);
        s << level * 100.0 / 255.0 << "%";
        return s.str();
    };
    struct Case { std::vector<std::pair<int, const char*>> typed; };
    const Case cases[] = {
        {{{kLevelsInBlackEdit, "20"}, {kLevelsInWhiteEdit, "230"}}},
        {{{kLevelsGammaEdit, "1.6"}}},
        {{{kLevelsGammaEdit, "0.7"}}},
        {{{kLevelsOutBlackEdit, "30"}, {kLevelsOutWhiteEdit, "220"}}},
        {{{kLevelsGammaEdit, "2.5"}, {kLevelsOutBlackEdit, "12"}, {kLevelsOutWhiteEdit, "240"}}},
    };
    for (const Case& c : cases) {
        // Clears the edits of the row before, in the records and then in the panel.
        levels = {};
        panel.UpdateFromData();
        for (auto [id, text] : c.typed) ASSERT_EQ(type(id, text), std::nullopt);
        qt::CurveModel curve;
        curve.SetLevels(levels);
        const LevelsSetting& l = master();
        std::ostringstream command;
        // The command takes the stored values and not the typed ones, because the handle rounds
        // gamma: a typed 1.6 is stored as 161 and passed as 1.61.
        command << "convert -size 256x1 -depth 8 gray:" << (dir / "ramp.raw").string() << " -level " << percent(l.inputBlack) << ","
                << percent(l.inputWhite) << "," << l.gamma / 100.0 << " +level " << percent(l.outputBlack) << ","
                << percent(l.outputWhite) << " -depth 8 gray:-";
        SCOPED_TRACE(command.str());
        const auto run = testing::runCommand(command.str());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The loop below reads 256 bytes, so a shorter output has to stop the test here.
        ASSERT_EQ(run.out.size(), 256u);
        // One level of difference is allowed, since the two programs may round differently.
        for (int v = 0; v < 256; ++v)
            ASSERT_NEAR(curve.ToneTable()[core::kMaster][v], static_cast<std::uint8_t>(run.out[static_cast<std::size_t>(v)]), 1) << v;
    }
}

// The grey handle on the white one is gamma 0: shown and stored so, and the tone table built
// from it stays finite and monotone.
TEST_F(LevelsPanel, GammaZeroBuildsASoundToneTable) {
    panel.InputSliderDragged(qt::kHandleMiddle, 255);
    panel.SliderReleased();
    // The grey handle is held two below white, at 253. The gamma there is (2 / 127.5)^2 = 0.0002,
    // which is 0 in hundredths.
    EXPECT_EQ(panel.InputSlider().Middle(), 253);
    EXPECT_EQ(master().gamma, 0);
    EXPECT_EQ(panel.EditText(kLevelsGammaEdit), "0.00");

    qt::CurveModel curve;
    curve.SetLevels(levels);
    core::CCorrectParam record;
    record.levels = levels;
    curve.Store(record);
    core::ToneTable built;
    // The second table is built from a stored record instead of taken from the curve, so both ways
    // of getting a table meet the same checks.
    core::BuildToneTable(true, built, 128, record);
    for (const core::ToneTable* table : std::array<const core::ToneTable*, 2>{&curve.ToneTable(), &built}) {
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 256; ++i) {
                const std::int32_t v = (*table)[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                ASSERT_GE(v, 0);
                ASSERT_LE(v, 255);
                // The first entry has no predecessor to compare with.
                if (i > 0) {
                    ASSERT_GE(v, (*table)[static_cast<std::size_t>(c)][static_cast<std::size_t>(i - 1)]) << c << " " << i;
                }
            }
        }
    }
    // With gamma 0 even the middle input 128 comes out black, while 255 still gives full white.
    EXPECT_EQ(curve.ToneTable()[core::kMaster][128], 0);
    EXPECT_EQ(curve.ToneTable()[core::kMaster][255], 255);
}

// Levels a damaged record can carry: a negative gamma, black on white.
TEST_F(LevelsPanel, DamagedLevelsPlaceTheHandlesWithoutNaN) {
    levels[core::kMaster] = {0, 255, 0, 255, -50};
    panel.UpdateFromData();
    // The square root of a negative gamma would be NaN, so it counts as 0 and gives position 255.
    // The handle is then held at 253.
    EXPECT_EQ(panel.GammaToMid(-50), 255);
    EXPECT_EQ(panel.InputSlider().Middle(), 253);

    levels[core::kMaster] = {90, 90, 0, 255, 130};
    // Black and white are both 90, so there is no width to divide by. Up to 90 the stored gamma of
    // 130 comes back, and beyond it 0.
    EXPECT_EQ(panel.MidToGamma(50), 130);
    EXPECT_EQ(panel.MidToGamma(90), 130);
    EXPECT_EQ(panel.MidToGamma(91), 0);
    panel.UpdateFromData();
    // Reading the record must not replace its gamma with one worked out from a handle that has no
    // room to move.
    EXPECT_EQ(panel.EditText(kLevelsGammaEdit), "1.30");
}

// Without records or a sink, a drag and an edit have nothing to write to and must pass without an
// error. The conversions fall back to position 0 and a gamma of 100, shown as "1.00".
TEST(LevelsPanelNoData, WorksWithoutRecords) {
    LevelsPanelModel panel("JP");
    EXPECT_EQ(panel.GammaToMid(100), 0);
    EXPECT_EQ(panel.MidToGamma(10), 100);
    panel.InputSliderDragged(qt::kHandleLow, 40);
    panel.SetEditText(kLevelsInBlackEdit, "10");
    EXPECT_EQ(panel.ConfirmEdit(kLevelsInBlackEdit), std::nullopt);
    EXPECT_EQ(panel.EditText(kLevelsGammaEdit), "1.00");
}

} // namespace
} // namespace pexora::mainui
