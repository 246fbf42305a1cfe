/*
 * Applies tone tables, hue/saturation/lightness and selective colour to 24-bit bitmaps, and
 * derives automatic settings from pixels or histograms. The full correction first writes the toned
 * source into the target, and its later steps then work in place on that target. The automatic
 * routines only fill in settings or levels, which take effect when a correction is run with them.
 * Contrast and brightness are solved against the factor table that also builds the tone curve, and
 * saturation is measured on a toned copy.
 */
#include "app/core/correction/preview_correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/tone_table.h"
#include "app/core/imaging/dib_bitmap.h"

namespace pexora::core {
namespace {

bool isPixels24(const CDibBitmap* b) { return b && b->HasBits() && b->GetBitsPerPixel() == 24; }

bool sameSize(const CDibBitmap& a, const CDibBitmap& b) { return a.GetSize() == b.GetSize(); }

// The weights add up to 1024, so the shift by 10 brings the result back to 0..255: three bytes of
// 200 give 204800 >> 10 = 200.
std::int32_t luminance(const std::uint8_t* p) { return (307 * p[0] + 604 * p[1] + 113 * p[2]) >> 10; }

template <typename Visit>
void forEachPixel(const CDibBitmap& b, Visit&& visit) {
    const BitmapSize size = b.GetSize();
    for (std::int32_t y = 0; y < size.cy; ++y) {
        // Stepping by the row length keeps any padding at a row's end from being visited.
        const std::uint8_t* row = b.GetBits() + static_cast<std::size_t>(y) * b.GetRowBytes();
        for (std::int32_t x = 0; x < size.cx; ++x) visit(row + 3 * x);
    }
}

} // namespace

int ApplyToneTableToDib(const CDibBitmap* source, CDibBitmap* target, const ToneTable& table, bool showLimits) {
    if (!source || !target) return kDibSizesDiffer;
    if (source->GetBitsPerPixel() != 24) return source->GetBitsPerPixel();
    if (target->GetBitsPerPixel() != 24) return target->GetBitsPerPixel();
    if (!source->HasBits() || !target->HasBits() || !sameSize(*source, *target)) return kDibSizesDiffer;
    ToneTable t = table;
    ComposeToneTable(t, showLimits);
    const BitmapSize size = target->GetSize();
    for (std::int32_t y = 0; y < size.cy; ++y) {
        const std::uint8_t* s = source->GetBits() + static_cast<std::size_t>(y) * source->GetRowBytes();
        std::uint8_t* d = target->GetBits() + static_cast<std::size_t>(y) * target->GetRowBytes();
        for (std::int32_t x = 0; x < size.cx * 3; x += 3) {
            for (int b = 0; b < 3; ++b) {
                const std::int32_t v = s[x + b];
                // Pixels are stored blue, green, red but the table runs red, green, blue, so byte
                // 0 reads channel 2. Each level is read before it is overwritten, so source and
                // target may be one bitmap.
                const std::int32_t mapped = t[static_cast<std::size_t>(2 - b)][static_cast<std::size_t>(v)];
                // A clipped level shows as the negative of its input.
                d[x + b] = static_cast<std::uint8_t>(mapped == kToneOutOfRange ? 255 - v : std::clamp(mapped, 0, 255));
            }
        }
    }
    return kDibDone;
}

int ApplyBalanceToDib(const CDibBitmap* source, CDibBitmap* target, std::int32_t red, std::int32_t green, std::int32_t blue,
                      std::int32_t contrast, std::int32_t brightness, std::int32_t pivot, bool showLimits) {
    ToneTable t;
    SetIdentityToneTable(t);
    // The balance table is not clamped and its master is the identity, so with showLimits the
    // composing step can still see which levels ran past 0..255.
    BuildBalanceTable(t, red, green, blue, contrast, brightness, pivot);
    return ApplyToneTableToDib(source, target, t, showLimits);
}

bool ApplyHslToDib(const CDibBitmap* source, CDibBitmap* target, std::int32_t hue, std::int32_t saturation,
                   std::int32_t lightness, bool showLimits) {
    if (!isPixels24(source) || !isPixels24(target) || !sameSize(*source, *target)) return false;
    const std::size_t rows = static_cast<std::size_t>(target->GetSize().cy);
    if (hue == 0 && saturation == 0 && lightness == 0) {
        // When both arguments are one bitmap there is nothing to copy, and memcpy must not be
        // given overlapping memory.
        if (source != target) std::memcpy(target->GetBits(), source->GetBits(), rows * target->GetRowBytes());
        return true;
    }
    const std::uint8_t* from = source->GetBits();
    std::uint8_t* to = target->GetBits();
    const std::size_t fromStride = source->GetRowBytes(), toStride = target->GetRowBytes();
    const std::size_t bytes = static_cast<std::size_t>(target->GetSize().cx) * 3;
    ForEachRowBlock(static_cast<std::int64_t>(rows), [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<std::size_t>(begin); y < static_cast<std::size_t>(end); ++y)
            ApplyHslToRow8(from + y * fromStride, to + y * toStride, bytes, 2, 1, 0, hue, saturation, lightness, showLimits);
    });
    return true;
}

