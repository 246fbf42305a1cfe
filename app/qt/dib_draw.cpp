/*
 * Puts the core's bitmaps on a surface by turning them into 32-bit images and painting those
 * through a clipped QPainter. Draw is where the paths meet: it sends deep pictures for a shallow
 * surface to DrawDithered, copies a picture that already has the destination's size and stretches
 * the rest. DrawSmooth and DrawDithered first prepare a bitmap and then come back to Draw through
 * DrawWhole. ConvertToDdb files a pixmap under the bitmap's generation, and Draw looks it up there
 * later. The functions that return an int give 1 for success and 0 for failure.
 */
#include "app/qt/dib_draw.h"

#include <QPainter>

#include <vector>

namespace pexora::qt {
namespace {

QRect toQRect(const core::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The clip box of the surface, narrowed by a clip given to the call.
core::Rect clipBoxOf(const DrawTarget& target, const std::optional<core::Rect>& clip) {
    core::Rect box{0, 0, target.image.width(), target.image.height()};
    if (target.clipBox) box = core::Intersect(box, *target.clipBox);
    if (clip) box = core::Intersect(box, *clip);
    return box;
}

// The painter lives for this call alone, so it has ended on return and the surface is free for the
// next one; an image takes only one painter at a time.
void paint(DrawTarget& target, const core::Rect& box, const QPoint& at, const QImage& image) {
    QPainter painter(&target.image);
    painter.setClipRect(toQRect(box));
    painter.drawImage(at, image);
}

// What CreateFromRect(bitmap, dest, source, 24) makes of a 24-bit picture, made straight from
// its rows: white, then each pixel the source pixel its position maps to (left + offset x source
// width / dest width), the same nearest-neighbour stretch as the core's.
QImage StretchedImage(const core::CDibBitmap& bitmap, const core::Rect& dest, const core::Rect& sourceRect) {
    const int width = dest.width(), height = dest.height();
    core::Rect from = sourceRect;
    // An empty source rectangle becomes one of the destination's size at the same corner, which
    // makes the mapping below one to one.
    if (from.isEmpty()) from = {from.left, from.top, from.left + width, from.top + height};
    const auto size = bitmap.GetSize();
    QImage image(width, height, QImage::Format_RGB32);
    // The white stays wherever a position maps outside the bitmap, because the loops skip those
    // pixels.
    image.fill(Qt::white);
    std::vector<int> columns(static_cast<std::size_t>(width));
    // The source columns are the same for each row, so they are worked out once. With left 10,
    // source width 100 and destination width 50, column 3 reads 10 + 3 x 100 / 50 = 16. The
    // product is taken in 64 bits so that large sizes do not overflow.
    for (int tx = 0; tx < width; ++tx)
        columns[static_cast<std::size_t>(tx)] = static_cast<int>(from.left + std::int64_t{tx} * from.width() / width);
    for (int ty = 0; ty < height; ++ty) {
        const std::int64_t sy = from.top + std::int64_t{ty} * from.height() / height;
        if (sy < 0 || sy >= size.cy) continue;
        // Rows are stored bottom-up: in a picture 100 rows high, row 0 from the top is stored row
        // 99.
        const std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(size.cy - 1 - sy) * bitmap.GetRowBytes();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(ty));
        for (int tx = 0; tx < width; ++tx) {
            const int sx = columns[static_cast<std::size_t>(tx)];
            if (sx < 0 || sx >= size.cx) continue;
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(sx);
            // The stored bytes 0x10, 0x20, 0x30 (blue, green, red) become the pixel 0xFF302010.
            line[tx] = 0xFF000000u | (QRgb{p[2]} << 16) | (QRgb{p[1]} << 8) | p[0];
        }
    }
    return image;
}

} // namespace

QImage ToQImage(const core::CDibBitmap& bitmap) {
    const auto size = bitmap.GetSize();
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    if (bitmap.HasBits() && bitmap.GetBitsPerPixel() == 24) {
        // Most pictures: blue, green, red rows stored bottom-up, read row by row.
        for (int y = 0; y < size.cy; ++y) {
            const std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * bitmap.GetRowBytes();
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.cx; ++x, row += 3) line[x] = 0xFF000000u | (QRgb{row[2]} << 16) | (QRgb{row[1]} << 8) | row[0];
        }
        return image;
    }
    // Any other bitmap is read pixel by pixel through ColourAt, which is slower but does not
    // depend on the layout of its rows. A colour has red in its low byte, so 0x00302010 is red
    // 0x10, green 0x20, blue 0x30.
    for (int y = 0; y < size.cy; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.cx; ++x) {
            const core::ColourRef c = bitmap.ColourAt(x, y);
            line[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
        }
    }
    return image;
}

