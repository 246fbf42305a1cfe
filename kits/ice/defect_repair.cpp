/*
 * Marks dust and scratches from the infrared sample and fills them from the surrounding colour.
 * ClearFilmLevel supplies the median from which a caller derives the threshold for configure().
 * Each repair() then runs buildMask() once for the strip and its context, followed by repairRow()
 * for each output row. The mask and its row range pass between those steps as members, so
 * repairRow() and cell() are valid only for the strip last masked.
 */
#include "kits/ice/defect_repair.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pexora::kits::ice {

namespace {

// Must stay in ascending order of level: settingForLevel() takes the first entry not below the
// request. Level 3 gets the entry for 5, and 12 falls back to the last one.
constexpr std::array<LevelSetting, 3> kLevels{{
    {0, 0.50, 1},   // light: only clearly opaque specks
    {5, 0.65, 1},
    {10, 0.80, 2},  // strong: faint specks too, with a wider rim
}};

struct Direction {
    int dx;
    int dy;
    double unit;  // distance of one step
};

constexpr double kDiagonal = 1.4142135623730951;
// kOppositeDirections refers to these entries by position, so reordering them would pair
// directions that do not form a line.
constexpr std::array<Direction, 8> kDirections{{
    {1, 0, 1.0}, {-1, 0, 1.0}, {0, 1, 1.0}, {0, -1, 1.0},
    {1, 1, kDiagonal}, {-1, 1, kDiagonal}, {1, -1, kDiagonal}, {-1, -1, kDiagonal},
}};

// The lines through a pixel, as pairs of opposite directions.
constexpr std::array<std::pair<std::size_t, std::size_t>, 4> kOppositeDirections{{{0, 1}, {2, 3}, {4, 7}, {5, 6}}};
// Ends that differ by about this much (summed over the colours) count as alike.
constexpr double kAlikeEnds = 768.0;

bool isLevelSample(std::uint16_t ir) { return ir != kBorderInfrared && ir != kNoInfrared; }

}  // namespace

LevelSetting settingForLevel(int level) {
    for (const auto& setting : kLevels)
        if (level <= setting.level) return setting;
    return kLevels.back();
}

ClearFilmLevel::ClearFilmLevel() : bins_(std::size_t{1} << (16 - kShift), 0) {}

void ClearFilmLevel::addRow(const std::uint16_t* pixels, int width) {
    for (int x = 0; x < width; ++x) {
        const std::uint16_t ir = pixels[4 * x + 3];
        if (!isLevelSample(ir)) continue;
        ++bins_[ir >> kShift];
        ++count_;
    }
}

std::uint16_t ClearFilmLevel::level() const {
    if (count_ == 0) return 0;
    // Rank of the lower median, counted from one. For samples 1000, 2000 and 3000 it is 2, which
    // is reached in bin 125, and the result is that bin's middle, 125 * 16 + 8 = 2008.
    const std::uint64_t half = (count_ + 1) / 2;
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
        seen += bins_[bin];
        if (seen >= half) return static_cast<std::uint16_t>((bin << kShift) + (1 << (kShift - 1)));
    }
    return 0xFFFF;
}

void DefectRepair::configure(std::uint16_t threshold, int dilation) {
    threshold_ = threshold;
    // kContextRows allows for no more than kMaxDilation rows of growth, so a larger value would
    // need rows the caller was not asked for.
    dilation_ = std::clamp(dilation, 0, kMaxDilation);
}

void DefectRepair::reserve(int width, int rows) {
    const auto w = static_cast<std::size_t>(width);
    const auto maskRows = static_cast<std::size_t>(rows + 2 * kVerticalReach);
    mask_.reserve(maskRows * w);
    raw_.reserve((maskRows + 2 * kMaxDilation) * w);
}

