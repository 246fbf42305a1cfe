/*
 * Delivers rows of the stored full-resolution image cut and scaled to a job's window, a few rows
 * per request. Each request widens a small window, works out the ratio and origin, and hands over
 * to one of three row makers: plain copy, mean of four samples, or blending with neighbours. All
 * of them fetch stored rows through readRow, which seeks relative to a remembered byte position.
 * The next stored row and the count of rows made live in the reader, not in the request, so
 * requests must follow one another in row order, beginning with firstRow 0.
 */
#include "scanlib/core/restoration/read_back.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {

namespace {

constexpr int kChannels = 3;
constexpr std::int64_t kPixelBytes = 2 * kChannels;
constexpr std::int32_t kMinimumWindow = 24;

// Final scans: the grid step by the ratio's integer part.
struct StepRange {
    std::uint8_t first, last, step;
};
// The step leaves a ratio of 1 to just under 4 grid positions per output pixel: an integer part of
// 5 takes step 2, one of 20 takes step 8. An integer part above 40 matches no range.
constexpr std::array<StepRange, 5> kFinalScanSteps{{{1, 3, 1}, {4, 7, 2}, {8, 15, 4}, {16, 31, 8}, {32, 40, 16}}};

bool averagedRatio(std::uint8_t intPart) { return intPart == 2 || intPart == 4 || intPart == 8 || intPart == 16; }

// The restoration path scans at least 24 × 24 pixels; a smaller window is widened the same way
// for the read-back, and put back whatever the outcome.
class WidenedWindow {
public:
    explicit WidenedWindow(ScanJobParams& p) : p_(p), x_(p.cropX), y_(p.cropY), w_(p.cropWidth), h_(p.cropHeight) {
        widen(p.cropX, p.cropWidth);
        widen(p.cropY, p.cropHeight);
    }
    // Runs on every way out of read, so the caller's job parameters come back unchanged even after
    // an error.
    ~WidenedWindow() { p_.cropX = x_, p_.cropY = y_, p_.cropWidth = w_, p_.cropHeight = h_; }
    WidenedWindow(const WidenedWindow&) = delete;
    WidenedWindow& operator=(const WidenedWindow&) = delete;

private:
    static void widen(std::int32_t& origin, std::int32_t& size) {
        if (size >= kMinimumWindow) return;
        // The missing pixels are taken before the window if there are enough of them: origin 100,
        // size 10 becomes origin 86, size 24, with the same end. Origin 5, size 10 stays at 5 and
        // grows towards the far side.
        if (origin > kMinimumWindow - size) origin -= kMinimumWindow - size;
        size = kMinimumWindow;
    }
    ScanJobParams& p_;
    std::int32_t x_, y_, w_, h_;
};


} // namespace

// What one request works with, built anew each time; only positions, counters and the resampled
// rows outlive a request.
struct StoredFrameReader::Geometry {
    StoredImage image;
    ReadBackRatio r;
    std::int64_t x0 = 0, y0 = 0;
    std::int32_t cropWidth = 0, cropHeight = 0;
};

StatusCode computeReadBackRatio(ActionCode action, const std::optional<ImageAbility>& ability, std::int32_t resolution,
                                ReadBackRatio& out) {
    out = ReadBackRatio{};
    if (!ability) return STATUS_FAILED;
    const auto res0 = static_cast<std::uint16_t>(ability->fullSize.resolution);
    const auto res = static_cast<std::uint16_t>(resolution);
    if (res == 0) return STATUS_BAD_PARAMETER;
    const double r = static_cast<double>(res0) / static_cast<double>(res);
    // The integer part and the fraction are bytes: a ratio of 256 or more does not fit.
    if (r < 1.0 || r >= 256.0) return STATUS_BAD_PARAMETER;
    out.intPart = static_cast<std::uint8_t>(r);
    // Rounded down to 1/256: 4000 stored over 1500 wanted is 2.667, giving integer part 2 and
    // fraction 170, so a ratio of 2.6640625.
    out.frac = static_cast<std::uint8_t>((r - out.intPart) * 256.0);
    if (action == ACTION_SCAN) {
        for (const StepRange& range : kFinalScanSteps)
            if (out.intPart >= range.first && out.intPart <= range.last) out.step = range.step;
        // The step is still 0 only for an integer part above 40, as ratios below 1 were refused
        // before.
        if (out.step == 0) return STATUS_BAD_PARAMETER;
    } else {
        // Outside final scans the fraction is dropped, so a ratio of 2.667 is read as exactly 2.
        out.frac = 0;
        out.step = out.intPart;
        // An index scan averaged at 2, 4, 8 or 16 steps through the image at its ratio, as a
        // final scan does, not at twice it. A prescan copies every intPart-th pixel.
        if (action != ACTION_PRESCAN && averagedRatio(out.intPart)) out.step = static_cast<std::uint8_t>(out.intPart / 2);
    }
    // The factor is 1/256, which a double holds exactly; the comparison with whole ratios in
    // storedWindowOrigin depends on that.
    out.ratio = out.intPart + 0.00390625 * out.frac;
    return STATUS_OK;
}

