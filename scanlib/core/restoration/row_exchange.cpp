/*
 * Moves image rows between the kit and the rest of the job, in both directions. The kit works on
 * windows of planar signed samples at its own bit depth, while the queues carry interleaved 16-bit
 * rows and the work files hold 16-bit samples, so each callback rearranges and shifts as it
 * copies. supplyRows and acceptRows pick the route from the context's mode. The context keeps the
 * held block, the output piece and the row count between calls, so a context belongs to one image
 * and one thread. Waits on a queue end with the stopped detail when the thread is told to stop.
 */
#include "scanlib/core/restoration/row_exchange.h"

#include <algorithm>
#include <cstring>

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kChannels = 3;

// The kit's window as planar rows: channel c's rows start at c × plane samples.
struct PlanarWindow {
    std::int32_t columns, rows;
    std::size_t plane;
    // Ends are exclusive. A window of 4 columns and 2 rows has planes of 8 samples, so channel 1,
    // row 1, column 2 lies at 8 + 4 + 2 = 14.
    static PlanarWindow of(const DragRowWindow& w) {
        const std::int32_t columns = w.columnEnd - w.columnStart;
        const std::int32_t rows = w.rowEnd - w.rowStart;
        return {columns, rows, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)};
    }
};

bool blockHolds(const StageRowRecord& block, std::int32_t row) {
    return block.buffer != nullptr && row >= block.firstLine && row < block.firstLine + block.lineCount;
}

// Keeps the block's rows of the image's bottom edge in the ring, while they can still be copied.
void keepLookBackRows(RowExchangeContext& ctx) {
    const std::int32_t ringStart = ctx.height - kLookBackRows;
    const std::size_t rowSamples = static_cast<std::size_t>(ctx.width) * kChannels;
    if (!ctx.staging || ctx.stagingBytes < kLookBackRows * rowSamples * 2) return;
    for (std::int32_t i = 0; i < ctx.current.lineCount; ++i) {
        const std::int32_t row = ctx.current.firstLine + i;
        if (row < ringStart || row >= ctx.height) continue;
        std::memcpy(ctx.staging + static_cast<std::size_t>(row - ringStart) * rowSamples,
                    ctx.current.buffer + static_cast<std::size_t>(i) * rowSamples, rowSamples * 2);
    }
}

// The buffer goes back to the free queue at most once, because the record is cleared right after.
// When current only counts rows, as for the full image, its buffer is null and nothing is pushed.
void giveBack(RowExchangeContext& ctx) {
    if (ctx.current.buffer && ctx.stage && ctx.stage->inputFree)
        ctx.stage->inputFree->push(reinterpret_cast<std::uint8_t*>(ctx.current.buffer));
    ctx.current = StageRowRecord{};
}

// The interleaved row, or null with the callback's result in status.
const std::uint16_t* rowOf(RowExchangeContext& ctx, std::int32_t row, std::int32_t& status) {
    const std::size_t rowSamples = static_cast<std::size_t>(ctx.width) * kChannels;
    while (!blockHolds(ctx.current, row)) {
        if (ctx.current.buffer && row < ctx.current.firstLine) {
            const std::int32_t ringStart = ctx.height - kLookBackRows;
            if (row < ringStart || !ctx.staging) {
                status = DRAG_DETAIL_ROW_GONE;
                return nullptr;
            }
            return ctx.staging + static_cast<std::size_t>(row - ringStart) * rowSamples;
        }
        giveBack(ctx);
        const auto next = ctx.stage->input->pop(*ctx.thread);
        if (!next) {
            status = DRAG_DETAIL_STOPPED;
            return nullptr;
        }
        ctx.current = *next;
        keepLookBackRows(ctx);
    }
    return ctx.current.buffer + static_cast<std::size_t>(row - ctx.current.firstLine) * rowSamples;
}

} // namespace

std::int32_t supplyRowsFromBlocks(const DragRowWindow* window, std::int16_t* destination, void* context) {
    auto& ctx = *static_cast<RowExchangeContext*>(context);
    const auto [columns, rows, plane] = PlanarWindow::of(*window);
    // Samples fill the upper bits of 16: at 14 bits the shift is 2 and 65535 becomes 16383. At 16
    // bits the shift is 0 and values above 32767 turn negative in the kit's signed type, with
    // their bits unchanged.
    const int shift = 16 - ctx.bitsPerSample;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t status = 0;
        const std::uint16_t* row = rowOf(ctx, window->rowStart + r, status);
        if (!row) return status;
        for (std::int32_t x = 0; x < columns; ++x) {
            const std::uint16_t* pixel = row + static_cast<std::size_t>(window->columnStart + x) * kChannels;
            for (int c = 0; c < kChannels; ++c)
                destination[c * plane + static_cast<std::size_t>(r) * columns + x] =
                    static_cast<std::int16_t>(pixel[c] >> shift);
        }
    }
    return 0;
}