// Takes image coordinates and does no range check: y must lie in [maskFirst_, maskEnd_) and x in
// [0, width_).
Cell DefectRepair::cell(int x, int y) const {
    return mask_[static_cast<std::size_t>(y - maskFirst_) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void DefectRepair::buildMask(const RowSource& in, int begin, int end) {
    width_ = in.width;
    // Both ranges are cut to the rows supplied. For output rows 100..131 and dilation 2, the mask
    // covers 92..139 and the raw defects 90..141, so specks just outside the mask still grow into
    // it.
    maskFirst_ = std::max(in.firstRow, begin - kVerticalReach);
    maskEnd_ = std::min(in.endRow(), end + kVerticalReach);
    const int rawFirst = std::max(in.firstRow, maskFirst_ - dilation_);
    const int rawEnd = std::min(in.endRow(), maskEnd_ + dilation_);
    const auto w = static_cast<std::size_t>(width_);

    // Defects before dilation, already grown along the row.
    raw_.assign(static_cast<std::size_t>(rawEnd - rawFirst) * w, 0);
    for (int y = rawFirst; y < rawEnd; ++y) {
        const std::uint16_t* row = in.row(y);
        std::uint8_t* grown = &raw_[static_cast<std::size_t>(y - rawFirst) * w];
        for (int x = 0; x < width_; ++x) {
            const std::uint16_t ir = row[4 * x + 3];
            // The comparison is strict: infrared equal to the threshold is kept. Border and
            // no-infrared samples never start a defect, however low the value.
            if (threshold_ == 0 || !isLevelSample(ir) || ir >= threshold_) continue;
            const int from = std::max(0, x - dilation_);
            const int to = std::min(width_ - 1, x + dilation_);
            // Growth along the row happens here and growth across rows in the loop below, so
            // together a single pixel becomes a square, 5 x 5 for dilation 2.
            std::fill(grown + from, grown + to + 1, std::uint8_t{1});
        }
    }

    mask_.assign(static_cast<std::size_t>(maskEnd_ - maskFirst_) * w, Cell::Source);
    masked_ = 0;
    for (int y = maskFirst_; y < maskEnd_; ++y) {
        const std::uint16_t* row = in.row(y);
        Cell* cells = &mask_[static_cast<std::size_t>(y - maskFirst_) * w];
        const int from = std::max(rawFirst, y - dilation_);
        const int to = std::min(rawEnd - 1, y + dilation_);
        for (int x = 0; x < width_; ++x) {
            // Tested before the defects so that dilation cannot spread onto the border, whose
            // colour must not be filled or used as a source.
            if (row[4 * x + 3] == kBorderInfrared) {
                cells[x] = Cell::Border;
                continue;
            }
            for (int yy = from; yy <= to; ++yy) {
                if (raw_[static_cast<std::size_t>(yy - rawFirst) * w + static_cast<std::size_t>(x)]) {
                    cells[x] = Cell::Defect;
                    // Context rows are left out, or neighbouring strips would count the same pixel
                    // again.
                    if (y >= begin && y < end) ++masked_;
                    break;
                }
            }
        }
    }
}

// Fills read only Source pixels, whose colour no fill changes, and write only three samples,
// leaving infrared alone. That is why the output may be the input itself.
void DefectRepair::repairRow(const RowSource& in, int y, std::uint16_t* out, int outStride) {
    const std::uint16_t* row = in.row(y);
    for (int x = 0; x < width_; ++x) {
        const std::uint16_t* pixel = row + 4 * x;
        std::uint16_t* target = out + outStride * x;
        if (cell(x, y) != Cell::Defect) {
            if (target != pixel) std::copy(pixel, pixel + 3, target);
            continue;
        }
        // The first unmasked pixel in each of eight directions.
        struct Found {
            bool found = false;
            double distance = 0;
            std::array<double, 3> value{};
        };
        std::array<Found, 8> found{};
        for (std::size_t d = 0; d < kDirections.size(); ++d) {
            const Direction& dir = kDirections[d];
            // The mask extends only kVerticalReach rows beyond the strip, so diagonals share that
            // limit; only a search along the row can go further.
            const int reach = dir.dy == 0 ? kHorizontalReach : kVerticalReach;
            for (int step = 1; step <= reach; ++step) {
                const int sx = x + dir.dx * step;
                const int sy = y + dir.dy * step;
                if (sx < 0 || sx >= width_ || sy < maskFirst_ || sy >= maskEnd_) break;
                const Cell c = cell(sx, sy);
                // The border ends a search, while defect pixels are stepped over until a Source
                // pixel turns up.
                if (c == Cell::Border) break;
                if (c == Cell::Defect) continue;
                const std::uint16_t* source = in.row(sy) + 4 * sx;
                found[d] = {true, dir.unit * step, {double(source[0]), double(source[1]), double(source[2])}};
                break;
            }
        }
        // Along each line through the pixel whose two ends were found: the linear interpolation
        // between them, weighted by how alike the ends are, so that a speck on an edge is filled
        // along the edge rather than across it. Without such a line, the inverse-distance mean.
        double weight = 0.0;
        std::array<double, 3> sum{0.0, 0.0, 0.0};
        for (const auto& [a, b] : kOppositeDirections) {
            const Found& p = found[a];
            const Found& q = found[b];
            if (!p.found || !q.found) continue;
            double unlike = 0;
            for (int ch = 0; ch < 3; ++ch) unlike += std::abs(p.value[ch] - q.value[ch]);
            // Identical ends weigh 1 / 768². A summed difference of 768 cuts that to a quarter,
            // and 7680 to 1/121, so the line with the best agreement dominates.
            const double w = 1.0 / ((unlike + kAlikeEnds) * (unlike + kAlikeEnds));
            // Each end is multiplied by the other's distance, which favours the nearer one: 1000
            // at distance 1 and 1600 at distance 3 give (3000 + 1600) / 4 = 1150.
            for (int ch = 0; ch < 3; ++ch)
                sum[static_cast<std::size_t>(ch)] += w * (p.value[ch] * q.distance + q.value[ch] * p.distance) / (p.distance + q.distance);
            weight += w;
        }
        // Line weights are strictly positive, so exactly zero means that no line had both ends.
        // Single ends then count by 1 / distance, where distance is at least 1.
        if (weight == 0.0) {
            for (const Found& f : found) {
                if (!f.found) continue;
                const double w = 1.0 / f.distance;
                for (int ch = 0; ch < 3; ++ch) sum[static_cast<std::size_t>(ch)] += w * f.value[ch];
                weight += w;
            }
        }
        // Nothing was found in any direction, so the pixel keeps its own colour and the division
        // below never sees a zero weight.
        if (weight == 0.0) {
            if (target != pixel) std::copy(pixel, pixel + 3, target);
            continue;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const double v = std::floor(sum[static_cast<std::size_t>(ch)] / weight + 0.5);
            target[ch] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
        }
    }
}

}  // namespace pexora::kits::ice