// Beyond a ratio of 1 a plain blend would skip stored pixels, so those ratios either average four
// samples or thin the image by averaging before they blend. A prescan is copied at every ratio.
ReadBackConverter chooseReadBackConverter(ActionCode action, const ReadBackRatio& r) {
    if (action == ACTION_PRESCAN) return ReadBackConverter::Copy;
    if (r.intPart == 1) return r.frac == 0 ? ReadBackConverter::Copy : ReadBackConverter::Resample;
    if (averagedRatio(r.intPart) && r.frac == 0) return ReadBackConverter::Average;
    return ReadBackConverter::ResampleCoarse;
}

void storedWindowOrigin(const StoredImage& image, const ReadBackRatio& r, std::int32_t cropX, std::int32_t cropY,
                        std::int32_t cropWidth, std::int32_t cropHeight, std::int64_t& x0, std::int64_t& y0) {
    x0 = static_cast<std::int64_t>(cropX * r.ratio);
    if (x0 > image.width) x0 = 0;
    y0 = static_cast<std::int64_t>(cropY * r.ratio);
    // In a bottom-up image the window's last row comes first, so the origin is counted from the
    // far end: height 4000, ratio 2, cropY 100 and cropHeight 500 give 4000 - 1200 = 2800.
    if (image.bottomUp) y0 = std::max<std::int64_t>(0, image.height - static_cast<std::int64_t>((cropY + cropHeight) * r.ratio));
    const double whole[] = {1.0, 2.0, 4.0, 8.0, 16.0};
    // These are the ratios that are copied or averaged, which need no room for a blend, so their
    // origin stays where the crop puts it.
    if (std::find(std::begin(whole), std::end(whole), r.ratio) != std::end(whole)) return;
    // Room for the interpolation's neighbours.
    auto makeRoom = [&](std::int64_t& origin, std::int32_t size, std::int64_t extent) {
        const auto span = static_cast<std::int64_t>((size - 1) * r.ratio / r.step + 2);
        if (extent - origin < span) origin = span >= extent ? 0 : extent - span;
    };
    makeRoom(x0, cropWidth, image.width);
    makeRoom(y0, cropHeight, image.height);
}

StoredFrameReader::StoredFrameReader(WorkFiles& files, ActionCode action, ScanJobParams& params,
                                     const std::optional<ImageAbility>& ability, bool storedBottomUp)
    : files_(files), action_(action), params_(params), ability_(ability), bottomUp_(storedBottomUp) {}

StatusCode StoredFrameReader::read(StoredFrameRead& request) {
    // Must come before the crop is read below, since everything after it works on the widened
    // window.
    const WidenedWindow window(params_);
    Geometry g;
    if (const StatusCode s = computeReadBackRatio(action_, ability_, params_.resolution, g.r); s != STATUS_OK) return s;
    // The ability is present here: computeReadBackRatio has already failed without one.
    g.image = {ability_->fullSize.width, ability_->fullSize.height, ability_->fullSize.resolution, bottomUp_};
    g.cropWidth = params_.cropWidth;
    g.cropHeight = params_.cropHeight;
    // A prescan keeps the origin at 0, 0 and covers the stored image from its corner.
    if (action_ != ACTION_PRESCAN)
        storedWindowOrigin(g.image, g.r, params_.cropX, params_.cropY, g.cropWidth, g.cropHeight, g.x0, g.y0);

    if (request.firstRow == 0) {
        // The counters and the file position go back together. readRow moves by the difference to
        // position_, so a reset of one without the other would shift every later read.
        storedRow_ = position_ = rowsMade_ = 0;
        if (files_.seek(kWorkFullImage, 0, SeekFrom::Begin) != 0) return STATUS_FILE_ERROR;
    }
    switch (chooseReadBackConverter(action_, g.r)) {
    case ReadBackConverter::Copy: return copyRows(g, request);
    case ReadBackConverter::Average: return averageRows(g, request);
    case ReadBackConverter::Resample: return resampleRows(g, request, false);
    case ReadBackConverter::ResampleCoarse: return resampleRows(g, request, true);
    }
    return STATUS_FAILED;
}

