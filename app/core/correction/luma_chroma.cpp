/*
 * Converts pixels between red/green/blue and hue/chroma/luminance at 8 and 16 bits, and uses that
 * to shift hue, saturation and lightness; selective colour works directly on the samples. The
 * 8-bit path uses integer weights and shared tables built on first use, while the 16-bit path
 * computes its angles per pixel. The shifting rows measure what the conversion loses on the
 * original pixel and add it back, scaled with chroma. Image-level functions check their input,
 * work out the channel order and pass rows to the row functions.
 */
#include "app/core/correction/luma_chroma.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/core/correction/row_parallel.h"
#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

// The hue factors are built on this value: 40.5845 is 255 / kTwoPi and 10430.219 is 65535 /
// kTwoPi, so a full turn ends at the top of a byte or a word. Change them together with the
// inverse steps in makeTables and back16.
constexpr double kTwoPi = 6.283185307;

std::uint8_t clampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
std::uint16_t clampWord(double v) {
    // Truncated first, then limited.
    const double t = std::trunc(v);
    return static_cast<std::uint16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

// Samples are put together byte by byte, low byte first, so rows need no 16-bit alignment.
std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::unique_ptr<LumaChromaTables> makeTables() {
    auto t = std::make_unique<LumaChromaTables>();
    // The bounds are the extremes forward8 yields for byte input: dr runs from -717 * 255 >> 10 =
    // -179 to 716 * 255 >> 10 = 178, and db from -227 to 226. Changing the weights there means
    // changing these bounds, the table sizes and the offsets 179 and 227.
    for (int dr = -179; dr <= 178; ++dr) {
        for (int db = -227; db <= 226; ++db) {
            double a = std::atan2(static_cast<double>(dr), static_cast<double>(db));
            if (a < 0) a += kTwoPi;
            t->hue[dr + 179][db + 227] = static_cast<std::uint8_t>(static_cast<std::int32_t>(a * 40.5845104895933));
            // Real pixels stay within a byte: yellow (255, 255, 0) gives dr 27, db -227 and chroma
            // 228. Corners of the table that exceed 255 match no pixel.
            t->chroma[dr + 179][db + 227] = static_cast<std::uint8_t>(static_cast<std::int32_t>(std::sqrt(static_cast<double>(dr * dr + db * db))));
        }
    }
    for (int h = 0; h < 256; ++h) {
        // One hue step is kTwoPi / 255, the inverse of the factor used for the hue table.
        const double a = h * 0.024639942380392157;
        for (int k = 0; k < 256; ++k) {
            t->cosine[h][k] = static_cast<std::int16_t>(k * std::cos(a));
            t->sine[h][k] = static_cast<std::int16_t>(k * std::sin(a));
            // Green follows from the luminance weights 0.3, 0.59 and 0.11: with red = y + dr and
            // blue = y + db, green = y - (0.3 dr + 0.11 db) / 0.59. The two factors are 0.3 / 0.59
            // and 0.11 / 0.59.
            t->green[h][k] = static_cast<std::int16_t>(k * (0.18644067796610173 * std::cos(a) + 0.5084745762711864 * std::sin(a)));
        }
    }
    return t;
}

struct Forward8 {
    std::int32_t y, dr, db;
};
Forward8 forward8(std::int32_t r, std::int32_t g, std::int32_t b) {
    // The luminance weights add up to 1024, so white gives 255. The shift rounds negative
    // differences down, and the dr weights add up to -1, so a grey of 100 gives dr -1 and db 0;
    // the table's lower bounds count on this.
    return {(307 * r + 604 * g + 113 * b) >> 10, (716 * r - 604 * g - 113 * b) >> 10, (911 * b - 307 * r - 604 * g) >> 10};
}

struct Forward16 {
    std::int32_t y;
    double dr, db;
};
Forward16 forward16(std::int32_t r, std::int32_t g, std::int32_t b) {
    // The weights add up to 256, so white comes out as 65535. The differences stay unrounded
    // doubles and do not depend on the rounded luminance.
    const std::int64_t sum = 77LL * r + 151LL * g + 28LL * b;
    return {sum > 0xFFFF00 ? 65535 : static_cast<std::int32_t>(sum >> 8), 0.7 * r - 0.59 * g - 0.11 * b, 0.89 * b - 0.59 * g - 0.3 * r};
}
// Same arithmetic as Hue16 in hue16.cpp; a change to one alone makes the two disagree.
std::int32_t hue16(double dr, double db) {
    double a = std::atan2(dr, db);
    if (a < 0) a += kTwoPi;
    return static_cast<std::int32_t>(a * 10430.219195825477);
}
// Inverse of forward16 with the same green factors as the 8-bit table. Results may fall outside
// 0..65535, so callers limit them.
void back16(std::int64_t h, std::int64_t k, std::int64_t y, double& r, double& g, double& b) {
    const double a = static_cast<double>(h) * 0.00009587526218051424;
    const double s = static_cast<double>(k) * std::sin(a);
    const double c = static_cast<double>(k) * std::cos(a);
    r = static_cast<double>(y) + s;
    g = static_cast<double>(y) - 0.5084745762711864 * s - 0.18644067796610173 * c;
    b = static_cast<double>(y) + c;
}

bool sameShape(const CImageBuffer& a, const CImageBuffer& b) {
    // Channel order is not compared. ApplyHslToImage reads it from the source, so both images must
    // use the same one.
    return a.IsValid() && b.IsValid() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetChannels() == b.GetChannels() && a.GetBitsPerChannel() == b.GetBitsPerChannel();
}

} // namespace