std::int32_t acceptRowsToBlocks(const DragRowWindow* window, const std::int16_t* source, void* context) {
    auto& ctx = *static_cast<RowExchangeContext*>(context);
    const auto [columns, rows, plane] = PlanarWindow::of(*window);
    const int shift = 16 - ctx.bitsPerSample;
    for (std::int32_t r = 0; r < rows; ++r) {
        // A buffer is taken only when there is a row to put in it, so a stop while waiting here
        // leaves no buffer held.
        if (!ctx.outBuffer) {
            const auto free = ctx.stage->outputFree->pop(*ctx.thread);
            if (!free) return DRAG_DETAIL_STOPPED;
            ctx.outBuffer = reinterpret_cast<std::uint16_t*>(*free);
            ctx.outRows = 0;
        }
        std::uint16_t* out = ctx.outBuffer + static_cast<std::size_t>(ctx.outRows) * columns * kChannels;
        // The cast to unsigned comes before the shift so that a negative sample is moved as plain
        // bits. At 14 bits 16383 comes back as 65532, with the two low bits zero.
        for (std::int32_t x = 0; x < columns; ++x)
            for (int c = 0; c < kChannels; ++c)
                out[static_cast<std::size_t>(x) * kChannels + c] = static_cast<std::uint16_t>(
                    static_cast<std::uint16_t>(source[c * plane + static_cast<std::size_t>(r) * columns + x]) << shift);
        ++ctx.outRows;
        // A piece is sent when it is full or the window ends, so none spans two calls: 20 rows
        // with 8 lines per piece go out as 8, 8 and 4. The push hands the buffer to the receiver,
        // and it must not be touched afterwards.
        if (ctx.outRows == ctx.linesPerPiece || r == rows - 1) {
            ctx.stage->output->push(RestoredRowRecord{columns, ctx.outRows, ctx.outBuffer});
            ctx.outBuffer = nullptr;
            ctx.outRows = 0;
        }
    }
    return 0;
}

namespace {

// The file holds whole channel planes one after another, and the result is in bytes. With width
// 200 and height 100, channel 1, row 2, column 3 lies at 2 * (20000 + 400 + 3) = 40806. The 64-bit
// arithmetic keeps large images from overflowing.
std::int64_t planeOffset(const RowExchangeContext& ctx, int c, std::int32_t row, std::int32_t column) {
    const std::int64_t width = ctx.width;
    return 2 * (c * std::int64_t{ctx.height} * width + row * width + column);
}

// How many full image rows fit in the staging memory behind chunkOffset, which counts samples, not
// bytes. With 8000 bytes, an offset of 1000 and a width of 500 it is (4000 - 1000) / 500 = 6. Zero
// means not even one row fits, and callers must stop there, as supplyRowsFromFile would otherwise
// never advance.
std::int32_t chunkRows(const RowExchangeContext& ctx) {
    if (!ctx.staging || ctx.width <= 0 || ctx.stagingBytes / 2 <= ctx.chunkOffset) return 0;
    return static_cast<std::int32_t>((ctx.stagingBytes / 2 - ctx.chunkOffset) / static_cast<std::uint32_t>(ctx.width));
}

} // namespace

std::int32_t supplyRowsFromFile(const DragRowWindow* window, std::int16_t* destination, void* context) {
    auto& ctx = *static_cast<RowExchangeContext*>(context);
    const auto [columns, rows, plane] = PlanarWindow::of(*window);
    const std::int32_t step = chunkRows(ctx);
    if (step == 0 || !ctx.files) return DRAG_DETAIL_READ_ERROR;
    const int shift = 16 - ctx.bitsPerSample;
    std::uint16_t* chunk = ctx.staging + ctx.chunkOffset;
    for (int c = 0; c < ctx.channels; ++c) {
        for (std::int32_t done = 0; done < rows; done += step) {
            // Reads take full rows even for a narrow window, and the columns are picked out
            // afterwards. With room for 6 rows, a window of 20 is read as 6, 6, 6 and 2.
            const std::int32_t n = std::min(step, rows - done);
            const std::size_t bytes = static_cast<std::size_t>(n) * ctx.width * 2;
            if (ctx.files->read(ctx.slot, chunk, bytes, planeOffset(ctx, c, window->rowStart + done, 0), SeekFrom::Begin) != 0)
                return DRAG_DETAIL_READ_ERROR;
            for (std::int32_t r = 0; r < n; ++r)
                for (std::int32_t x = 0; x < columns; ++x)
                    destination[c * plane + static_cast<std::size_t>(done + r) * columns + x] = static_cast<std::int16_t>(
                        chunk[static_cast<std::size_t>(r) * ctx.width + window->columnStart + x] >> shift);
        }
    }
    return 0;
}