bool StoredFrameReader::readRow(const Geometry& g, std::int64_t row, std::int64_t pixels, std::uint16_t* out) {
    // Every row read lies inside the stored image: rows beyond it repeat its last row, pixels
    // beyond its width the row's last pixel.
    const std::int64_t absolute = std::clamp<std::int64_t>(g.y0 + row, 0, std::max(0, g.image.height - 1));
    // With width 100, x0 90 and 15 pixels asked for, 10 are read and the last of them is repeated
    // 5 times.
    const std::int64_t x0 = std::min<std::int64_t>(g.x0, std::max(0, g.image.width - 1));
    const std::int64_t n = std::clamp<std::int64_t>(pixels, 0, g.image.width - x0);
    // No pixels to read, as in an image without width, counts as a failure, which also keeps the
    // padding below from reaching before the buffer.
    if (n <= 0) return false;
    const std::int64_t target = (absolute * g.image.width + x0) * kPixelBytes;
    // The distance is relative to the end of the previous read. It is negative when the last row
    // is repeated, which steps back over bytes already read.
    if (files_.read(kWorkFullImage, out, static_cast<std::size_t>(n * kPixelBytes), target - position_, SeekFrom::Current) != 0)
        return false;
    // Moved on only after a successful read.
    position_ = target + n * kPixelBytes;
    for (std::int64_t p = n; p < pixels; ++p) std::memcpy(out + p * kChannels, out + (n - 1) * kChannels, kPixelBytes);
    return true;
}

namespace {
std::uint32_t rowsWanted(std::int32_t cropHeight, const StoredFrameRead& r) {
    // Tested first because the subtraction below is unsigned and would wrap for a firstRow past
    // the crop. With 100 crop rows, firstRow 90 and 32 rows asked for, 10 are made.
    if (static_cast<std::int64_t>(r.firstRow) >= cropHeight) return 0;
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(cropHeight) - r.firstRow, r.rows);
}
} // namespace

StatusCode StoredFrameReader::copyRows(const Geometry& g, StoredFrameRead& r) {
    // A prescan reads the full stored width and picks pixels from it. The other copies run at
    // ratio 1 with step 1, so the crop's width is enough.
    const std::int64_t pixels = action_ == ACTION_PRESCAN ? g.image.width : g.cropWidth;
    const std::uint32_t wanted = rowsWanted(g.cropHeight, r);
    for (std::uint32_t k = 0; k < wanted; ++k) {
        if (!readRow(g, storedRow_, pixels, r.rowBuffer)) return STATUS_FILE_ERROR;
        // Output rows are spaced by the widened width, so the buffer needs room for at least 24
        // pixels a row even when the job's crop is narrower.
        std::uint16_t* out = r.output + static_cast<std::size_t>(k) * g.cropWidth * kChannels;
        for (std::int64_t j = 0; j < g.cropWidth; ++j) {
            // Columns past the pixels read repeat the last one.
            const std::int64_t x = std::min(j * g.r.step, pixels - 1);
            std::memcpy(out + j * kChannels, r.rowBuffer + x * kChannels, kPixelBytes);
        }
        storedRow_ += g.r.step;
    }
    return STATUS_OK;
}

