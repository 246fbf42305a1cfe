// The scan-data queue: blocks turned and mirrored on their way into every storage against
// ImageMagick's transform, the producer's wait, the merging into temporary-file images, the
// one-channel plane, a failed copy, and the blocks that must be refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/tests/imaging_fixtures.h"
#include "app/core/tests/storage_cases.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

using namespace std::chrono_literals;

// An odd-sized RGB picture whose every pixel differs: red from x, green from y, blue from both.
struct Picture {
    // Sizes in pixels; rgb holds 3 * width * height bytes, with pixel (x, y) at 3 * (y * width +
    // x).
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The casts would wrap in a large picture. At 13 by 7 the highest values are 207, 179 and 90, so
// each column keeps its own red and each row its own green.
Picture Labelled(std::int32_t width, std::int32_t height) {
    Picture p{width, height, {}};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            p.rgb.insert(p.rgb.end(), {static_cast<std::uint8_t>(x * 17 + 3), static_cast<std::uint8_t>(y * 29 + 5),
                                       static_cast<std::uint8_t>(x + y * 13)});
    return p;
}

// The header must have the very form ImageMagick writes, since the files are later compared byte
// for byte.
void WritePpm(const std::filesystem::path& file, const Picture& p) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

// The image's pixels, rows from the top, as RGB.
Picture Read(CImageBuffer& image) {
    Picture p{image.GetWidth(), image.GetHeight(), {}};
    // Colour types keep blue first, so the outer two channels are swapped to give RGB for both
    // kinds.
    const bool bgr = ImageTypeIsColor(image.GetType());
    for (std::int32_t y = 0; y < p.height; ++y) {
        const std::uint8_t* row = image.GetRow(y);
        EXPECT_NE(row, nullptr);
        // Leaves a short picture behind after the recorded failure rather than reading through a
        // null row.
        if (!row) return p;
        for (std::int32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* px = row + 3 * x;
            p.rgb.insert(p.rgb.end(), {px[bgr ? 2 : 0], px[1], px[bgr ? 0 : 2]});
        }
    }
    return p;
}

enum class Op { R90, R180, R270, FlipH, FlipV };

struct Orientation {
    const char* magick;   // the same steps as ImageMagick options
    std::vector<Op> ops;
};

// ImageMagick applies its options from left to right and the ops run in the same order, so both
// columns must list the steps alike. -flop mirrors left to right and -flip top to bottom. The last
// row chains four steps to test that turns combine.
const Orientation kOrientations[] = {
    {"", {}},
    {"-flop", {Op::FlipH}},
    {"-flip", {Op::FlipV}},
    {"-rotate 90", {Op::R90}},
    {"-rotate 90 -flop", {Op::R90, Op::FlipH}},
    {"-rotate 90 -flip", {Op::R90, Op::FlipV}},
    {"-rotate 180", {Op::R180}},
    {"-rotate 180 -flop", {Op::R180, Op::FlipH}},
    {"-rotate 180 -flip", {Op::R180, Op::FlipV}},
    {"-rotate 270", {Op::R270}},
    {"-rotate 270 -flop", {Op::R270, Op::FlipH}},
    {"-rotate 270 -flip", {Op::R270, Op::FlipV}},
    {"-rotate 270 -rotate 180 -flip -rotate 90", {Op::R270, Op::R180, Op::FlipV, Op::R90}},
};

// Only the layout changes. The bytes stay in scanning order, and the copy does the turning by
// following the changed place and steps.
void Apply(ScanImageLayout& layout, const std::vector<Op>& ops) {
    for (Op op : ops) {
        switch (op) {
        case Op::R90: layout.Rotate(90); break;
        case Op::R180: layout.Rotate(180); break;
        case Op::R270: layout.Rotate(270); break;
        case Op::FlipH: layout.Mirror(true, false); break;
        case Op::FlipV: layout.Mirror(false, true); break;
        }
    }
}

// Row bands of `rows` rows of the picture, in scanning order, turned by the steps.
struct Band {
    // The layout describes the bytes beside it and has to travel with them.
    ScanImageLayout layout;
    std::vector<std::uint8_t> bytes;
};
std::vector<Band> RowBands(const Picture& p, std::int32_t rows, const std::vector<Op>& ops) {
    std::vector<Band> bands;
    for (std::int32_t y = 0; y < p.height; y += rows) {
        // The last band may be shorter: 7 rows in bands of 2 give 2, 2, 2 and 1.
        const std::int32_t h = std::min(rows, p.height - y);
        // The layout needs the size of the whole picture as well as the band's, because a turn
        // moves the band to a new place within it.
        Band band{ScanImageLayout::Interleaved(0, y, p.width, h, 3, 1, p.width, p.height), {}};
        band.bytes.assign(p.rgb.begin() + 3 * y * p.width, p.rgb.begin() + 3 * (y + h) * p.width);
        Apply(band.layout, ops);
        bands.push_back(std::move(band));
    }
    return bands;
}

TEST(ScanDataQueue, TurnedRowBandsInEveryStorageEqualImageMagicksTransform) {
    const Picture picture = Labelled(13, 7);
    pexora::testing::TempDir dir;
    WritePpm(dir / "source.ppm", picture);
    for (const auto& orientation : kOrientations) {
        const auto bands = RowBands(picture, 2, orientation.ops);
        // Every band carries the turned size of the whole image, so the first one is enough to
        // size the target; after a quarter turn 13 by 7 is 7 by 13.
        const ScanImageLayout& first = bands[0].layout;
        const auto expected = dir / "expected.ppm";
        pexora::core::testing::run("convert " + (dir / "source.ppm").string() + " " + orientation.magick + " " +
                                   expected.string());
        for (const auto& storage : fixtures::kStorages) {
            // Declared before the image, so the settings are still in force when the image is
            // destroyed.
            ScopedImageStorageSettings scope(fixtures::storageSettings(storage, 4096));
            CImageBuffer image;
            // The heap image keeps red first and the others blue first, which tests both channel
            // orders on the way in; Read brings them back to one order.
            const std::int32_t type = storage.storage == ImageStorage::Heap ? imagetype::kRgb8 : imagetype::kBgr8;
            ASSERT_EQ(image.Create(storage.storage, {first.totalWidth, first.totalHeight}, type,
                                   storage.storage != ImageStorage::Heap),
                      1);
            {
                // With true the worker runs from the start, so no StartWorker call follows. The
                // block ends the queue's life before the image is read.
                CScanDataQueue queue(&image, true, 5);
                for (const auto& band : bands) queue.Push(band.layout, band.bytes.data(), band.bytes.size(), true);
                // Finish announces that no more blocks will come, and waiting then lets the worker
                // empty the queue.
                queue.Finish();
                ASSERT_TRUE(queue.WaitWorker(10000));
                EXPECT_FALSE(queue.CopyError());
            }
            const auto ours = dir / (std::string(storage.name) + ".ppm");
            WritePpm(ours, Read(image));
            // ImageMagick's picture, pixel for pixel: the same bytes as a PPM of the same size.
            EXPECT_EQ(pexora::testing::readBytes(ours), pexora::testing::readBytes(expected))
                << storage.name << " " << orientation.magick;
        }
        EXPECT_EQ(pexora::core::testing::differingPixels(dir / "Heap.ppm", expected), "0") << orientation.magick;
    }
}

// With a limit of 5, a push waits only when more than five blocks are already queued. The sixth
// push finds five and goes in; the seventh finds six and waits. No worker runs, so nothing else
// can make room.
TEST(ScanDataQueue, ProducerWaitsWhileMoreThanFiveBlocksQueue) {
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Heap, {4, 8}, imagetype::kRgb8, false), 1);
    const std::vector<std::uint8_t> row(12, 7);
    CScanDataQueue queue(&image, false, 5);
    for (int y = 0; y < 6; ++y) queue.Push(ScanImageLayout::Interleaved(0, y, 4, 1, 3, 1, 4, 8), row.data(), row.size(), true);
    EXPECT_EQ(queue.GetCount(), 6u);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        queue.Push(ScanImageLayout::Interleaved(0, 6, 4, 1, 3, 1, 4, 8), row.data(), row.size(), true);
        pushed = true;
    });
    // That a push has not returned can only be shown by giving it time to do so.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(pushed.load());
    EXPECT_EQ(queue.GetCount(), 6u);
    EXPECT_NE(queue.PopFront(), nullptr);   // five left: the producer may go on
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(queue.GetCount(), 6u);
}