const LumaChromaTables& BuildLumaChromaTables() {
    // The static is initialised once even if several threads make the first call together, and the
    // tables are read-only afterwards.
    static const std::unique_ptr<LumaChromaTables> tables = makeTables();
    return *tables;
}

// Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16. A negative
// width counts as 0.
std::size_t RowBytes24(std::int32_t width) { return (static_cast<std::size_t>(std::max(width, 0)) * 3 + 3) / 4 * 4; }
std::size_t RowBytes48(std::int32_t width) { return (static_cast<std::size_t>(std::max(width, 0)) * 6 + 3) / 4 * 4; }

void ToLumaChromaPixel8(const std::uint8_t* p, std::uint8_t* out) {
    const LumaChromaTables& t = BuildLumaChromaTables();
    // Pixels are stored blue, green, red. The whole pixel is read before the first write, so p and
    // out may be the same.
    const Forward8 f = forward8(p[2], p[1], p[0]);
    out[0] = t.hue[f.dr + 179][f.db + 227];
    out[1] = t.chroma[f.dr + 179][f.db + 227];
    out[2] = static_cast<std::uint8_t>(f.y);
}

std::int32_t LuminanceOfPixel8(const std::uint8_t* p) { return forward8(p[2], p[1], p[0]).y; }

std::int32_t LuminanceOfPixel16(const std::uint16_t* p) { return forward16(p[2], p[1], p[0]).y; }

void FromLumaChromaPixel8(const std::uint8_t* p, std::uint8_t* out) {
    const LumaChromaTables& t = BuildLumaChromaTables();
    const std::int32_t h = p[0], k = p[1], y = p[2];
    const std::uint8_t red = clampByte(y + t.sine[h][k]);
    const std::uint8_t green = clampByte(y - t.green[h][k]);
    const std::uint8_t blue = clampByte(y + t.cosine[h][k]);
    out[2] = red;
    out[1] = green;
    out[0] = blue;
}

void ToLumaChromaPixel16(const std::uint16_t* p, std::uint16_t* out) {
    const Forward16 f = forward16(p[2], p[1], p[0]);
    const auto h = static_cast<std::uint16_t>(hue16(f.dr, f.db));
    // Chroma stays below 58,800 for word samples, the largest being pure blue and pure yellow, so
    // it fits the word.
    const auto k = static_cast<std::uint16_t>(static_cast<std::int32_t>(std::sqrt(f.dr * f.dr + f.db * f.db)));
    out[0] = h;
    out[1] = k;
    out[2] = static_cast<std::uint16_t>(f.y);
}

