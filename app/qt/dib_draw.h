// Drawing the core's bitmaps on Qt surfaces. A surface stands for a device context: the image
// that receives the pixels, the depth the display would have (1, 4, 8 or 24 bits; deep pictures
// are dithered for 1 and 8), and its clip box. The surface is true colour, so a palette needs
// no realising. Stretching is the core's nearest-neighbour stretch, so what lands on the surface
// is what CDibBitmap::CreateFromRect makes.
#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <optional>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::qt {

// Pixmaps of bitmaps made device-dependent, by the bitmap's generation.
class DdbPixmaps {
public:
    void Put(std::uint64_t generation, QPixmap pixmap) { pixmaps_.insert(generation, std::move(pixmap)); }
    const QPixmap* Find(std::uint64_t generation) const {
        auto it = pixmaps_.constFind(generation);
        return it == pixmaps_.constEnd() ? nullptr : &it.value();
    }
    void Forget(std::uint64_t generation) { pixmaps_.remove(generation); }
    qsizetype size() const { return pixmaps_.size(); }

private:
    QHash<std::uint64_t, QPixmap> pixmaps_;
};

struct DrawTarget {
    explicit DrawTarget(QImage& surface, int depth = 24, std::optional<core::Rect> clip = std::nullopt,
                        DdbPixmaps* ddbPixmaps = nullptr)
        : image(surface), bitsPerPixel(depth), clipBox(clip), pixmaps(ddbPixmaps) {}
    QImage& image;
    int bitsPerPixel = 24;
    std::optional<core::Rect> clipBox;  // none: the whole image
    DdbPixmaps* pixmaps = nullptr;      // where device-dependent bitmaps keep their pixmaps
};

// The picture as a true-colour image.
QImage ToQImage(const core::CDibBitmap& bitmap);

int Draw(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect, const core::Rect& destRect,
         const std::optional<core::Rect>& clip = std::nullopt, bool noDither = false);
int DrawWhole(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& destRect,
              const std::optional<core::Rect>& clip = std::nullopt, bool noDither = false);
// 24-bit pictures drawn at another size are resized bicubically first.
int DrawSmooth(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect, const core::Rect& destRect,
               const std::optional<core::Rect>& clip = std::nullopt);
// deviceBits 0: the surface's depth. Only 24 bits on 8 and anything on 1 have a conversion.
int DrawDithered(const core::CDibBitmap& bitmap, DrawTarget& target, const core::Rect& sourceRect,
                 const core::Rect& destRect, const std::optional<core::Rect>& clip, int deviceBits);

// Makes the bitmap device-dependent at the display's depth and keeps its pixmap for drawing.
int ConvertToDdb(core::CDibBitmap& bitmap, DdbPixmaps& pixmaps, int displayBitsPerPixel = 32);

} // namespace pexora::qt
