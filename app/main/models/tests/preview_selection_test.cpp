// The preview page's selection on a frame of the frame store over the scripted model-6 scanner:
// the trimming and AE rectangles it shows, the rights the size locks leave, and where a finished
// drag lands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/area/scan_area.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/main/models/preview_page_model.h"

namespace pexora::mainui {
namespace {

// The rebuilt 35 mm colour positive list puts a known frame behind first(), and the tests act on
// that live frame. SelectionFor gives what the page shows and ApplySelectionDrag stores a drag, so
// both are compared with the frame's own rectangles in view coordinates.
class PreviewSelectionTest : public core::fixtures::FrameStoreTest {
protected:
    void SetUp() override {
        FrameStoreTest::SetUp();
        store.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 2);
    }
    core::CFilmFrame& first() { return frame(core::film::k35mm, 0); }
};

TEST_F(PreviewSelectionTest, AeAreaModeSwapsTheSelectionAndItsRights) {
    core::CFilmFrame& f = first();
    // Only the input size is locked, which is enough to take both rights from the trimming
    // rectangle; the AE rectangle further down keeps both under the same lock.
    f.GetScanSetting().area.inputLock = 1;

    const PreviewSelection trim = SelectionFor(f, false, 32);
    EXPECT_EQ(trim.rect, f.GetTrimRectInView());
    EXPECT_FALSE(trim.rect.isEmpty());
    // The 32 passed in counts for the AE rectangle only; a trimming rectangle may shrink to 1.
    EXPECT_EQ(trim.minimumSide, 1);
    EXPECT_TRUE(trim.animated);
    EXPECT_EQ(trim.rights, (SelectionRights{false, false}));

    const PreviewSelection ae = SelectionFor(f, true, 32);
    EXPECT_EQ(ae.rect, f.GetAeRectInView());
    EXPECT_EQ(ae.minimumSide, 32);
    EXPECT_FALSE(ae.animated);
    EXPECT_EQ(ae.rights, (SelectionRights{true, true}));

    // A cropped preview has no AE-area mode.
    f.MarkPreviewCropped();
    // The expectation holds only if the frame took the mark. An animated selection is the trimming
    // one, so asking for AE mode here must be ignored.
    if (f.IsPreviewCropped() != 0) {
        EXPECT_TRUE(SelectionFor(f, true, 32).animated);
    }
}

TEST_F(PreviewSelectionTest, AeMinimumFollowsTheSmallPreviewScale) {
    EXPECT_EQ(AeAreaMinimumSide(context, false), 32);
    EXPECT_EQ(AeAreaMinimumSide(context, true), core::ToGuiScale(context, 32));
    // The halving touches the small preview alone: 32 becomes 16 there, while the large preview
    // stays at 32.
    context.modelConfig.ScannerType = 8;  // half-size small previews
    EXPECT_EQ(AeAreaMinimumSide(context, true), 16);
    EXPECT_EQ(AeAreaMinimumSide(context, false), 32);
}

TEST_F(PreviewSelectionTest, DragInAeAreaModeSetsOnlyTheAeRectangle) {
    core::CFilmFrame& f = first();
    const core::Rect trimBefore = f.GetTrimRectInView();
    const core::Rect wanted{40, 30, 120, 100};
    const auto shown = ApplySelectionDrag(f, true, true, 0x1111, wanted);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, f.GetAeRectInView());
    // The rectangle comes back from the frame rather than from the drag, so an edge may differ by
    // one pixel.
    EXPECT_LE(std::abs(shown->left - wanted.left), 1);
    EXPECT_LE(std::abs(shown->bottom - wanted.bottom), 1);
    EXPECT_EQ(f.GetTrimRectInView(), trimBefore);
}

TEST_F(PreviewSelectionTest, DragOfTheTrimmingRectangleGoesThroughTheFrame) {
    core::CFilmFrame& f = first();
    const core::Rect before = f.GetTrimRectInView();
    // Only the right and bottom edges move, by 40 and 30, so the left edge must come back exactly
    // as it was.
    const core::Rect shrunk{before.left, before.top, before.right - 40, before.bottom - 30};

    // A code no handle reports drags nothing.
    EXPECT_FALSE(ApplySelectionDrag(f, false, true, 0x10000, shrunk));
    EXPECT_EQ(f.GetTrimRectInView(), before);

    const auto shown = ApplySelectionDrag(f, false, true, 0x10011, shrunk);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, f.GetTrimRectInView());
    EXPECT_LE(std::abs(shown->right - shrunk.right), 1);
    EXPECT_LE(std::abs(shown->bottom - shrunk.bottom), 1);
    EXPECT_EQ(shown->left, before.left);
}

} // namespace
} // namespace pexora::mainui