bool ApplySelectiveColorToDib(CDibBitmap* bitmap, const CCorrectParam& settings) {
    if (!isPixels24(bitmap)) return false;
    ApplySelectiveColor(bitmap->GetBits(), false, bitmap->GetSize().cx, bitmap->GetSize().cy, 8, bitmap->GetRowBytes(), settings);
    return true;
}

bool ApplyCorrectionToDib(bool colourFilm, int /*outputBits*/, const CDibBitmap* source, CDibBitmap* target,
                          std::int32_t pivot, const CCorrectParam& settings) {
    ToneTable t;
    BuildToneTable(colourFilm, t, pivot, settings);
    if (ApplyToneTableToDib(source, target, t, false) != kDibDone) return false;
    CCorrectParam copy(settings);
    // ResetTone works on a copy, and the three values tested next are what it leaves. Selective
    // colour at the end gets the caller's settings instead.
    if (!colourFilm) copy.ResetTone();
    if ((copy.hue || copy.saturation || copy.lightness) &&
        !ApplyHslToDib(target, target, copy.hue, copy.saturation, copy.lightness, false))
        return false;
    return ApplySelectiveColorToDib(target, settings);
}

std::int32_t MeanLuminance(const CDibBitmap* bitmap) {
    if (!isPixels24(bitmap)) return 0;
    const std::int64_t pixels = static_cast<std::int64_t>(bitmap->GetSize().cx) * bitmap->GetSize().cy;
    if (pixels <= 0) return 0;
    // A 32-bit sum could overflow after about 8.4 million white pixels.
    std::int64_t sum = 0;
    forEachPixel(*bitmap, [&sum](const std::uint8_t* p) { sum += luminance(p); });
    return static_cast<std::int32_t>(sum / pixels);
}

void AutoLevelsFromHistogram(bool colourFilm, const std::int32_t histRed[256], const std::int32_t histGreen[256],
                             const std::int32_t histBlue[256], LevelsSetting out[4], std::int32_t clipCount) {
    std::int32_t grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = (histRed[i] + histGreen[i] + histBlue[i]) / 3;
    // The black point is the lowest level whose count reaches clipCount, the white point the
    // highest, so sparse ends are passed over. If no level reaches it, 0 and 255 remain.
    auto black = [clipCount](const std::int32_t* h) {
        for (int i = 0; i < 256; ++i)
            if (h[i] >= clipCount) return i;
        return 0;
    };
    auto white = [clipCount](const std::int32_t* h) {
        for (int i = 255; i >= 0; --i)
            if (h[i] >= clipCount) return i;
        return 255;
    };
    ResetLevels(out);
    if (!colourFilm) {
        out[kMaster].inputBlack = black(grey);
        out[kMaster].inputWhite = white(grey);
        return;
    }
    const std::int32_t* channels[3] = {histRed, histGreen, histBlue};
    auto close = [](const std::int32_t v[3]) {
        return std::abs(v[0] - v[1]) <= 5 && std::abs(v[1] - v[2]) <= 5 && std::abs(v[0] - v[2]) <= 5;
    };
    std::int32_t blacks[3], whites[3];
    for (int c = 0; c < 3; ++c) blacks[c] = black(channels[c]), whites[c] = white(channels[c]);
    const bool blacksClose = close(blacks), whitesClose = close(whites);
    // End points that nearly agree are replaced by the grey one, so that end adds no colour shift.
    // Blacks of 10, 12 and 14 differ by at most 4 and share the grey value; 10, 12 and 16 have a
    // gap of 6 and stay separate. Blacks and whites are decided independently.
    for (int c = 0; c < 3; ++c) {
        out[c].inputBlack = blacksClose ? black(grey) : blacks[c];
        out[c].inputWhite = whitesClose ? white(grey) : whites[c];
    }
}

