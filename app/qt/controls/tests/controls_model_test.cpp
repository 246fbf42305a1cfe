// The small controls without a toolkit: the number fields' filters, the help line's choice of
// text, the lockable tab control's colours, clicks and keys, and the press-and-release button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/text/string_table.h"
#include "app/qt/controls/help_text_table.h"
#include "app/qt/controls/hover_button_model.h"
#include "app/qt/controls/lock_tab_model.h"
#include "app/qt/controls/number_filter.h"
#include "app/qt/ui_models/tests/notice_log.h"

namespace pexora::qt {
namespace {

// Mode 7 stands for the modes without a name: the combo box lets everything through there, where
// the edit would refuse everything.
TEST(NumberFilter, TheComboKeepsTheCharactersOfItsModeInTheirOrder) {
    const struct {
        std::int32_t mode;
        const char* typed;
        const char* kept;
    } cases[] = {
        {kNumberDigits, "1a2-3", "123"},
        {kNumberSigned, "1a2-3", "12-3"},
        {kNumberAny, "1a2-3", "1a2-3"},
        {7, "1a2-3", "1a2-3"},
        {kNumberDigits, "", ""},
        {kNumberSigned, "-.5e", "-5"},
        {kNumberDigits, "１2３4", "24"},   // full-width digits are not digits
    };
    for (const auto& c : cases) EXPECT_EQ(FilterNumberText(c.mode, c.typed), c.kept) << c.mode << " " << c.typed;
}

// The two filters differ in mode 1: the edit refuses '-', which the combo box keeps, and takes
// '.', which the combo box drops. Backspace and 0x16 pass because they are below 32.
TEST(NumberFilter, TheEditTakesCharactersByItsMode) {
    const struct {
        std::int32_t mode;
        char32_t character;
        bool taken;
    } cases[] = {
        {kNumberAny, U'x', true},      {kNumberAny, U'ア', true},
        {kNumberSigned, U'7', true},   {kNumberSigned, U'.', true},    {kNumberSigned, U'\b', true},
        {kNumberSigned, 0x16, true},   {kNumberSigned, U'-', false},   {kNumberSigned, U'x', false},
        {kNumberSigned, U' ', false},  {kNumberSigned, U'７', false},
        {kNumberDigits, U'7', false},  {kNumberDigits, U'\b', false},  {-1, U'7', false},
    };
    // The character is printed as a number, since control characters would be unreadable in a
    // failure message.
    for (const auto& c : cases)
        EXPECT_EQ(NumberEditAccepts(c.mode, c.character), c.taken) << c.mode << " " << static_cast<int>(c.character);
}

class HelpText : public ::testing::Test {
protected:
    // This body runs after both members are built, so the table is made before these texts are
    // set.
    HelpText() {
        strings.set(2165, "index help");
        strings.set(1, "never shown");
        strings.set(999, "never shown either");
    }
    core::StringTable strings;
    HelpTextTable table{strings};
};

TEST_F(HelpText, ControlsShowTheirStringRegisteredTextsWinTheNewestFirst) {
    EXPECT_EQ(table.TextFor(HoveredControl{2165, "Index"}), "index help");
    // Ids 1 and 999 both have a string in the fixture, so it is the limit on the id that keeps
    // them silent, not a missing text.
    EXPECT_EQ(table.TextFor(HoveredControl{1, "OK"}), "") << "ids up to 999 have no help";
    EXPECT_EQ(table.TextFor(HoveredControl{999, ""}), "");
    EXPECT_EQ(table.TextFor(HoveredControl{2166, ""}), "") << "no string";
    EXPECT_EQ(table.TextFor(std::nullopt), "") << "over nothing of the main window";

    // Two texts under one id show which of them wins, and id 1 shows that the limit of 999 holds
    // for the string table only.
    table.AddText(2165, "first");
    table.AddText(2165, "second");
    table.AddText(1, "OK help");
    EXPECT_EQ(table.TextFor(HoveredControl{2165, ""}), "second");
    EXPECT_EQ(table.TextFor(HoveredControl{1, ""}), "OK help") << "a registered text needs no string id";
    // Removing just the newest entry would bring "first" back; the string from the table appears
    // only when both are gone.
    table.RemoveText(2165);
    EXPECT_EQ(table.TextFor(HoveredControl{2165, ""}), "index help") << "every entry of the id goes";

    // From here on the control's own text, the second field of HoveredControl, is used for this
    // id; the lookups above ignored that field.
    table.AddWindowTextId(2356);
    EXPECT_EQ(table.TextFor(HoveredControl{2356, "drag to crop"}), "drag to crop");
    // Registered after the id was marked, so being the newest entry does not help it against the
    // control's own text.
    table.AddText(2356, "registered");
    EXPECT_EQ(table.TextFor(HoveredControl{2356, "drag to crop"}), "drag to crop") << "the own text comes first";

    // The fixed text stands before all other sources and needs no control under the cursor.
    table.SetFixedText("fixed");
    EXPECT_EQ(table.TextFor(std::nullopt), "fixed");
    EXPECT_EQ(table.TextFor(HoveredControl{2165, ""}), "fixed");
    table.SetFixedText("");
    EXPECT_EQ(table.TextFor(HoveredControl{2165, ""}), "index help");
}

// Tab 4 of 0 to 4 is disabled, so End from 0 and Right from 3 both aim at a tab that exists but
// refuses, while Left from 0 aims at -1, which does not exist.
TEST(LockTab, KeysMoveOnlyToATabThatExistsAndIsEnabled) {
    LockTabModel tabs;
    tabs.SetTabCount(5);
    tabs.EnableTab(4, false);
    const struct {
        TabKey key;
        int selected;
        std::optional<int> target;
    } cases[] = {
        {TabKey::Right, 2, 3},  {TabKey::Left, 2, 1},   {TabKey::Home, 3, 0},       {TabKey::End, 0, std::nullopt},
        {TabKey::Right, 3, std::nullopt},  // the next one is disabled
        {TabKey::Left, 0, std::nullopt},   {TabKey::Other, 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabs.KeyTarget(c.key, c.selected), c.target) << static_cast<int>(c.key) << " from " << c.selected;

    // The same End key now succeeds, which shows that the bit refused it before and not the range.
    tabs.EnableTab(4, true);
    EXPECT_EQ(tabs.KeyTarget(TabKey::End, 0), 4);
    EXPECT_EQ(tabs.KeyTarget(TabKey::Right, 4), std::nullopt) << "Right on the last tab";
}

// Follows one set of tabs through locking and unlocking. Tabs 0 and 2 are disabled and 1, 3 and 4
// enabled, so the colours and the accepted presses can be told apart at each stage.
TEST(LockTab, LockingGreysEverythingAndSwallowsClicksAndKeysUnlockingPaintsAllBlack) {
    LockTabModel tabs;
    tabs.SetTabCount(5);
    tabs.EnableTab(0, false);
    // One disabled and one enabled tab get a colour of their own, which shows that the colour does
    // not follow from the bit.
    tabs.EnableTabWithColour(2, false, 0x800000);
    tabs.EnableTabWithColour(3, true, 0xFF0000);
    EXPECT_EQ(tabs.Colour(0), kTabGrey);
    EXPECT_EQ(tabs.Colour(2), 0x800000u);
    EXPECT_EQ(tabs.Colour(3), 0xFF0000u);
    EXPECT_FALSE(tabs.AcceptsPress(0));
    EXPECT_TRUE(tabs.AcceptsPress(1));
    EXPECT_FALSE(tabs.AcceptsPress(-1)) << "outside every tab";

    tabs.SetLocked(true);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs.Colour(i), kTabGrey) << i;
        EXPECT_FALSE(tabs.AcceptsPress(i)) << i;
    }
    EXPECT_FALSE(tabs.AllowsSelectionChange());
    EXPECT_EQ(tabs.KeyTarget(TabKey::Home, 2), std::nullopt);
    // Painting a tab is still possible while locked. The red serves as a witness: if the second
    // SetLocked(true) repainted the tabs, tab 3 would turn grey again.
    tabs.EnableTabWithColour(3, true, 0xFF0000);
    tabs.SetLocked(true);   // unchanged state: the colours stay as they are
    EXPECT_EQ(tabs.Colour(3), 0xFF0000u);

