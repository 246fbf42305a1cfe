/*
 * Corrects four-sample pixels for dark level, gain and the red share in the infrared sample, using
 * reference data kept in one block of bytes. StoreReferencePlanes splits calibration rows into
 * planes of that block, and ComputeInfraredTable derives the infrared factors that the block holds
 * for each focus step. PrepareShading then cuts, averages and resamples those planes to the window
 * of a pass, and CorrectLine applies the resulting rows to one line in place. The profile holds no
 * state: callers own the buffers, and the block must be filled before PrepareShading, which must
 * precede CorrectLine.
 */
#include "devicelayer/usb/kestrel2_profile.h"

#include <algorithm>
#include <cmath>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/model_tables.h"
#include "pexora/transport_records.h"

namespace pexora::devicelayer::usb {

namespace {

using basedata::kRowPixels;
constexpr std::uint32_t kFullResolution = 2820;

std::uint16_t clamp16(double v) {
    // The negated test also sends NaN to 0, which a plain v <= 0 would let through to the cast.
    if (!(v > 0)) return 0;
    return v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
}

// One plane of 2,688 words of the base data; reads beyond its end repeat its last entry.
struct Plane {
    std::span<const std::uint8_t> base;
    std::size_t at;
    // `at` counts bytes and `i` words. The clamp matters because rounding a window up can ask for
    // a few entries past the row; without it they would come from the next plane.
    std::uint16_t operator[](std::size_t i) const { return BaseWord(base, at + 2 * std::min<std::size_t>(i, kRowPixels - 1)); }
};

} // namespace

std::uint16_t BaseWord(std::span<const std::uint8_t> base, std::size_t at) {
    // A word that does not fit wholly inside the block reads as 0, and PutBaseWord drops such a
    // write.
    if (at + 1 >= base.size()) return 0;
    return static_cast<std::uint16_t>(base[at] | base[at + 1] << 8);
}

void PutBaseWord(std::span<std::uint8_t> base, std::size_t at, std::uint16_t v) {
    if (at + 1 >= base.size()) return;
    base[at] = static_cast<std::uint8_t>(v);
    base[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::array<std::uint16_t, 4> ReferenceValues(std::span<const std::uint8_t> base) {
    return {BaseWord(base, 0), BaseWord(base, 2), BaseWord(base, 4), BaseWord(base, 6)};
}

std::uint32_t Kestrel2Profile::GetFilmFormats() const { return FORMAT_35MM | FORMAT_APS; }

std::int32_t Kestrel2Profile::GetImageAbility(std::uint32_t format, ImageAbility* out) const {
    return FillImageAbility(MODEL_KESTREL2, format, out);
}

BufferSizes Kestrel2Profile::GetBufferSizes() const {
    return {{21'504, 16'129, 43'008, 21'504, 21'504, 22'560, 0}, 21'504};
}

// With NextPositionState this makes successive previews alternate: state 1 gives direction 0 and
// leads to state 2, which gives direction 1 and leads back to 1. A final scan moves the state the
// same way but always runs in direction 0.
std::int32_t Kestrel2Profile::ScanDirection(const BaseScanParams& p, HolderKind, std::int32_t state) const {
    const bool preview = p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX;
    return preview && state == 2 ? 1 : 0;
}

std::int32_t Kestrel2Profile::NextPositionState(const BaseScanParams& p, HolderKind, std::int32_t state) const {
    switch (p.scanType) {
    case BASE_SCAN_FINAL:
    case BASE_SCAN_PRESCAN:
    case BASE_SCAN_INDEX:
        if (state == 0 || state == 1) return 2;
        if (state == 2) return 1;
        return 4;
    case BASE_SCAN_FOCUS_STRIP: return 4;
    default: return 1;
    }
}

// For each pixel, d is the infrared level implied by its gain minus the part explained by red; the
// factor is the largest d over this one. Without a red reference, infrared gains 16384 and 32768
// give d 60928 and 30464, and the table returns 16384 and 32768. The smallest gain is multiplied
// back in to keep that scale.
void Kestrel2Profile::ComputeInfraredTable(std::span<const std::uint16_t> gainRow, const std::array<std::uint16_t, 4>& v,
                                           std::span<std::uint16_t> out) const {
    // Only pixels complete in the gain row and with room in `out` are computed; later entries of
    // `out` keep their old values.
    const std::size_t n = std::min<std::size_t>({kRowPixels, gainRow.size() / 4, out.size()});
    if (n == 0) return;
    // Without a red reference there is no leakage to take out of the infrared channel.
    const double k = v[0] == 0 ? 0.0 : static_cast<double>(v[3]) / v[0] * 60928.0;
    std::vector<std::uint16_t> d(n);
    std::uint16_t largest = 0, smallestGain = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t g = std::max<std::uint16_t>(gainRow[4 * i + 3], kUnityGain);
        const std::uint16_t r = std::max<std::uint16_t>(gainRow[4 * i], kUnityGain);
        const auto a = static_cast<std::int64_t>(std::floor(60928.0 / (g / 16384.0)));
        const auto b = static_cast<std::int64_t>(std::floor(k / (r / 16384.0)));
        d[i] = static_cast<std::uint16_t>(a - b);
        largest = std::max(largest, d[i]);
        smallestGain = std::min(smallestGain, g);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double di = d[i] == 0 ? 1.0 : d[i];  // a pixel without signal gets the largest factor
        out[i] = clamp16(std::floor(largest / di * (smallestGain / 16384.0) * 16384.0));
    }
}

void Kestrel2Profile::StoreReferencePlanes(const std::uint16_t* gainRow, std::span<const std::uint16_t> darkRow,
                                           std::span<std::uint8_t> base) const {
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < kRowPixels && 4 * i + c < darkRow.size(); ++i)
            PutBaseWord(base, basedata::kDarkPlanes + 2 * (c * kRowPixels + i), darkRow[4 * i + c]);
    // Without a gain row the stored gain planes stay as they are. A given one is not
    // bounds-checked and must cover all 2688 pixels of four samples. Its infrared samples are not
    // stored, since that plane comes from the focus tables.
    if (!gainRow) return;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < kRowPixels; ++i)
            PutBaseWord(base, basedata::kGainPlanes + 2 * (c * kRowPixels + i),
                        std::max<std::uint16_t>(gainRow[4 * i + c], kUnityGain));
}

void Kestrel2Profile::PrepareShading(const BaseScanParams& p, std::span<const std::uint8_t> base, ShadingRecord& record,
                                     std::span<std::uint16_t> work) const {
    record.pixels = p.pixelsPerLine;
    PrepareShadingRows(p, record.gainRows, record.darkRows, base, work);
    const auto v = ReferenceValues(base);
    // The reference values are scaled by the exposures of this pass, so the ratio fits its
    // samples: references 1000 and 100 give 0.1 at equal exposures, 0.2 when infrared is exposed
    // twice as long.
    const double red = v[0] * p.exposure[0];
    record.crosstalk = red == 0 ? 0.0 : v[3] * p.exposure[3] / red;
}

void Kestrel2Profile::PrepareShadingRows(const BaseScanParams& p, std::uint16_t* gainRows, std::uint16_t* darkRows,
                                         std::span<const std::uint8_t> base, std::span<std::uint16_t> work) const {
    ImageAbility ability{};
    (void)GetImageAbility(static_cast<std::uint32_t>(p.filmFormat), &ability);
    const std::uint32_t fullWidth = static_cast<std::uint32_t>(std::max(ability.fullSize.width, 0));
    const auto ppl = static_cast<std::uint32_t>(std::max(p.pixelsPerLine, 0));
    const auto res = static_cast<std::uint32_t>(std::max<std::int32_t>(p.resolution, 1));
    // The window start goes through a 2400 grid and is made even there before it becomes a
    // full-resolution pixel. At resolution 1410, windowX 101 gives 171, then 172, then d = 202.
    std::uint32_t x = static_cast<std::uint32_t>(std::max(p.windowX, 0)) * 2400 / res;
    if (x & 1) ++x;
    std::uint32_t d = x * kFullResolution / 2400;
    if (d > fullWidth) d = 0;
    if (p.filmFormat == FORMAT_APS) d += basedata::kApsFirstPixel;

    const bool reduce = p.scanType != BASE_SCAN_PRESCAN && res != kFullResolution;
    std::uint32_t step = 1, f = kFullResolution;
    // Low resolutions average 2 or 4 neighbours first, leaving less for ResampleRow to reduce. At
    // resolution 352 with 336 pixels, f is 705 and m is 672, so 672 runs of 4 cover the 2688
    // entries.
    if (res <= 705) {
        step = res > 352 ? 2 : 4;
        f = res > 352 ? kFullResolution / 2 : kFullResolution / 4;
    }
    const std::uint32_t m = (f * (ppl * 2400 / res) / 2400 + 3) / 4 * 4;

    const int g = FocusStepIndex(p.focusPosition);
    auto fill = [&](const std::array<Plane, 4>& planes, std::uint16_t* out) {
        if (!out) return;
        if (reduce) {
            // The scratch needs 4 * m words; with less, the output row is left unwritten. Both
            // fills reuse it, so nothing in it survives the call.
            if (work.size() < std::size_t{m} * 4) return;
            for (std::size_t c = 0; c < 4; ++c) {
                std::uint16_t* w = work.data() + c * m;
                for (std::uint32_t i = 0; i < m; ++i) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t j = 0; j < step; ++j) sum += planes[c][d + i * step + j];
                    w[i] = static_cast<std::uint16_t>(sum / step);
                }
            }
            ResampleRow(work.data(), m, ppl, out);
            return;
        }
        // A prescan averages 8 entries per pixel whatever its resolution; other passes that reach
        // here are at full resolution and copy one to one.
        const std::uint32_t runs = p.scanType == BASE_SCAN_PRESCAN ? 8 : 1;
        for (std::size_t c = 0; c < 4; ++c)
            for (std::uint32_t i = 0; i < ppl; ++i) {
                std::uint32_t sum = 0;
                for (std::uint32_t j = 0; j < runs; ++j) sum += planes[c][d + i * runs + j];
                out[c * ppl + i] = static_cast<std::uint16_t>(sum / runs);
            }
    };
    const std::size_t plane = std::size_t{kRowPixels} * 2;
    // The fourth gain plane is the infrared table of the focus step, so a changed focus position
    // needs the rows prepared again.
    fill({Plane{base, basedata::kGainPlanes}, Plane{base, basedata::kGainPlanes + plane},
          Plane{base, basedata::kGainPlanes + 2 * plane},
          Plane{base, basedata::kInfraredTables + basedata::kInfraredTableStride * static_cast<std::size_t>(g)}},
         gainRows);
    fill({Plane{base, basedata::kDarkPlanes}, Plane{base, basedata::kDarkPlanes + plane},
          Plane{base, basedata::kDarkPlanes + 2 * plane}, Plane{base, basedata::kDarkPlanes + 3 * plane}},
         darkRows);
}