void FromLumaChromaPixel16(const std::uint16_t* p, std::uint16_t* out) {
    double r, g, b;
    back16(p[0], p[1], p[2], r, g, b);
    out[2] = clampWord(r);
    out[1] = clampWord(g);
    out[0] = clampWord(b);
}

void CLumaChromaConverter::ToLumaChroma8(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const {
    // Source and target share this padded stride, so both blocks must be laid out that way.
    const std::size_t stride = RowBytes24(size.cx);
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) ToLumaChromaPixel8(source + y * stride + x * 3, target + y * stride + x * 3);
}

void CLumaChromaConverter::FromLumaChroma8(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const {
    const std::size_t stride = RowBytes24(size.cx);
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) FromLumaChromaPixel8(source + y * stride + x * 3, target + y * stride + x * 3);
}

namespace {

// Every pixel of a block of 16-bit rows through one pixel conversion, in place or not.
void convertBlock16(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size,
                    void (*convert)(const std::uint16_t*, std::uint16_t*)) {
    const std::size_t stride = RowBytes48(size.cx);
    for (std::int32_t y = 0; y < size.cy; ++y) {
        for (std::int32_t x = 0; x < size.cx; ++x) {
            const std::uint8_t* s = source + y * stride + x * 6;
            // All three samples are loaded before any is stored, which is what makes converting in
            // place work.
            std::uint16_t in[3] = {load16(s), load16(s + 2), load16(s + 4)}, out[3];
            convert(in, out);
            std::uint8_t* t = target + y * stride + x * 6;
            store16(t, out[0]), store16(t + 2, out[1]), store16(t + 4, out[2]);
        }
    }
}

} // namespace