// Column bands of a temporary-file image, pushed right to left as a scan delivers them once turned.
TEST(ScanDataQueue, TemporaryFileTargetMergesWaitingBandsUpTo32MiB) {
    // 13 bands of 1000 columns make a width of 13,000, and one band holds 3 * 1024 * 1000 =
    // 3,072,000 bytes.
    constexpr std::int32_t kHeight = 1024, kBand = 1000, kBands = 13, kWidth = kBand * kBands;
    constexpr std::size_t kBandBytes = std::size_t{3} * kHeight * kBand;
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::TemporaryFile, {kWidth, kHeight}, imagetype::kRgb8, true), 1);
    std::vector<std::vector<std::uint8_t>> bands;
    for (int b = 0; b < kBands; ++b) {
        // Column-major band as the 270-degree turn leaves it: sample (c, r) at 3 * (c * height + r).
        std::vector<std::uint8_t> bytes(kBandBytes);
        // Adding the band number makes neighbouring bands differ at every byte, so a band merged
        // in the wrong place would show.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + b);
        bands.push_back(std::move(bytes));
    }
    auto layoutOf = [&](int b) {
        ScanImageLayout l;
        // Band 0 lies at x = 12,000 and band 12 at x = 0. Each plane gives an offset, a step to
        // the right and a step down: one pixel right skips a whole column of 3 * 1024 = 3072
        // bytes, one down only 3.
        l.Set(kWidth - kBand * (b + 1), 0, kBand, kHeight,
              {{{0, 3 * kHeight, 3}, {1, 3 * kHeight, 3}, {2, 3 * kHeight, 3}}}, kWidth, kHeight);
        return l;
    };
    // The worker is held back so that the bands pile up and have to merge.
    CScanDataQueue queue(&image, false, 1);
    std::atomic<int> pushedCount{0};
    std::thread producer([&] {
        for (int b = 0; b < kBands; ++b) {
            queue.Push(layoutOf(b), bands[b].data(), bands[b].size(), true);
            ++pushedCount;
        }
    });
    // Two queued; the last takes nine more bands (ten bands, 30,720,000 bytes); an eleventh would
    // pass 32 MiB, so the twelfth push waits.
    for (int i = 0; i < 3000 && pushedCount.load() < 11; ++i) std::this_thread::sleep_for(10ms);
    // A further pause after the eleventh push shows that the twelfth is really waiting and not
    // merely late.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pushedCount.load(), 11);
    EXPECT_EQ(queue.GetCount(), 2u);
    // Draining the queue releases the waiting producer, which has to be joined before Finish
    // because it still has bands to push.
    queue.StartWorker();
    producer.join();
    queue.Finish();
    ASSERT_TRUE(queue.WaitWorker(20000));
    EXPECT_FALSE(queue.CopyError());

    for (std::int32_t y : {0, 511, kHeight - 1}) {
        const std::uint8_t* row = image.GetRow(y);
        ASSERT_NE(row, nullptr);
        // The columns sit at the image's edges, on both sides of a seam between bands and inside a
        // band.
        for (std::int32_t x : {0, kBand - 1, kBand, 5 * kBand + 17, kWidth - 1}) {
            // Undoes the right-to-left order: x = 5017 belongs to band 12 - 5 = 7, column 17.
            const int b = kBands - 1 - x / kBand;
            const std::size_t c = static_cast<std::size_t>(x % kBand);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(row[3 * x + ch], bands[b][3 * (c * kHeight + y) + ch]) << x << "," << y;
        }
    }
}

