/*
 * Runs a statistics or a restoration pass as a state machine over memory and rows that belong to
 * the host. init checks the record and takes the pool blocks, setStatisticsImage names the output
 * of a statistics pass, begin starts the run, and each process call does one step until the state
 * is Done; end hands the blocks back. The steps find their buffers by position in pool_, so the
 * block enums and blockSizes must keep the same order. Progress lives in phase_ and row_, and a
 * failure is stored and repeated by later process calls until abort or end.
 */
#include "kits/drag/drag_engine.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "kits/drag/restoration_filters.h"

namespace pexora::kits::drag {

namespace {

// Every block is a multiple of this, so blocks stay aligned for 32-bit counts.
constexpr std::uint64_t kPoolAlignment = 16;
constexpr std::uint64_t kHistogramBytes = kChannels * kHistogramBins * sizeof(std::uint32_t);
constexpr std::uint64_t kStatisticsBytes = kStatisticsSamples * sizeof(std::uint16_t);

// Pool blocks of each pass, in allocation order.
enum StatisticsBlock { kMeasureRows, kValueHistogram, kDifferenceHistogram, kStatisticsOut };
// The values index pool_. The first two blocks are reused: kWorkRows takes the input rows while
// copying and the grain context while smoothing, and kResultRows takes the padded rows, then the
// border rows, then the smoothed output.
enum RestorationBlock { kWorkRows, kResultRows, kStatisticsIn, kColourTables, kSmoothingSums };

// Rounds up to the next multiple: 16 stays 16, 17 becomes 32.
std::uint64_t aligned(std::uint64_t bytes) {
    return (bytes + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
}

// Windows are half open, so x1 may equal the width. Empty windows are refused, which also keeps
// percentDone from dividing by zero.
bool validWindow(const DragImageDesc& d) {
    return d.x0 >= 0 && d.x0 < d.x1 && d.x1 <= d.width && d.y0 >= 0 && d.y0 < d.y1 &&
           d.y1 <= d.height;
}

bool validImage(const DragImageDesc& d, int channels) {
    return d.width > 0 && d.height > 0 && d.channels == channels && validWindow(d);
}

bool wholeWindow(const DragImageDesc& d) {
    return d.x0 == 0 && d.y0 == 0 && d.x1 == d.width && d.y1 == d.height;
}

// Reverses the row order of planar rows in place (the mirrored border above and below).
void reverseRows(std::uint16_t* planar, int rows, int columns) {
    // Samples are planar, so each channel is reversed within its own plane. With 3 rows, rows 0
    // and 2 change places and row 1 stays.
    const auto plane = static_cast<std::size_t>(rows) * columns;
    for (int c = 0; c < kChannels; ++c)
        for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(planar + c * plane + static_cast<std::size_t>(top) * columns,
                             planar + c * plane + static_cast<std::size_t>(top + 1) * columns,
                             planar + c * plane + static_cast<std::size_t>(bottom) * columns);
}

}  // namespace

// The later steps call the callbacks and use the image geometry without checking again, so
// whatever they rely on has to be refused here. The record size is compared first, before any
// other field is interpreted.
bool DragEngine::validRecord(const DragMainRecord& r) const {
    if (r.recordSize != sizeof(DragMainRecord)) return false;
    // The depth is used as a shift count for the table size and in 16 - bitsPerSample, which must
    // not go negative.
    if (r.bitsPerSample < 8 || r.bitsPerSample > 16) return false;
    if (!r.supplyRows || !r.acceptRows || !r.poolAlloc || !r.poolFree || !r.poolQuery) return false;
    if (r.passKind == DRAG_PASS_STATISTICS) return validImage(r.statisticsImages[0], kChannels);
    if (r.passKind != DRAG_PASS_RESTORATION) return false;

    const DragImageDesc& in = r.restorationImages[0];
    const DragImageDesc& work = r.restorationImages[1];
    const DragImageDesc& statistics = r.restorationImages[2];
    const DragImageDesc& out = r.restorationImages[3];
    if (!validImage(in, kChannels) || !wholeWindow(in)) return false;
    // The mirrored border is taken from the image itself, so it needs as many pixels.
    if (in.width < kWorkBorder || in.height < kWorkBorder) return false;
    // The work image is the crop plus the border on each side, and its window marks the crop
    // inside it. A 100 x 80 crop needs a 148 x 128 work image with the window 24 to 124 across and
    // 24 to 104 down.
    if (!validImage(work, kChannels) || work.width != in.width + 2 * kWorkBorder ||
        work.height != in.height + 2 * kWorkBorder || work.x0 != kWorkBorder ||
        work.y0 != kWorkBorder || work.x1 != in.width + kWorkBorder ||
        work.y1 != in.height + kWorkBorder)
        return false;
    if (!validImage(statistics, 1) || statistics.width != kStatisticsWidth ||
        statistics.height != kStatisticsHeight)
        return false;
    return validImage(out, kChannels) && wholeWindow(out) && out.width == in.width &&
           out.height == in.height;
}

// Computes in 64 bits so that a very wide image gives a true large number, which reservePool can
// then refuse, instead of a wrapped small one.
std::vector<std::uint64_t> DragEngine::blockSizes(int rows) const {
    const auto r = static_cast<std::uint64_t>(rows);
    if (record_.passKind == DRAG_PASS_STATISTICS) {
        const DragImageDesc& frame = record_.statisticsImages[0];
        return {aligned(2ull * kChannels * r * static_cast<std::uint64_t>(frame.x1 - frame.x0)),
                aligned(kHistogramBytes), aligned(kHistogramBytes), aligned(kStatisticsBytes)};
    }
    const auto w = static_cast<std::uint64_t>(record_.restorationImages[0].width);
    // The first block is sized for the smoothing context, which is larger than the plain rows of a
    // copy step. The second is as wide as the work image because copying and padding write the
    // side borders too; it also holds the 24 border rows, as these are fewer than a full step.
    return {aligned(2ull * kChannels * (r + 2 * kGrainRadius) * (w + 2 * kGrainRadius)),
            aligned(2ull * kChannels * r * (w + 2 * kWorkBorder)), aligned(kStatisticsBytes),
            aligned((std::uint64_t{kChannels} << record_.bitsPerSample) * 2),
            aligned(2 * w * sizeof(std::int32_t))};
}

int32_t DragEngine::reservePool(int32_t& detail) {
    // The kit asks for exactly what steps of kPreferredStepRows rows need: smaller steps would
    // only slow the pass, and a stop request is seen between steps of that size anyway.
    const std::vector<std::uint64_t> sizes = blockSizes(kPreferredStepRows);
    std::uint64_t needed = 0;
    for (std::uint64_t size : sizes) needed += size;
    std::uint32_t granted = 0;
    // The range test must come first: it stops the evaluation before the casts to 32 bits could
    // cut the total short.
    if (needed > std::numeric_limits<std::uint32_t>::max() ||
        record_.poolQuery(static_cast<std::uint32_t>(needed), static_cast<std::uint32_t>(needed),
                          static_cast<std::uint32_t>(needed), &granted) != 0 ||
        granted < needed) {
        detail = DRAG_DETAIL_NO_POOL_MEMORY;
        return DRAG_ERR_POOL;
    }
    for (std::uint64_t size : sizes) {
        void* address = nullptr;
        if (record_.poolAlloc(&address, static_cast<std::uint32_t>(size)) != 0) {
            // Gives back the blocks already taken, so a reservation is either complete or leaves
            // pool_ empty.
            releasePool();
            detail = DRAG_DETAIL_NO_POOL_MEMORY;
            return DRAG_ERR_POOL;
        }
        pool_.push_back({address, static_cast<std::uint32_t>(size)});
    }
    return 0;
}

// Uses the callback in record_, so it must run before a new record replaces the one the blocks
// came from. With no blocks held it does nothing, which lets init and end call it unconditionally.
void DragEngine::releasePool() {
    // Last block first, so the pool gets its space back in one piece.
    for (auto it = pool_.rbegin(); it != pool_.rend(); ++it) record_.poolFree(it->address);
    pool_.clear();
}

int32_t DragEngine::init(const DragMainRecord& record, DragAnswer& answer, int32_t& detail) {
    detail = DRAG_DETAIL_NONE;
    if (state_ == State::Running || state_ == State::Done || state_ == State::Failed ||
        state_ == State::Aborted)
        return DRAG_ERR_FAILED;  // a begun pass is ended first
    // A new record defines the run. The blocks an earlier Init took without an End go back first,
    // through the callbacks they came from, so that none is lost to the host's pool.
    releasePool();
    // Set before the checks, so a record refused below leaves the engine Idle and begin will not
    // start on old settings.
    state_ = State::Idle;
    if (!validRecord(record) || answer.recordSize != sizeof(DragAnswer)) return DRAG_ERR_FAILED;
    // The record is copied, but its callbacks and image contexts are used in later calls and must
    // stay valid until the run is over.
    record_ = record;
    // An image named for an earlier run does not count for this one; it has to be set again after
    // each init.
    statisticsImageSet_ = false;
    // Tells the host how large an image to provide in setStatisticsImage, which accepts only this
    // size.
    if (record_.passKind == DRAG_PASS_STATISTICS) {
        answer.statisticsWidth = kStatisticsWidth;
        answer.statisticsHeight = kStatisticsHeight;
    }
    const int32_t reserved = reservePool(detail);
    if (reserved != 0) return reserved;
    state_ = State::Ready;
    return 0;
}

// Accepted only between init and begin. It fills image 1 of the engine's copy of the record, not
// of the caller's.
int32_t DragEngine::setStatisticsImage(const DragImageDesc& image) {
    if (state_ != State::Ready || record_.passKind != DRAG_PASS_STATISTICS) return DRAG_ERR_FAILED;
    if (!validImage(image, 1) || !wholeWindow(image) || image.width != kStatisticsWidth ||
        image.height != kStatisticsHeight)
        return DRAG_ERR_FAILED;
    record_.statisticsImages[1] = image;
    statisticsImageSet_ = true;
    return 0;
}

int32_t DragEngine::begin(int32_t& detail) {
    detail = DRAG_DETAIL_NONE;
    if (state_ != State::Ready) return DRAG_ERR_FAILED;
    if (record_.passKind == DRAG_PASS_STATISTICS && !statisticsImageSet_) return DRAG_ERR_FAILED;
    // The histograms and smoothing sums are accessed as 32-bit values in place. Block sizes are
    // multiples of 16, but the addresses are the host's choice, so they are checked before the
    // first use.
    for (const auto& block : pool_)
        if (reinterpret_cast<std::uintptr_t>(block.address) % alignof(std::uint32_t) != 0)
            return DRAG_ERR_FAILED;
    if (record_.passKind == DRAG_PASS_STATISTICS) {
        phase_ = Phase::Measure;
        row_ = record_.statisticsImages[0].y0;
        // The counts live in the pool blocks, not in the accumulator. This temporary clears them,
        // since fresh pool memory may hold anything, and measureStep later wraps the same blocks
        // again for each step.
        StatisticsAccumulator(
            {static_cast<std::uint32_t*>(pool_[kValueHistogram].address), kChannels * kHistogramBins},
            {static_cast<std::uint32_t*>(pool_[kDifferenceHistogram].address), kChannels * kHistogramBins},
            record_.bitsPerSample)
            .clear();
    } else {
        phase_ = Phase::ReadStatistics;
        row_ = 0;
    }
    failureDetail_ = DRAG_DETAIL_NONE;
    state_ = State::Running;
    return 0;
}

// Keeps code and reason, so that a caller who goes on calling process gets the same answer instead
// of a resumed pass.
int32_t DragEngine::fail(int32_t code, int32_t reason, int32_t& detail) {
    state_ = State::Failed;
    failure_ = code;
    failureDetail_ = reason;
    detail = reason;
    return code;
}

int32_t DragEngine::supply(const DragImageDesc& image, int x0, int x1, int y0, int y1,
                           std::uint16_t* to) {
    // The window record takes its right edge before its left one, unlike the parameters here;
    // swapping the two would hand the callback an inverted range.
    const DragRowWindow window{x1, x0, y0, y1};
    return record_.supplyRows(&window, reinterpret_cast<int16_t*>(to), image.context);
}

int32_t DragEngine::accept(const DragImageDesc& image, int x0, int x1, int y0, int y1,
                           const std::uint16_t* from) {
    const DragRowWindow window{x1, x0, y0, y1};
    return record_.acceptRows(&window, reinterpret_cast<const int16_t*>(from), image.context);
}

// Does one step of the current phase. A finished pass answers 100 percent without further work,
// and on failure percent is left as it was.
int32_t DragEngine::process(int32_t rows, int32_t& percent, int32_t& detail) {
    detail = DRAG_DETAIL_NONE;
    if (state_ == State::Failed) {
        detail = failureDetail_;
        return failure_;
    }
    if (state_ == State::Done) {
        percent = 100;
        return 0;
    }
    if (state_ != State::Running) return DRAG_ERR_FAILED;

    // The buffers are sized for kPreferredStepRows, so larger requests are cut down: 1000 becomes
    // 200. Zero or negative requests become 1, so each call still makes progress.
    const int step = std::clamp(rows, 1, kPreferredStepRows);
    int32_t result = 0;
    switch (phase_) {
    case Phase::Measure: result = measureStep(step); break;
    case Phase::ReadStatistics: result = readStatistics(); break;
    case Phase::Copy: result = copyStep(step); break;
    case Phase::PadTop: result = padStep(true); break;
    case Phase::PadBottom: result = padStep(false); break;
    case Phase::Smooth: result = smoothStep(step); break;
    }
    if (result > 0) return fail(DRAG_ERR_FAILED, result, detail);  // a callback's reason
    // A negative result is already an error code and is passed on as it is, with no callback
    // reason to report.
    if (result < 0) return fail(result, DRAG_DETAIL_NONE, detail);
    percent = percentDone();
    return 0;
}

int32_t DragEngine::measureStep(int rows) {
    const DragImageDesc& frame = record_.statisticsImages[0];
    // The last step takes what is left: a window of 450 rows runs as 200, 200 and 50.
    const int n = std::min(rows, frame.y1 - row_);
    auto* buffer = static_cast<std::uint16_t*>(pool_[kMeasureRows].address);
    StatisticsAccumulator accumulator(
        {static_cast<std::uint32_t*>(pool_[kValueHistogram].address), kChannels * kHistogramBins},
        {static_cast<std::uint32_t*>(pool_[kDifferenceHistogram].address), kChannels * kHistogramBins},
        record_.bitsPerSample);
    if (const int32_t r = supply(frame, frame.x0, frame.x1, row_, row_ + n, buffer)) return r;
    accumulator.addRows(buffer, n, frame.x1 - frame.x0);
    row_ += n;
    // The step that reads the last row carries straight on and writes the statistics image, so
    // Done means that the image has been accepted.
    if (row_ < frame.y1) return 0;

    auto* image = static_cast<std::uint16_t*>(pool_[kStatisticsOut].address);
    encodeStatistics(accumulator.result(record_.resolution), {image, kStatisticsSamples});
    if (const int32_t r = accept(record_.statisticsImages[1], 0, kStatisticsWidth, 0,
                                 kStatisticsHeight, image))
        return r;
    state_ = State::Done;
    return 0;
}

// Runs before any image row is read, because smoothing depends on the grain values and tables
// prepared here. Statistics that cannot be decoded fail the pass.
int32_t DragEngine::readStatistics() {
    auto* image = static_cast<std::uint16_t*>(pool_[kStatisticsIn].address);
    if (const int32_t r = supply(record_.restorationImages[2], 0, kStatisticsWidth, 0,
                                 kStatisticsHeight, image))
        return r;
    const auto stats = decodeStatistics({image, kStatisticsSamples});
    if (!stats) return DRAG_ERR_FAILED;
    if (record_.colourRestoration) {
        // The tables lie one after another, so channel c starts at c times 2 to the power of
        // bitsPerSample, the offset smoothStep uses.
        const std::size_t entries = std::size_t{kChannels} << record_.bitsPerSample;
        buildColourTables(*stats, record_.bitsPerSample, record_.colourLevel,
                          {static_cast<std::uint16_t*>(pool_[kColourTables].address), entries});
    }
    // Grain measured at a finer sampling than this pass is averaged down by the scan.
    const double toBits = static_cast<double>(1 << (16 - record_.bitsPerSample));
    // The factor never exceeds 1: a pass at the same or a finer resolution than the measurement
    // keeps the deviation, and an unknown resolution of 0 avoids the division.
    const double sampling = stats->resolution > 0 && record_.resolution < stats->resolution
        ? static_cast<double>(record_.resolution) / stats->resolution
        : 1.0;
    // At 12 bits toBits is 16, so a grain16 of 320 becomes 20; at half the measured resolution it
    // becomes 10.
    for (int c = 0; c < kChannels; ++c) grainDeviation_[c] = stats->grain16[c] / toBits * sampling;
    phase_ = Phase::Copy;
    row_ = 0;
    return 0;
}

int32_t DragEngine::copyStep(int rows) {
    const DragImageDesc& in = record_.restorationImages[0];
    const int w = in.width;
    const int n = std::min(rows, in.height - row_);
    auto* rowsIn = static_cast<std::uint16_t*>(pool_[kWorkRows].address);
    auto* padded = static_cast<std::uint16_t*>(pool_[kResultRows].address);
    if (const int32_t r = supply(in, 0, w, row_, row_ + n, rowsIn)) return r;

    const int pw = w + 2 * kWorkBorder;
    for (int c = 0; c < kChannels; ++c) {
        for (int y = 0; y < n; ++y) {
            // Planes are spaced by the n rows of this step, not by the full step size, so a short
            // last step is packed more tightly.
            const std::uint16_t* src = rowsIn + (static_cast<std::size_t>(c) * n + y) * w;
            std::uint16_t* dst = padded + (static_cast<std::size_t>(c) * n + y) * pw;
            for (int p = 0; p < kWorkBorder; ++p) {
                // The edge pixel is repeated in the mirror: dst[23] and dst[24] both hold src[0],
                // and dst[0] holds src[23]. The right side does the same from src[w - 1] outwards.
                dst[p] = src[kWorkBorder - 1 - p];
                dst[kWorkBorder + w + p] = src[w - 1 - p];
            }
            std::copy(src, src + w, dst + kWorkBorder);
        }
    }
    if (const int32_t r = accept(record_.restorationImages[1], 0, pw, row_ + kWorkBorder,
                                 row_ + kWorkBorder + n, padded))
        return r;
    row_ += n;
    if (row_ == in.height) phase_ = Phase::PadTop;
    return 0;
}

// Reads rows back from the work image, so it can run only after the copy phase has written them
// all. They come at full work width with side borders included, which fills the corners as well.
int32_t DragEngine::padStep(bool top) {
    const DragImageDesc& work = record_.restorationImages[1];
    const int h = record_.restorationImages[0].height;
    auto* buffer = static_cast<std::uint16_t*>(pool_[kResultRows].address);
    // The image's first (last) rows, mirrored into the border above (below) it.
    const int from = top ? kWorkBorder : h;
    // For a crop 100 rows high, the top border takes rows 24 to 47 into 0 to 23, and the bottom
    // border takes rows 100 to 123 into 124 to 147.
    const int to = top ? 0 : h + kWorkBorder;
    if (const int32_t r = supply(work, 0, work.width, from, from + kWorkBorder, buffer)) return r;
    reverseRows(buffer, kWorkBorder, work.width);
    if (const int32_t r = accept(work, 0, work.width, to, to + kWorkBorder, buffer)) return r;
    phase_ = top ? Phase::PadBottom : Phase::Smooth;
    row_ = 0;
    return 0;
}

int32_t DragEngine::smoothStep(int rows) {
    const DragImageDesc& out = record_.restorationImages[3];
    const int w = out.width;
    const int n = std::min(rows, out.height - row_);
    auto* context = static_cast<std::uint16_t*>(pool_[kWorkRows].address);
    auto* result = static_cast<std::uint16_t*>(pool_[kResultRows].address);
    // Output row 0 is row kWorkBorder of the work image, and its context starts kGrainRadius rows
    // earlier. The radius must not exceed the border, or the first window would start outside the
    // work image.
    const int top = row_ + kWorkBorder - kGrainRadius;
    if (const int32_t r = supply(record_.restorationImages[1], kWorkBorder - kGrainRadius,
                                 kWorkBorder + w + kGrainRadius, top, top + n + 2 * kGrainRadius,
                                 context))
        return r;
    // With grain reduction off, smoothGrain still runs at level 0, because it is what moves the
    // samples from the context buffer into the result.
    const int level = record_.grainReduction ? record_.grainLevel : 0;
    smoothGrain(context, result, n, w, grainDeviation_, level,
                {static_cast<std::int32_t*>(pool_[kSmoothingSums].address), 2 * static_cast<std::size_t>(w)});
    if (record_.colourRestoration) {
        const std::size_t entries = std::size_t{1} << record_.bitsPerSample;
        const auto* tables = static_cast<const std::uint16_t*>(pool_[kColourTables].address);
        const auto plane = static_cast<std::size_t>(n) * w;
        for (int c = 0; c < kChannels; ++c) {
            const std::uint16_t* table = tables + c * entries;
            std::uint16_t* samples = result + c * plane;
            // Samples above the kit's bit depth would index past the table: hold them to it.
            for (std::size_t i = 0; i < plane; ++i)
                samples[i] = table[std::min<std::size_t>(samples[i], entries - 1)];
        }
    }
    if (const int32_t r = accept(out, 0, w, row_, row_ + n, result)) return r;
    row_ += n;
    if (row_ == out.height) state_ = State::Done;
    return 0;
}

// Multiplies before dividing, as the integer quotient would otherwise stay 0. At row 100 of 400
// the copy phase reports 12 and the smoothing phase 62.
int DragEngine::percentDone() const {
    if (state_ == State::Done) return 100;
    if (record_.passKind == DRAG_PASS_STATISTICS) {
        const DragImageDesc& frame = record_.statisticsImages[0];
        return (row_ - frame.y0) * 100 / (frame.y1 - frame.y0);
    }
    // Copying and smoothing weigh the same; the statistics and border are small.
    const int h = record_.restorationImages[0].height;
    switch (phase_) {
    case Phase::ReadStatistics: return 0;
    case Phase::Copy: return row_ * 50 / h;
    case Phase::PadTop:
    case Phase::PadBottom: return 50;
    default: return 50 + row_ * 50 / h;
    }
}

// Keeps the pool blocks, so end must still follow; init also refuses an aborted engine until then.
// An engine that has not begun is left as it is.
int32_t DragEngine::abort(int32_t& detail) {
    detail = DRAG_DETAIL_NONE;
    if (state_ == State::Running || state_ == State::Done || state_ == State::Failed)
        state_ = State::Aborted;
    return 0;
}

int32_t DragEngine::end(int32_t& detail) {
    detail = DRAG_DETAIL_NONE;
    releasePool();
    state_ = State::Idle;
    return 0;
}

}  // namespace pexora::kits::drag