    tabs.SetLocked(false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs.Colour(i), kTabBlack) << i;
    // Unlocking painted tab 0 black but did not touch its bit, which EnableTab cleared at the
    // start.
    EXPECT_FALSE(tabs.AcceptsPress(0)) << "black, yet still disabled";
    EXPECT_FALSE(tabs.AcceptsPress(2));
    EXPECT_TRUE(tabs.AllowsSelectionChange());
}

// Disabling the control changes the colours and keeps the bits, so enabling it again can tell tab
// 1 from the other two.
TEST(LockTab, TheControlsOwnEnablingGreysItsTabsAndBringsBackTheirBits) {
    LockTabModel tabs;
    tabs.SetTabCount(3);
    tabs.EnableTab(1, false);
    tabs.OnEnable(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.Colour(i), kTabGrey) << i;
    // The bit is set but the label stays grey, because EnableTab also looks at the state of the
    // control.
    tabs.EnableTab(2, true);
    EXPECT_EQ(tabs.Colour(2), kTabGrey) << "an enabled tab of a disabled control";
    tabs.OnEnable(true);
    EXPECT_EQ(tabs.Colour(0), kTabBlack);
    EXPECT_EQ(tabs.Colour(1), kTabGrey);
    EXPECT_EQ(tabs.Colour(2), kTabBlack);
}

// In these rows 1025 comes with the press and with coming back, 1026 with leaving and with the
// release. A release outside adds nothing, since leaving has already sent its 1026, and a repeated
// move or press on the same side is silent.
TEST(HoverButton, PressMovesAndReleaseInTheirSequences) {
    enum Event { Down, In, Out, Up };
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"a click", {Down, Up}, {1025, 1026}},
        {"out and back while held", {Down, Out, Out, In, In, Up}, {1025, 1026, 1025, 1026}},
        {"released outside", {Down, Out, Up}, {1025, 1026}},
        {"moves without a press", {In, Out, In}, {}},
        {"moves inside while held", {Down, In, In, Up}, {1025, 1026}},
        {"a second press while hovering", {Down, Down, Up}, {1025, 1026}},
    };
    for (const auto& c : cases) {
        // Each row gets a new log and a new button, so no pressed state or code carries over from
        // the row before.
        ui::testing::NoticeLog log;
        HoverButtonModel button(log);
        for (Event e : c.events) {
            switch (e) {
            case Down: button.OnButtonDown(); break;
            case In: button.OnMouseMove(true); break;
            case Out: button.OnMouseMove(false); break;
            case Up: button.OnButtonUp(); break;
            }
        }
        EXPECT_EQ(log.Codes(), c.codes) << c.what;
        for (const auto& n : log.notices) EXPECT_EQ(n.value, 0) << c.what;
        // Holds for every row: those with a press end in a release, and the other one never
        // pressed the button.
        EXPECT_FALSE(button.Pressed()) << c.what;
    }
}

} // namespace
} // namespace pexora::qt
