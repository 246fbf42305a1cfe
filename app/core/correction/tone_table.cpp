/*
 * Builds and applies tone curves of 256 integer levels for red, green, blue and a master. Balance,
 * contrast and brightness form the first curves, the curves in the settings are looked up on top,
 * and composing then folds the master into the three colours. Images are mapped through tables
 * prepared beforehand, so each sample costs only a lookup. The levels functions work on single
 * values in forward and inverse pairs, and integer truncation means a round trip need not be
 * exact.
 */
#include "app/core/correction/tone_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/core/correction/row_parallel.h"
#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

using Channel = std::array<std::int32_t, 256>;

std::int32_t clamp255(std::int32_t v) { return std::clamp(v, 0, 255); }

// Size and depth of two buffers agree.
bool sameShape(const CImageBuffer& a, const CImageBuffer& b) {
    return a.IsValid() && b.IsValid() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetChannels() == b.GetChannels() && a.GetBitsPerChannel() == b.GetBitsPerChannel();
}

std::array<std::uint8_t, 256> table8(const Channel& channel) {
    std::array<std::uint8_t, 256> out{};
    for (int i = 0; i < 256; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(clamp255(channel[static_cast<std::size_t>(i)]));
    return out;
}

std::vector<std::uint16_t> table16(const Channel& channel) {
    Channel limited = channel;
    for (auto& v : limited) v = clamp255(v);
    std::vector<std::uint16_t> out(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) out[v] = LookupTable16(static_cast<std::uint16_t>(v), limited);
    return out;
}

// Applies one table per sample position of a pixel, 8 bits.
void map8(const std::uint8_t* s, std::uint8_t* t, std::size_t pixels, int samples, const std::uint8_t* const* lut) {
    for (std::size_t p = 0; p < pixels; ++p, s += samples, t += samples)
        for (int c = 0; c < samples; ++c) t[c] = lut[c][s[c]];
}

void map16(const std::uint8_t* s, std::uint8_t* t, std::size_t pixels, int samples, const std::uint16_t* const* lut) {
    for (std::size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < samples; ++c, s += 2, t += 2) {
            // Samples are put together low byte first, which needs neither alignment nor a
            // particular host byte order.
            const std::uint16_t v = lut[c][static_cast<std::uint16_t>(s[0] | (s[1] << 8))];
            t[0] = static_cast<std::uint8_t>(v);
            t[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
}

} // namespace

const std::array<std::int32_t, 401>& ContrastFactorTable() {
    static const std::array<std::int32_t, 401> table = [] {
        std::array<std::int32_t, 401> t{};
        // Entry i is the tangent of i * 180 / 800 degrees in units of 1/256, so entry 200, at 45
        // degrees, is a slope of 1. The constant lies slightly above pi; with one slightly below,
        // truncation could turn that 256 into 255.
        for (int i = 0; i < 400; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::tan(i * 3.141592654 * 0.00125) * 256);
        // At 90 degrees the tangent has no finite value, so the steepest slope is fixed at 256.
        t[400] = 0x10000;
        return t;
    }();
    return table;
}

void BuildContrastTable() { (void)ContrastFactorTable(); }

std::int32_t BalanceFactor(std::int32_t balance) {
    // Balance uses only entries 100 to 300, factors 106 to 618; contrast below steps twice as fast
    // and spans the whole table, from 0 (flat) to 65536.
    return ContrastFactorTable()[static_cast<std::size_t>(200 + std::clamp(balance, -100, 100))];
}

std::int32_t ContrastFactor(std::int32_t contrast) {
    return ContrastFactorTable()[static_cast<std::size_t>(200 + 2 * std::clamp(contrast, -100, 100))];
}

void InitToneTable(ToneTable& table) { SetIdentityToneTable(table); }

void SetIdentityToneTable(ToneTable& table) {
    for (auto& channel : table)
        for (int i = 0; i < 256; ++i) channel[static_cast<std::size_t>(i)] = i;
}

void SetIdentityTables3(ToneTable& table) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = i;
}

void CopyToneTable(ToneTable& destination, const ToneTable& source) { destination = source; }

ToneTable& CopyToneTableTo(ToneTable& destination, const ToneTable& source) {
    destination = source;
    return destination;
}

void ClampToneTable(ToneTable& table) {
    for (auto& channel : table)
        for (auto& v : channel) v = clamp255(v);
}

void SetDefaultLevels4(LevelsSetting* levels) { std::fill_n(levels, 4, LevelsSetting{}); }
void SetDefaultLevels3(LevelsSetting* levels) { std::fill_n(levels, 3, LevelsSetting{}); }
void ResetLevels(LevelsSetting* levels) { SetDefaultLevels4(levels); }

void BuildBalanceTable(ToneTable& out, std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t contrast,
                       std::int32_t brightness, std::int32_t pivot) {
    SetIdentityToneTable(out);
    const std::int32_t p = pivot & 0xFF;
    const std::int32_t kc = ContrastFactor(contrast);
    const std::int32_t k[3] = {BalanceFactor(red), BalanceFactor(green), BalanceFactor(blue)};
    for (int c = 0; c < 3; ++c) {
        for (std::int32_t i = 0; i < 256; ++i) {
            // Contrast spreads levels around the pivot, balance scales the result, and brightness
            // is added unscaled. Contrast 50 has factor 618, so with pivot 128 level 138 becomes
            // 128 + 6180 / 256 = 152. Nothing is clamped here, and the master keeps the identity
            // set above.
            const std::int64_t base = contrast != 0 ? p + static_cast<std::int64_t>(i - p) * kc / 256 : i;
            out[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = static_cast<std::int32_t>(brightness + base * k[c] / 256);
        }
    }
}

void ComposeToneTable(ToneTable& table, bool showLimits) {
    // Entries are read at level m, not i, so the original must be kept: if the master maps 30 to
    // 10, entry 10 has already been rewritten when entry 30 needs it.
    const ToneTable copy = table;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::int32_t m = copy[kMaster][i];
        if (showLimits) {
            if (m < 0 || m > 255) {
                // A master value out of range marks this level in every curve, the master
                // included.
                for (auto& channel : table) channel[i] = kToneOutOfRange;
                continue;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const std::int32_t v = copy[c][static_cast<std::size_t>(m)];
                table[c][i] = v < 0 || v > 255 ? kToneOutOfRange : v;
            }
        } else {
            const auto limited = static_cast<std::size_t>(clamp255(m));
            for (std::size_t c = 0; c < 3; ++c) table[c][i] = clamp255(copy[c][limited]);
        }
        table[kMaster][i] = static_cast<std::int32_t>(i);
    }
}

void BuildToneTable(bool colourFilm, ToneTable& out, std::int32_t pivot, const CCorrectParam& settings) {
    CCorrectParam copy(settings);
    if (!colourFilm) copy.ResetTone();
    BuildBalanceTable(out, copy.balanceRed, copy.balanceGreen, copy.balanceBlue, copy.contrast, copy.brightness, pivot);
    ClampToneTable(out);
    // The clamp above is needed because each level now serves as an index. After composing, a
    // level passes the master curve, then balance, then its channel curve: steps of 100 to 110,
    // 110 to 120 and 120 to 125 end as 125.
    for (std::size_t c = 0; c < 4; ++c)
        for (auto& v : out[c]) v = clamp255(copy.toneTable[c][static_cast<std::size_t>(v)]);
    ComposeToneTable(out, false);
}

bool ApplyToneTableToImage(CImageBuffer* source, CImageBuffer* target, ToneTable& table) {
    if (!source || !target || !sameShape(*source, *target)) return false;
    const std::int32_t type = source->GetType();
    const bool grey = type == imagetype::kGrey8 || type == imagetype::kGrey16;
    const bool colour = type == imagetype::kBgr8 || type == imagetype::kRgb8 || type == imagetype::kBgr16 || type == imagetype::kRgb16;
    if (!grey && !colour) return true;  // other codes stay as they are
    // This changes the caller's table. Composing again without limits alters nothing, as the
    // master is then the identity. Grey images use the master curve alone.
    if (colour) ComposeToneTable(table, false);
    // Sample position -> channel of the table.
    const bool blueFirst = type == imagetype::kBgr8 || type == imagetype::kBgr16;
    const std::size_t order[3] = {blueFirst ? 2u : 0u, 1u, blueFirst ? 0u : 2u};
    const int samples = grey ? 1 : 3;
    const auto pixels = static_cast<std::size_t>(source->GetWidth());
    if (source->GetBitsPerChannel() == 8) {
        std::array<std::uint8_t, 256> luts[3];
        const std::uint8_t* lut[3];
        for (int c = 0; c < samples; ++c) {
            luts[c] = table8(table[grey ? std::size_t{kMaster} : order[c]]);
            lut[c] = luts[c].data();
        }
        return ForEachRowPair(*source, *target, [&](const std::uint8_t* s, std::uint8_t* t) { map8(s, t, pixels, samples, lut); });
    }
    std::vector<std::uint16_t> luts[3];
    const std::uint16_t* lut[3];
    for (int c = 0; c < samples; ++c) {
        luts[c] = table16(table[grey ? std::size_t{kMaster} : order[c]]);
        lut[c] = luts[c].data();
    }
    return ForEachRowPair(*source, *target, [&](const std::uint8_t* s, std::uint8_t* t) { map16(s, t, pixels, samples, lut); });
}

std::uint16_t LookupTable16(std::uint16_t value, const Channel& channel) {
    // The high byte picks the entry and the low byte interpolates to the next: 0x1280 between
    // entries of 20 and 22 gives 5120 + 2 * 128 = 5376. An identity curve returns every value
    // unchanged, 65535 included.
    const std::int32_t i = value >> 8;
    const std::int32_t f = value & 255;
    const std::int32_t ti = channel[static_cast<std::size_t>(i)];
    if (f == 0) return static_cast<std::uint16_t>(std::clamp(ti * 256, 0, 65535));
    // Past the last entry the last step's slope goes on.
    const std::int32_t next = i < 255 ? channel[static_cast<std::size_t>(i + 1)] : 2 * ti - channel[254];
    return static_cast<std::uint16_t>(std::clamp(ti * 256 + (next - ti) * f, 0, 65535));
}

std::int32_t LevelsCurve(std::int32_t v, const LevelsSetting& l) {
    if (v <= l.inputBlack) return 0;
    if (v >= l.inputWhite) return 255;
    // The two returns above ensure that inputWhite exceeds inputBlack here, so the divisor is
    // positive. With inputs 20 and 220 and gamma 200, level 120 gives 127, then 255 * sqrt(127 /
    // 255), cut to 179.
    const std::int32_t e = (v - l.inputBlack) * 255 / (l.inputWhite - l.inputBlack);
    if (l.gamma == 100) return e;
    const double gamma = std::max(l.gamma, 1);
    return static_cast<std::int32_t>(255 * std::pow(e / 255.0, 100.0 / gamma));
}

std::int32_t LevelsCurveInverse(std::int32_t v, const LevelsSetting& l) {
    std::int32_t t = v;
    if (l.gamma != 100) {
        const double g = std::max(l.gamma, 1) / 100.0;
        // Equals 255 * (v / 255)^g. The limits keep a huge result within what the integer can
        // hold. With the settings of the forward example, 179 comes back as 118, not 120, through
        // truncation.
        t = static_cast<std::int32_t>(std::clamp(std::pow(v, g) / std::pow(255.0, g - 1), -1e9, 1e9));
    }
    return l.inputBlack + (l.inputWhite - l.inputBlack) * t / 255;
}

std::int32_t OutputLevel(std::int32_t v, const LevelsSetting& l) {
    if (v <= 0) return l.outputBlack;
    if (v >= 255) return l.outputWhite;
    // Swapped ends work too: outputBlack 255 and outputWhite 0 turn 55 into 200.
    return l.outputBlack + (l.outputWhite - l.outputBlack) * v / 255;
}

std::int32_t OutputLevelInverse(std::int32_t v, const LevelsSetting& l) {
    // A single output level has no inverse, and the division below would be by zero.
    if (l.outputBlack == l.outputWhite) return 0;
    return clamp255((v - l.outputBlack) * 255 / (l.outputWhite - l.outputBlack));
}

} // namespace pexora::core
