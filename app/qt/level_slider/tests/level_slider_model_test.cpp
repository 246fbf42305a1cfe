// The level slider without its window: the handles kept in order with the gap from the side that
// moved, handle positions on the track, which handle a press takes, and the notices of a drag.
#include <gtest/gtest.h>

#include "app/qt/level_slider/level_slider_model.h"
#include "app/qt/ui_models/tests/notice_log.h"

namespace pexora::qt {
namespace {

struct Five {
    std::int32_t minimum, maximum, low, high, middle;
    friend bool operator==(const Five&, const Five&) = default;
};

Five valuesOf(const LevelSliderValues& v) { return {v.Minimum(), v.Maximum(), v.Low(), v.High(), v.Middle()}; }

void PrintTo(const Five& f, std::ostream* os) {
    *os << "{" << f.minimum << ", " << f.maximum << ", " << f.low << ", " << f.high << ", " << f.middle << "}";
}

TEST(LevelSliderValues, ClampFromTheSideThatMoved) {
    enum class Op { Range, Low, High, Middle };
    struct Case {
        const char* what;
        std::int32_t gap;
        Five start;  // set with SetRange
        Op op;
        Five set;    // for Range all five, otherwise only `low` carries the value
        Five expected;
    };
    const Case cases[] = {
        {"in order: nothing moves", 2, {0, 255, 0, 255, 128}, Op::Range, {0, 255, 0, 255, 128}, {0, 255, 0, 255, 128}},
        {"low past high stops at high - 2 and pushes middle", 2, {0, 255, 10, 100, 50}, Op::Low, {0, 0, 150, 0, 0},
         {0, 255, 98, 100, 100}},
        {"low below the minimum", 2, {0, 255, 10, 100, 50}, Op::Low, {0, 0, -5, 0, 0}, {0, 255, 0, 100, 50}},
        {"high below low stops at low + 2 and pulls middle", 2, {0, 255, 100, 200, 150}, Op::High, {0, 0, 50, 0, 0},
         {0, 255, 100, 102, 100}},
        {"high above the maximum", 2, {0, 255, 0, 200, 100}, Op::High, {0, 0, 300, 0, 0}, {0, 255, 0, 255, 100}},
        {"middle below low + 2", 2, {0, 255, 50, 200, 120}, Op::Middle, {0, 0, 10, 0, 0}, {0, 255, 50, 200, 52}},
        {"middle above high - 2", 2, {0, 255, 50, 200, 120}, Op::Middle, {0, 0, 250, 0, 0}, {0, 255, 50, 200, 198}},
        {"output slider: gap 1", 1, {0, 255, 0, 255, 128}, Op::Low, {0, 0, 255, 0, 0}, {0, 255, 254, 255, 255}},
        {"range narrower than the gap widens downward", 2, {0, 255, 0, 255, 128}, Op::Range, {100, 101, 100, 101, 100},
         {99, 101, 99, 101, 99}},
        {"range with low above high", 2, {0, 255, 0, 255, 128}, Op::Range, {0, 255, 200, 100, 150}, {0, 255, 98, 100, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelSliderValues v;
        v.SetGap(c.gap);
        v.SetRange(c.start.minimum, c.start.maximum, c.start.low, c.start.high, c.start.middle);
        switch (c.op) {
        case Op::Range: v.SetRange(c.set.minimum, c.set.maximum, c.set.low, c.set.high, c.set.middle); break;
        case Op::Low: v.SetLow(c.set.low); break;
        case Op::High: v.SetHigh(c.set.low); break;
        case Op::Middle: v.SetMiddle(c.set.low); break;
        }
        EXPECT_EQ(valuesOf(v), c.expected);
    }
}

// A slider whose track is 256 pixels long: x 6 .. 262.
class LevelSlider : public ::testing::Test {
protected:
    ui::testing::NoticeLog log;
    LevelSliderModel model{&log};
    void SetUp() override {
        model.SetClientWidth(268);
        model.Values().SetRange(0, 255, 0, 255, 128);
    }
};

TEST_F(LevelSlider, HandlesSitOnTheTrackAndTheTrackEndsGiveTheRangeEnds) {
    EXPECT_EQ(model.XOf(0), 6);
    EXPECT_EQ(model.XOf(128), 134);
    EXPECT_EQ(model.XOf(255), 262);
    EXPECT_EQ(model.ValueAt(-20), 0);
    EXPECT_EQ(model.ValueAt(6), 0);
    EXPECT_EQ(model.ValueAt(134), 127);
    EXPECT_EQ(model.ValueAt(262), 255);
    EXPECT_EQ(model.ValueAt(400), 255);
    EXPECT_EQ(model.HandleRect(kHandleLow), (core::Rect{0, 0, 13, 7}));
    EXPECT_EQ(model.HandleRect(kHandleHigh), (core::Rect{256, 0, 269, 7}));

    const LevelSliderScene scene = model.Scene();
    EXPECT_EQ(scene.band, (core::Rect{0, 0, 269, 7}));
    ASSERT_EQ(scene.handles.size(), 3u);
    EXPECT_EQ(scene.handles[0].handle, kHandleMiddle);
    EXPECT_EQ(scene.handles[1].handle, kHandleLow);
    EXPECT_EQ(scene.handles[2].handle, kHandleHigh);   // painted last, on top
    EXPECT_EQ(scene.handles[2].topLeft, (core::Point{256, 0}));

    model.ShowHandles(true, false, true);
    EXPECT_EQ(model.Scene().handles.size(), 2u);
}

TEST_F(LevelSlider, APressTakesTheHandleUnderItHighFirstElseTheNearestShownOne) {
    // Overlapping low and high handles: the high one is under the point first.
    model.Values().SetRange(0, 255, 100, 102, 101);
    EXPECT_EQ(model.HandleAt(110, 3), kHandleHigh);
    EXPECT_EQ(model.HandleAt(110, 7), -1);   // below the handles

    model.Values().SetRange(0, 255, 0, 255, 128);
    EXPECT_EQ(model.NearestHandle(30), kHandleLow);
    EXPECT_EQ(model.NearestHandle(134), kHandleMiddle);
    EXPECT_EQ(model.NearestHandle(250), kHandleHigh);

    // A tie goes to the high handle; a hidden handle is neither under the point nor nearest.
    model.ShowHandles(true, false, true);
    EXPECT_EQ(model.HandleAt(134, 3), -1);
    EXPECT_EQ(model.NearestHandle(134), kHandleHigh);
    model.ShowHandles(true, true, false);
    EXPECT_EQ(model.NearestHandle(30), -1);
}

TEST_F(LevelSlider, APressOnTheTrackMovesTheNearestHandleThereAtOnce) {
    model.MouseDown(50, 3);
    EXPECT_EQ(model.Dragged(), kHandleLow);
    EXPECT_EQ(model.Values().Low(), 43);
    EXPECT_EQ(log.notices, (std::vector<ui::testing::LoggedNotice>{{kLevelSliderDragging, kHandleLow, {}}}));

    // On the output slider the hidden grey handle in the middle of the track takes nothing: the
    // press goes to the nearest shown handle.
    log.Clear();
    model.MouseUp();
    model.ShowHandles(true, false, true);
    model.Values().SetRange(0, 255, 0, 255, 128);
    model.MouseDown(140, 3);
    EXPECT_EQ(model.Dragged(), kHandleHigh);
    EXPECT_EQ(model.Values().High(), 133);
    EXPECT_EQ(model.Values().Middle(), 128);

    // Without a shown high handle no handle is nearest: nothing moves and nothing is told.
    model.MouseUp();
    log.Clear();
    model.ShowHandles(true, true, false);
    model.MouseDown(30, 3);
    model.MouseMove(40, 3);
    model.MouseUp();
    EXPECT_EQ(model.Dragged(), -1);
    EXPECT_TRUE(log.notices.empty());
}

TEST_F(LevelSlider, DraggingTheLowHandlePastTheHighOneStopsTwoBelowItAndPushesTheMiddle) {
    model.Values().SetRange(0, 255, 0, 200, 100);
    model.MouseDown(model.XOf(0), 3);
    EXPECT_EQ(model.Dragged(), kHandleLow);
    EXPECT_TRUE(log.notices.empty());   // taken where it is: no move yet
    for (std::int32_t x : {100, 200, 250, 262}) model.MouseMove(x, 40);   // y does not matter while dragging
    EXPECT_EQ(model.Values().Low(), 198);
    EXPECT_EQ(model.Values().Middle(), 200);
    EXPECT_EQ(model.Values().High(), 200);
    model.MouseUp();
    EXPECT_EQ(model.Dragged(), -1);
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{1025, 1025, 1025, 1025, 1026}));
    for (const auto& notice : log.notices) EXPECT_EQ(notice.value, kHandleLow);
}

} // namespace
} // namespace pexora::qt