StatusCode StoredFrameReader::averageRows(const Geometry& g, StoredFrameRead& r) {
    // The step is half the ratio here, so 2 × s stored pixels make one output pixel: at ratio 8
    // the samples lie 4 apart and the next output pixel starts 8 further on.
    const std::int64_t s = g.r.step;
    const auto span = std::max<std::int64_t>(1, static_cast<std::int64_t>(g.cropWidth * g.r.ratio));
    std::uint16_t* a = r.rowBuffer;
    // Both stored rows share the row buffer, one span after the other.
    std::uint16_t* b = r.rowBuffer + span * kChannels;
    const std::uint32_t wanted = rowsWanted(g.cropHeight, r);
    for (std::uint32_t k = 0; k < wanted; ++k) {
        if (!readRow(g, storedRow_, span, a) || !readRow(g, storedRow_ + s, span, b)) return STATUS_FILE_ERROR;
        std::uint16_t* out = r.output + static_cast<std::size_t>(k) * g.cropWidth * kChannels;
        for (std::int64_t j = 0; j < g.cropWidth; ++j) {
            const std::int64_t x = std::min(2 * s * j, span - 1) * kChannels;
            const std::int64_t xs = std::min(2 * s * j + s, span - 1) * kChannels;
            for (int c = 0; c < kChannels; ++c) {
                // Each of the three halvings rounds down: an upper pair of 10 and 13 gives 11, a
                // lower pair of 20 and 21 gives 20, and the result is 15. The sums are formed as
                // int, so two 16-bit samples cannot overflow.
                const auto lower = static_cast<std::uint16_t>((b[x + c] + b[xs + c]) >> 1);
                const auto upper = static_cast<std::uint16_t>((a[xs + c] + a[x + c]) >> 1);
                out[j * kChannels + c] = static_cast<std::uint16_t>((lower + upper) >> 1);
            }
        }
        storedRow_ += 2 * s;
    }
    return STATUS_OK;
}

// Marks the grid position each output pixel falls on. At ratio 5.5 and step 2 these are 0, 2, 5, 8
// and so on. One table serves columns and rows, as both use the same ratio, hence the larger of
// the two sizes. The step never exceeds the ratio, so no two output pixels share a position and
// the n-th mark belongs to output pixel n.
void StoredFrameReader::markGridPositions(const Geometry& g, const MemBlock& grid) const {
    auto* table = static_cast<std::uint8_t*>(grid.ptr);
    std::memset(table, 0, grid.size);
    const std::int64_t count = std::max(g.cropWidth, g.cropHeight);
    for (std::int64_t n = 0; n < count; ++n) {
        const auto p = static_cast<std::int64_t>(n * g.r.ratio / g.r.step);
        // Positions beyond the table are left out; the resampling treats them as unmarked.
        if (p >= 0 && static_cast<std::uint64_t>(p) < grid.size) ++table[p];
    }
}

