// One grain/colour-restoration engine. It owns no image memory: its work memory comes from the
// library's pool during DRAGInit, and every row it reads or writes goes through the library's
// row callbacks. A pass is run in steps; each DRAGProcess does at most the asked number of
// rows, so the library sees a stop request between steps.
//
// Statistics pass: image 0 (the frame, reduced) is read forward once inside its window; the
// percentiles, grey points and grain of its channels go to image 1, the statistics image.
// Restoration pass: image 0 (the crop) is read forward once and copied into image 1, the work
// image, with 24 mirrored pixels around it; then the work image is smoothed (grain) and mapped
// (colour) row block by row block into image 3. Image 2 is the frame's statistics image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kits/drag/frame_statistics.h"
#include "pexora/kit_records.h"

namespace pexora::kits::drag {

// Rows per step the library asks for; the pool is sized for steps of at most this many rows.
inline constexpr int kPreferredStepRows = 200;
// Mirrored border of the work image on each side; one step's buffer holds a whole border.
inline constexpr int kWorkBorder = 24;
static_assert(kWorkBorder <= kPreferredStepRows);

class DragEngine {
public:
    int32_t init(const DragMainRecord& record, DragAnswer& answer, int32_t& detail);
    int32_t setStatisticsImage(const DragImageDesc& image);
    int32_t begin(int32_t& detail);
    int32_t process(int32_t rows, int32_t& percent, int32_t& detail);
    bool complete() const { return state_ == State::Done; }
    int32_t abort(int32_t& detail);
    int32_t end(int32_t& detail);

private:
    enum class State { Idle, Ready, Running, Done, Failed, Aborted };
    enum class Phase { ReadStatistics, Copy, PadTop, PadBottom, Smooth, Measure };

    struct PoolBlock {
        void* address;
        std::uint32_t size;
    };

    bool validRecord(const DragMainRecord& record) const;
    // Pool blocks of the pass for steps of `rows` rows, in allocation order.
    std::vector<std::uint64_t> blockSizes(int rows) const;
    int32_t reservePool(int32_t& detail);
    void releasePool();

    int32_t fail(int32_t code, int32_t reason, int32_t& detail);
    int32_t supply(const DragImageDesc& image, int x0, int x1, int y0, int y1, std::uint16_t* to);
    int32_t accept(const DragImageDesc& image, int x0, int x1, int y0, int y1,
                   const std::uint16_t* from);

    int32_t measureStep(int rows);
    int32_t readStatistics();
    int32_t copyStep(int rows);
    int32_t padStep(bool top);
    int32_t smoothStep(int rows);
    int percentDone() const;

    State state_ = State::Idle;
    int32_t failure_ = DRAG_ERR_FAILED;
    int32_t failureDetail_ = DRAG_DETAIL_NONE;
    DragMainRecord record_{};
    bool statisticsImageSet_ = false;
    std::vector<PoolBlock> pool_;

    Phase phase_ = Phase::Measure;
    int row_ = 0;  // next row of the current phase
    std::array<double, kChannels> grainDeviation_{};
};

}  // namespace pexora::kits::drag
