// Bitmaps drawn on off-screen Qt surfaces of each depth: copies and stretches equal the core's
// CreateFromRect, deep pictures dither on 1- and 8-bit surfaces and draw nothing on 4-bit ones.
#include <gtest/gtest.h>

#include "app/core/imaging/dib_bitmap.h"
#include "app/qt/dib_draw.h"

namespace pexora::qt {
namespace {

using core::CDibBitmap;
using core::Rect;

// The alpha byte is FF because an RGB32 image reads back opaque pixels and qRgb also yields alpha
// FF, so expectDrawn can compare whole QRgb values.
constexpr QRgb kBackground = 0xFF123456;

// Gives every test a picture whose channels vary with x and y, so a shifted, mirrored or
// channel-swapped drawing shows up. At 13 x 7 no value wraps: the largest first byte is 12 * 19 =
// 228 and the smallest third byte is 200 - 12 * 6 = 128.
CDibBitmap picture(int width, int height) {
    CDibBitmap b;
    b.Create({width, height}, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The rows are stored bottom-up: in a picture 7 high, y = 0 goes to stored row 6. The
            // step is GetRowBytes, not 3 * width, because DIB rows are padded to four bytes, so 13
            // pixels (39 bytes) take 40.
            std::uint8_t* p = b.GetBits() + static_cast<std::size_t>(height - 1 - y) * b.GetRowBytes() + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(x * 19), p[1] = static_cast<std::uint8_t>(y * 23 + x), p[2] = static_cast<std::uint8_t>(200 - x * y);
        }
    return b;
}

QImage surface() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kBackground);
    return image;
}

// The surface at rect equals the bitmap's pixels, and nothing outside rect was touched.
void expectDrawn(const QImage& image, const Rect& rect, const CDibBitmap& expected) {
    // The loop covers the whole surface, not just rect, so a stray pixel outside it fails too.
    // Right and bottom are exclusive, and an empty rect therefore demands an untouched background
    // everywhere.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            QRgb want = kBackground;
            if (inside) {
                const core::ColourRef c = expected.ColourAt(x - rect.left, y - rect.top);
                // A ColourRef holds red in its low byte while QRgb holds it above green and blue,
                // so the channels are taken apart: 0xC81305 becomes red 5, green 19, blue 200.
                want = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
            }
            ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
}

TEST(DibDraw, StretchAndCopyEqualCreateFromRect) {
    const CDibBitmap b = picture(13, 7);
    struct Case { Rect source, dest; };
    // The first case enlarges the whole picture to 29 x 17, the second a 7 x 5 part to the full
    // surface, and the third shrinks it to 6 x 3.
    const Case cases[] = {{{0, 0, 13, 7}, {3, 2, 32, 19}}, {{2, 1, 9, 6}, {0, 0, 40, 30}}, {{0, 0, 13, 7}, {5, 5, 11, 8}},
                          // partly off the picture (white there), and an empty source
                          {{-3, -2, 10, 9}, {1, 1, 37, 28}}, {{4, 3, 4, 3}, {2, 2, 20, 12}}};
    for (const Case& c : cases) {
        QImage image = surface();
        DrawTarget target{image};
        ASSERT_EQ(Draw(b, target, c.source, c.dest), 1);
        CDibBitmap expected;
        ASSERT_EQ(expected.CreateFromRect(b, c.dest, c.source, 24), 1);
        expectDrawn(image, c.dest, expected);
    }
    // The bitmap's own size copies the whole bitmap from its origin, whatever sourceRect says.
    QImage image = surface();
    DrawTarget target{image};
    ASSERT_EQ(Draw(b, target, {4, 3, 17, 10}, {20, 10, 33, 17}), 1);
    expectDrawn(image, {20, 10, 33, 17}, b);
    // A clip narrows what is drawn.
    QImage clipped = surface();
    // The target's clip and the one passed to the call both apply: x below 25 and y from 12 cut
    // {20, 10, 33, 17} down to {20, 12, 25, 17}, which is the 5 x 5 part of the picture starting
    // at (0, 2).
    DrawTarget clippedTarget{clipped, 24, Rect{0, 0, 25, 30}};
    ASSERT_EQ(DrawWhole(b, clippedTarget, {20, 10, 33, 17}, Rect{0, 12, 40, 30}), 1);
    CDibBitmap visible;
    ASSERT_EQ(visible.CreateFromRect(b, {0, 0, 5, 5}, {0, 2, 5, 7}, 24), 1);
    expectDrawn(clipped, {20, 12, 25, 17}, visible);
}

