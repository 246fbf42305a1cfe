/*
 * Copies rectangular blocks of scanned samples into an image, an 8-bit buffer or a bitmap, and
 * queues blocks so that a worker can do the image copying. A layout holds the block's place in the
 * whole picture and, per plane, a start byte and the steps to the next pixel and row, so turning
 * or mirroring changes numbers and moves no samples. Push adds at the back; the worker, or a
 * caller of PopFront, takes from the front. To get everything copied, call Finish and wait with
 * WaitWorker before Stop, which leaves queued blocks uncopied.
 */
#include "app/core/scan/scan_data_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/imaging/strided_copy.h"

namespace pexora::core {

using namespace std::chrono_literals;

void ScanImageLayout::Set(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
                          const std::array<PlaneSteps, 3>& steps, std::int32_t tw, std::int32_t th) {
    x = x0;
    y = y0;
    width = w;
    height = h;
    planes = steps;
    totalWidth = tw;
    totalHeight = th;
}

ScanImageLayout ScanImageLayout::Interleaved(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
                                             std::int32_t channels, std::int32_t sampleBytes, std::int32_t tw,
                                             std::int32_t th) {
    // Rows follow each other without padding. With 3 channels of 2 bytes and w = 4, a pixel takes
    // 6 bytes, a row 24, and the planes start at bytes 0, 2 and 4. A single channel fills all
    // three planes alike, so that plane 1, which PlaneOf picks, is valid.
    const std::int64_t pixel = static_cast<std::int64_t>(channels) * sampleBytes;
    const std::int64_t row = pixel * w;
    ScanImageLayout layout;
    if (channels == 1) layout.Set(x0, y0, w, h, {{{0, pixel, row}, {0, pixel, row}, {0, pixel, row}}}, tw, th);
    else layout.Set(x0, y0, w, h, {{{0, pixel, row}, {sampleBytes, pixel, row}, {2 * sampleBytes, pixel, row}}}, tw, th);
    return layout;
}

// The turns and mirrors place a block of any height; for the full-height bands of a scan they are
// the plain formulas over the total height.
void ScanImageLayout::Rotate(std::int32_t degrees) {
    switch (degrees) {
    case 90:
        // Clockwise quarter turn: reading starts at the old bottom-left sample, a new row runs up
        // an old column, and the next row lies one old column to the right.
        for (auto& p : planes) {
            p.offset += static_cast<std::int64_t>(height - 1) * p.yStep;
            p = {p.offset, -p.yStep, p.xStep};
        }
        // The swaps come first because x needs the new sizes. A 4 by 5 block at (2, 3) in a 10 by
        // 20 picture becomes 5 by 4 at (12, 2) in 20 by 10, x being 20 - 5 - 3.
        std::swap(totalWidth, totalHeight);
        std::swap(width, height);
        // The block's rows become columns counted from the right.
        std::tie(x, y) = std::pair{totalWidth - width - y, x};
        break;
    case 180:
        // Half turn: reading starts at the last sample and runs backwards both ways, the same as
        // both mirrors together.
        for (auto& p : planes) {
            p.offset += static_cast<std::int64_t>(width - 1) * p.xStep + static_cast<std::int64_t>(height - 1) * p.yStep;
            p.xStep = -p.xStep;
            p.yStep = -p.yStep;
        }
        x = totalWidth - width - x;
        y = totalHeight - height - y;
        break;
    case 270: {
        // Counterclockwise quarter turn: reading starts at the old top-right sample and a new row
        // runs down an old column.
        for (auto& p : planes) {
            p.offset += static_cast<std::int64_t>(width - 1) * p.xStep;
            p = {p.offset, p.yStep, -p.xStep};
        }
        // Kept because the lines below overwrite both. The same 4 by 5 block at (2, 3) ends up at
        // (3, 4), y being 10 - 4 - 2.
        const std::int32_t oldX = x, oldWidth = width;
        std::swap(totalWidth, totalHeight);
        std::swap(width, height);
        x = y;
        y = totalHeight - oldWidth - oldX;
        break;
    }
    // Other angles, 0 among them, leave the layout unchanged; -90 or 450 is not reduced to a case
    // above.
    default: break;
    }
}

void ScanImageLayout::Mirror(bool horizontal, bool vertical) {
    if (horizontal) {
        for (auto& p : planes) {
            // Four pixels of 3 bytes starting at byte 0 are afterwards read from byte 9 in steps
            // of -3.
            p.offset += static_cast<std::int64_t>(width - 1) * p.xStep;
            p.xStep = -p.xStep;
        }
        x = totalWidth - width - x;
    }
    if (vertical) {
        for (auto& p : planes) {
            p.offset += static_cast<std::int64_t>(height - 1) * p.yStep;
            p.yStep = -p.yStep;
        }
        y = totalHeight - height - y;
    }
}

bool BlockFits(std::span<const std::uint8_t> data, const ScanImageLayout& layout, const BlockTarget& target) {
    if (data.empty() || layout.width <= 0 || layout.height <= 0 || target.sampleBytes <= 0) return false;
    if (target.channels != 1 && target.channels != 3) return false;
    if (layout.totalWidth != target.width || layout.totalHeight != target.height) return false;
    // Subtracting the block size from the target size avoids the sum x + width, which could
    // overflow.
    if (layout.x < 0 || layout.y < 0 || layout.x > target.width - layout.width ||
        layout.y > target.height - layout.height)
        return false;
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    auto planeFits = [&](const PlaneSteps& p) {
        const std::int64_t dx = static_cast<std::int64_t>(layout.width - 1) * p.xStep;
        const std::int64_t dy = static_cast<std::int64_t>(layout.height - 1) * p.yStep;
        // Steps can be negative, so the lowest and highest bytes may lie at either end. A row of 4
        // pixels with offset 9 and step -3 spans sample starts 0 to 9; the highest sample must
        // also fit whole, hence size - sampleBytes.
        const std::int64_t lowest = p.offset + std::min<std::int64_t>(dx, 0) + std::min<std::int64_t>(dy, 0);
        const std::int64_t highest = p.offset + std::max<std::int64_t>(dx, 0) + std::max<std::int64_t>(dy, 0);
        return lowest >= 0 && highest <= size - target.sampleBytes;
    };
    if (target.channels == 1) return planeFits(layout.planes[1]);
    return std::all_of(layout.planes.begin(), layout.planes.end(), planeFits);
}

CScanDataBlock::CScanDataBlock(const ScanImageLayout& l, const std::uint8_t* data, std::size_t byteSize, bool copy)
    : layout(l), data_(data), size_(byteSize) {
    // Without copy the block only points at the caller's memory, which must stay valid until the
    // block has been used.
    if (copy && data) {
        owned_ = std::make_unique<std::uint8_t[]>(byteSize);
        std::memcpy(owned_.get(), data, byteSize);
        data_ = owned_.get();
    }
}

CScanDataBlock::CScanDataBlock(const ScanImageLayout& l, std::unique_ptr<std::uint8_t[]> owned, std::size_t byteSize)
    : layout(l) {
    Replace(std::move(owned), byteSize);
}

void CScanDataBlock::Replace(std::unique_ptr<std::uint8_t[]> owned, std::size_t byteSize) {
    // Frees any buffer the block owned before, so pointers into it end here.
    owned_ = std::move(owned);
    data_ = owned_.get();
    size_ = byteSize;
}

namespace {

BlockTarget TargetOf(const CImageBuffer& image) {
    return {image.GetWidth(), image.GetHeight(), image.GetChannels(), image.GetBitsPerChannel() / 8};
}

// Byte of target channel i within a pixel.
std::int64_t ChannelOffset(std::int32_t type, std::int32_t channels, std::int32_t sampleBytes, std::int32_t i) {
    // With 2-byte samples the reversed order puts channel 0 at byte 4, channel 1 at byte 2 and
    // channel 2 at byte 0.
    const bool reversed = channels == 3 && ImageTypeIsColor(type);
    return static_cast<std::int64_t>(sampleBytes) * (reversed ? channels - 1 - i : i);
}

const PlaneSteps& PlaneOf(const ScanImageLayout& layout, std::int32_t channels, std::int32_t i) {
    return channels == 1 ? layout.planes[1] : layout.planes[static_cast<std::size_t>(i)];
}

// One strided copy of a block into a pixel grid: the elements of one plane (or whole pixels) and
// where they go within a target pixel.
struct ElementCopy {
    ConstStridedGrid source;
    std::int64_t pixelOffset = 0;
    std::int32_t elementBytes = 0;
};

// The copies that move a block of n channels of s bytes into pixels whose channel i lies at
// channelOffset(i): one copy of whole pixels when the block's channels already lie side by side in
// that order (as the library's interleaved lines do, turned or not), else one copy per channel.
template <typename ChannelOffsetOf>
std::array<ElementCopy, 3> BlockCopies(const std::uint8_t* data, const ScanImageLayout& layout, std::int32_t n,
                                       std::int32_t s, ChannelOffsetOf channelOffset, std::size_t& count) {
    auto gridOf = [&](const PlaneSteps& p) {
        return ConstStridedGrid{data + p.offset, static_cast<std::ptrdiff_t>(p.xStep), static_cast<std::ptrdiff_t>(p.yStep)};
    };
    std::array<ElementCopy, 3> copies{};
    const PlaneSteps& first = PlaneOf(layout, n, 0);
    // A turn shifts all planes alike and so keeps whole pixels possible. A target with reversed
    // channels fails this first test and gets three copies of one sample each.
    bool wholePixels = channelOffset(0) == 0;
    for (std::int32_t i = 1; i < n && wholePixels; ++i) {
        const PlaneSteps& p = PlaneOf(layout, n, i);
        wholePixels = p.xStep == first.xStep && p.yStep == first.yStep && p.offset == first.offset + std::int64_t{s} * i &&
                      channelOffset(i) == std::int64_t{s} * i;
    }
    if (wholePixels) {
        copies[0] = {gridOf(first), 0, s * n};
        count = 1;
        return copies;
    }
    for (std::int32_t i = 0; i < n; ++i) copies[static_cast<std::size_t>(i)] = {gridOf(PlaneOf(layout, n, i)), channelOffset(i), s};
    count = static_cast<std::size_t>(n);
    return copies;
}

// Copies rows [r0, r0 + rows) of a block into a grid of pixels whose first row is at `row`.
void CopyRows(const std::array<ElementCopy, 3>& copies, std::size_t count, std::int32_t r0, std::int32_t rows,
              std::int32_t columns, std::uint8_t* row, std::ptrdiff_t pixelBytes, std::ptrdiff_t rowStep) {
    for (std::size_t k = 0; k < count; ++k) {
        const ElementCopy& c = copies[k];
        // Only the source moves on to r0; the destination pointer is already at the right row, so
        // callers going row by row pass a rowStep of 0.
        const ConstStridedGrid from{c.source.origin + r0 * c.source.rowStep, c.source.columnStep, c.source.rowStep};
        CopyStrided(from, {row + c.pixelOffset, pixelBytes, rowStep}, columns, rows, c.elementBytes);
    }
}

} // namespace

bool CopyBlockToImage(std::span<const std::uint8_t> data, const ScanImageLayout& layout, CImageBuffer& target) {
    if (!target.IsValid()) return false;
    const BlockTarget t = TargetOf(target);
    // Bounds are settled before anything is written, as BlockCopies and CopyRows do no checks of
    // their own.
    if (!BlockFits(data, layout, t)) return false;
    const std::int32_t s = t.sampleBytes, n = t.channels;
    const std::int64_t pixel = static_cast<std::int64_t>(s) * n;
    std::size_t count = 0;
    const auto copies = BlockCopies(data.data(), layout, n, s,
                                    [&](std::int32_t i) { return ChannelOffset(target.GetType(), n, s, i); }, count);

    // The whole block in tiles, straight into the pixels.
    if (target.IsContiguous()) {
        std::uint8_t* bits = target.GetBits();
        if (!bits) return false;
        const auto rowBytes = static_cast<std::ptrdiff_t>(target.GetRowBytes());
        // Bottom-up storage holds the top row last: at height 100, a block at y = 10 starts at
        // stored row 89 and its later rows go to lower addresses.
        const std::int64_t stored = target.IsBottomUp() ? target.GetHeight() - 1 - layout.y : layout.y;
        CopyRows(copies, count, 0, layout.height, layout.width, bits + stored * rowBytes + layout.x * pixel, pixel,
                 target.IsBottomUp() ? -rowBytes : rowBytes);
        return true;
    }
    // Windowed storage reaches one row at a time.
    if (target.GetStorage() == ImageStorage::TemporaryFile) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.width * pixel));
        for (std::int32_t r = 0; r < layout.height; ++r) {
            CopyRows(copies, count, r, 1, layout.width, row.data(), pixel, 0);
            // When a row fails, the rows before it are already in the image.
            if (!target.WritePixels(layout.x, layout.y + r, row.data(), row.size())) return false;
        }
        return true;
    }
    for (std::int32_t r = 0; r < layout.height; ++r) {
        std::uint8_t* out = target.ReadPixels(layout.x, layout.y + r, layout.width);
        if (!out) return false;
        CopyRows(copies, count, r, 1, layout.width, out, pixel, 0);
    }
    return true;
}