void CLumaChromaConverter::ToLumaChroma16(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const {
    convertBlock16(source, target, size, ToLumaChromaPixel16);
}

void CLumaChromaConverter::FromLumaChroma16(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const {
    convertBlock16(source, target, size, FromLumaChromaPixel16);
}

const CLumaChromaConverter& GetLumaChromaConverter() {
    static const CLumaChromaConverter converter;
    return converter;
}

void ApplyHslToRow8(const std::uint8_t* source, std::uint8_t* target, std::size_t byteCount, int ro, int go, int bo,
                    std::int32_t hue, std::int32_t saturation, std::int32_t lightness, bool showLimits) {
    const LumaChromaTables& t = BuildLumaChromaTables();
    // Degrees become table steps, 180 to 128, truncated toward zero: 45 gives 32, and 1 gives 0.
    const std::int32_t turn = hue * 128 / 180;
    // Trailing bytes that do not fill a pixel are left alone.
    for (std::size_t p = 0; p + 3 <= byteCount; p += 3) {
        const std::uint8_t* s = source + p;
        const Forward8 f = forward8(s[ro], s[go], s[bo]);
        const std::int32_t h0 = t.hue[f.dr + 179][f.db + 227], k0 = t.chroma[f.dr + 179][f.db + 227];
        // The remainder of a negative number is negative, hence the second wrap: hue 10 turned by
        // -64 gives -54, then 202.
        const std::int32_t h = (((h0 + turn) % 256) + 256) % 256;
        std::int32_t k = std::max(0, k0 * (saturation + 100) / 100);
        std::int32_t y;
        // With showLimits, a pixel whose chroma would overflow is painted pure white: chroma 0
        // also cancels the carried remainder below. Otherwise chroma stops at 255.
        if (k > 255 && showLimits) {
            k = 0;
            y = 255;
        } else {
            k = std::min(k, 255);
            y = std::clamp(f.y + 2 * lightness, 0, 255);
        }
        std::uint8_t* d = target + p;
        // Nothing changed for this pixel, so its bytes are copied and the rebuilding is skipped;
        // in place there is nothing to copy.
        if (h == h0 && k == k0 && y == f.y) {
            if (d != s) std::copy_n(s, 3, d);
            continue;
        }
        // What the tables cannot carry of the pixel's colour goes along, scaled with its chroma.
        const std::int32_t scale = k0 != 0 ? k : 1, of = k0 != 0 ? k0 : 1;
        // The unshifted colour is rebuilt to find what the tables lose. For (200, 100, 50), y is
        // 124, hue 95 and chroma 106, which rebuild to (200, 100, 51), so blue is short by -1; at
        // saturation 100 the chroma becomes 212 and -2 is added to blue. With chroma 0 the ratio
        // is 1 / 1, which keeps the remainder whole and avoids dividing by zero.
        const std::int32_t red0 = f.y + t.sine[h0][k0], green0 = f.y - t.green[h0][k0], blue0 = f.y + t.cosine[h0][k0];
        const std::uint8_t red = clampByte(y + t.sine[h][k] + (s[ro] - red0) * scale / of);
        const std::uint8_t green = clampByte(y - t.green[h][k] + (s[go] - green0) * scale / of);
        const std::uint8_t blue = clampByte(y + t.cosine[h][k] + (s[bo] - blue0) * scale / of);
        d[ro] = red;
        d[go] = green;
        d[bo] = blue;
    }
}

void ApplyHslToRow16(const std::uint8_t* source, std::uint8_t* target, std::size_t byteCount, int ro, int go, int bo,
                     std::int32_t hue, std::int32_t saturation, std::int32_t lightness, bool showLimits) {
    // The turn is truncated to 8-bit steps first and then multiplied by 256, so both depths turn
    // by the same angle: 45 degrees gives 32, then 8192.
    const std::int64_t turn = 256LL * (hue * 128 / 180);
    for (std::size_t p = 0; p + 6 <= byteCount; p += 6) {
        const std::uint8_t* s = source + p;
        const Forward16 f = forward16(load16(s + 2 * ro), load16(s + 2 * go), load16(s + 2 * bo));
        const std::int64_t h0 = hue16(f.dr, f.db);
        const std::int64_t h = (((h0 + turn) % 65536) + 65536) % 65536;
        const auto k0 = static_cast<std::int64_t>(std::sqrt(f.dr * f.dr + f.db * f.db));
        std::int64_t k = std::max<std::int64_t>(0, (saturation + 100) * k0 / 100);
        std::int64_t y;
        if (k >= 65536 && showLimits) {
            k = 0;
            y = 65535;
        } else {
            k = std::min<std::int64_t>(k, 65535);
            // 512 is the 8-bit path's 2 levels per unit times 256.
            y = std::clamp<std::int64_t>(f.y + 512LL * lightness, 0, 65535);
        }
        std::uint8_t* d = target + p;
        if (h == h0 && k == k0 && y == f.y) {
            if (d != s) std::copy_n(s, 6, d);
            continue;
        }
        // What the conversion cannot carry of the pixel's colour goes along, scaled with its chroma.
        double r0, g0, b0, r, g, b;
        // Both rebuilds use the same function, so subtracting the first from the original leaves
        // just the conversion's loss. 64-bit integers hold the product of remainder and chroma,
        // which can exceed 32 bits.
        back16(h0, k0, f.y, r0, g0, b0);
        back16(h, k, y, r, g, b);
        const std::int64_t scale = k0 != 0 ? k : 1, of = k0 != 0 ? k0 : 1;
        // Each channel reads its own source sample before storing over it, so source and target
        // may be the same row.
        const auto carried = [&](int offset, double rebuilt, double original) {
            const std::int64_t rest = load16(s + 2 * offset) - static_cast<std::int64_t>(original);
            const std::int64_t v = static_cast<std::int64_t>(rebuilt) + rest * scale / of;
            store16(d + 2 * offset, static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)));
        };
        carried(ro, r, r0);
        carried(go, g, g0);
        carried(bo, b, b0);
    }
}

void ApplyHslToRow(const std::uint8_t* source, std::uint8_t* target, int channels, int bitsPerChannel, int ro, int go,
                   int bo, std::size_t byteCount, std::int32_t hue, std::int32_t saturation, std::int32_t lightness) {
    // Returns without writing the target, so a caller with separate buffers must already have the
    // pixels there.
    if (channels != 3 || (hue == 0 && saturation == 0 && lightness == 0)) return;
    if (bitsPerChannel <= 8) ApplyHslToRow8(source, target, byteCount, ro, go, bo, hue, saturation, lightness, false);
    else ApplyHslToRow16(source, target, byteCount, ro, go, bo, hue, saturation, lightness, false);
}