void Kestrel2Profile::CorrectLine(std::span<std::uint16_t> line, const ShadingRecord& r) const {
    const auto n = static_cast<std::size_t>(std::max(r.pixels, 0));
    // Missing rows or a line shorter than the record's width leave the samples uncorrected.
    if (!r.gainRows || !r.darkRows || line.size() < 4 * n) return;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t* px = line.data() + 4 * i;
        double v[4];
        for (std::size_t c = 0; c < 4; ++c) v[c] = std::max(0, px[c] - r.darkRows[c * n + i]);
        // Red is taken off after dark subtraction but before its own gain. With v[3] = 3000, v[0]
        // = 10000, crosstalk 0.25 and gain 24576, the result is 1.5 * 500 = 750.
        px[3] = clamp16(r.gainRows[3 * n + i] / 16384.0 * (v[3] - r.crosstalk * v[0]));
        for (std::size_t c = 0; c < 3; ++c) px[c] = clamp16(r.gainRows[c * n + i] / 16384.0 * v[c]);
    }
}

void Kestrel2Profile::GetExtInfo(std::span<const std::uint8_t> base, ScannerExtInfo* out) const {
    FillExtInfo(MODEL_KESTREL2, base, out);
}

// Steps run from 0 near +200 down to 8 near -200, 50 apart, and out-of-range positions use the
// middle step 4. CalibrationFocusStep numbers differently, with 0 for focus 0, so the two indices
// cannot be exchanged.
int FocusStepIndex(std::int32_t f) {
    if (f < -200 || f > 200) return 4;
    if (f < -175) return 8;
    if (f < -125) return 7;
    if (f < -75) return 6;
    if (f < -25) return 5;
    if (f < 25) return 4;
    if (f < 75) return 3;
    if (f < 125) return 2;
    if (f < 175) return 1;
    return 0;
}