bool CopyBlockToBuffer(std::span<const std::uint8_t> data, const ScanImageLayout& layout, std::uint8_t* bits,
                       std::size_t rowBytes, std::int32_t width, std::int32_t height, bool bgr) {
    // Rows may be longer than width * 3 bytes, for padding, but not shorter.
    if (!bits || !BlockFits(data, layout, {width, height, 3, 1}) || rowBytes < static_cast<std::size_t>(width) * 3)
        return false;
    std::size_t count = 0;
    const auto copies = BlockCopies(data.data(), layout, 3, 1, [&](std::int32_t i) { return std::int64_t{bgr ? 2 - i : i}; }, count);
    CopyRows(copies, count, 0, layout.height, layout.width,
             bits + static_cast<std::size_t>(layout.y) * rowBytes + static_cast<std::size_t>(layout.x) * 3, 3,
             static_cast<std::ptrdiff_t>(rowBytes));
    return true;
}

bool CopyBlockToBitmap(std::span<const std::uint8_t> data, const ScanImageLayout& layout, CDibBitmap& bitmap) {
    if (bitmap.GetBitsPerPixel() != 24 || !bitmap.GetBits()) return false;
    // Buffer row 0 is the picture's bottom row, so a copy of the layout is flipped. Of 100 rows, a
    // block of 10 at y = 0 goes to buffer rows 90 to 99, its last row first.
    ScanImageLayout bottomUp = layout;
    bottomUp.Mirror(false, true);
    const BitmapSize size = bitmap.GetSize();
    return CopyBlockToBuffer(data, bottomUp, bitmap.GetBits(), bitmap.GetRowBytes(), size.cx, size.cy, true);
}