bool ApplyHslToImage(CImageBuffer* source, CImageBuffer* target, std::int32_t hue, std::int32_t saturation,
                     std::int32_t lightness, bool showLimits) {
    // Neutral settings succeed before the images are looked at, and the target is not filled from
    // the source.
    if (hue == 0 && saturation == 0 && lightness == 0) return true;
    if (!source || !target || !sameShape(*source, *target)) return false;
    const std::int32_t type = source->GetType();
    const bool eight = source->GetBitsPerChannel() == 8;
    const bool blueFirst = type == (eight ? imagetype::kBgr8 : imagetype::kBgr16);
    const bool redFirst = type == (eight ? imagetype::kRgb8 : imagetype::kRgb16);
    // Other pixel types count as success with the target left as it is.
    if (!blueFirst && !redFirst) return true;
    const int ro = redFirst ? 0 : 2, bo = redFirst ? 2 : 0;
    // Pixel bytes alone, without row padding, so padding is never treated as a pixel.
    const std::size_t bytes = static_cast<std::size_t>(target->GetWidth()) * static_cast<std::size_t>(target->GetBytesPerPixel());
    return ForEachRowPair(*source, *target, [&](const std::uint8_t* s, std::uint8_t* t) {
        if (eight) ApplyHslToRow8(s, t, bytes, ro, 1, bo, hue, saturation, lightness, showLimits);
        else ApplyHslToRow16(s, t, bytes, ro, 1, bo, hue, saturation, lightness, showLimits);
    });
}

// ---- selective colour -----------------------------------------------------------------------

