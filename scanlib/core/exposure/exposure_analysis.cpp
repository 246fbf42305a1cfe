/*
 * Turns the samples of a first pass and two reference lines into exposure factors and, for
 * negatives, into output levels or tone records. analyzePrescanExposure checks the input and
 * branches on the film type; each branch starts from the same block statistics and level offsets.
 * Positives and monochrome negatives derive their factors from the brightest part of the picture.
 * Colour negatives blend that answer with one taken from histograms, then run three steps in a
 * fixed order: gather statistics with the new factors, find the grey shifts, derive the tone
 * records. Each step reads fields of Statistics that the one before has filled.
 */
#include "scanlib/core/exposure/exposure_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pexora::scanlib {

namespace analysis {

namespace {

constexpr std::uint32_t kMinWindow = 32;
constexpr std::uint32_t kBlock = 8;
constexpr std::uint32_t kWholeImageMargin = 4;   // blocks left out at each edge of a whole image
// With four blocks left out at both edges, nine blocks are the fewest that leave one to measure.
// An axis therefore needs at least 72 samples when the whole image is used.
constexpr std::uint32_t kMinBlocks = 9;
constexpr double kNeutralDensity = 80.0;

int channelsOf(FilmModeCode filmType) { return isColourExposureType(filmType) ? 3 : 1; }

// The monochrome result goes to all three outputs.
template <typename T>
void spreadMono(std::array<T, 3>& a, int channels) {
    if (channels == 1) a[1] = a[2] = a[0];
}

// q = a / b, or the neutral answer when b is 0.
double safeDiv(double a, double b, double neutral = 0.0) { return b != 0.0 ? a / b : neutral; }

// A sample on the 8-bit scale after an exposure factor, clipped as the analysis sees it.
std::uint32_t scaled8(std::uint32_t sample, double factor, std::uint8_t bytesPerSample) {
    // Clipping comes before the shift to 8 bits: a 16-bit sample of 40000 with factor 2 becomes
    // 80000, is held at 65535 and yields 255. Without the clamp it would yield 312 and index past
    // the 256-entry histograms.
    const double v = std::trunc(sample * factor);
    if (bytesPerSample == 1) return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 65535.0)) >> 8;
}

std::uint32_t eightBit(std::uint32_t sample, std::uint8_t bytesPerSample) {
    return bytesPerSample == 1 ? sample : sample >> 8;
}

// The block grid of a region: each block's mean, in image order.
template <typename Visit>
std::int32_t forEachBlock(const ChannelView& view, FilmModeCode filmType, std::uint32_t x, std::uint32_t y,
                          std::uint32_t width, std::uint32_t height, Visit visit) {
    const std::uint32_t W = view.width, H = view.lines;
    // Colour negatives are measured on the whole image even when a smaller window is passed, so
    // window has no influence on their peaks. A window that happens to cover the image is treated
    // the same way and loses the margin too.
    const bool whole = filmType == FILM_MODE_COLOUR_NEGATIVE || (x == 0 && y == 0 && width == W && height == H);
    if (whole) x = 0, y = 0, width = W, height = H;
    const std::uint32_t bx = width / kBlock, by = height / kBlock;
    // Shifts the grid by 0 to 3 samples depending on the image size: a width of 102 gives 51 % 4 =
    // 3. The offset also applies to a window, whose blocks can thus reach up to three samples
    // beyond it.
    const std::uint32_t offX = (W / 2) % 4, offY = (H / 2) % 4;
    std::uint32_t margin = 0;
    if (whole) {
        // Only the whole-image case can fail here. A window of at least 32 samples holds four
        // blocks per axis and has no margin.
        if (bx < kMinBlocks || by < kMinBlocks) return -1;
        margin = kWholeImageMargin;
    }
    for (std::uint32_t j = margin; j + margin < by; ++j)
        for (std::uint32_t i = margin; i + margin < bx; ++i) {
            const std::uint64_t cx = std::uint64_t{x} + offX + kBlock * i, cy = std::uint64_t{y} + offY + kBlock * j;
            // The grid's offset can push a block at the image's edge past it; such a block is left out.
            if (cx + kBlock > W || cy + kBlock > H) continue;
            // 32 bits are enough: 64 samples of 65535 add up to 4194240.
            std::uint32_t sum = 0, top = 0;
            for (std::uint32_t r = 0; r < kBlock; ++r)
                for (std::uint32_t c = 0; c < kBlock; ++c) {
                    const std::uint32_t s = view.at(static_cast<std::uint32_t>(cx + c), static_cast<std::uint32_t>(cy + r));
                    sum += s;
                    top = std::max(top, s);
                }
            // The visitor receives the block's mean, its largest single sample and its top left
            // corner in image coordinates, not in those of the window.
            visit(sum / (kBlock * kBlock), top, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
        }
    return 0;
}

struct Region {
    std::uint32_t x0, x1, y0, y1;
};
// The inner 80 % of the image.
Region innerRegion(std::uint32_t W, std::uint32_t H) {
    // The margin is a tenth of the size at each side, rounded down: a width of 1000 gives columns
    // 100 to 899, the end being exclusive.
    const auto mx = static_cast<std::uint32_t>((W - 0.8 * W) * 0.5), my = static_cast<std::uint32_t>((H - 0.8 * H) * 0.5);
    return {mx, W - mx, my, H - my};
}

// First index in [from, 255) whose share of the total is above p; fallback when none.
template <typename Table>
std::uint16_t firstShareAbove(const Table& cumulative, std::uint32_t from, double p, std::uint16_t fallback) {
    // The total is the table's last entry. When it is 0 every share counts as 0, nothing is above
    // p and the fallback is returned. The share must exceed p; reaching it is not enough.
    const double total = cumulative[255];
    for (std::uint32_t k = std::max<std::uint32_t>(from, 1); k <= 254; ++k)
        if (safeDiv(cumulative[k], total) > p) return static_cast<std::uint16_t>(k);
    return fallback;
}

// max - min of the correlation of green's segment with another channel's over 129 shifts.
template <typename Acc>
double correlationSpread(Acc acc) {
    // Two ranges of similar shape produce a clear maximum at one shift and so a large spread,
    // while a correlation that does not change with the shift gives 0. Table entries are counts,
    // so no sum is negative and hi can start at 0.
    double hi = 0.0, lo = 1e99;
    for (int s = -64; s <= 64; ++s) {
        const double a = acc(s);
        hi = std::max(hi, a);
        lo = std::min(lo, a);
    }
    return hi - lo;
}

// Full weight up to a distance of 20 levels, then a straight fall to 0 at 70; a distance of 45
// gives 0.5.
double centreWeight(int d) { return d < 20 ? 1.0 : d > 70 ? 0.0 : 1.0 - (d - 20) * 0.02; }

} // namespace

bool isColourExposureType(FilmModeCode filmType) {
    return filmType == FILM_MODE_COLOUR_POSITIVE || filmType == FILM_MODE_COLOUR_NEGATIVE;
}