CScanDataQueue::CScanDataQueue(CImageBuffer* target, bool startWorker, std::int32_t maxQueued)
    : target_(target), maxQueued_(maxQueued) {
    if (startWorker) StartWorker();
}

CScanDataQueue::~CScanDataQueue() { Stop(); }

void CScanDataQueue::StartWorker() {
    // A worker that has ended but was not joined still counts as started.
    if (worker_.joinable()) return;
    // Reset before the thread exists, so that a fast worker's results are not overwritten.
    copyError_ = false;
    ended_ = false;
    worker_ = std::thread([this] { Work(); });
}

void CScanDataQueue::Push(const ScanImageLayout& layout, const std::uint8_t* data, std::size_t byteSize, bool copy) {
    std::unique_lock lock(lock_);
    // Holds the pusher back while more than maxQueued_ blocks wait; 0 means no limit. With a limit
    // of 2, a third block still goes in at once and the fourth waits. Stop ends the wait, and the
    // block is queued all the same.
    while (maxQueued_ > 0 && blocks_.size() > static_cast<std::size_t>(maxQueued_) && !stop_) {
        // Retried after each wait, since the last block may have changed. Joining copies the bytes
        // whatever the copy argument says.
        if (target_ && target_->GetStorage() == ImageStorage::TemporaryFile && AppendToLast(layout, data, byteSize))
            return;
        changed_.wait_for(lock, 100ms);
    }
    blocks_.push_back(std::make_unique<CScanDataBlock>(layout, data, byteSize, copy));
    changed_.notify_all();
}