namespace {

struct FoldedInks {
    double c[6], m[6], y[6];
    bool active[6];
};

// Black is added to each of the other inks, so one factor per channel is left. Ranges 0 to 2 are
// negated because more ink means less light: cyan 20 with black 10 in the reds gives c = -30.
// Ranges 3 to 5 stay positive, as selectivePixel subtracts them.
FoldedInks foldInks(const CCorrectParam& settings) {
    FoldedInks f{};
    for (int r = 0; r < 6; ++r) {
        const SelectiveInks& s = settings.selectiveColor[static_cast<std::size_t>(r)];
        const double sign = r < 3 ? -1.0 : 1.0;
        f.c[r] = sign * (s.cyan + s.black);
        f.m[r] = sign * (s.magenta + s.black);
        f.y[r] = sign * (s.yellow + s.black);
        f.active[r] = f.c[r] != 0 || f.m[r] != 0 || f.y[r] != 0;
    }
    return f;
}

bool anySelective(const CCorrectParam& settings) {
    for (const auto& s : settings.selectiveColor)
        if (s.cyan || s.magenta || s.yellow || s.black) return true;
    return false;
}

void selectivePixel(std::int32_t& R, std::int32_t& G, std::int32_t& B, std::int32_t max, const FoldedInks& f) {
    const double MAX = max;
    double dR = 0, dG = 0, dB = 0;
    const std::int32_t v[3] = {R, G, B};
    const std::int32_t top = std::max({R, G, B});
    for (int r = 0; r < 3; ++r) {
        // A range acts on pixels where its channel is the largest; on a tie each tied range acts.
        // Greys get weight 0 and stay unchanged.
        if (!f.active[r] || v[r] != top) continue;
        // The weight is the lead over the mean of the other two, as a share of full scale. For
        // (200, 100, 50) it is (200 - 75) / 255 = 0.49; with c = -30, red changes by -30 * 0.49 *
        // 0.01 * 200 = -29.4, truncated to -29, giving 171.
        const double w = (v[r] - (v[(r + 1) % 3] + v[(r + 2) % 3]) / 2.0) / MAX;
        dR += f.c[r] * w * 0.01 * R;
        dG += f.m[r] * w * 0.01 * G;
        dB += f.y[r] * w * 0.01 * B;
    }
    // The same scheme on the complements, where the largest ink picks cyan, magenta or yellow. For
    // (200, 100, 50) the inks are 55, 155 and 205, so yellow leads with weight 100 / 255; yellow
    // +50 takes 40 off blue, giving 10.
    const std::int32_t ink[3] = {max - R, max - G, max - B};
    const std::int32_t topInk = std::max({ink[0], ink[1], ink[2]});
    for (int r = 0; r < 3; ++r) {
        if (!f.active[r + 3] || ink[r] != topInk) continue;
        const double w = (ink[r] - (ink[(r + 1) % 3] + ink[(r + 2) % 3]) / 2.0) / MAX;
        dR -= ink[0] * f.c[r + 3] * w * 0.01;
        dG -= ink[1] * f.m[r + 3] * w * 0.01;
        dB -= ink[2] * f.y[r + 3] * w * 0.01;
    }
    // Both passes work from the original values and their sums are truncated once here, so the
    // order of the ranges does not matter to the design.
    R = std::clamp(R + static_cast<std::int32_t>(dR), 0, max);
    G = std::clamp(G + static_cast<std::int32_t>(dG), 0, max);
    B = std::clamp(B + static_cast<std::int32_t>(dB), 0, max);
}

void selectiveRow(std::uint8_t* row, bool rgbOrder, std::int32_t width, int bits, const FoldedInks& f) {
    // Green is in the middle in both orders, so just red and blue swap.
    const int ro = rgbOrder ? 0 : 2, bo = rgbOrder ? 2 : 0;
    // Anything but 8 is handled as 16 bits; both callers rule out other depths first.
    if (bits == 8) {
        for (std::int32_t x = 0; x < width; ++x, row += 3) {
            std::int32_t R = row[ro], G = row[1], B = row[bo];
            selectivePixel(R, G, B, 255, f);
            row[ro] = static_cast<std::uint8_t>(R), row[1] = static_cast<std::uint8_t>(G), row[bo] = static_cast<std::uint8_t>(B);
        }
    } else {
        for (std::int32_t x = 0; x < width; ++x, row += 6) {
            std::int32_t R = load16(row + 2 * ro), G = load16(row + 2), B = load16(row + 2 * bo);
            selectivePixel(R, G, B, 65535, f);
            store16(row + 2 * ro, static_cast<std::uint16_t>(R));
            store16(row + 2, static_cast<std::uint16_t>(G));
            store16(row + 2 * bo, static_cast<std::uint16_t>(B));
        }
    }
}

} // namespace

void ApplySelectiveColor(std::uint8_t* pixels, bool rgbOrder, std::int32_t width, std::int32_t height, int bitsPerSample,
                         std::size_t stride, const CCorrectParam& settings) {
    if (!pixels || !anySelective(settings) || (bitsPerSample != 8 && bitsPerSample != 16)) return;
    // Folded once and then just read by the row blocks. The stride is in bytes.
    const FoldedInks f = foldInks(settings);
    ForEachRowBlock(height, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) selectiveRow(pixels + y * stride, rgbOrder, width, bitsPerSample, f);
    });
}

bool ApplySelectiveColorToImage(CImageBuffer* image, const CCorrectParam& settings) {
    if (!image || !image->IsValid() || image->GetChannels() != 3) return false;
    // Comes after the image check but before the depth check: neutral settings succeed at any
    // depth, yet still fail on an invalid image or one without three channels.
    if (!anySelective(settings)) return true;
    const int bits = image->GetBitsPerChannel();
    if (bits != 8 && bits != 16) return false;
    // Types for which ImageTypeIsColor is false are taken as red first, the others as blue first.
    const bool rgbOrder = !ImageTypeIsColor(image->GetType());
    const FoldedInks f = foldInks(settings);
    const std::int32_t width = image->GetWidth();
    // The image is paired with itself, so rows are changed in place and the source pointer is
    // ignored.
    return ForEachRowPair(*image, *image, [&](const std::uint8_t*, std::uint8_t* row) { selectiveRow(row, rgbOrder, width, bits, f); });
}

} // namespace pexora::core