// Finds each channel's darkest and brightest block mean and where the brightest block lies. For
// negatives the peak is the average of the brightest block and the largest single sample, so a
// block of 200 with a sample of 240 gives 220. Other films use the block alone, which keeps a lone
// bright sample from setting the exposure. Returns -1 when the block grid cannot be laid.
std::int32_t measureWindowBlocks(WindowStats& out, FilmModeCode filmType, const ChannelView* image, std::uint32_t x,
                                 std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const int n = channelsOf(filmType);
    const bool negative = filmType == FILM_MODE_COLOUR_NEGATIVE || filmType == FILM_MODE_MONO_NEGATIVE;
    for (int c = 0; c < n; ++c) {
        const ChannelView& view = image[c];
        const std::uint32_t start = view.bytesPerSample == 1 ? 255 : 65535;
        std::uint32_t maxSample = 0, maxBlock = 0, minBlock = start;
        std::array<std::int32_t, 2> brightest{0, 0};
        const std::int32_t r = forEachBlock(view, filmType, x, y, width, height,
                                            [&](std::uint32_t mean, std::uint32_t top, std::int32_t bx, std::int32_t by) {
                                                maxSample = std::max(maxSample, top);
                                                // Strictly greater, so among equally bright blocks
                                                // the first in image order keeps its position, which
                                                // profileRatios later uses as a column.
                                                if (mean > maxBlock) maxBlock = mean, brightest = {bx, by};
                                                minBlock = std::min(minBlock, mean);
                                            });
        if (r != 0) return -1;
        const auto cc = static_cast<std::size_t>(c);
        out.minBlock[cc] = static_cast<std::uint16_t>(minBlock);
        out.peak[cc] = static_cast<std::uint16_t>(negative ? (maxBlock + maxSample) / 2 : maxBlock);
        out.brightest[cc] = brightest;
    }
    spreadMono(out.minBlock, n);
    spreadMono(out.peak, n);
    spreadMono(out.brightest, n);
    return 0;
}

// Averages one reference line per channel and brings the mean to a common 10-bit scale: 100 in
// 8-bit data and 25600 in 16-bit data both become 400. Missing data is an error, an empty line
// counts as 0.
std::int32_t levelOffsets(std::array<std::uint16_t, 3>& out, FilmModeCode filmType, const ChannelView* line) {
    const int n = channelsOf(filmType);
    for (int c = 0; c < n; ++c) {
        const ChannelView& v = line[c];
        if (!v.data) return -1;
        std::uint64_t sum = 0;
        for (std::uint32_t x = 0; x < v.width; ++x) sum += v.at(x, 0);
        const std::uint64_t mean = v.width ? sum / v.width : 0;
        out[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(v.bytesPerSample == 1 ? mean * 4 : mean / 64);
    }
    spreadMono(out, n);
    return 0;
}

// Compares the largest value of the profile line with its value at the column of the brightest
// block. With a maximum of 240 and a local mean of 200 the ratio is 1.2. stats must come from
// measureWindowBlocks on the same film type.
void profileRatios(std::array<double, 3>& out, FilmModeCode filmType, const ChannelView* line, const WindowStats& stats) {
    const int n = channelsOf(filmType);
    for (int c = 0; c < n; ++c) {
        const ChannelView& v = line[c];
        std::uint32_t largest = 0;
        for (std::uint32_t x = 0; x < v.width; ++x) largest = std::max(largest, v.at(x, 0));
        // The block's column indexes the line directly; eight samples from it, kept inside the line.
        const std::uint32_t span = std::min<std::uint32_t>(8, v.width);
        const auto column = static_cast<std::uint32_t>(std::max(stats.brightest[static_cast<std::size_t>(c)][0], 0));
        // Moves the eight samples back when the column is too close to the end: column 98 in a
        // line of 100 reads samples 92 to 99.
        const std::uint32_t from = std::min(column, v.width - span);
        std::uint32_t sum = 0;
        for (std::uint32_t k = 0; k < span; ++k) sum += v.at(from + k, 0);
        // The lower limit of 1 keeps a black stretch of the line from causing a division by zero.
        const std::uint32_t mean = std::max<std::uint32_t>(sum / 8, 1);
        out[static_cast<std::size_t>(c)] = static_cast<double>(largest) / mean;
    }
    spreadMono(out, n);
}

// Averages the blocks whose mean lies strictly between 1 % and 50 % of the way from the darkest
// block to the peak. With 20 and 220 the band is 22 to 120. It uses the same grid as
// measureWindowBlocks, so stats should describe the same region.
std::int32_t midBandLevel(std::array<std::uint32_t, 3>& out, FilmModeCode filmType, const ChannelView* image,
                          std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                          const WindowStats& stats) {
    const int n = channelsOf(filmType);
    for (int c = 0; c < n; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        const double low = stats.minBlock[cc] + 0.01 * (stats.peak[cc] - stats.minBlock[cc]);
        const double high = stats.minBlock[cc] + 0.5 * (stats.peak[cc] - stats.minBlock[cc]);
        std::uint64_t sum = 0, count = 0;
        if (forEachBlock(image[c], filmType, x, y, width, height, [&](std::uint32_t m, std::uint32_t, std::int32_t, std::int32_t) {
                if (low < m && m < high) sum += m, ++count;
            }) != 0)
            return -1;
        // When no block falls inside the band, its middle is used: 71 for a band of 22 to 120.
        out[cc] = count ? static_cast<std::uint32_t>(sum / count) : static_cast<std::uint32_t>((low + high) * 0.5);
    }
    spreadMono(out, n);
    return 0;
}

// Counts the inner part of the image on the 8-bit scale before any new factor is applied, then
// derives one density per channel and both cumulative tables. lowEndSimilarity and
// highEndSimilarity work on these tables.
void negativeHistograms(const ChannelView* image, std::array<double, 3>& densities, Histograms& h) {
    h = Histograms{};
    const std::uint32_t W = image[0].width, H = image[0].lines;
    const Region region = innerRegion(W, H);
    for (std::uint32_t y = region.y0; y < region.y1; ++y)
        for (std::uint32_t x = region.x0; x < region.x1; ++x) {
            std::array<std::uint32_t, 3> v{};
            for (int c = 0; c < 3; ++c) v[static_cast<std::size_t>(c)] = eightBit(image[c].at(x, y), image[c].bytesPerSample);
            // Dark, blue-tinted pixels (the film's rebate and holes) do not count.
            if (v[0] <= 30 && v[1] <= 30 && v[0] - v[2] >= 15 && v[1] - v[2] >= 15) continue;
            for (std::size_t c = 0; c < 3; ++c) ++h.counts[c][v[c]];
        }
    bool empty = false;
    std::array<double, 3> d{};
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint32_t up = 0, down = 0;
        for (int k = 0; k < 256; ++k) {
            up += h.counts[c][static_cast<std::size_t>(k)];
            down += h.counts[c][static_cast<std::size_t>(255 - k)];
            h.ascending[c][static_cast<std::size_t>(k)] = up;
            // descending is indexed from the bright end: entry k counts the samples at level 255 -
            // k and above. Code that reads it must convert an index back, so 10 stands for level
            // 245.
            h.descending[c][static_cast<std::size_t>(k)] = down;
        }
        double n = 0, weighted = 0;
        // Takes the geometric mean of the distance to 255. Samples split evenly between 155 and
        // 245 have distances 100 and 10, a mean of about 31.6 and a density of about 223.4. Level
        // 255 must stay out because its distance of 0 has no logarithm.
        for (int k = 1; k <= 254; ++k) {
            n += h.counts[c][static_cast<std::size_t>(k)];
            weighted += h.counts[c][static_cast<std::size_t>(k)] * std::log10(255.0 - k);
        }
        if (n == 0) empty = true;
        else d[c] = 255.0 - std::pow(10.0, weighted / n);
    }
    // One empty channel makes all three neutral, since the ratios between the channels are used
    // later and a mixture would shift the colour.
    densities = empty ? std::array<double, 3>{kNeutralDensity, kNeutralDensity, kNeutralDensity} : d;
}

