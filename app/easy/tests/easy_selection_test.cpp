// The easy program's trimming drag on the image view's model: a 200 x 200 image shown 1:1, the
// easy rule in place of the main program's. Without Shift a selection keeps one pixel; with Shift
// a new rectangle or a dragged corner gives up part of its longer side and an edge drag keeps
// the rectangle square, then the result is clipped to the image.
#include <gtest/gtest.h>

#include "app/easy/easy_selection_rule.h"
#include "app/qt/image_view/image_view_model.h"
#include "app/qt/image_view/tests/fake_image_view.h"
#include "app/qt/ui_models/tests/notice_log.h"
#include "app/qt/ui_models/tests/test_bitmaps.h"

namespace pexora::ui::testing {
namespace {

using core::Point;
using core::Rect;

class EasyTrimming : public ::testing::Test {
protected:
    FakeImageView port;
    NoticeLog log;
    ImageViewModel view{port, log};

    void SetUp() override {
        view.SetImage(std::make_unique<core::CDibBitmap>(Gradient(200, 200)));
        view.SetZoomMode(ZoomMode::Fitted, true);
        view.OnShowWindow(true);
        view.SetToolMode(view_tool::kSelection);
        view.SetSelectionDragRule(EasyProgramSelectionRule());
    }
    Rect Drag(const Rect& before, Point from, Point to, bool shift) {
        view.SetSelection(before, true);
        view.OnLButtonDown(from, {});
        view.OnMouseMove(to, {shift});
        view.OnLButtonUp(to);
        return view.Selection();
    }
};

TEST_F(EasyTrimming, ShiftMakesTheRectangleSquare) {
    struct Case {
        const char* what;
        Rect before;
        Point from, to;
        bool shift;
        Rect after;
    };
    const Rect square{50, 50, 150, 150};
    const Case cases[] = {
        {"new, taller than wide: the bottom moves", {}, {50, 50}, {80, 120}, true, {50, 50, 80, 80}},
        {"new, wider than tall: the right moves", {}, {50, 50}, {120, 70}, true, {50, 50, 70, 70}},
        {"new, up and left: the left moves", {}, {100, 100}, {40, 80}, true, {80, 80, 100, 100}},
        {"new, up and left, taller: the top moves", {}, {100, 100}, {80, 20}, true, {80, 80, 100, 100}},
        {"bottom-right corner", square, {148, 148}, {190, 160}, true, {50, 50, 160, 160}},
        {"top-left corner", square, {52, 52}, {20, 40}, true, {40, 40, 150, 150}},
        {"top-right corner, taller: the top moves", square, {148, 52}, {170, 10}, true, {50, 30, 170, 150}},
        {"right edge keeps the height", square, {148, 100}, {180, 100}, true, square},
        {"bottom edge takes the width", {50, 50, 150, 120}, {100, 118}, {100, 140}, true, square},
        {"left edge takes the height", {50, 50, 150, 120}, {52, 100}, {10, 100}, true, {80, 50, 150, 120}},
        {"bottom edge, clipped to the image", {20, 150, 180, 190}, {100, 188}, {100, 195}, true, {20, 150, 180, 200}},
        {"without Shift: as dragged", square, {148, 148}, {190, 160}, false, {50, 50, 190, 160}},
        {"without Shift: one pixel wide", square, {52, 100}, {160, 100}, false, {149, 50, 150, 150}},
        {"without Shift: a new one-pixel rectangle", {}, {50, 50}, {51, 50}, false, {50, 49, 51, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(Drag(c.before, c.from, c.to, c.shift), c.after) << c.what;
    EXPECT_EQ(view.MinimumSelection(), (core::BitmapSize{1, 1}));
}

} // namespace
} // namespace pexora::ui::testing
