// The restoration kit's in-memory row callbacks: rows served from the line worker's blocks
// (planar, scaled to the kit's bits, with the bottom-edge look-back), blocks given back, stops,
// and restored rows packed into the output pool's buffers.
#include <gtest/gtest.h>

#include <vector>

#include "scanlib/core/restoration/row_exchange.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib {
namespace {

// The image is six blocks of ten rows. The height has to stay a multiple of the block height,
// because SetUp and the last-block flag both count blocks by plain division.
constexpr std::int32_t kWidth = 30, kHeight = 60, kBlockRows = 10;

// Within a row x * 3 + c stays below 90, under the row step of 100, so no two samples of the image
// are equal and a misplaced one shows. The largest, at row 59, column 29, channel 2, is 5989 * 8 =
// 47912 and fits 16 bits; scaled to 12 bits it is 2994.
std::uint16_t sampleAt(std::int32_t row, std::int32_t x, int c) {
    return static_cast<std::uint16_t>((row * 100 + x * 3 + c) * 8);
}

class RowExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage.inputFree = &inputFree;
        stage.outputFree = &outputFree;
        stage.output = &output;
        stage.input = &input;
        ctx.stage = &stage;
        ctx.thread = &thread;
        ctx.width = kWidth;
        ctx.height = kHeight;
        ctx.staging = staging.data();
        ctx.stagingBytes = static_cast<std::uint32_t>(staging.size() * 2);
        for (std::int32_t b = 0; b < kHeight / kBlockRows; ++b) {
            blocks[b].resize(static_cast<std::size_t>(kBlockRows) * kWidth * 3);
            for (std::int32_t r = 0; r < kBlockRows; ++r)
                for (std::int32_t x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c)
                        blocks[b][(static_cast<std::size_t>(r) * kWidth + x) * 3 + c] = sampleAt(b * kBlockRows + r, x, c);
        }
    }
    // Queues only a pointer; the samples stay in the fixture's vector, which must not be resized
    // while a block is out. Block 5 alone carries the last-block flag.
    void pushBlock(std::int32_t b) {
        input.push(StageRowRecord{kWidth, kBlockRows, static_cast<std::uint16_t>(b * kBlockRows), blocks[b].data(),
                                  static_cast<std::uint8_t>(b == kHeight / kBlockRows - 1)});
    }
    // Rows [rowStart, rowEnd) of columns [x0, x1): the callback's result and the planar rows.
    std::int32_t supply(std::int32_t rowStart, std::int32_t rowEnd, std::int32_t x0, std::int32_t x1,
                        std::vector<std::int16_t>& planar) {
        // The window's fields run right edge, left edge, first row, end row, so x1 comes before
        // x0.
        const DragRowWindow window{x1, x0, rowStart, rowEnd};
        // Filled with -1, which no scaled test sample equals, so a position the callback skipped
        // fails the comparison.
        planar.assign(static_cast<std::size_t>(rowEnd - rowStart) * (x1 - x0) * 3, -1);
        return supplyRowsFromBlocks(&window, planar.data(), &ctx);
    }

    BlockingQueue<std::uint8_t*> inputFree, outputFree;
    BlockingQueue<RestoredRowRecord> output;
    BlockingQueue<StageRowRecord> input;
    StageThreadContext stage;
    WorkerThread thread;
    std::vector<std::uint16_t> staging = std::vector<std::uint16_t>(kLookBackRows * kWidth * 3 + 100);
    RowExchangeContext ctx;
    std::vector<std::uint16_t> blocks[kHeight / kBlockRows];
};

TEST_F(RowExchangeTest, RowsComePlanarAtTheKitsBitsAndPassedBlocksGoBack) {
    for (std::int32_t b = 0; b < kHeight / kBlockRows; ++b) pushBlock(b);
    ctx.bitsPerSample = 12;
    std::vector<std::int16_t> planar;
    ASSERT_EQ(supply(8, 13, 5, 9, planar), 0);  // spans blocks 0 and 1
    // Five rows of four columns: channel c starts at c * 20. Rows 8 and 9 come from block 0, rows
    // 10 to 12 from block 1.
    const std::size_t plane = 5 * 4;
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(planar[c * plane + static_cast<std::size_t>(r) * 4 + x], sampleAt(8 + r, 5 + x, c) >> 4)
                    << r << "," << x << "," << c;
    EXPECT_EQ(inputFree.size(), 1u) << "block 0 given back once passed";
    // The same pointer that was queued has to come back. Popping it here also empties the queue,
    // so the count at the end covers blocks 1 to 5.
    EXPECT_EQ(inputFree.tryPop().value(), reinterpret_cast<std::uint8_t*>(blocks[0].data()));

    // Rows of the bottom 48 stay readable after their block went back; older ones do not.
    ASSERT_EQ(supply(40, 45, 0, kWidth, planar), 0);
    // The call before reached row 44 and so passed blocks 1 to 3; rows 14 and 15 of block 1 can
    // only come from the ring. With 60 rows the kept ones begin at 60 - 48 = 12, which is why row
    // 11 below is refused.
    ASSERT_EQ(supply(14, 16, 0, 2, planar), 0) << "row 14 lies in the look-back ring";
    EXPECT_EQ(planar[0], static_cast<std::int16_t>(sampleAt(14, 0, 0) >> 4));
    EXPECT_EQ(planar[1 * 4 + 1 * 2 + 1], static_cast<std::int16_t>(sampleAt(15, 1, 1) >> 4));
    EXPECT_EQ(supply(11, 12, 0, 2, planar), DRAG_DETAIL_ROW_GONE);
    ASSERT_EQ(supply(50, 60, 0, kWidth, planar), 0);
    releaseHeldBlock(ctx);
    EXPECT_EQ(inputFree.size(), 5u) << "every block but the first is back";
}