// Measures how alike the dark ends of the three histograms are, from 0 for no likeness to at most
// 1. Red and blue are each correlated with green around aligned centres; the ratio of the two
// spreads is then reduced by unequal widths and by distant centres.
double lowEndSimilarity(const Histograms& h) {
    std::array<std::uint32_t, 3> p1{}, mid{}, total{};
    for (std::size_t c = 0; c < 3; ++c) {
        total[c] = h.ascending[c][255];
        auto reach = [&](double share) {
            // The target is truncated to a whole count, so a very small total can make it 0, which
            // level 0 already satisfies.
            const auto t = static_cast<std::uint32_t>(share * total[c]);
            for (std::uint32_t k = 0; k < 256; ++k)
                if (h.ascending[c][k] >= t) return k;
            return 255u;
        };
        p1[c] = reach(0.01);
        // Averaging the levels at 45, 50 and 55 % gives a middle that does not jump when the
        // histogram has a gap near its median.
        mid[c] = (reach(0.45) + reach(0.50) + reach(0.55)) / 3;
    }
    std::array<double, 512> R{}, B{};
    std::array<double, 256> G{};
    double sumR = 0, sumG = 0, sumB = 0;
    auto side = [&](std::size_t c, std::array<double, 512>& t, double& sum) {
        // Entries sit 128 places up in a table of 512, which leaves room for the alignment and the
        // shifts of up to 64 on both sides. Entries outside the copied range stay 0 and add
        // nothing to the correlation.
        for (std::uint32_t k = p1[c]; k < mid[c]; ++k) sum += t[128 + k] = h.ascending[c][k];
        sum += t[128 + mid[c]] = total[c] / 2;
    };
    side(0, R, sumR);
    side(2, B, sumB);
    for (std::uint32_t k = 0; k < mid[1]; ++k) sumG += G[k] = h.ascending[1][k];
    sumG += G[mid[1]] = total[1] / 2;

    std::array<int, 3> centre{};
    for (std::size_t c = 0; c < 3; ++c) centre[c] = static_cast<int>(p1[c]) + (static_cast<int>(mid[c]) - static_cast<int>(p1[c])) / 2;
    auto spread = [&](const std::array<double, 512>& other, int cX) {
        return correlationSpread([&](int s) {
            double acc = 0;
            for (std::uint32_t k = p1[1]; k < mid[1]; ++k) {
                const int index = static_cast<int>(k) - centre[1] + cX + s + 128;
                if (index < 0 || index > 511) break;
                acc += G[k] * other[static_cast<std::size_t>(index)];
            }
            return acc;
        });
    };
    double d1 = spread(R, centre[0]), d2 = spread(B, centre[2]);
    const double w = centreWeight(std::max(std::abs(centre[0] - centre[1]), std::abs(centre[2] - centre[1])));
    std::array<double, 3> spans{};
    for (std::size_t c = 0; c < 3; ++c) spans[c] = static_cast<double>(mid[c]) - p1[c];
    // The ratio of the narrowest to the widest range: widths of 40, 45 and 50 levels give 0.8.
    const double spanRatio = safeDiv(*std::min_element(spans.begin(), spans.end()), *std::max_element(spans.begin(), spans.end()));
    if (sumG != 0) {
        d1 = d1 * sumR / sumG;
        d2 = d2 * sumB / sumG;
    }
    if (d1 == 0) return 0.0;
    return safeDiv(std::min(d1, d2), std::max(d1, d2)) * spanRatio * w;
}

// The counterpart of lowEndSimilarity for the bright end, working on the descending tables. It
// returns -999 when a channel has more than a thirtieth of its samples at 255, because a clipped
// end has no shape to compare. The caller tests for exactly that value, so it must not be altered
// in one place alone.
double highEndSimilarity(const Histograms& h) {
    std::array<std::uint32_t, 3> total{}, hi{}, end{};
    for (std::size_t c = 0; c < 3; ++c) {
        total[c] = h.ascending[c][255];
        if (h.counts[c][255] > total[c] / 30) return -999.0;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const auto t = static_cast<std::uint32_t>(0.01 * total[c]);
        hi[c] = 255;
        for (std::uint32_t k = 0; k < 256; ++k)
            if (h.descending[c][k] >= t) {
                // The first index, counted from the bright end, that holds at least 1 % of the
                // samples. The stretch compared starts there and covers the next 20 levels, or
                // fewer when the table ends.
                hi[c] = k;
                break;
            }
        end[c] = std::min(hi[c] + 20, 255u);
    }
    const auto tol = static_cast<std::int64_t>(0.05 * total[1]);
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t e = end[c];
        // Both neighbours of e are read below, so the two ends of the table are left alone.
        if (e == 0 || e == 255) continue;
        const auto& d = h.descending[c];
        // If the count still changes by more than 5 % of green's total at the end of the stretch,
        // a steep part would be cut through, and the end moves five levels further.
        if (std::llabs(std::int64_t{d[e]} - d[e - 1]) > tol || std::llabs(std::int64_t{d[e]} - d[e + 1]) > tol)
            end[c] = std::min(e + 5, 255u);
    }
    std::array<double, 512> R{}, B{};
    std::array<double, 256> G{};
    double sumR = 0, sumG = 0, sumB = 0;
    for (std::uint32_t k = hi[0]; k < end[0]; ++k) sumR += R[128 + k] = h.descending[0][k];
    for (std::uint32_t k = hi[2]; k < end[2]; ++k) sumB += B[128 + k] = h.descending[2][k];
    for (std::uint32_t k = hi[1]; k < end[1]; ++k) sumG += G[k] = h.descending[1][k];
    auto spread = [&](const std::array<double, 512>& other, std::uint32_t hX) {
        return correlationSpread([&](int s) {
            double acc = 0;
            for (std::uint32_t k = hi[1]; k <= end[1]; ++k) {
                const int index = static_cast<int>(hX) - static_cast<int>(hi[1]) + static_cast<int>(k) + s + 128;
                if (index < 0 || index > 511) break;
                acc += G[k] * other[static_cast<std::size_t>(index)];
            }
            return acc;
        });
    };
    const double d1 = spread(R, hi[0]), d2 = spread(B, hi[2]);
    const int dh = std::max(std::abs(static_cast<int>(hi[0]) - static_cast<int>(hi[1])),
                            std::abs(static_cast<int>(hi[2]) - static_cast<int>(hi[1])));
    const double w = centreWeight(dh);
    // Channels whose stretches hold very different amounts lower the result: sums of 600, 800 and
    // 1000 give 0.6.
    const double sumRatio = safeDiv(std::min({sumR, sumG, sumB}), std::max({sumR, sumG, sumB}));
    if (d1 == 0) return 0.0;
    return safeDiv(std::min(d1, d2), std::max(d1, d2)) * w * sumRatio;
}

