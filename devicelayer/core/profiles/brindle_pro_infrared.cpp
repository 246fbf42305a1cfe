// Infrared correction of model 8: the infrared channel sees some of the red light and an uneven
// illumination; the reference rows measured at calibration give the per-pixel factors.
#include <algorithm>
#include <cmath>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/brindle_pro_profile.h"
#include "devicelayer/core/profiles/model_tables.h"
#include "devicelayer/core/scsi_base_data.h"

namespace pexora::devicelayer {

namespace {

constexpr std::size_t kChannels = 4;
constexpr std::size_t kRed = 0;
constexpr std::size_t kInfrared = 3;

// A reference row of the base data: interleaved little-endian samples, four per pixel.
class ReferenceRow {
public:
    ReferenceRow(std::span<const std::uint8_t> block, std::size_t offset, std::size_t pixels)
        : block_(block), offset_(offset), pixels_(pixels) {}

    std::size_t pixels() const { return pixels_; }
    // Sample c of pixel i; pixels past the row read as its last pixel, samples outside the
    // block as zero.
    std::uint16_t sample(std::int64_t i, std::size_t c) const {
        if (pixels_ == 0) return 0;
        const std::size_t p = static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(pixels_) - 1));
        const std::size_t at = offset_ + (p * kChannels + c) * 2;
        if (at + 1 >= block_.size()) return 0;
        return static_cast<std::uint16_t>(block_[at] | block_[at + 1] << 8);
    }

private:
    std::span<const std::uint8_t> block_;
    std::size_t offset_;
    std::size_t pixels_;
};

std::uint16_t clamp16(double v) {
    if (!(v > 0.0)) return 0;   // also NaN
    return v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
}

} // namespace

// Turns the infrared sample of each reference pixel into a correction factor, written over the
// sample itself. Run it once on freshly measured data: a second run would take the factors for
// samples. A row that does not fit in the block is left as it is.
void BrindleProProfile::PrepareInfraredReference(std::span<std::uint8_t> block) const {
    const ReferenceGeometry g = GetReferenceGeometry();
    const struct { std::size_t row, values, pixels; } paths[] = {
        {scsi_base::kReferenceRow35, scsi_base::kBaseValues35, static_cast<std::size_t>(g.pixels35)},
        {scsi_base::kReferenceRowMedium, scsi_base::kBaseValuesMedium, static_cast<std::size_t>(g.pixelsMedium)},
    };
    const ScsiBaseDataView view(block);
    for (const auto& path : paths) {
        if (path.row + path.pixels * kChannels * 2 > block.size()) continue;
        const auto values = view.BaseValues(path.values == scsi_base::kBaseValuesMedium);
        // Ratio of the infrared base value to the red one; the added 1 keeps the divisor above
        // zero.
        const double balance = (values[3] + 1.0) / (values[0] + 1.0);
        const ReferenceRow row(block, path.row, path.pixels);

        // Two passes are needed, since a factor depends on the row's largest value.
        std::vector<double> v(path.pixels);
        double largest = 0.0;
        for (std::size_t i = 0; i < path.pixels; ++i) {
            const double r = row.sample(static_cast<std::int64_t>(i), kRed);
            const double ir = row.sample(static_cast<std::int64_t>(i), kInfrared);
            // What remains of the infrared level after a quarter of the balanced red level is
            // taken off. With balance 1, samples of 0 give 65535 − 16383 = 49152 and samples of
            // 32768 give 32767 − 8191 = 24576. If 49152 is the largest, the second pixel's factor
            // is (2 − 1) · 32768 = 32768, which CorrectInfrared reads as a gain of 2.
            v[i] = std::floor(65535.0 / (ir / 32768.0 + 1.0)) - std::floor(balance * 0.25 * 65535.0 / (r / 32768.0 + 1.0));
            if (i == 0 || v[i] > largest) largest = v[i];
        }
        for (std::size_t i = 0; i < path.pixels; ++i) {
            // A pixel without infrared signal left gets no correction rather than a division by zero.
            const std::uint16_t factor = v[i] > 0.0 ? clamp16(std::floor((largest / v[i] - 1.0) * 32768.0)) : 0;
            const std::size_t at = path.row + (i * kChannels + kInfrared) * 2;
            block[at] = static_cast<std::uint8_t>(factor);
            block[at + 1] = static_cast<std::uint8_t>(factor >> 8);
        }
    }
}