int Draw(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect, const core::Rect& destRect,
         const std::optional<core::Rect>& clip, bool noDither) {
    if (!bitmap.IsValid()) return 0;
    const int deviceBits = target.bitsPerPixel;
    // Dithering needs a surface of at most 8 bits that is also shallower than the picture: 24 bits
    // on 8 are dithered, 8 bits on 8 are not.
    if (bitmap.HasBits() && !noDither && deviceBits <= 8 && deviceBits < bitmap.GetBitsPerPixel())
        return DrawDithered(bitmap, target, sourceRect, destRect, clip, 0);
    const core::Rect box = clipBoxOf(target, clip);
    const auto size = bitmap.GetSize();
    const QPoint at(destRect.left, destRect.top);
    if (size.cx == destRect.width() && size.cy == destRect.height()) {
        // The same size: the whole bitmap from its origin, whatever the source rectangle says.
        const QPixmap* pixmap = target.pixmaps && bitmap.IsDeviceDependent() ? target.pixmaps->Find(bitmap.Generation()) : nullptr;
        // Without a stored pixmap for this generation the bitmap is converted again for each
        // drawing.
        if (pixmap) {
            QPainter painter(&target.image);
            painter.setClipRect(toQRect(box));
            painter.drawPixmap(at, *pixmap);
        } else {
            paint(target, box, at, ToQImage(bitmap));
        }
        return 1;
    }
    // An empty destination must not reach StretchedImage, which sizes its column table by the
    // width.
    if (bitmap.HasBits() && bitmap.GetBitsPerPixel() == 24 && !destRect.isEmpty()) {
        paint(target, box, at, StretchedImage(bitmap, destRect, sourceRect));
        return 1;
    }
    core::CDibBitmap stretched;
    if (!stretched.CreateFromRect(bitmap, destRect, sourceRect, 24)) return 0;
    paint(target, box, at, ToQImage(stretched));
    return 1;
}

int DrawWhole(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& destRect,
              const std::optional<core::Rect>& clip, bool noDither) {
    const auto size = bitmap.GetSize();
    return Draw(bitmap, target, {0, 0, size.cx, size.cy}, destRect, clip, noDither);
}

int DrawSmooth(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect, const core::Rect& destRect,
               const std::optional<core::Rect>& clip) {
    // Unlike Draw, this refuses a bitmap without bits, even at the same size.
    if (!bitmap.HasBits()) return 0;
    const auto size = bitmap.GetSize();
    if (bitmap.GetBitsPerPixel() == 24 && (size.cx != destRect.width() || size.cy != destRect.height())) {
        core::CDibBitmap resized;
        // The resize is asked for the destination's own size, so the drawing after it has nothing
        // left to stretch.
        if (!resized.ResizeBicubic(bitmap, {0, 0, destRect.width(), destRect.height()}, sourceRect)) return 0;
        return DrawWhole(resized, target, destRect, clip);
    }
    return Draw(bitmap, target, sourceRect, destRect, clip);
}

int DrawDithered(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect,
                 const core::Rect& destRect, const std::optional<core::Rect>& clip, int deviceBits) {
    auto part = core::PrepareDithered(bitmap, sourceRect, destRect, clipBoxOf(target, clip),
                                      deviceBits ? deviceBits : target.bitsPerPixel);
    if (!part) return 0;
    // A picture that is clipped away entirely counts as drawn.
    if (part->visible.isEmpty()) return 1;
    // The last argument turns dithering off; otherwise Draw could send the prepared part back
    // here.
    return DrawWhole(part->bitmap, target, part->visible, clip, true);
}

int ConvertToDdb(core::CDibBitmap& bitmap, DdbPixmaps& pixmaps, int displayBitsPerPixel) {
    if (!bitmap.HasBits()) return 0;
    // The pixmap is made while the bitmap still has bits to read, but stored under the generation
    // it has after the conversion, which is the one Draw will ask for. A failed conversion stores
    // nothing.
    QPixmap pixmap = QPixmap::fromImage(ToQImage(bitmap));
    if (!bitmap.ConvertToDeviceDependent(displayBitsPerPixel)) return 0;
    pixmaps.Put(bitmap.Generation(), std::move(pixmap));
    return 1;
}

} // namespace pexora::qt
