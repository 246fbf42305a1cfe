#include "app/core/util/geometry.h"
#include "app/core/util/snap_tracker.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

TEST(SineTable, QuarterTurnsAndTheTruncatedTable) {
    EXPECT_EQ(SineTable256(64), 256);
    EXPECT_EQ(CosineTable256(0), 256);
    EXPECT_EQ(SineTable256(128), 0);
    EXPECT_EQ(CosineTable256(128), -256);
    EXPECT_EQ(SineTable256(192), -256);
    // Every step agrees with sin truncated toward zero; steps wrap as a positive remainder.
    for (int step = -600; step <= 600; ++step) {
        const int wrapped = ((step % 256) + 256) % 256;
        const auto expected = static_cast<int>(std::trunc(std::sin(wrapped * 2 * std::numbers::pi / 256) * 256));
        ASSERT_EQ(SineTable256(step), expected) << step;
        ASSERT_EQ(CosineTable256(step), SineTable256(step + 64)) << step;
    }
}

TEST(RotatePoint, TurnsClockwiseOnTheScreenByWholeSteps) {
    struct Case { Point p; Point centre; int degrees; Point expected; };
    const Case cases[] = {
        {{10, 0}, {0, 0}, 90, {0, 10}},
        {{10, 3}, {5, 5}, 90, {7, 10}},      // (cx − (y − cy), cy + (x − cx))
        {{10, 3}, {5, 5}, 180, {0, 7}},
        {{10, 3}, {5, 5}, 270, {3, 0}},
        {{10, 3}, {5, 5}, -90, {3, 0}},      // a negative angle wraps to the positive step
        {{10, 3}, {5, 5}, 360, {10, 3}},
        {{10, 3}, {5, 5}, -720, {10, 3}},
        {{1000, 0}, {0, 0}, 45, {707, 707}}, // step 32: 181/256 each, truncated
        {{-1000, 0}, {0, 0}, 45, {-707, -707}},
        {{100, 0}, {0, 0}, 1, {100, 0}},     // less than one step does not turn
        {{100, 0}, {0, 0}, 2, {99, 2}},      // step 1: cos 255, sin 6
    };
    for (const auto& c : cases) {
        Point p = c.p;
        RotatePoint(p, c.centre, c.degrees);
        EXPECT_EQ(p, c.expected) << c.degrees << " degrees of (" << c.p.x << ", " << c.p.y << ")";
    }
}

TEST(RotateRect, RotatesBothCornersAndNormalises) {
    Rect r{0, 0, 200, 100};
    RotateRect(r, {0, 0}, 90);
    EXPECT_EQ(r, (Rect{-100, 0, 0, 200}));
    Rect half{0, 0, 200, 100};
    RotateRect(half, {100, 50}, 180);
    EXPECT_EQ(half, (Rect{0, 0, 200, 100}));
    Rect odd{0, 0, 7, 5};
    RotateRect(odd, {0, 0}, -90);
    EXPECT_EQ(odd, (Rect{0, -7, 5, 0}));
}

TEST(RectFitting, ScaleFillsAndFitOnlyShrinks) {
    struct Case { Rect container; Rect content; Rect scaled; Rect fitted; };
    const Case cases[] = {
        {{0, 0, 100, 200}, {0, 0, 50, 50}, {0, 50, 100, 150}, {25, 75, 75, 125}},
        {{0, 0, 100, 200}, {10, 10, 60, 60}, {0, 50, 100, 150}, {25, 75, 75, 125}},
        {{0, 0, 200, 100}, {0, 0, 400, 100}, {0, 25, 200, 75}, {0, 25, 200, 75}},
        {{0, 0, 200, 100}, {0, 0, 100, 400}, {87, 0, 112, 100}, {87, 0, 112, 100}},
        {{10, 20, 110, 120}, {0, 0, 300, 300}, {10, 20, 110, 120}, {10, 20, 110, 120}},
        {{0, 0, 101, 51}, {0, 0, 2, 1}, {0, 0, 101, 50}, {49, 25, 51, 26}},
        // Degenerate sizes give the empty rectangle instead of a division by zero.
        {{0, 0, 0, 100}, {0, 0, 10, 10}, {}, {}},
        {{0, 0, 100, 0}, {0, 0, 10, 10}, {}, {}},
        {{0, 0, 100, 100}, {0, 0, 0, 10}, {}, {50, 45, 50, 55}},
        {{0, 0, 100, 100}, {0, 0, 10, 0}, {0, 50, 100, 50}, {45, 50, 55, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "container " << c.container.width() << "x" << c.container.height()
                                        << " content " << c.content.width() << "x" << c.content.height());
        EXPECT_EQ(ScaleRectKeepAspect(c.container, c.content), c.scaled);
        EXPECT_EQ(FitRectKeepAspect(c.container, c.content), c.fitted);
    }
}

TEST(RectFitting, LargeSizesDoNotOverflow) {
    const Rect container{0, 0, 60000, 40000};
    const Rect content{0, 0, 50000, 50000};
    EXPECT_EQ(ScaleRectKeepAspect(container, content), (Rect{10000, 0, 50000, 40000}));
}

} // namespace
} // namespace pexora::core

namespace pexora::core {
namespace {

TEST(SnapTracker, EdgesGoToTheNearestGridLineAndStayInsideTheBounds) {
    SnapSettings grid;
    grid.horizontalStep = 10;
    grid.verticalStep = 8;
    struct Case { Rect dragged; SnapSettings settings; Rect expected; };
    SnapSettings noRightSnap = grid;
    noRightSnap.snapRight = false;
    noRightSnap.snapTop = false;
    SnapSettings bounded = grid;
    bounded.bounds = {0, 0, 100, 80};
    bounded.initial = {0, 0, 40, 40};
    const Case cases[] = {
        {{3, 3, 47, 21}, grid, {0, 0, 40, 16}},          // left 3 → 0, right 47 → 40, top 3 → 0, bottom 21 → 16
        {{7, 5, 47, 21}, grid, {10, 8, 40, 16}},         // past half a step: to the next line
        {{-3, -5, 20, 20}, grid, {0, -8, 20, 16}},       // grid lines on both sides of 0
        {{7, 5, 47, 21}, noRightSnap, {10, 5, 50, 16}},  // an edge that does not snap moves with its partner
        {{-20, 10, 30, 30}, bounded, {0, 8, 50, 24}},    // shifted right into the bounds
        {{60, 60, 190, 100}, bounded, {0, 40, 100, 80}}, // too wide: limited, then shifted up and left
    };
    for (const auto& c : cases) EXPECT_EQ(AdjustSnapRect(c.dragged, c.settings), c.expected);

    // Steps of 1 without bounds change nothing.
    for (const Rect r : {Rect{3, 7, 11, 13}, Rect{-5, -9, 2, 1}}) EXPECT_EQ(AdjustSnapRect(r, SnapSettings{}), r);

    CSnapTracker tracker({0, 0, 40, 40}, 0);
    tracker.settings.horizontalStep = 10;
    tracker.SetBoundingRect({0, 0, 100, 80});
    Rect dragged{4, 0, 46, 40};
    tracker.AdjustRect(0, dragged);
    EXPECT_EQ(dragged, (Rect{0, 0, 40, 40}));
    Rect out;
    tracker.GetNormalizedRect(out);
    EXPECT_EQ(out, dragged);
}

} // namespace
} // namespace pexora::core