// n must not be 0 and src must hold count * n values. Averages are truncated. Working forwards, it
// may write over its own source.
void AverageRuns(const std::uint16_t* src, std::uint16_t* dst, std::size_t count, std::size_t n) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += src[i * n + j];
        dst[i] = static_cast<std::uint16_t>(sum / n);
    }
}

void ResampleRow(const std::uint16_t* src, std::size_t m, std::size_t p, std::uint16_t* dst) {
    if (m == 0 || p == 0) return;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const std::uint16_t* s = src + ch * m;
        std::uint16_t* o = dst + ch * p;
        o[0] = s[0];
        if (p == 1) continue;
        // A source entry's width in ten-thousandths of an output entry. The minimum of 1 keeps c
        // growing; at 0 the loop would never end.
        const std::int64_t a = std::max<std::int64_t>(1, static_cast<std::int64_t>(p * 10000 / m));
        std::int64_t c = a, b = 0;
        double acc = 0;
        std::size_t j = std::min<std::size_t>(1, m - 1), k = 1, written = 1;
        while (written < p) {
            if (c >= 10000) {
                const std::int64_t e = c - 10000;
                // Halving {10, 20, 30, 40} gives a = 5000: 20 is gathered whole, 30 completes the
                // entry with weight 20000, and the output is 10, 25. When enlarging, the weight
                // can reach zero, as with m = 2 and p = 4, and the source value is copied instead.
                const double weight = double(b - e + 10000);
                o[written++] = weight > 0 ? static_cast<std::uint16_t>(std::floor((acc + (10000 - e) * double(s[j])) / weight))
                                          : s[j];
                // The share e of this source entry lying beyond the finished output entry opens
                // the next one.
                b = e;
                acc = double(e) * s[j];
                c = e;
            } else {
                acc += 10000.0 * s[j];
                b += 10000;
            }
            c += a;
            ++k;
            // The last source entry is repeated once the source runs out, so all p outputs are
            // written.
            if (k < m) j = std::min(j + 1, m - 1);
        }
    }
}

} // namespace pexora::devicelayer::usb