namespace {

// Limits for the shares of red and green in the inverted pixel, where a neutral pixel has 1/3 for
// both. Pixels near green's low end use the dark set of limits, the rest the second set. yAlt and
// sumAlt add a condition that applies to both.
struct GreyWindow {
    std::uint16_t greenMargin = 20;
    double darkXLo = 0.27, darkXHi = 0.37, darkYLo = 0.29, darkYHi = 0.35, darkSumHi = 0.68;
    double xLo = 0.29, xHi = 0.35, yLo = 0.29, yHi = 0.35, sumHi = 0.7;
    double yAlt = 0.335, sumAlt = 0.64;
};

struct ModelGrey {
    std::int32_t modelType;
    double darkYHi;
};
// Only the upper green limit of the dark set differs between models. A model missing here makes
// greyWindowLimits fail, and with it the whole analysis of a colour negative.
constexpr ModelGrey kModelGrey[] = {{3, 0.35}, {4, 0.35}, {8, 0.37}, {9, 0.37}};

std::int32_t greyWindowLimits(GreyWindow& out, std::int32_t modelType) {
    for (const ModelGrey& row : kModelGrey)
        if (row.modelType == modelType) {
            out = GreyWindow{};
            out.darkYHi = row.darkYHi;
            return 0;
        }
    return -1;
}

} // namespace

// Applies the chosen factors to the image and fills Statistics: histograms, percentiles and means
// of the inner region, then a second pass that collects near-grey pixels. The images must have
// equal sizes. A non-zero return leaves s partly filled.
std::int32_t gatherNegativeStatistics(Statistics& s, const ChannelView* image, const std::array<double, 3>& factors,
                                      std::int32_t modelType) {
    const std::uint32_t W = image[0].width, H = image[0].lines;
    for (int c = 1; c < 3; ++c)
        if (image[c].width != W || image[c].lines != H) return -1;
    // The caller has set the similarity already and deriveToneRecords needs it, so it is carried
    // over the reset.
    const double similarity = s.similarity;
    s = Statistics{};
    s.similarity = similarity;
    s.pixelCount = W * H;
    const Region region = innerRegion(W, H);
    // The centre box measures 55 % of each side: for a width of 200 it is 110, so columns 45 to
    // 155 belong to it.
    const auto cw = static_cast<std::uint32_t>(0.55 * W + 0.5), chh = static_cast<std::uint32_t>(0.55 * H + 0.5);

    auto pixel = [&](std::uint32_t x, std::uint32_t y, double dither) {
        std::array<std::uint32_t, 3> v{};
        for (std::size_t c = 0; c < 3; ++c) v[c] = scaled8(image[c].at(x, y), factors[c] + dither, image[c].bytesPerSample);
        return v;
    };
    // A pixel counts only when none of its channels is at 0 or 255, since a clipped channel would
    // falsify its colour.
    auto inside = [](const std::array<std::uint32_t, 3>& v) {
        return std::all_of(v.begin(), v.end(), [](std::uint32_t x) { return x >= 1 && x <= 254; });
    };
    std::array<std::uint64_t, 3> centreSum{}, outerSum{};
    std::uint64_t centrePixels = 0, outerPixels = 0;
    for (std::uint32_t y = region.y0; y < region.y1; ++y)
        for (std::uint32_t x = region.x0; x < region.x1; ++x) {
            const auto v = pixel(x, y, 0.0);
            if (inside(v)) {
                for (std::size_t c = 0; c < 3; ++c) ++s.histogram[c][v[c]];
                ++s.validCount;
            }
            const bool centre = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(x) - W / 2)) <= cw / 2 &&
                                static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(y) - H / 2)) <= chh / 2;
            auto& sum = centre ? centreSum : outerSum;
            // The centre and outer means include clipped pixels, unlike the histogram, and are
            // summed as distances from 255.
            for (std::size_t c = 0; c < 3; ++c) sum[c] += 255 - v[c];
            ++(centre ? centrePixels : outerPixels);
        }
    // The count is compared with the whole image although only the inner 64 % was visited. In an
    // image of 1000 x 1000, fewer than 500000 valid pixels out of about 640000 clear the levels 0
    // to 4, so that a mass of nearly black pixels cannot become the mode.
    if (safeDiv(s.validCount, s.pixelCount) < 0.5)
        for (auto& hist : s.histogram) std::fill_n(hist.begin(), 5, 0u);

    for (std::size_t c = 0; c < 3; ++c) {
        const auto& hist = s.histogram[c];
        std::uint32_t best = 0, mode = 0;
        for (std::uint32_t k = 1; k <= 254; ++k)
            if (hist[k] > best) best = hist[k], mode = k;
        s.mode[c] = static_cast<std::uint16_t>(mode);
        for (int k = static_cast<int>(mode) - 5; k <= static_cast<int>(mode) + 5; ++k)
            if (k >= 0 && k <= 255) s.modeSum[c] += hist[static_cast<std::size_t>(k)];
        std::uint32_t drop = 0;
        std::int64_t fall = 0;
        // Looks for the steepest fall between neighbouring levels just above the mode and stores
        // the level two above it. With mode 100 and the steepest fall from 109 to 110, drop is
        // 112. A search that would run past 255, or a fall found at the very last step, leaves 0,
        // which means no drop.
        for (std::uint32_t j = mode + 1; j <= mode + 19; ++j) {
            if (j > 255) {
                drop = 0;
                break;
            }
            const std::int64_t f = std::int64_t{hist[j - 1]} - hist[j];
            if (f > fall) fall = f, drop = j + 2;
        }
        if (drop > mode + 20) drop = 0;
        s.drop[c] = static_cast<std::uint16_t>(drop);

        auto& cum = s.cumulative[c];
        auto& top = s.cumulativeFromTop[c];
        for (std::size_t k = 1; k <= 254; ++k) {
            cum[k] = cum[k - 1] + hist[k];
            top[k] = top[k - 1] + hist[255 - k];
        }
        // An empty table takes validCount as its total, so the shares below stay 0 and the
        // fallbacks are used.
        cum[255] = cum[254] ? cum[254] : s.validCount;
        top[255] = top[254] ? top[254] : s.validCount;
        s.low1[c] = firstShareAbove(cum, 1, 0.01, 1);
        // Each search starts where the previous one ended. The share can only grow with the index,
        // so nothing is missed.
        s.low5[c] = firstShareAbove(cum, s.low1[c], 0.05, 1);
        const std::uint16_t k1 = firstShareAbove(top, 1, 0.01, 254);
        const std::uint16_t k5 = firstShareAbove(top, k1, 0.05, 254);
        const std::uint16_t k15 = firstShareAbove(top, k5, 0.15, 254);
        // Indices into the table from the top are turned back into levels: index 30 becomes level
        // 225.
        s.high1[c] = static_cast<std::uint16_t>(255 - k1);
        s.high5[c] = static_cast<std::uint16_t>(255 - k5);
        s.high15[c] = static_cast<std::uint16_t>(255 - k15);
        const int mid = s.low1[c] + (static_cast<int>(s.high1[c]) - s.low1[c]) / 2;
        s.lowBand[c] = s.low5[c] + 25 < 255 ? cum[s.low5[c] + 25u] : 0;

        auto moment = [&](int from, int to) {
            std::uint64_t m = 0;
            for (int k = std::max(from, 0); k <= std::min(to, 255); ++k) m += std::uint64_t(k) * hist[static_cast<std::size_t>(k)];
            return m;
        };
        auto cumAt = [&](int k) -> std::int64_t { return k < 0 ? 0 : cum[static_cast<std::size_t>(std::min(k, 255))]; };
        // Ranges can be empty or reversed when the percentiles lie close together; the quotient is
        // 0 then.
        auto quotient = [](std::uint64_t a, std::int64_t b) { return b > 0 ? static_cast<std::uint32_t>(a / static_cast<std::uint64_t>(b)) : 0u; };
        s.meanAll[c] = cum[254] ? quotient(moment(1, 254), cum[254]) : 128;
        const std::int64_t fromDrop = cumAt(254) - cumAt(drop);
        s.meanFromDrop[c] = fromDrop != 0 ? quotient(moment(static_cast<int>(drop), 254), fromDrop)
                                          : cum[254] == 0 ? 128 : quotient(moment(static_cast<int>(drop), 254), cum[254]);
        s.meanLowHalf[c] = quotient(moment(2, mid - 1), cumAt(mid - 1) - cumAt(1));
        s.meanDropToMid[c] = drop >= 127 ? 0 : quotient(moment(static_cast<int>(drop), 126), cumAt(126) - cumAt(static_cast<int>(drop) - 1));
        // The sums hold distances from 255, so the mean is turned back into a level here. A region
        // without pixels reports 255.
        s.centreMean[c] = 255 - static_cast<std::uint32_t>(centrePixels ? centreSum[c] / centrePixels : 0);
        s.outerMean[c] = 255 - static_cast<std::uint32_t>(outerPixels ? outerSum[c] / outerPixels : 0);
    }

    GreyWindow limits;
    if (greyWindowLimits(limits, modelType) != 0) return -1;
    for (std::uint32_t y = region.y0; y < region.y1; ++y)
        for (std::uint32_t x = region.x0; x < region.x1; ++x) {
            // Changes the factors by -1/30, 0 or +1/30 depending on the column, so equal samples
            // spread over neighbouring levels. A 16-bit sample of 30000 at factor 1.5 gives 171,
            // 175 or 179.
            const double dither = (static_cast<int>(x % 3) - 1) / 30.0;
            const auto v = pixel(x, y, dither);
            if (!inside(v)) continue;
            // Cannot be 0: inside has limited each channel to 254, so the sum is at least 3.
            const double sum = 765.0 - v[0] - v[1] - v[2];
            const double X = (255.0 - v[0]) / sum, Y = (255.0 - v[1]) / sum;
            const bool dark = v[1] < s.low1[1] + limits.greenMargin;
            const bool grey = dark ? (limits.darkXLo < X && X < limits.darkXHi && limits.darkYLo < Y && Y < limits.darkYHi &&
                                      X + Y < limits.darkSumHi)
                                   : (limits.xLo < X && X < limits.xHi && limits.yLo < Y && Y < limits.yHi && X + Y < limits.sumHi);
            // Besides lying in its window, a pixel must pass one of two lower limits, which
            // removes the corner where both shares are small. A neutral pixel passes with a sum of
            // 2/3, above 0.64.
            if (!grey || !(Y > limits.yAlt || X + Y > limits.sumAlt)) continue;
            for (std::size_t c = 0; c < 3; ++c) ++s.greyHistogram[c][v[c]];
            ++s.greyCount;
        }
    for (std::size_t c = 0; c < 3; ++c) {
        auto& cum = s.greyCumulative[c];
        for (std::size_t k = 1; k <= 254; ++k) cum[k] = cum[k - 1] + s.greyHistogram[c][k];
        cum[255] = cum[254];
        // The share refers to all valid pixels, not to the grey ones. If too few grey pixels exist
        // the threshold is never passed and the level is 255.
        auto first = [&](double share) {
            for (std::uint32_t k = 1; k <= 254; ++k)
                if (cum[k] > share * s.validCount) return static_cast<std::uint16_t>(k);
            return std::uint16_t{255};
        };
        s.grey1[c] = first(0.01);
        s.grey5[c] = first(0.05);
    }
    return 0;
}