// The outer channels hold 0xEE and 0xDD, values the picture never reaches, so reading the wrong
// plane shows at once.
TEST(ScanDataQueue, OneChannelTargetReadsThePlaneOfTheSecondChannelAlsoAfterAMerge) {
    constexpr std::int32_t kWidth = 6, kHeight = 3;
    for (auto storage : {ImageStorage::Heap, ImageStorage::TemporaryFile}) {
        CImageBuffer image;
        ASSERT_EQ(image.Create(storage, {kWidth, kHeight}, imagetype::kGrey8, true), 1);
        // Interleaved three-channel columns of which only the middle channel is the picture.
        auto column = [&](std::int32_t x) {
            std::vector<std::uint8_t> bytes;
            for (std::int32_t y = 0; y < kHeight; ++y) bytes.insert(bytes.end(), {0xEE, static_cast<std::uint8_t>(10 * x + y), 0xDD});
            return bytes;
        };
        CScanDataQueue queue(&image, false, 1);
        std::vector<std::vector<std::uint8_t>> columns;
        // Columns go from right to left, the order in which the temporary-file queue merges them.
        for (std::int32_t x = kWidth - 1; x >= 0; --x) columns.push_back(column(x));
        std::int32_t x = kWidth - 1;
        for (const auto& bytes : columns) {
            ScanImageLayout l;
            // The down step of 3 passes over the other two channels. The block is one pixel wide,
            // so its own pixels never need the step to the right.
            l.Set(x--, 0, 1, kHeight, {{{0, 3, 3}, {1, 3, 3}, {2, 3, 3}}}, kWidth, kHeight);
            // The heap queue does not merge, and with no worker yet a third push would block this
            // thread for good. The remaining columns are therefore copied directly.
            if (storage == ImageStorage::TemporaryFile || queue.GetCount() < 2) queue.Push(l, bytes.data(), bytes.size(), true);
            else ASSERT_TRUE(CopyBlockToImage(bytes, l, image));
        }
        // Six columns in two entries: the first alone, the other five merged into the second.
        if (storage == ImageStorage::TemporaryFile) { EXPECT_EQ(queue.GetCount(), 2u); }   // the rest merged
        queue.StartWorker();
        queue.Finish();
        ASSERT_TRUE(queue.WaitWorker(5000));
        EXPECT_FALSE(queue.CopyError());
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t c = 0; c < kWidth; ++c) EXPECT_EQ(image.GetRow(y)[c], 10 * c + y) << c << "," << y;
    }
}