StatusCode StoredFrameReader::resampleRows(const Geometry& g, StoredFrameRead& r, bool coarse) {
    const std::int64_t step = g.r.step;
    // One grid step in units of 1/256 stored pixel; the two weights of a blend add up to it.
    const std::uint32_t m = 256u * static_cast<std::uint32_t>(step);
    // How far the blend moves on per output pixel, whole steps left out. At ratio 5.5 and step 2
    // it is 1 × 256 + 128 = 384 of 512: output pixel 1 lies at 5.5, which is 1.5 pixels or 384
    // units past grid position 2.
    const std::uint32_t inc = static_cast<std::uint32_t>(g.r.intPart % step) * 256u + g.r.frac;
    // Filled once per image, so later requests must bring the same table with its contents
    // untouched.
    if (r.firstRow == 0) markGridPositions(g, r.gridTable);
    const auto* grid = static_cast<const std::uint8_t*>(r.gridTable.ptr);
    auto marked = [&](std::int64_t gridIndex) {
        return gridIndex >= 0 && static_cast<std::uint64_t>(gridIndex) < r.gridTable.size && grid[gridIndex] != 0;
    };
    std::int64_t span = static_cast<std::int64_t>((g.cropWidth - 1) * g.r.ratio) + 2 * step;
    // Cut to what the stored image has right of the origin, but at least one pixel.
    span = std::max<std::int64_t>(1, std::min<std::int64_t>(span, g.image.width - g.x0));
    const std::int64_t lastRow = g.image.height - g.y0 - 1;  // K

    // Columns: stored positions c = 0, step, … (thinned pixels k = 0, 1, … when coarse). A thinned
    // pixel is the mean of stored pixels k × step and (k + 1) × step; it is formed only where a
    // column uses it. Where a row has too few pixels to thin, pixel k stays as it was read.
    const std::int64_t perStep = span / step;
    const std::int64_t thinned = perStep - 1;                     // thinned pixels of a row
    // When coarse, a column also needs the thinned pixel to its right, so the last thinned pixel
    // starts no column. A span of 22 at step 4 has 5 stored positions, 4 thinned pixels and 3
    // columns.
    const std::int64_t columns = coarse ? thinned - 1 : (span + step - 1) / step;
    const std::int64_t last = coarse ? std::max<std::int64_t>(0, thinned - 1) : span - 1;
    struct Source {
        std::uint32_t first, second;  // sample offsets of the two stored pixels averaged (the same one twice: no thinning)
    };
    auto source = [&](std::int64_t k) -> Source {
        // This bound keeps the second stored pixel, (k + 1) × step, inside the span that was read.
        if (coarse && k + 2 <= perStep)
            return {static_cast<std::uint32_t>(k * step * kChannels), static_cast<std::uint32_t>((k + 1) * step * kChannels)};
        return {static_cast<std::uint32_t>(k * kChannels), static_cast<std::uint32_t>(k * kChannels)};
    };

    // The output columns, the same on every row: each marked column gives the next output pixel,
    // blended towards its right neighbour; once the marked columns run out, the rest take the
    // last pixel of the span unblended.
    struct Column {
        Source at, next;
        std::uint32_t q;
    };
    std::vector<Column> cols;
    cols.reserve(static_cast<std::size_t>(std::max(0, g.cropWidth)));
    for (std::int64_t k = 0; k < columns && static_cast<std::int64_t>(cols.size()) < g.cropWidth; ++k) {
        if (!marked(k)) continue;
        // The number of columns so far is the output pixel's index, so the weight follows from it
        // without a running sum that could drift.
        const auto q = static_cast<std::uint32_t>((static_cast<std::uint64_t>(cols.size()) * inc) % m);
        const std::int64_t at = coarse ? k : k * step, next = coarse ? k + 1 : k * step + step;
        cols.push_back({source(std::min(at, last)), source(std::min(next, last)), q});
    }
    while (static_cast<std::int64_t>(cols.size()) < g.cropWidth) cols.push_back({source(last), source(last), 0});

    // Each stored row is read once and brought to the output's columns once; the three rows last
    // brought are kept for the next output rows, also across requests of the image.
    const std::size_t rowSamples = static_cast<std::size_t>(g.cropWidth) * kChannels;
    // Kept rows are also dropped when the width changes, since they were laid out for other
    // columns.
    if (r.firstRow == 0 || horizontal_.size() != 3 * rowSamples) {
        horizontal_.assign(3 * rowSamples, 0);
        horizontalRow_.fill(-1);
    }
    auto bringRow = [&](std::int64_t row, std::uint16_t* h, auto divide) {
        std::uint16_t* raw = r.rowBuffer;
        if (!readRow(g, row, span, raw)) return false;
        for (const Column& col : cols) {
            const std::uint16_t *a0 = raw + col.at.first, *a1 = raw + col.at.second;
            const std::uint16_t *b0 = raw + col.next.first, *b1 = raw + col.next.second;
            // The weights add up to m, at most 256 × 255, so a weighted sum of 16-bit samples
            // still fits 32 bits. With m 512 and q 384, values 100 and 200 give (100 × 128 + 200 ×
            // 384) / 512 = 175.
            const std::uint32_t wa = m - col.q, wb = col.q;
            static_assert(kChannels == 3);
            h[0] = static_cast<std::uint16_t>(divide(((a0[0] + a1[0]) >> 1) * wa + ((b0[0] + b1[0]) >> 1) * wb));
            h[1] = static_cast<std::uint16_t>(divide(((a0[1] + a1[1]) >> 1) * wa + ((b0[1] + b1[1]) >> 1) * wb));
            h[2] = static_cast<std::uint16_t>(divide(((a0[2] + a1[2]) >> 1) * wa + ((b0[2] + b1[2]) >> 1) * wb));
            h += kChannels;
        }
        return true;
    };
    // The rows' horizontal values, in ascending rows: the stored image is read forward only.
    const std::uint16_t* use[3] = {};
    // Points use[] at the wanted rows and reads only those not held yet. Consecutive output rows
    // often share stored rows, which saves reading them again.
    auto takeRows = [&](const std::int64_t* wanted, int count, auto divide) {
        // Places holding a wanted row are marked before any reading, so that a new row cannot
        // overwrite one needed in the same call. At most three distinct rows are wanted, so a
        // missing one always finds a free place.
        bool keep[3] = {false, false, false};
        for (int k = 0; k < count; ++k)
            for (int b = 0; b < 3; ++b)
                if (horizontalRow_[static_cast<std::size_t>(b)] == wanted[k]) keep[b] = true;
        for (int k = 0; k < count; ++k) {
            int b = 0;
            while (b < 3 && horizontalRow_[static_cast<std::size_t>(b)] != wanted[k]) ++b;
            if (b == 3) {
                b = 0;
                while (keep[b]) ++b;
                // Cleared before the read: if that fails, the half-written place is not taken for
                // a valid row later.
                horizontalRow_[static_cast<std::size_t>(b)] = -1;
                if (!bringRow(wanted[k], horizontal_.data() + static_cast<std::size_t>(b) * rowSamples, divide)) return false;
                horizontalRow_[static_cast<std::size_t>(b)] = wanted[k];
                keep[b] = true;
            }
            use[k] = horizontal_.data() + static_cast<std::size_t>(b) * rowSamples;
        }
        return true;
    };

    const std::uint32_t wanted = rowsWanted(g.cropHeight, r);
    auto walk = [&](auto divide) {
        std::uint32_t made = 0;
        while (made < wanted) {
            const std::int64_t e = storedRow_;
            // The vertical counterpart of a column's q, from the output row's index in the whole
            // image, so it carries on across requests.
            const std::uint32_t p = static_cast<std::uint32_t>((static_cast<std::uint64_t>(rowsMade_) * inc) % m);
            std::uint16_t* out = r.output + static_cast<std::size_t>(made) * rowSamples;
            // Too few stored rows are left to blend. The last row then serves for this and all
            // further output rows, marked or not, which also guarantees that the loop ends.
            const bool single = coarse ? e + 2 * step > lastRow : e + step > lastRow;
            // No output row falls on this grid position, so it is passed over without being read.
            if (!single && !marked(e / step)) {
                storedRow_ += step;
                continue;
            }
            const std::int64_t rows[3] = {single ? lastRow : e, e + step, e + 2 * step};
            if (!takeRows(rows, single ? 1 : coarse ? 3 : 2, divide)) return STATUS_FILE_ERROR;
            if (single) {
                std::memcpy(out, use[0], rowSamples * sizeof(std::uint16_t));
            } else if (!coarse) {
                for (std::size_t i = 0; i < rowSamples; ++i)
                    out[i] = static_cast<std::uint16_t>(divide(use[0][i] * (m - p) + use[1][i] * p));
            } else {
                for (std::size_t i = 0; i < rowSamples; ++i) {
                    // Rows are thinned as columns are: the two means of neighbouring stored rows
                    // are formed first and then blended. That is why three rows are needed here
                    // and two in the finer case.
                    const std::uint32_t upper = (use[0][i] + use[1][i]) >> 1, lower = (use[1][i] + use[2][i]) >> 1;
                    out[i] = static_cast<std::uint16_t>(divide(upper * (m - p) + lower * p));
                }
            }
            ++made;
            ++rowsMade_;
            storedRow_ += step;
        }
        return STATUS_OK;
    };
    // M is a power of two for every final scan: the divisions become shifts there.
    if ((m & (m - 1)) == 0) {
        // A step of 2 gives m = 512 and a shift of 9.
        const int shift = std::countr_zero(m);
        return walk([shift](std::uint32_t x) { return x >> shift; });
    }
    // An index scan at ratio 3 has step 3 and m = 768, which needs a true division.
    return walk([m](std::uint32_t x) { return x / m; });
}

} // namespace pexora::scanlib