// Finds by how many levels red and blue are displaced against green among the grey pixels, and
// stores the result in greyShift with green as the zero point. gatherNegativeStatistics must have
// filled the grey tables and means before.
void greyBalanceShifts(Statistics& s) {
    std::array<int, 3> a{}, b{}, centre{};
    std::array<std::array<double, 256>, 3> table{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto& cum = s.greyCumulative[c];
        const std::uint32_t total = cum[255];
        const auto t = static_cast<std::uint32_t>(0.01 * total);
        a[c] = 0;
        b[c] = 255;
        bool foundA = false, foundB = false;
        // Walks down from 255, so a is the highest level still below 1 % of the grey pixels and b
        // the highest that does not yet include all of them. Without grey pixels neither is found
        // and the range stays 0 to 255.
        for (int k = 255; k >= 0 && !(foundA && foundB); --k) {
            if (!foundA && cum[static_cast<std::size_t>(k)] < t) a[c] = k, foundA = true;
            if (!foundB && cum[static_cast<std::size_t>(k)] < total) b[c] = k, foundB = true;
        }
        for (int k = 0; k <= b[c]; ++k) table[c][static_cast<std::size_t>(k)] = s.greyHistogram[c][static_cast<std::size_t>(k)];
        centre[c] = a[c] + (b[c] - a[c]) / 2;
    }
    // Slides green's histogram over the other one by up to 32 levels around aligned centres. The
    // answer is the distance of the centres plus the best slide: centres 130 and 120 with a best
    // slide of 3 give 13.
    auto shiftOf = [&](std::size_t X) {
        std::array<double, 65> sums{};
        double largest = 0.0;
        int shift = 0, bestS = 0;
        for (int s2 = -32; s2 <= 32; ++s2) {
            double acc = 0;
            for (int k = a[1]; k <= b[1]; ++k) {
                const int index = k + centre[X] - centre[1] + s2;
                if (index < 0 || index > 255) continue;
                acc += table[1][static_cast<std::size_t>(k)] * table[X][static_cast<std::size_t>(index)];
            }
            sums[static_cast<std::size_t>(s2 + 32)] = acc;
            if (acc > largest) largest = acc, bestS = s2;
        }
        if (largest > 0) shift = centre[X] - centre[1] + bestS;
        // A second peak nearly as high pulls the shift half way towards it.
        struct Peak {
            double value;
            int shift;
        };
        std::vector<Peak> peaks;
        for (int i = 0; i < 65 && peaks.size() < 20; ++i) {
            const double v = sums[static_cast<std::size_t>(i)];
            const bool peak = i == 0    ? sums[1] < v
                              : i == 64 ? v > sums[63]
                                        : v > sums[static_cast<std::size_t>(i - 1)] && v > sums[static_cast<std::size_t>(i + 1)];
            // Peaks must be strictly higher than their neighbours, so a flat top is not recorded
            // as one.
            if (peak) peaks.push_back({v, centre[X] - centre[1] + (i - 32)});
        }
        if (!peaks.empty()) {
            Peak best = peaks[0];
            for (const Peak& p : peaks)
                if (p.value > best.value) best = p;
            double second = 0;
            int secondShift = best.shift;
            for (const Peak& p : peaks)
                if (p.shift != best.shift && p.value > second) second = p.value, secondShift = p.shift;
            // The full distance is halved and weighted by the ratio of the heights. A best peak of
            // 100 at shift 10 and a second of 90 at 20 give 10 + 0.5 * 10 * 0.9 = 14.5, stored as
            // 14. Comparing with largest makes sure the highest correlation is among the recorded
            // peaks.
            if (largest == best.value && best.value > 0 && second > 0.8 * best.value)
                shift = static_cast<int>(std::trunc(best.shift + 0.5 * (secondShift - best.shift) * second / best.value));
        }
        return shift;
    };
    int red = shiftOf(0), blue = shiftOf(2);
    const double g = safeDiv(s.greyCount, s.validCount);
    // With grey in less than 5 % of the valid pixels the correlation has little to rest on. The
    // nearer the picture's average colour is to neutral, the more the difference of the low-half
    // means replaces it.
    if (g < 0.05) {
        std::array<double, 3> av{};
        for (std::size_t c = 0; c < 3; ++c) av[c] = 255.0 - s.meanAll[c];
        const double sum = av[0] + av[1] + av[2];
        const double xr = safeDiv(av[0], sum, 1.0 / 3), xg = safeDiv(av[1], sum, 1.0 / 3);
        const double dmax = std::max({std::fabs(xr - 1.0 / 3), std::fabs(xg - 1.0 / 3), 1.4142 * std::fabs(xr + xg - 2.0 / 3)});
        const double q = dmax > 0.1 ? 0.0 : (0.1 - dmax) * 10;
        // Falls in a straight line with the grey share: 2 % gives 0.4. Without any grey pixel both
        // shifts become 0.
        const double t = 1 - (0.05 - g) / 0.05;
        auto blend = [&](std::size_t c, int shift) {
            const auto diff = static_cast<std::int16_t>(s.meanLowHalf[c] - s.meanLowHalf[1]);
            return static_cast<int>(std::trunc(t * (q * diff + (1 - q) * shift)));
        };
        red = blend(0, red);
        blue = blend(2, blue);
    }
    s.greyShift = {static_cast<std::int16_t>(std::clamp(red, -35, 35)), 0, static_cast<std::int16_t>(std::clamp(blue, -35, 35))};
}