// The bad block sits between two good ones, so the last row proves that the worker carried on
// after the failure.
TEST(ScanDataQueue, AFailedCopySetsTheErrorAndTheRestIsStillWritten) {
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Heap, {2, 3}, imagetype::kRgb8, false), 1);
    const std::vector<std::uint8_t> row(6, 9);
    // All three pushes return before the worker starts, so a limit of 0 means that a push does not
    // wait.
    CScanDataQueue queue(&image, false, 0);
    queue.Push(ScanImageLayout::Interleaved(0, 0, 2, 1, 3, 1, 2, 3), row.data(), row.size(), true);
    queue.Push(ScanImageLayout::Interleaved(0, 5, 2, 1, 3, 1, 2, 3), row.data(), row.size(), true);   // below the image
    queue.Push(ScanImageLayout::Interleaved(0, 2, 2, 1, 3, 1, 2, 3), row.data(), row.size(), true);
    queue.StartWorker();
    queue.Finish();
    ASSERT_TRUE(queue.WaitWorker(5000));
    EXPECT_TRUE(queue.CopyError());
    // The failed block is removed as well; it does not stay behind to block the queue.
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(image.GetRow(0)[0], 9);
    // Row 1 was given no block and keeps its initial zero, so the failed block was not written
    // there instead.
    EXPECT_EQ(image.GetRow(1)[0], 0);
    EXPECT_EQ(image.GetRow(2)[5], 9);
}