// Resamples the reference row to the pixels of this pass, one output row per channel, and works
// out how much red to take from infrared. The fourth row carries the factors of
// PrepareInfraredReference if that ran on the block before. An unknown format, an empty line or a
// buffer too small for four rows gives nullopt.
std::optional<InfraredRows> BrindleProProfile::PrepareInfraredRow(const BaseScanParams& p,
                                                                  std::span<const std::uint8_t> block,
                                                                  std::span<std::uint16_t> rows) const {
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    const FormatSizes* sizes = FindFormatSizes(8, format);
    if (!sizes || p.pixelsPerLine <= 0) return std::nullopt;
    const bool medium = IsMediumFormat(format);
    const ReferenceGeometry g = GetReferenceGeometry();
    const ReferenceRow row(block, medium ? scsi_base::kReferenceRowMedium : scsi_base::kReferenceRow35,
                           static_cast<std::size_t>(medium ? g.pixelsMedium : g.pixels35));

    const RatioRecord ratio = GetRatio(p.scanType, p.resolution, format);
    const std::int64_t s = std::max<std::int64_t>(1, SubsampleFactor(ratio, p.scanType));
    const double r = ratio.ratio;
    const std::int64_t m = sizes->measure.width;
    const std::int64_t w = p.pixelsPerLine;
    // n becomes the reported row length, b the distance of the first sample from the end of the
    // measured width m. Outside the high-resolution path, r = 2, w = 1000 and windowX = 100 give b
    // = 2200, so with m = 4728 reading starts at 2528; a b beyond m starts at 0.
    std::int64_t n, b;
    if (ratio.highResPath) {
        n = std::min<std::int64_t>(m, 3 + static_cast<std::int64_t>(std::floor(2.0 / 3.0 * r * w)));
        b = n + static_cast<std::int64_t>(std::floor(2.0 / 3.0 * r * p.windowX));
    } else {
        n = w;
        b = static_cast<std::int64_t>(std::ceil(r * (static_cast<double>(w) + p.windowX)));
    }
    const std::int64_t first = b > m ? 0 : m - b;

    const bool finalLike = p.scanType == BASE_SCAN_FINAL || (p.scanType == BASE_SCAN_INDEX && ratio.highResPath);
    const std::int64_t entries = finalLike ? n : w;
    // The four rows lie at a fixed stride: a quarter of the buffer each.
    const std::size_t stride = rows.size() / kChannels;
    if (entries <= 0 || static_cast<std::size_t>(entries) > stride) return std::nullopt;
    const std::int64_t step256 = 256 * s;
    // Offsets are in 1/256 sample. For r = 3.5 with whole = 3, fraction = 128 and s = 2, phase is
    // 384 and step256 is 512: entry 1 has its base at first + 2 and offset 384, which weights the
    // two samples 128 to 384 and lands on first + 3.5.
    const std::int64_t phase = (ratio.whole % s) * 256 + ratio.fraction;

    for (std::size_t c = 0; c < kChannels; ++c) {
        std::uint16_t* out = rows.data() + c * stride;
        auto at = [&](std::int64_t i) -> std::int64_t { return row.sample(i, c); };
        auto interpolate = [&](std::int64_t t, auto&& sampleAt) {
            const std::int64_t base = first + s * static_cast<std::int64_t>(std::floor(t * r / static_cast<double>(s)));
            const std::int64_t o = (t * phase) % step256;
            return static_cast<std::uint16_t>(((step256 - o) * sampleAt(base) + o * sampleAt(base + s)) / step256);
        };
        for (std::int64_t j = 0; j < entries; ++j) {
            if (finalLike) {
                out[j] = static_cast<std::uint16_t>(at(first + j * s));
            } else if (p.scanType == BASE_SCAN_PRESCAN) {
                // Entry j averages the samples at 2·j·s and (2·j + 1)·s past first, so an entry
                // spans two sample steps.
                out[j] = static_cast<std::uint16_t>((at(first + 2 * j * s) + at(first + 2 * j * s + s)) / 2);
            } else if (p.scanType == BASE_SCAN_INDEX) {
                out[j] = interpolate(j, at);
            } else if (p.scanType == BASE_SCAN_FOCUS_STRIP) {
                // Each point that is interpolated is itself the mean of two samples s apart.
                out[j] = interpolate(j, [&](std::int64_t i) { return (at(i) + at(i + s)) / 2; });
            }
        }
    }

    const auto ref = ScsiBaseDataView(block).BaseValues(medium);
    const double f = std::floor((ref[3] + 1.0) * p.exposure[3] - 1.0) + 1.0;
    const double h = std::floor((ref[0] + 1.0) * p.exposure[0] - 1.0) + 1.0;
    InfraredRows result;
    result.length = static_cast<std::uint32_t>(n);
    // The constants reduce to a quarter: f = 1000 and h = 2000 give 0.125, which negative film
    // raises to 0.1375.
    result.crosstalk = h > 0.0 ? f * 1.2 / (h * 4.8) : 0.0;
    const bool universalType = p.filmType == 256 || p.filmType == 512 || p.filmType == 1024;
    if (!universalType && IsNegativeFilm(p.filmType)) result.crosstalk *= 1.1;
    return result;
}

void BrindleProProfile::CorrectInfrared(std::span<std::uint16_t> line, std::span<const std::uint16_t> rows,
                                        const InfraredRows& correction) const {
    const std::size_t n = correction.length;
    const std::size_t stride = rows.size() / kChannels;
    if (n == 0 || n > stride) return;
    // Pixels beyond n have no factor and stay unchanged; the bound also keeps n − 1 − j from
    // wrapping.
    const std::size_t pixels = std::min(line.size() / kChannels, n);
    for (std::size_t j = 0; j < pixels; ++j) {
        // Device lines arrive mirrored: pixel j meets the rows' entry n − 1 − j.
        const std::size_t k = n - 1 - j;
        auto gain = [&](std::size_t c) { return rows[c * stride + k] / 32768.0 + 1.0; };
        std::uint16_t* px = line.data() + j * kChannels;
        // Infrared goes first because it needs the red value before red's own gain is applied
        // below. Infrared 1000, red 2000, crosstalk 0.125 and gain 2 give (1000 − 250) · 2 = 1500;
        // a negative difference ends at 0.
        px[kInfrared] = clamp16((px[kInfrared] - correction.crosstalk * px[kRed]) * gain(kInfrared));
        for (std::size_t c = 0; c < 3; ++c) px[c] = clamp16(px[c] * gain(c));
    }
}

} // namespace pexora::devicelayer
