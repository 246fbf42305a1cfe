// Infrared dust and scratch repair on rows of interleaved red, green, blue, infrared 16-bit
// pixels. Dust and scratches block infrared light while the colour dyes let it through, so a
// pixel whose infrared falls well below the clear-film level marks a defect; the mask is
// dilated to cover the soft rim of each speck and every masked pixel is filled from the
// nearest unmasked pixels around it, mostly along the line through it whose two ends agree best
// (along an edge of the picture, not across it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pexora::kits::ice {

// Infrared value 0 marks the frame border cleared by the caller; 0x8000 everywhere means the
// film was scanned without usable infrared. Neither is a defect nor a level sample.
inline constexpr std::uint16_t kBorderInfrared = 0;
inline constexpr std::uint16_t kNoInfrared = 0x8000;

// How far a masked pixel looks for unmasked pixels: across rows, and along its own row.
inline constexpr int kVerticalReach = 8;
inline constexpr int kHorizontalReach = 32;
inline constexpr int kMaxDilation = 2;
// Rows of context a strip of output needs above and below it.
inline constexpr int kContextRows = kVerticalReach + kMaxDilation;

struct LevelSetting {
    int level;            // the parameter record's defect-correction level
    double keepFraction;  // infrared below keepFraction x clear level is a defect
    int dilation;         // mask growth in pixels
};

// The three levels the library asks for; any other value takes the nearest one above.
LevelSetting settingForLevel(int level);

// Running estimate of the clear-film infrared level: the median of every valid infrared
// sample seen so far.
class ClearFilmLevel {
public:
    ClearFilmLevel();
    void addRow(const std::uint16_t* pixels, int width);
    // 0 while no valid sample has been seen.
    std::uint16_t level() const;

private:
    static constexpr int kShift = 4;  // 4096 bins of 16 levels
    std::vector<std::uint64_t> bins_;
    std::uint64_t count_ = 0;
};

// Rows firstRow .. firstRow + rows.size() - 1 of an image of `width` pixels, 4 samples each.
struct RowSource {
    std::vector<const std::uint16_t*> rows;
    int firstRow = 0;
    int width = 0;

    int endRow() const { return firstRow + static_cast<int>(rows.size()); }
    const std::uint16_t* row(int y) const { return rows[static_cast<std::size_t>(y - firstRow)]; }
};

enum class Cell : std::uint8_t { Source, Defect, Border };

// The repair of rows [begin, end): builds the mask over the rows the fill can reach and writes
// the repaired red, green and blue of those rows. Unmasked pixels are copied unchanged.
class DefectRepair {
public:
    // threshold: infrared below it (and valid) is a defect; 0 disables the mask.
    void configure(std::uint16_t threshold, int dilation);
    // Sizes the work memory for strips of up to `rows` output rows, so repairs allocate nothing.
    void reserve(int width, int rows);

    // out(y) points to the first sample of output row y; outStride is samples per pixel
    // (3 for output buffers, 4 when repairing the input in place).
    template <class OutRow>
    void repair(const RowSource& in, int begin, int end, OutRow out, int outStride) {
        buildMask(in, begin, end);
        for (int y = begin; y < end; ++y) repairRow(in, y, out(y), outStride);
    }

    // Pixels of the last repair that were masked (for tests and statistics).
    std::size_t maskedCount() const { return masked_; }

private:
    void buildMask(const RowSource& in, int begin, int end);
    void repairRow(const RowSource& in, int y, std::uint16_t* out, int outStride);
    Cell cell(int x, int y) const;

    std::uint16_t threshold_ = 0;
    int dilation_ = 0;
    int maskFirst_ = 0;
    int maskEnd_ = 0;
    int width_ = 0;
    std::vector<Cell> mask_;
    std::vector<std::uint8_t> raw_;
    std::size_t masked_ = 0;
};

}  // namespace pexora::kits::ice