TEST_F(RowExchangeTest, AStopWhileWaitingForABlockGives4) {
    pushBlock(0);
    // The stop is raised before the call, so the test needs no second thread. Rows 10 and 11 would
    // need block 1, which is not queued here.
    thread.requestStop();
    std::vector<std::int16_t> planar;
    EXPECT_EQ(supply(0, 12, 0, 4, planar), DRAG_DETAIL_STOPPED);
    releaseHeldBlock(ctx);
    EXPECT_EQ(inputFree.size(), 0u) << "no block was taken after the stop";
}

TEST_F(RowExchangeTest, RestoredRowsFillOutputBuffersByPieceAndAtTheWindowsEnd) {
    ctx.linesPerPiece = 4;
    ctx.bitsPerSample = 14;
    std::vector<std::uint16_t> pieces[3];
    for (auto& piece : pieces) {
        piece.assign(4 * 8 * 3, 0);
        outputFree.push(reinterpret_cast<std::uint8_t*>(piece.data()));
    }
    const DragRowWindow window{8, 0, 0, 6};
    std::vector<std::int16_t> planar(6 * 8 * 3);
    for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<std::int16_t>(i);
    ASSERT_EQ(acceptRowsToBlocks(&window, planar.data(), &ctx), 0);
    const auto first = output.tryPop();
    const auto second = output.tryPop();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->lineCount, 4);
    EXPECT_EQ(second->lineCount, 2);
    EXPECT_EQ(first->pixelsPerLine, 8);
    // Row 5, column 3, channel 2 of the planar source, interleaved and scaled back to 16 bits.
    EXPECT_EQ(second->buffer[(1 * 8 + 3) * 3 + 2], static_cast<std::uint16_t>((2 * 48 + 5 * 8 + 3) << 2));
    // The first call used two of the three buffers; the third is still free, so the stop has to be
    // obeyed even with room to write.
    thread.requestStop();
    EXPECT_EQ(acceptRowsToBlocks(&window, planar.data(), &ctx), DRAG_DETAIL_STOPPED);
}

TEST(RowExchangeFile, RowsWrittenToAWorkFileReadBackByAnyWindowAndAShortFileFailsTheRead) {
    fixtures::TestHome home;
    WorkFiles files;
    ASSERT_EQ(files.open(3, FILM_FORMAT_35MM, 1), 0);
    constexpr std::int32_t width = 20, height = 16;
    ASSERT_EQ(files.truncate(kWorkRestoration, 2ull * 3 * width * height), 0);
    std::vector<std::uint16_t> staging(1000);
    RowExchangeContext ctx;
    ctx.files = &files;
    ctx.width = width;
    ctx.height = height;
    ctx.bitsPerSample = 14;
    ctx.staging = staging.data();
    ctx.stagingBytes = static_cast<std::uint32_t>(staging.size() * 2);
    ctx.chunkOffset = 900;  // 100 samples: five rows per read

    // The kit writes its window of the work image: columns 4-15 of rows 2-13.
    const DragRowWindow written{16, 4, 2, 14};
    std::vector<std::int16_t> planar(3 * 12 * 12);
    // The highest index is 431, giving 3017: within 14 bits, and every sample is distinct.
    for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<std::int16_t>(i * 7 % 16000);
    ASSERT_EQ(acceptRowsToFile(&written, planar.data(), &ctx), 0);

    // Reading back rows 3-12, columns 6-9 gives the same samples.
    const DragRowWindow read{10, 6, 3, 13};
    // The read window starts one row below and two columns right of the written one, so back[0]
    // must equal planar[14], which is 98. Its ten rows are more than the five one read holds, so
    // the rows cross a read boundary.
    std::vector<std::int16_t> back(3 * 10 * 4, -1);
    ASSERT_EQ(supplyRowsFromFile(&read, back.data(), &ctx), 0);
    for (int c = 0; c < 3; ++c)
        for (std::int32_t r = 0; r < 10; ++r)
            for (std::int32_t x = 0; x < 4; ++x)
                ASSERT_EQ(back[static_cast<std::size_t>(c) * 40 + r * 4 + x],
                          planar[static_cast<std::size_t>(c) * 144 + (r + 1) * 12 + (x + 2)])
                    << c << "," << r << "," << x;

    // The file drops from 1920 to 640 bytes, so the second and third channels of the window lie
    // past its end.
    ASSERT_EQ(files.truncate(kWorkRestoration, 2ull * width * height), 0);  // one plane left
    EXPECT_EQ(supplyRowsFromFile(&read, back.data(), &ctx), DRAG_DETAIL_READ_ERROR);
}

} // namespace
} // namespace pexora::scanlib