std::size_t CScanDataQueue::GetCount() const {
    std::lock_guard lock(lock_);
    return blocks_.size();
}

std::unique_ptr<CScanDataBlock> CScanDataQueue::PopFront() {
    std::lock_guard lock(lock_);
    if (blocks_.empty()) return nullptr;
    // Once out of the queue the block belongs to the caller, who can copy it without the lock
    // while Push goes on; AppendToLast can no longer reach it.
    auto block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
}

// Under the lock: a block directly left of the last one, of the same rows, joins it.
bool CScanDataQueue::AppendToLast(const ScanImageLayout& layout, const std::uint8_t* data, std::size_t byteSize) {
    if (blocks_.empty() || !data) return false;
    CScanDataBlock& last = *blocks_.back();
    const ScanImageLayout& l = last.layout;
    // A last block at x = 10 accepts one of width 2 at x = 8 with the same rows, giving a block
    // that starts at 8.
    if (layout.x + layout.width != l.x || layout.y != l.y || layout.height != l.height) return false;
    const std::size_t merged = last.Data().size() + byteSize;
    if (merged > kMaxMergedBytes) return false;
    const BlockTarget t = TargetOf(*target_);
    const std::span<const std::uint8_t> incoming(data, byteSize);
    if (!BlockFits(incoming, layout, t) || !BlockFits(last.Data(), l, t)) return false;

    const std::int32_t s = t.sampleBytes, n = t.channels;
    const std::int64_t d = static_cast<std::int64_t>(s) * n;
    const std::int32_t w = layout.width + l.width;
    const std::size_t needed = static_cast<std::size_t>(d * w * layout.height);
    // A failed allocation gives null instead of throwing, and Push then waits for room.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::max(needed, merged)]);
    if (!buffer) return false;
    // Each row holds the new block's pixels, then the last block's, channel i at byte s * i.
    auto copyInto = [&](const std::uint8_t* source, const ScanImageLayout& from, std::int64_t at) {
        std::size_t count = 0;
        // Channels keep the block's order here; a colour image's reversal is applied later, when
        // the joined block is copied into it.
        const auto copies = BlockCopies(source, from, n, s, [&](std::int32_t i) { return std::int64_t{s} * i; }, count);
        CopyRows(copies, count, 0, from.height, from.width, buffer.get() + at, d, d * w);
    };
    copyInto(data, layout, 0);
    copyInto(last.Data().data(), l, d * layout.width);
    // Height and totals carry over, but the planes are set anew: the old steps, perhaps turned or
    // mirrored, do not describe the new buffer.
    ScanImageLayout joined = l;
    joined.x = layout.x;
    joined.y = layout.y;
    joined.width = w;
    const std::int64_t row = d * w;
    if (n == 1) joined.planes = {{{0, d, row}, {0, d, row}, {0, d, row}}};
    else joined.planes = {{{0, d, row}, {s, d, row}, {2 * s, d, row}}};
    last.layout = joined;
    // Must follow both copies, because it can free the bytes the second one reads.
    last.Replace(std::move(buffer), std::max(needed, merged));
    return true;
}