std::int32_t acceptRowsToFile(const DragRowWindow* window, const std::int16_t* source, void* context) {
    auto& ctx = *static_cast<RowExchangeContext*>(context);
    const auto [columns, rows, plane] = PlanarWindow::of(*window);
    if (chunkRows(ctx) == 0 || !ctx.files) return DRAG_DETAIL_WRITE_ERROR;
    const int shift = 16 - ctx.bitsPerSample;
    std::uint16_t* chunk = ctx.staging + ctx.chunkOffset;
    for (int c = 0; c < ctx.channels; ++c) {
        // Written row by row and only over the window's columns, so samples outside the window
        // keep what the file already holds.
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t x = 0; x < columns; ++x)
                chunk[x] = static_cast<std::uint16_t>(
                    static_cast<std::uint16_t>(source[c * plane + static_cast<std::size_t>(r) * columns + x]) << shift);
            if (ctx.files->write(ctx.slot, chunk, static_cast<std::size_t>(columns) * 2,
                                 planeOffset(ctx, c, window->rowStart + r, window->columnStart), SeekFrom::Begin) != 0)
                return DRAG_DETAIL_WRITE_ERROR;
        }
    }
    return 0;
}

namespace {

// Takes the next record of rows made available; false when stopped.
bool takeAvailableRows(RowExchangeContext& ctx) {
    const auto next = ctx.stage->input->pop(*ctx.thread);
    if (!next) return false;
    ctx.current.lineCount += next->lineCount;
    ctx.lastSeen = ctx.lastSeen || next->last != 0;
    return true;
}

} // namespace

// Reduces by picking the first pixel of every r by r square, without averaging. If the lines
// counted so far already cover the window, it first takes records up to the last one, which can
// wait for the writer; otherwise it waits row by row for what it needs.
std::int32_t supplyRowsFromFullImage(const DragRowWindow* window, std::int16_t* destination, void* context) {
    auto& ctx = *static_cast<RowExchangeContext*>(context);
    const auto [columns, rows, plane] = PlanarWindow::of(*window);
    const std::int32_t r = std::max(1, ctx.reduction);
    const std::size_t span = static_cast<std::size_t>(columns) * r;  // stored pixels of one row
    if (!ctx.files || !ctx.staging || span * kChannels * 2 > ctx.stagingBytes) return DRAG_DETAIL_READ_ERROR;
    // Everything asked for is there already: the records still queued are taken first.
    if (ctx.current.lineCount / r >= window->rowEnd)
        while (!ctx.lastSeen)
            if (!takeAvailableRows(ctx)) return DRAG_DETAIL_STOPPED;
    const int shift = 16 - ctx.bitsPerSample;
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t y = window->rowStart + k;
        // Row y needs (y + 1) * r stored lines: with r = 3, row 4 waits at 14 lines and goes ahead
        // at 15.
        while (ctx.current.lineCount / r <= y) {
            if (ctx.lastSeen) return DRAG_DETAIL_READ_ERROR;  // the frame ended without this row
            if (!takeAvailableRows(ctx)) return DRAG_DETAIL_STOPPED;
        }
        // The full image is interleaved, three samples of two bytes to a pixel. With r = 2 and a
        // full width of 6000, row 10 from column 5 starts at 6 * (120000 + 10) = 720060.
        const std::int64_t offset =
            2 * kChannels * (static_cast<std::int64_t>(y) * r * ctx.fullWidth + static_cast<std::int64_t>(window->columnStart) * r);
        if (ctx.files->read(kWorkFullImage, ctx.staging, span * kChannels * 2, offset, SeekFrom::Begin) != 0)
            return DRAG_DETAIL_READ_ERROR;
        for (std::int32_t x = 0; x < columns; ++x) {
            const std::uint16_t* pixel = ctx.staging + static_cast<std::size_t>(x) * r * kChannels;
            for (int c = 0; c < kChannels; ++c)
                destination[c * plane + static_cast<std::size_t>(k) * columns + x] = static_cast<std::int16_t>(pixel[c] >> shift);
        }
    }
    return 0;
}

// A mode that is neither the full image nor blocks reads from the work file.
std::int32_t supplyRows(const DragRowWindow* window, std::int16_t* destination, void* context) {
    switch (static_cast<RowExchangeContext*>(context)->mode) {
    case kRowsFromFullImage: return supplyRowsFromFullImage(window, destination, context);
    case kRowsFromBlocks: return supplyRowsFromBlocks(window, destination, context);
    default: return supplyRowsFromFile(window, destination, context);
    }
}

std::int32_t acceptRows(const DragRowWindow* window, const std::int16_t* source, void* context) {
    switch (static_cast<RowExchangeContext*>(context)->mode) {
    case kRowsToBlocks: return acceptRowsToBlocks(window, source, context);
    default: return acceptRowsToFile(window, source, context);
    }
}

// Returns the block still held when a pass ends, since rowOf gives one back only when it moves on
// to the next. Calling it with nothing held pushes nothing.
void releaseHeldBlock(RowExchangeContext& context) { giveBack(context); }

} // namespace pexora::scanlib