// Rates how strongly the negative piles up around its mode. It is 0 unless each channel has a drop
// and a low-half mean above its mode, and at least one channel exceeds its threshold. Channels
// below their threshold count negatively, so the sum can leave the range 0 to 1 and callers have
// to clamp it.
double modePeakStrength(const Statistics& s, const std::array<std::uint32_t, 3>& thresholds) {
    for (std::size_t c = 0; c < 3; ++c)
        if (s.drop[c] == 0 || static_cast<std::int16_t>(s.meanLowHalf[c] & 0xFFFF) - s.mode[c] <= 0) return 0.0;
    const int b = (s.high5[0] + s.high5[1] + s.high5[2]) / 3 - (s.low5[0] + s.low5[1] + s.low5[2]) / 3;
    // A wide range of levels cancels the rating: full up to 200, 0.5 at 210 and none above 220.
    const double c = b < 200 ? 1.0 : b > 220 ? 0.0 : 1.0 - (b - 200) * 0.05;
    bool any = false;
    for (std::size_t k = 0; k < 3; ++k) any = any || s.modeSum[k] > thresholds[k];
    if (!any) return 0.0;
    double sum = 0;
    for (std::size_t k = 0; k < 3; ++k)
        sum += safeDiv(static_cast<double>(s.modeSum[k]) - thresholds[k], 0.5 * s.validCount - thresholds[k]);
    return c * sum / 3;
}