TEST(DibDraw, DepthOfTheSurfaceChoosesTheDrawing) {
    const CDibBitmap b = picture(13, 7);
    const Rect dest{2, 3, 28, 17};
    CDibBitmap stretched;
    ASSERT_EQ(stretched.CreateFromRect(b, dest, {0, 0, 13, 7}, 24), 1);
    struct Case { int depth; int result; bool dithered; };
    // The depth is stated in the target and not taken from the image, which stays 32-bit, so the
    // exact dithered colours can be read back.
    for (const Case c : {Case{8, 1, true}, Case{1, 1, true}, Case{4, 0, false}, Case{24, 1, false}}) {
        QImage image = surface();
        DrawTarget target{image, c.depth};
        ASSERT_EQ(DrawWhole(b, target, dest), c.result) << c.depth;
        if (c.result == 0) {
            expectDrawn(image, {}, b);  // nothing drawn
            continue;
        }
        CDibBitmap expected;
        // Dithering is expected after the stretch, at the destination's 26 x 14; converting the 13
        // x 7 picture first would enlarge the dither pattern with it.
        if (c.depth == 8) stretched.ConvertTo8Bit(expected);
        else if (c.depth == 1) stretched.ConvertTo1Bit(expected);
        else expected = CDibBitmap(&stretched);
        expectDrawn(image, dest, expected);
        // With noDither the colours go on as they are.
        QImage plain = surface();
        DrawTarget plainTarget{plain, c.depth};
        ASSERT_EQ(DrawWhole(b, plainTarget, dest, std::nullopt, true), 1);
        expectDrawn(plain, dest, stretched);
    }
    // A dithered draw converts only the part inside the clip box.
    QImage image = surface();
    DrawTarget target{image, 8, Rect{10, 0, 40, 30}};
    ASSERT_EQ(DrawWhole(b, target, {0, 0, 26, 14}), 1);
    CDibBitmap part, expected;
    // The draw doubles the picture, so the clip at x = 10 corresponds to source column 5. The
    // expected dither starts at the clip's edge, not at the picture's.
    ASSERT_EQ(part.CreateFromRect(b, {10, 0, 26, 14}, {5, 0, 13, 7}, 24), 1);
    part.ConvertTo8Bit(expected);
    expectDrawn(image, {10, 0, 26, 14}, expected);
}

TEST(DibDraw, SmoothDrawingResizesBicubically) {
    const CDibBitmap b = picture(13, 7);
    QImage image = surface();
    DrawTarget target{image};
    ASSERT_EQ(DrawSmooth(b, target, {0, 0, 13, 7}, {1, 1, 31, 21}), 1);
    CDibBitmap resized;
    ASSERT_EQ(resized.ResizeBicubic(b, {0, 0, 30, 20}, {0, 0, 13, 7}), 1);
    expectDrawn(image, {1, 1, 31, 21}, resized);
    CDibBitmap empty;
    EXPECT_EQ(DrawSmooth(empty, target, {0, 0, 1, 1}, {0, 0, 2, 2}), 0);
    EXPECT_EQ(Draw(empty, target, {0, 0, 1, 1}, {0, 0, 2, 2}), 0);
}

TEST(DibDraw, DeviceDependentBitmapsDrawFromTheirPixmap) {
    CDibBitmap b = picture(13, 7);
    // The copy has to be taken first, because after the conversion b has no bits of its own to
    // compare with.
    const CDibBitmap original(&b);
    DdbPixmaps pixmaps;
    ASSERT_EQ(ConvertToDdb(b, pixmaps), 1);
    EXPECT_FALSE(b.HasBits());
    // The pixmap is looked up by the bitmap's generation as it stands after the conversion.
    ASSERT_NE(pixmaps.Find(b.Generation()), nullptr);
    QImage image = surface();
    DrawTarget target{image, 24, std::nullopt, &pixmaps};
    ASSERT_EQ(DrawWhole(b, target, {3, 4, 16, 11}), 1);
    expectDrawn(image, {3, 4, 16, 11}, original);
    // Stretched, it draws from its device bits.
    QImage stretched = surface();
    // This target carries no pixmap store, yet the draw must still succeed.
    DrawTarget stretchedTarget{stretched};
    ASSERT_EQ(DrawWhole(b, stretchedTarget, {0, 0, 26, 14}), 1);
    CDibBitmap expected;
    ASSERT_EQ(expected.CreateFromRect(original, {0, 0, 26, 14}, {0, 0, 13, 7}, 24), 1);
    expectDrawn(stretched, {0, 0, 26, 14}, expected);
    EXPECT_EQ(ConvertToDdb(b, pixmaps), 0) << "already device-dependent";
}

} // namespace
} // namespace pexora::qt
