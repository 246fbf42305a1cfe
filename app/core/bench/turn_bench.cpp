// Speed of the quarter turns on one thread beside a plain copy of the same bytes, in one run:
// - a 24-bit 5400 x 3600 bitmap (a 35 mm frame at 4000 dpi) turned by 90, 180 and 270 degrees,
//   beside a copy of its bits into a new buffer (a quarter turn makes a new bitmap) and into a
//   buffer already there, and the quarter turn's tiled copy alone into a buffer already there;
// - the blocks of a final scan of that frame (the library's lines of 3600 pixels, 50 at a time)
//   placed into the image as the scan-data queue's copy thread does, for each rotation of the
//   frame, at 16 and 8 bits per sample, beside a plain copy of the same block bytes into it.
// Reports only; nothing here is a test.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/bench/bench_picture.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/imaging/strided_copy.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scan/scan_progress.h"

namespace {

using namespace pexora::core;

constexpr int kWidth = 5400, kHeight = 3600;   // the frame upright: lines run across its height
constexpr int kLinesPerBlock = 50;

// ---- bitmaps ----

const CDibBitmap& sourcePicture() {
    static const CDibBitmap picture = PatternedPicture(kWidth, kHeight);
    return picture;
}

std::size_t pictureBytes() { return sourcePicture().GetRowBytes() * kHeight; }

void BitmapTurn(benchmark::State& state, int degrees) {
    CDibBitmap b(&sourcePicture());
    for (auto _ : state) benchmark::DoNotOptimize(b.Rotate(degrees));   // turns on; each turn the same work
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pictureBytes()));
}
BENCHMARK_CAPTURE(BitmapTurn, 90, 90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BitmapTurn, 180, 180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BitmapTurn, 270, 270)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 90-degree turn's tiled copy alone, into a buffer already there: the turn without making
// its new bitmap.
void BitmapTurnCopyInPlace(benchmark::State& state) {
    const CDibBitmap& source = sourcePicture();
    const auto rowBytes = static_cast<std::ptrdiff_t>(source.GetRowBytes());
    const auto outRowBytes = static_cast<std::ptrdiff_t>(dibRowBytes(kHeight, 24));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outRowBytes) * kWidth, 1);
    for (auto _ : state) {
        // Destination (j, i) from the top reads source (i, height - 1 - j): storage row j.
        CopyStrided({source.GetBits(), rowBytes, 3}, {out.data() + (kWidth - 1) * outRowBytes, 3, -outRowBytes}, kHeight,
                    kWidth, 3);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pictureBytes()));
}
BENCHMARK(BitmapTurnCopyInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the bits into a new buffer, as a turn makes one.
void BitmapCopyNew(benchmark::State& state) {
    const std::uint8_t* bits = sourcePicture().GetBits();
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(bits, bits + pictureBytes());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pictureBytes()));
}
BENCHMARK(BitmapCopyNew)->Unit(benchmark::kMillisecond)->UseRealTime();

void BitmapCopyInPlace(benchmark::State& state) {
    const std::uint8_t* bits = sourcePicture().GetBits();
    std::vector<std::uint8_t> copy(pictureBytes(), 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), bits, copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pictureBytes()));
}
BENCHMARK(BitmapCopyInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- scan blocks ----

struct ScanBlocks {
    std::int32_t sampleBytes;
    std::vector<std::uint8_t> samples;   // the library's lines, each kHeight pixels of RGB
    std::size_t lineBytes() const { return static_cast<std::size_t>(kHeight) * 3 * static_cast<std::size_t>(sampleBytes); }

    explicit ScanBlocks(std::int32_t bytes) : sampleBytes(bytes), samples(lineBytes() * kWidth) {
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
    // The layouts of every block as the scan dialog makes them for a frame turned by `degrees`.
    std::vector<ScanImageLayout> layouts(int degrees) const {
        std::vector<ScanImageLayout> out;
        for (std::int32_t first = 0; first < kWidth; first += kLinesPerBlock) {
            ProgressInfo record{};
            record.hasData = 1;
            record.firstLine = first;
            record.pixelsPerLine = kHeight;
            record.lineCount = std::min(kLinesPerBlock, kWidth - first);
            record.bytesPerSample = static_cast<std::uint8_t>(sampleBytes);
            record.channels = 3;
            ScanImageLayout layout = RecordLayout(record, kWidth, kHeight);
            layout.Rotate(degrees);
            out.push_back(layout);
        }
        return out;
    }
    std::span<const std::uint8_t> block(std::size_t index) const {
        const std::size_t first = index * kLinesPerBlock;
        const std::size_t lines = std::min<std::size_t>(kLinesPerBlock, kWidth - first);
        return {samples.data() + first * lineBytes(), lines * lineBytes()};
    }
};

const ScanBlocks& scanBlocks(std::int32_t sampleBytes) {
    static const ScanBlocks sixteen(2), eight(1);
    return sampleBytes == 2 ? sixteen : eight;
}

void BlockTurn(benchmark::State& state, std::int32_t sampleBytes, int degrees) {
    const ScanBlocks& blocks = scanBlocks(sampleBytes);
    const auto layouts = blocks.layouts(degrees);
    CImageBuffer image;
    const auto size = degrees == 90 || degrees == 270 ? pexora::core::ImageSize{kHeight, kWidth} : pexora::core::ImageSize{kWidth, kHeight};
    image.Create(ImageStorage::Heap, size, sampleBytes == 2 ? imagetype::kRgb16 : imagetype::kRgb8, false);
    for (auto _ : state) {
        for (std::size_t i = 0; i < layouts.size(); ++i)
            if (!CopyBlockToImage(blocks.block(i), layouts[i], image)) {
                state.SkipWithError("a block was refused");
                return;
            }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks.samples.size()));
}
BENCHMARK_CAPTURE(BlockTurn, 16bit_0, 2, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockTurn, 16bit_90, 2, 90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockTurn, 16bit_180, 2, 180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockTurn, 16bit_270, 2, 270)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockTurn, 8bit_0, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockTurn, 8bit_90, 1, 90)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same block bytes copied one after the other into the image.
void BlockCopy(benchmark::State& state, std::int32_t sampleBytes) {
    const ScanBlocks& blocks = scanBlocks(sampleBytes);
    CImageBuffer image;
    image.Create(ImageStorage::Heap, {kWidth, kHeight}, sampleBytes == 2 ? imagetype::kRgb16 : imagetype::kRgb8, false);
    const std::size_t count = (kWidth + kLinesPerBlock - 1) / kLinesPerBlock;
    for (auto _ : state) {
        std::uint8_t* out = image.GetBits();
        for (std::size_t i = 0; i < count; ++i) {
            const auto bytes = blocks.block(i);
            std::memcpy(out, bytes.data(), bytes.size());
            out += bytes.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks.samples.size()));
}
BENCHMARK_CAPTURE(BlockCopy, 16bit, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockCopy, 8bit, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