// Turns the statistics into one tone record per channel: highlight, shift and strength first, then
// a level, top and mode common to all three. A partial window ends early with a plain mean; the
// whole image goes through a choice driven by r, and a lack of grey pixels overrides much of the
// result.
void deriveToneRecords(const Statistics& s, std::array<ToneRecord, 3>& tones, const ChannelView* image,
                       const ExposureWindow& window, const std::array<double, 3>& factors) {
    auto avg3 = [](const auto& v) { return static_cast<std::int64_t>((std::int64_t{v[0]} + v[1] + v[2]) / 3); };
    const int dR = static_cast<std::int16_t>(s.grey5[0] - s.grey5[1]);
    const int dB = static_cast<std::int16_t>(s.grey5[2] - s.grey5[1]);
    // A weighted mean between green's 1 % and 5 % levels that leans to the 1 % level as they move
    // apart. Levels 20 and 30 give a = 2 and (40 + 30) / 3, cut to 23.
    const double a = 0.2 * (s.low5[1] - s.low1[1]);
    const int highG = static_cast<int>(std::trunc(safeDiv(s.low1[1] * a + s.low5[1], a + 1, s.low5[1])));

    const double spreadG = static_cast<double>(s.grey5[1]) - s.grey1[1];
    // The weights w1 to w4 each run from 0 to 1 and are multiplied into strength, so a single 0
    // switches it off. A spread of 10 or less gives w1 = 1 and one of 25 gives 0; a similarity of
    // 0.3 gives w4 = 0.6.
    const double w1 = spreadG < 10 ? 1.0 : spreadG > 25 ? 0.0 : (25 - spreadG) * 0.06666666666666667;
    const double m2 = *std::max_element(s.low1.begin(), s.low1.end());
    const double w2 = m2 < 55 ? 1.0 : m2 > 70 ? 0.0 : 1 - (m2 - 55) * 0.06666666666666667;
    const double g = safeDiv(s.greyCount, s.validCount);
    const double w3 = g > 0.2 ? 1.0 : g < 0.05 ? 0.0 : 1 - (0.2 - g) * 6.666666666666666;
    const double W = s.similarity;
    const double w4 = W > 0.5 ? 1.0 : 1 - 2 * (0.5 - W);
    std::array<int, 3> spreads{};
    for (std::size_t c = 0; c < 3; ++c) spreads[c] = s.grey5[c] - s.grey1[c];
    const double m5 = std::max({std::abs(spreads[0] - spreads[1]), std::abs(spreads[0] - spreads[2]), std::abs(spreads[1] - spreads[2])});
    const double w5 = m5 > 10 ? 1.0 : 1 - (10 - m5) * 0.1;

    // w5 moves between two estimates: at 1 the shift is 80 % of the correlated one, at 0 it is the
    // plain difference of the 5 % grey levels.
    const int shiftR = static_cast<int>(std::trunc(s.greyShift[0] * w5 * 0.8 + dR * (1 - w5)));
    const int shiftB = static_cast<int>(std::trunc(s.greyShift[2] * w5 * 0.8 + dB * (1 - w5)));
    const std::array<int, 3> highlight{highG + shiftR, highG, highG + shiftB};
    const double strength = w1 * w2 * w3 * w4;
    for (std::size_t c = 0; c < 3; ++c) {
        tones[c] = ToneRecord{};
        tones[c].highlight = static_cast<std::uint16_t>(std::max(highlight[c], 0));
        tones[c].strength = strength;
        tones[c].shift = s.greyShift[c];
        tones[c].target = 70;
    }
    auto setAll = [&](std::uint16_t level, std::uint16_t top, std::uint8_t mode) {
        for (ToneRecord& t : tones) t.level = level, t.top = top, t.mode = mode;
    };

    const std::uint32_t Wd = image[0].width, Ht = image[0].lines;
    // A chosen part of the picture sets the level by its mean after the factors, averaged over the
    // channels. Returning here skips the choice below and the correction for missing grey.
    if (window.width < Wd || window.height < Ht) {
        std::array<std::uint64_t, 3> mean{};
        const std::uint64_t pixels = std::uint64_t{window.width} * window.height;
        for (std::size_t c = 0; c < 3; ++c) {
            std::uint64_t sum = 0;
            for (std::uint32_t y = window.y; y < window.y + window.height; ++y)
                for (std::uint32_t x = window.x; x < window.x + window.width; ++x)
                    sum += scaled8(image[c].at(x, y), factors[c], image[c].bytesPerSample);
            mean[c] = pixels ? sum / pixels : 0;
        }
        setAll(static_cast<std::uint16_t>((mean[0] + mean[1] + mean[2]) / 3), 0, 4);
        return;
    }

    const double spread = static_cast<double>(avg3(s.high15) - avg3(s.low5));
    const double d45 = static_cast<double>(std::int64_t{s.outerMean[0]} + s.outerMean[1] + s.outerMean[2]) / 3 -
                       static_cast<double>(std::int64_t{s.centreMean[0]} + s.centreMean[1] + s.centreMean[2]) / 3;
    const double ratio = safeDiv(s.meanFromDrop[1], s.meanLowHalf[1]);
    // The share of valid pixels up to 25 levels above the 5 % level; a high value means that the
    // picture crowds at its low end.
    const double share = safeDiv(static_cast<double>(avg3(s.lowBand)), s.validCount);
    const auto threshold = static_cast<std::uint32_t>(s.validCount * 0.1919 + 0.5);
    const std::array<std::uint32_t, 3> thresholds{threshold, threshold, threshold};
    // A zero spread leaves a flat negative: treated as a wide one (r above 0.73).
    const double r = spread != 0 ? (255.0 - static_cast<double>(avg3(s.meanAll))) / spread : 1.0;
    const double L1 = static_cast<double>(avg3(s.meanLowHalf)), L3 = static_cast<double>(avg3(s.meanDropToMid));
    auto lvl = [](double v) { return static_cast<std::uint16_t>(std::trunc(v)); };

    if (r < 0.55 && (ratio > 2.0 || share < 0.3)) {
        // u draws the level from the low-half mean towards green's 1 % level plus 20. A share of
        // 0.25 gives u = 0.5, half way between them. An outer part much darker than the centre
        // cancels the move.
        double u = share < 0.3 ? (0.3 - share) * 10 : (ratio - 2.0) * 1.25;
        u = std::clamp(u, 0.0, 1.0);
        if (d45 < -20.0) u = 0;
        setAll(lvl((1 - u) * L1 + u * (s.low1[1] + 20)), 240, u != 0 ? 3 : 1);
    } else if (r < 0.55) {
        // The rating pulls the level from the low-half mean towards the mean between the drop and
        // level 126.
        const double z = std::clamp(modePeakStrength(s, thresholds), 0.0, 1.0);
        setAll(lvl((1 - z) * L1 + z * L3), 255, 1);
    } else if (r > 0.73) {
        double z = modePeakStrength(s, thresholds);
        // Without a rating, the share decides how far the level moves towards green's 5 % level
        // plus 30: 0.45 gives half way, 0.6 leaves it unchanged.
        if (share <= 0.6 && z == 0) {
            const double u = std::clamp((0.6 - share) * 3.3333333333333335, 0.0, 1.0);
            setAll(lvl((1 - u) * L1 + u * (s.low5[1] + 30)), 240, u != 0 ? 3 : 1);
        } else {
            z = std::clamp(z, 0.0, 1.0);
            if (d45 > 15.0) z = 0;
            setAll(lvl((1 - z) * L1 + z * L3), 255, d45 > 15.0 ? 3 : 1);
        }
    } else {
        setAll(lvl(L1), 255, d45 > 10.0 ? 3 : 1);
    }

    if (g < 0.05) {
        std::size_t hi = 0, lo = 0;
        for (std::size_t c = 1; c < 3; ++c) {
            if (s.high5[c] > s.high5[hi]) hi = c;
            if (s.low5[c] < s.low5[lo]) lo = c;
        }
        // Grows from 0 at 5 % grey to 1 without any. At 1 % it is 0.8, so the level keeps a fifth
        // of its old value and the shift a fifth of its size.
        const double t = (0.05 - g) / 0.05;
        // Starts 20 above the mean of the channel with the lowest 5 % level and adds a quarter of
        // the way to the other: means of 100 and 140 give 130.
        const auto base = static_cast<std::uint16_t>(std::trunc(
            s.meanAll[lo] + 20 + 0.25 * (static_cast<double>(s.meanAll[hi]) - s.meanAll[lo])));
        for (std::size_t c = 0; c < 3; ++c) {
            ToneRecord& tone = tones[c];
            tone.highlight = 0;
            tone.shift = static_cast<std::int16_t>(std::trunc(s.greyShift[c] * (1 - t)));
            tone.level = lvl(tone.level * (1 - t) + base * t);
            tone.top = 255;
            tone.mode = 0;
        }
    }
    // Mode 3 is kept only when all three highlights are above 0. They can be 0 because a negative
    // sum of highlight and shift was held there earlier.
    if (tones[0].mode == 3 && std::any_of(tones.begin(), tones.end(), [](const ToneRecord& t) { return t.highlight == 0; }))
        for (ToneRecord& t : tones) t.mode = 1;
}

} // namespace analysis