// A block that does not fit its target is refused by every copy, the target untouched.
TEST(ScanDataQueue, BlocksThatDoNotFitTheTargetAreRefused) {
    const std::vector<std::uint8_t> good(3 * 4 * 2, 5);
    // Fits exactly: the last pixel of the second row starts at 12 + 9 = 21 and ends at byte 23,
    // the last of 24.
    const ScanImageLayout base = ScanImageLayout::Interleaved(0, 0, 4, 2, 3, 1, 4, 2);
    // Each entry breaks one rule of a fitting block. With a row step of 16, for example, the last
    // pixel would start at 16 + 9 = 25, past the 24 bytes.
    const std::pair<const char*, std::function<void(ScanImageLayout&, std::span<const std::uint8_t>&)>> cases[] = {
        {"no data", [](ScanImageLayout&, std::span<const std::uint8_t>& d) { d = {}; }},
        {"short data", [](ScanImageLayout&, std::span<const std::uint8_t>& d) { d = d.first(d.size() - 1); }},
        {"other image height", [](ScanImageLayout& l, auto&) { l.totalHeight = 3; }},
        {"other image width", [](ScanImageLayout& l, auto&) { l.totalWidth = 5; }},
        {"lines past the width", [](ScanImageLayout& l, auto&) { l.x = 1; }},
        {"rows past the height", [](ScanImageLayout& l, auto&) { l.y = 1; }},
        {"negative place", [](ScanImageLayout& l, auto&) { l.x = -1; }},
        {"plane before the data", [](ScanImageLayout& l, auto&) { l.planes[2].offset = -3; }},
        {"steps past the data", [](ScanImageLayout& l, auto&) { l.planes[0].yStep = 16; }},
        {"no pixels", [](ScanImageLayout& l, auto&) { l.width = 0; }},
    };
    for (const auto& [label, spoil] : cases) {
        // Layout and data view start afresh for each case, so the spoiled values do not build up.
        ScanImageLayout layout = base;
        std::span<const std::uint8_t> data(good);
        spoil(layout, data);
        CImageBuffer image;
        ASSERT_EQ(image.Create(ImageStorage::Heap, {4, 2}, imagetype::kRgb8, false), 1);
        EXPECT_FALSE(CopyBlockToImage(data, layout, image)) << label;
        // The last byte of the last row is still zero, so the refusal came before the copy got
        // that far.
        EXPECT_EQ(image.GetRow(1)[11], 0) << label;
        std::vector<std::uint8_t> buffer(3 * 4 * 2, 0);
        EXPECT_FALSE(CopyBlockToBuffer(data, layout, buffer.data(), 12, 4, 2, true)) << label;
        CDibBitmap bitmap;
        ASSERT_EQ(bitmap.Create({4, 2}, 24), 1);
        EXPECT_FALSE(CopyBlockToBitmap(data, layout, bitmap)) << label;
    }
    // Bytes per sample: a 16-bit image needs twice the data of these 8-bit samples.
    CImageBuffer wide;
    ASSERT_EQ(wide.Create(ImageStorage::Heap, {4, 2}, imagetype::kRgb16, false), 1);
    // Layout and data are the unspoiled ones, so only the sample size is wrong: 4 * 2 * 3 samples
    // of 2 bytes need 48 bytes and there are 24.
    EXPECT_FALSE(CopyBlockToImage(good, base, wide));
}

// The bands of two rows and one row are copied separately, so the second also tests placing a
// block part way down the bitmap.
TEST(ScanDataQueue, BitmapBlocksLandBottomUpInBlueGreenRedOrder) {
    const Picture picture = Labelled(5, 3);
    CDibBitmap bitmap;
    ASSERT_EQ(bitmap.Create({5, 3}, 24), 1);
    for (const auto& band : RowBands(picture, 2, {})) ASSERT_TRUE(CopyBlockToBitmap(band.bytes, band.layout, bitmap));
    const auto got = pexora::core::testing::colours(bitmap);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) {
            const std::uint8_t* p = &picture.rgb[3 * (y * 5 + x)];
            // The colour value holds red in its lowest byte, then green, then blue, whatever order
            // the bitmap uses in memory.
            EXPECT_EQ(got[y * 5 + x], static_cast<ColourRef>(p[0] | p[1] << 8 | p[2] << 16)) << x << "," << y;
        }
}

} // namespace
} // namespace pexora::core