void AutoBrightnessContrast(const CDibBitmap* bitmap, std::int32_t pivot, CCorrectParam& settings) {
    settings.contrast = 0;
    settings.brightness = 0;
    if (!isPixels24(bitmap)) return;
    std::int32_t lo = 255, hi = 0;
    forEachPixel(*bitmap, [&](const std::uint8_t* p) {
        const std::int32_t y = luminance(p);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    });
    // A flat or empty picture has no range to stretch and would divide by zero below.
    if (lo >= hi) return;
    const double quarter = 0.7853981635;
    // Inverts ContrastFactor: the angle whose tangent is the wanted slope 255 / (hi - lo),
    // measured from 45 degrees in hundredths of 45. With lo 50 and hi 177 the slope is about 2.008
    // and the contrast 41.
    const auto contrast = static_cast<std::int32_t>((std::atan(255.0 / (hi - lo)) - quarter) * 100 / quarter);
    const std::int32_t p = pivot & 0xFF;
    // Chosen so that the tone curve sends lo to about 0. With lo 50, pivot 128 and contrast 41 the
    // factor is 512, giving 156 - 128 = 28; the curve then maps 50 to 128 - 156 + 28 = 0 and 177
    // to 128 + 98 + 28 = 254.
    const auto brightness =
        static_cast<std::int32_t>(std::floor(static_cast<double>(ContrastFactor(contrast)) * (p - lo) / 256)) - p;
    settings.contrast = std::clamp(contrast, -100, 100);
    settings.brightness = std::clamp(brightness, -100, 100);
}

void AutoSaturation(const CDibBitmap* bitmap, std::int32_t pivot, CCorrectParam& settings) {
    settings.hue = 0;
    settings.lightness = 0;
    settings.saturation = 0;
    if (!isPixels24(bitmap)) return;
    ToneTable t;
    // Chroma is measured after the tone step, so the tone settings must already hold their
    // intended values.
    BuildToneTable(true, t, pivot, settings);
    CDibBitmap toned(bitmap);
    if (ApplyToneTableToDib(bitmap, &toned, t, false) != kDibDone) return;
    const BitmapSize size = toned.GetSize();
    CDibBitmap chroma(&toned);
    GetLumaChromaConverter().ToLumaChroma8(toned.GetBits(), chroma.GetBits(), {size.cx, size.cy});
    std::int32_t maxChroma = 0, smoothedMax = 0;
    forEachPixel(chroma, [&](const std::uint8_t* p) { maxChroma = std::max<std::int32_t>(maxChroma, p[1]); });
    const std::size_t stride = chroma.GetRowBytes();
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) {
            // The weight stays 1/9 at the borders, so neighbours outside the picture count as zero
            // and lower the average there.
            double sum = 0;
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    const std::int32_t yy = y + dy, xx = x + dx;
                    if (yy >= 0 && yy < size.cy && xx >= 0 && xx < size.cx)
                        sum += chroma.GetBits()[static_cast<std::size_t>(yy) * stride + 3 * static_cast<std::size_t>(xx) + 1] * (1.0 / 9);
                }
            smoothedMax = std::max(smoothedMax, std::clamp(static_cast<std::int32_t>(sum), 0, 255));
        }
    if (smoothedMax == 0) return;
    // The raw maximum as a percentage of the smoothed one, less 100, is the saturation: 120
    // against 80 gives 150, hence 50. Smoothing cannot raise the maximum, so the result is never
    // negative.
    const std::int64_t ratio = static_cast<std::uint32_t>(maxChroma * 100) / static_cast<std::uint32_t>(smoothedMax);
    settings.saturation = static_cast<std::int32_t>(std::clamp<std::int64_t>(ratio - 100, -100, 100));
}

} // namespace pexora::core