// Requires a window of at least 32 x 32 inside the first image, and one of three film types
// without extra bits. Returns 0, or -1 on failure; by then result may already be reset or partly
// filled, so a caller that needs the old record must pass a copy.
std::int32_t analyzePrescanExposure(const ExposureAnalysisInput& in, ExposureRecord& result) {
    using namespace analysis;
    const ExposureWindow& w = in.window;
    const ChannelView& first = in.imageViews[0];
    if (!first.data) return -1;
    const std::uint32_t W = first.width, H = first.lines;
    if (w.width < kMinWindow || w.height < kMinWindow || std::uint64_t{w.x} + w.width > W ||
        std::uint64_t{w.y} + w.height > H)
        return -1;
    result.factors = {1.0, 1.0, 1.0};
    result.levels = {};
    const double maxValue = first.bytesPerSample == 1 ? 255.0 : 65535.0;
    const FilmModeCode type = in.filmType;
    if (type != FILM_MODE_COLOUR_POSITIVE && type != FILM_MODE_COLOUR_NEGATIVE && type != FILM_MODE_MONO_NEGATIVE) return -1;
    // The colour-negative steps read the three channels at the same coordinates, so their sizes
    // must agree. The other films do not get this check.
    if (type == FILM_MODE_COLOUR_NEGATIVE)
        for (const ChannelView& v : in.imageViews)
            if (!v.data || v.width != W || v.lines != H) return -1;

    std::array<std::uint16_t, 3> offsets{};
    WindowStats stats;
    if (levelOffsets(offsets, type, in.levelViews.data()) != 0) return -1;
    if (measureWindowBlocks(stats, type, in.imageViews.data(), w.x, w.y, w.width, w.height) != 0) return -1;
    // The factor that brings a peak p to full scale, through the profile ratio r and the offset o.
    auto factor = [&](double r, double o, double p) { return safeDiv(maxValue * r + o, p * r + o, 1.0); };

    std::array<double, 3> ratios{};
    if (type == FILM_MODE_COLOUR_POSITIVE) {
        profileRatios(ratios, type, in.profileViews.data(), stats);
        if (in.perChannel == 1) {
            // A factor per channel brings each peak to full scale by itself and so changes the
            // colour balance. In 8-bit data a peak of 170 with ratio 1 and offset 0 gives 255 /
            // 170 = 1.5.
            for (std::size_t c = 0; c < 3; ++c) result.factors[c] = factor(ratios[c], offsets[c], stats.peak[c]);
        } else {
            // The channel with the highest peak sets a common factor. This keeps the balance
            // between the channels: with peaks of 200, 240 and 180 green decides for all.
            std::size_t k = 0;
            for (std::size_t c = 1; c < 3; ++c)
                if (stats.peak[c] > stats.peak[k]) k = c;
            result.factors.fill(factor(ratios[k], offsets[k], stats.peak[k]));
        }
        return 0;
    }

    if (type == FILM_MODE_MONO_NEGATIVE) {
        const bool wholeWindow = w.width == W && w.height == H;
        WindowStats whole = stats;
        std::array<std::uint32_t, 3> L{};
        if (wholeWindow) {
            if (midBandLevel(L, type, in.imageViews.data(), w.x, w.y, w.width, w.height, stats) != 0) return -1;
        } else {
            std::array<std::uint32_t, 3> lw{}, lwhole{};
            if (midBandLevel(lw, type, in.imageViews.data(), w.x, w.y, w.width, w.height, stats) != 0) return -1;
            // The factor rests on the peak of the whole image even for a smaller window; the
            // window influences only the band level.
            if (measureWindowBlocks(whole, type, in.imageViews.data(), 0, 0, W, H) != 0) return -1;
            if (midBandLevel(lwhole, type, in.imageViews.data(), 0, 0, W, H, whole) != 0) return -1;
            L[0] = lwhole[0] ? static_cast<std::uint32_t>(std::trunc(static_cast<double>(lw[0]) / lwhole[0] * lwhole[0])) : lw[0];
        }
        profileRatios(ratios, type, in.profileViews.data(), whole);
        const double f = factor(ratios[0], offsets[0], whole.peak[0]);
        std::array<double, 3> level{};
        for (std::size_t c = 0; c < 3; ++c) {
            result.factors[c] = f;
            result.levels[c].offsetLevel = offsets[0];
            const double v = std::trunc(L[0] * f);
            // Brings the level to the 10-bit scale that levelOffsets uses.
            level[c] = first.bytesPerSample == 1 ? v * 4 : std::trunc(v / 64);
        }
        // Limits the band level to 895: a level of 1000 gives s = 0.895 and is stored as 895. The
        // factors are not changed by this.
        double s = 1.0;
        for (double v : level)
            if (v * s > 895) s = 895 / v;
        for (std::size_t c = 0; c < 3; ++c) result.levels[c].bandLevel = static_cast<std::uint16_t>(std::trunc(level[c] * s));
        return 0;
    }

    // Colour negative.
    profileRatios(ratios, type, in.profileViews.data(), stats);
    // Two independent proposals: F brings the channel peaks to full scale, T comes from the
    // histogram densities. The similarities decide below how much each of them counts.
    std::array<double, 3> F{}, T{};
    for (std::size_t c = 0; c < 3; ++c) {
        F[c] = factor(ratios[c], offsets[c], stats.peak[c]);
        result.levels[c].offsetLevel = offsets[c];
    }
    Histograms hist;
    std::array<double, 3> densities{};
    negativeHistograms(in.imageViews.data(), densities, hist);
    for (std::size_t c = 0; c < 3; ++c) T[c] = 96.0 / densities[c];
    // Raises T until its green factor equals that of F while keeping its ratios. T = {1.0, 1.2,
    // 1.5} with a green F of 1.8 becomes {1.5, 1.8, 2.25}. Green is assigned last because both
    // other lines divide by its old value.
    if (T[1] < F[1]) {
        T[0] = T[0] / T[1] * F[1];
        T[2] = T[2] / T[1] * F[1];
        T[1] = F[1];
    }
    const double Sl = lowEndSimilarity(hist), Sh = highEndSimilarity(hist);
    double W2 = 0;
    std::array<double, 3> factors{};
    // With a clipped bright end the peaks say nothing reliable, so F is dropped and T is used
    // alone.
    if (Sh == -999.0) {
        factors = T;
        W2 = Sl;
    } else {
        W2 = Sl + Sh;
        std::array<double, 3> B{};
        for (std::size_t c = 0; c < 3; ++c) {
            if (W2 > 0.5) {
                B[c] = (F[c] * Sh + T[c] * Sl) / W2;
            } else if (Sl == 0 && Sh == 0) {
                B[c] = (F[c] + T[c]) * 0.5;
            } else {
                // Keeps the weaker proposal from vanishing when the similarities are low. For 0.1
                // and 0.3, q is 0.5 / 3, about 0.17, which replaces the 0.1. The larger value is
                // above 0 here because the case of two zeros was taken before.
                const double q = 0.5 * std::min(Sl, Sh) / std::max(Sl, Sh);
                const double sl = std::max(Sl, q), sh = std::max(Sh, q);
                B[c] = (F[c] * sh + T[c] * sl) / (sl + sh);
            }
        }
        // The less the channels resemble each other, the more a fixed ratio based on green's
        // factor replaces the blend: a sum of 0.35 gives equal parts, below 0.2 only the fixed
        // ratio is left.
        const double a = W2 > 0.5 ? 1.0 : W2 < 0.2 ? 0.0 : (W2 - 0.2) * 3.3333333333333335;
        const std::array<double, 3> neutral{0.7 * F[1], F[1], 1.2 * F[1]};
        for (std::size_t c = 0; c < 3; ++c) factors[c] = a * B[c] + (1 - a) * neutral[c];
    }
    result.factors = factors;
    Statistics st;
    // Must be set before the call below, which keeps this field and resets the others.
    st.similarity = W2;
    if (gatherNegativeStatistics(st, in.imageViews.data(), factors, in.modelType) != 0) return -1;
    greyBalanceShifts(st);
    deriveToneRecords(st, result.tones, in.imageViews.data(), w, factors);
    return 0;
}

} // namespace pexora::scanlib
