// The Digital GEM level: slider, box and the preferences' word always agree.
#include <gtest/gtest.h>

#include "app/core/prefs/preferences.h"
#include "app/main/models/gem_page_model.h"

namespace pexora::mainui {
namespace {

// Checks that the GEM level model's three views of one number agree: the level it reports, the
// text of its box and the kGemLevel word in the preferences. A test stores a word, builds the
// model on those preferences, then types into the box or moves the slider and compares the
// results. Values outside 0 to 100 are held to the nearer end, and a typed one is reported as
// well.
TEST(GemLevelModel, StartsFromThePreferencesHeldToTheRange) {
    for (const auto& [stored, shown] : {std::pair{40, 40}, {-3, 0}, {250, 100}}) {
        core::CPreferences prefs;
        prefs.Word(core::PrefKey::kGemLevel) = stored;
        const GemLevelModel model(prefs);
        EXPECT_EQ(model.Level(), shown);
        EXPECT_EQ(model.BoxText(), std::to_string(shown));
    }
}

// The error and the resulting level are separate results. "42x" is reported as no integer, yet its
// leading 42 is taken, and "99999999999" ends at 100.
TEST(GemLevelModel, TypedLevelsOutsideTheRangeAreReportedThenHeld) {
    const struct {
        const char* typed;
        std::optional<FieldError::Kind> error;
        std::int32_t level;
        const char* shown;
    } cases[] = {
        {"150", FieldError::OutOfRange, 100, "100"}, {"37", std::nullopt, 37, "37"},
        {"-5", FieldError::OutOfRange, 0, "0"},      {"abc", FieldError::NotAnInteger, 0, "0"},
        {"42x", FieldError::NotAnInteger, 42, "42"}, {"99999999999", FieldError::NotAnInteger, 100, "100"},
        {"100", std::nullopt, 100, "100"},
    };
    for (const auto& c : cases) {
        core::CPreferences prefs;
        // No row expects 60, so a level that was simply left alone fails the test.
        prefs.Word(core::PrefKey::kGemLevel) = 60;
        GemLevelModel model(prefs);
        const std::optional<FieldError> error = model.BoxEdited(c.typed);
        // This has to stop the test on a mismatch, because *c.error below needs a value.
        ASSERT_EQ(error.has_value(), c.error.has_value()) << c.typed;
        if (error) {
            EXPECT_EQ(error->kind, *c.error) << c.typed;
            EXPECT_EQ(error->controlId, kGemLevelBox);
            EXPECT_EQ(error->minimum, 0);
            EXPECT_EQ(error->maximum, 100);
        }
        EXPECT_EQ(model.Level(), c.level) << c.typed;
        EXPECT_EQ(model.BoxText(), c.shown) << c.typed;
        EXPECT_EQ(prefs.Word(core::PrefKey::kGemLevel), c.level) << c.typed;
    }
}

TEST(GemLevelModel, EmptyingTheBoxWhileTypingKeepsTheLevel) {
    core::CPreferences prefs;
    prefs.Word(core::PrefKey::kGemLevel) = 60;
    GemLevelModel model(prefs);
    EXPECT_FALSE(model.BoxEdited(""));
    EXPECT_EQ(model.Level(), 60);
    // The box stays empty instead of being refilled with 60, so a new number can be typed.
    EXPECT_EQ(model.BoxText(), "");
    EXPECT_FALSE(model.BoxEdited("7"));
    EXPECT_EQ(prefs.Word(core::PrefKey::kGemLevel), 7);
}

TEST(GemLevelModel, EverySliderMoveReachesBoxAndPreferences) {
    core::CPreferences prefs;
    GemLevelModel model(prefs);
    // 101 and -1 lie one step beyond the ends and must come back as 100 and 0.
    for (const auto& [position, level] : {std::pair{1, 1}, {11, 11}, {100, 100}, {101, 100}, {-1, 0}}) {
        model.SliderMoved(position);
        EXPECT_EQ(model.Level(), level);
        EXPECT_EQ(model.BoxText(), std::to_string(level));
        EXPECT_EQ(prefs.Word(core::PrefKey::kGemLevel), level);
    }
}

} // namespace
} // namespace pexora::mainui