void CScanDataQueue::Work() {
    while (!stop_) {
        // Finish is read before the queue is: every block pushed before Finish is then seen, so
        // an empty queue after a finish means the work is done.
        const bool finishing = finish_;
        if (auto block = PopFront()) {
            // The error flag stays set while the remaining blocks are still copied.
            if (!target_ || !CopyBlockToImage(block->Data(), block->layout, *target_)) copyError_ = true;
            continue;
        }
        if (finishing) break;
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, 200ms, [this] { return !blocks_.empty() || stop_ || finish_; });
    }
    {
        // Setting the flag under endLock_ keeps WaitWorker from testing it, missing the notice and
        // sleeping on.
        std::lock_guard lock(endLock_);
        ended_ = true;
    }
    endChanged_.notify_all();
}

void CScanDataQueue::Stop() {
    stop_ = true;
    {
        // The flag is set first and the notice given under the lock, so a waiting thread either
        // sees the flag or is woken. The lock is released before the join, as the worker needs it
        // to get to its end.
        std::lock_guard lock(lock_);
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

void CScanDataQueue::Finish() {
    // Does not wait: the worker empties the queue and ends by itself, and its thread is joined in
    // Stop.
    finish_ = true;
    std::lock_guard lock(lock_);
    changed_.notify_all();
}

bool CScanDataQueue::WaitWorker(std::int32_t milliseconds) {
    // Without a worker the answer is true even if blocks are queued. Otherwise false means the
    // time ran out, and true means the worker ended, not that its copies succeeded.
    if (!worker_.joinable()) return true;
    std::unique_lock lock(endLock_);
    return endChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_.load(); });
}

} // namespace pexora::core
