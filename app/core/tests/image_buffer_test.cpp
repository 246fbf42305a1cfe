// Image buffers over every storage (heap, whole and windowed mapping, temporary file): picture-row
// addressing, range checks, copies, windows, failures and the DIB forms.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <numeric>
#include <unistd.h>

#include "app/core/image/image_buffer.h"
#include "app/core/tests/storage_cases.h"
#include "platform/bytes.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

using fixtures::kStorages;
using fixtures::StorageCase;

ImageStorageSettings settingsFor(const StorageCase& c) { return fixtures::storageSettings(c, 4096); }

// A 16-bit RGB picture whose every sample is different: stored rows of rowBytes.
std::vector<std::uint8_t> storedPicture(std::int32_t width, std::int32_t height, std::uint32_t rowBytes, bool bottomUp) {
    // Bytes past width * 6 keep the 0xEE filler, so row padding is distinct from an untouched
    // zero.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rowBytes) * height, 0xEE);
    for (std::int32_t y = 0; y < height; ++y) {
        // With 50 rows stored bottom-up, picture row 0 goes to stored row 49 and row 49 to stored
        // row 0.
        const std::int32_t stored = bottomUp ? height - 1 - y : y;
        for (std::int32_t i = 0; i < width * 6; ++i) bytes[stored * rowBytes + i] = static_cast<std::uint8_t>(y * 7 + i);
    }
    return bytes;
}

class StorageTest : public ::testing::TestWithParam<StorageCase> {
protected:
    // The settings are in force before the test body runs and stay so until the fixture is
    // destroyed, so buffers made in the body fall under them.
    StorageTest() : scope_(settingsFor(GetParam())) {}
    ScopedImageStorageSettings scope_;
};

TEST_P(StorageTest, RowsAreCountedFromTheTopInBothOrientations) {
    for (bool bottomUp : {true, false}) {
        CImageBuffer image;
        // 37 pixels of 6 bytes take 222 bytes; rows are padded to a multiple of four, hence 224.
        const auto pixels = storedPicture(37, 50, 224, bottomUp);
        ASSERT_EQ(image.Create(GetParam().storage, {37, 50}, imagetype::kRgb16, bottomUp, pixels.data()), 1);
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetRowBytes(), 224u);
        // Only the temporary file has no address for the whole picture. A windowed mapping must
        // still give one.
        EXPECT_EQ(image.GetBits() != nullptr, GetParam().storage != ImageStorage::TemporaryFile);
        for (std::int32_t y = 0; y < 50; ++y) {
            const std::uint8_t* row = image.GetRow(y);
            ASSERT_NE(row, nullptr);
            for (std::int32_t i = 0; i < 37 * 6; ++i) ASSERT_EQ(row[i], static_cast<std::uint8_t>(y * 7 + i)) << y << "," << i;
        }
    }
}

TEST_P(StorageTest, PixelAccessStaysInsideTheImage) {
    CImageBuffer image;
    ASSERT_EQ(image.Create(GetParam().storage, {37, 50}, imagetype::kRgb16, true), 1);
    const std::uint8_t sample[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Two pixels at columns 35 and 36 of row 49: the very end of the picture, so an off-by-one in
    // the range check would refuse them.
    ASSERT_EQ(image.WritePixels(35, 49, sample, 12), 1);
    const std::uint8_t* read = image.ReadPixels(35, 49, 2);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, sample, 12), 0);
    // The same bytes must be reached through the row pointer, 35 * 6 = 210 bytes in.
    EXPECT_EQ(std::memcmp(image.GetRow(49) + 35 * 6, sample, 12), 0);

    EXPECT_EQ(image.GetRow(-1), nullptr);
    EXPECT_EQ(image.GetRow(50), nullptr);
    // Column 36 exists, but the second pixel would be column 37: the whole run has to fit, not
    // just its start.
    EXPECT_EQ(image.ReadPixels(36, 0, 2), nullptr);
    EXPECT_EQ(image.ReadPixels(-1, 0, 1), nullptr);
    EXPECT_EQ(image.ReadPixels(0, 50, 1), nullptr);
    EXPECT_EQ(image.WritePixels(36, 0, sample, 12), 0);  // past the row's end
    EXPECT_EQ(image.WritePixels(0, -1, sample, 6), 0);
}

TEST_P(StorageTest, CopiesKeepThePictureAcrossStoragesAndOrientations) {
    const auto pixels = storedPicture(37, 50, 224, true);
    CImageBuffer source;
    ASSERT_EQ(source.Create(GetParam().storage, {37, 50}, imagetype::kRgb16, true, pixels.data()), 1);
    for (const StorageCase& other : kStorages) {
        for (bool bottomUp : {true, false}) {
            // Source and target live under different settings, so the copy has to work from each
            // buffer's own storage and not from the settings now in force.
            ScopedImageStorageSettings scope(settingsFor(other));
            CImageBuffer target;
            ASSERT_EQ(target.Create(other.storage, {37, 50}, imagetype::kRgb16, bottomUp), 1);
            ASSERT_EQ(source.CopyTo(&target), 1) << other.name;
            for (std::int32_t y = 0; y < 50; ++y) {
                // Both ends of the range come from separate GetRow calls, so asking twice for one
                // row must give the same address. The copy also keeps the expected bytes
                // independent of the source's window.
                std::vector<std::uint8_t> expected(source.GetRow(y), source.GetRow(y) + 37 * 6);
                ASSERT_EQ(std::memcmp(target.GetRow(y), expected.data(), expected.size()), 0) << other.name << " row " << y;
            }
        }
    }
    // CopyTo converts neither channel order nor size: a mismatch in either is refused, while
    // copying a buffer onto itself succeeds.
    CImageBuffer otherOrder, otherSize;
    ASSERT_EQ(otherOrder.Create(ImageStorage::Heap, {37, 50}, imagetype::kBgr16, true), 1);
    ASSERT_EQ(otherSize.Create(ImageStorage::Heap, {36, 50}, imagetype::kRgb16, true), 1);
    EXPECT_EQ(source.CopyTo(&otherOrder), 0);
    EXPECT_EQ(source.CopyTo(&otherSize), 0);
    EXPECT_EQ(source.CopyTo(&source), 1);
}

TEST_P(StorageTest, AStorageThatFailsLeavesNoValidBuffer) {
    // Takes away memory and temporary files together, so no storage in the list has anything left
    // to build on. This scope lies on top of the fixture's own.
    ScopedImageStorageSettings scope(fixtures::withoutTemporaryFiles(fixtures::withoutMemory(settingsFor(GetParam()))));
    CImageBuffer image;
    EXPECT_EQ(image.Create(GetParam().storage, {37, 50}, imagetype::kRgb16, true), 0);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetRow(0), nullptr);
    EXPECT_TRUE(image.ToPackedDib().empty());
}

// GoogleTest puts these names into the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryStorage, StorageTest, ::testing::ValuesIn(kStorages),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of RssShmem in /proc/self/status: the mapped shared memory this process has touched.
std::uint64_t TouchedSharedMemory() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kilobytes = 0;
    // A line whose second word is not a number fails the extraction and is passed over. "RssShmem:
    // 512 kB" gives 512 * 1024 = 524288.
    for (std::string line; std::getline(status, line);)
        if (std::istringstream(line) >> key >> kilobytes && key == "RssShmem:") return kilobytes * 1024;
    return 0;
}

// A mapping is zero until written, so making an image commits nothing; an image the machine (or
// the limit in force) cannot hold is refused at once instead of failing the first time it is
// touched, and the heap keeps to the same limit.
TEST(ImageBufferMemory, CreatingCommitsNothingAndTooLargeIsRefused) {
    ImageStorageSettings windowed;
    windowed.physicalMemory = 1;   // viewed through windows
    ScopedImageStorageSettings scope(windowed);
    const std::uint64_t before = TouchedSharedMemory();
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Mapping, {4096, 4096}, imagetype::kRgb8, false), 1);   // 48 MB
    // Measured before any row is read, because touching pages is what raises the figure. The 4 MB
    // allowance is far below the 48 MB that committing the picture would add.
    EXPECT_LT(TouchedSharedMemory() - before, std::uint64_t{4} << 20);
    EXPECT_EQ(image.GetRow(4095)[0], 0);
    image.Free();

    // 1.5 TB: more than this machine holds, so nothing is promised that would fail later.
    EXPECT_EQ(image.Create(ImageStorage::Mapping, {1 << 18, 1 << 20}, imagetype::kRgb16, false), 0);

    ImageStorageSettings small;
    // One megabyte lies between the two sizes tried below: 1024 * 1024 * 2 bytes is over it, 512 *
    // 512 * 2 is under.
    small.memoryLimit = 1 << 20;
    ScopedImageStorageSettings limited(small);
    for (const ImageStorage storage : {ImageStorage::Heap, ImageStorage::Mapping}) {
        EXPECT_EQ(image.Create(storage, {1024, 1024}, imagetype::kGrey16, false), 0);   // 2 MB
        // On the second pass the buffer still holds the heap picture from the first, so this also
        // shows that a refused Create does not leave the earlier picture in place.
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(image.Create(storage, {512, 512}, imagetype::kGrey16, false), 1);     // 512 KB
    }
}

// A window that cannot be written back (the disk is full) keeps its bytes and is reported: the
// file's descriptor is not handed out as if it held the picture, and a direct write fails
// without dropping the window.
TEST(TempFileStore, AWindowThatCannotBeWrittenBackIsKeptAndReported) {
    // Declared before the settings and the store that use it, so it outlives both. It starts with
    // space, and the test switches it to full once a window is open.
    fixtures::FullDisk disk(false);
    ScopedImageStorageSettings scope(fixtures::onFullDisk(disk));
    CTempFileStore store;
    ASSERT_TRUE(store.Create(10000));
    std::uint8_t* p = store.Access(100, 10);
    ASSERT_NE(p, nullptr);
    // The byte exists only in the window until that is written back, which is what makes the
    // following failures matter.
    p[0] = 0x5A;
    disk.full = true;
    EXPECT_EQ(store.GetFile(), platform::kNoHandle);
    const std::uint8_t elsewhere[2] = {1, 2};
    // Offset 9000 is outside the window opened at 100.
    EXPECT_FALSE(store.Write(9000, elsewhere, 2));
    // Moving the window would mean giving up the unwritten one, so the request fails and the old
    // window stays.
    EXPECT_EQ(store.Access(8000, 10), nullptr);
    disk.full = false;   // space again: nothing was lost
    // The same call that failed above now writes the kept window back and hands out the
    // descriptor.
    const int fd = store.GetFile();
    ASSERT_NE(fd, platform::kNoHandle);
    std::uint8_t byte = 0;
    // Reading through the descriptor, not the window, proves the byte reached the file.
    ASSERT_EQ(::pread(fd, &byte, 1, 100), 1);
    EXPECT_EQ(byte, 0x5A);
}

TEST(TempFileStore, WindowsMoveByWholeGranulesAndAreWrittenBack) {
    CTempFileStore store;
    ASSERT_TRUE(store.Create(10000));
    std::uint8_t* p = store.Access(100, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(store.WindowStart(), 0);
    // Bytes 100 to 109 are widened to whole granules: the start rounds down to 0 and the end up to
    // 4096.
    EXPECT_EQ(store.WindowLength(), 4096u);
    p[0] = 0x5A;
    // Bytes 4090 to 4099 cross the boundary at 4096, so the window grows to two granules. Pointers
    // from the earlier Access are not used after this.
    std::uint8_t* q = store.Access(4090, 10);
    EXPECT_EQ(store.WindowStart(), 0);
    EXPECT_EQ(store.WindowLength(), 8192u);
    // q stands at byte 4090, and 4090 - 3990 = 100.
    EXPECT_EQ(q[-3990], 0x5A);  // byte 100 went to the file and came back
    q[9] = 0x77;                // byte 4099
    std::uint8_t* r = store.Access(8190, 100);
    EXPECT_EQ(store.WindowStart(), 4096);
    // The end, 8290, would round up to 12288 but is cut at the store's size, leaving 5904 bytes.
    EXPECT_EQ(store.WindowLength(), 10000u - 4096u);
    EXPECT_EQ(r - 4094 + 3, &r[-4094 + 3]);
    // r is byte 8190, which is 4094 into a window starting at 4096, so the index names byte 4096 +
    // 3 = 4099.
    EXPECT_EQ(r[-4094 + 3], 0x77);
    // 9990 + 11 is one past the end. The next check shows that a start beyond the end is refused
    // even for zero bytes.
    EXPECT_EQ(store.Access(9990, 11), nullptr);
    EXPECT_EQ(store.Access(10001, 0), nullptr);

    // What a plug-in reads from the descriptor.
    const int fd = store.GetFile();
    std::uint8_t byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, 100), 1);
    EXPECT_EQ(byte, 0x5A);
    // Byte 4099 was set in the window that began at 0 and must have survived the move to the one
    // at 4096.
    ASSERT_EQ(::pread(fd, &byte, 1, 4099), 1);
    EXPECT_EQ(byte, 0x77);
}

TEST(MappedStore, WindowedViewsFollowTheGranularity) {
    ImageStorageSettings settings;
    // One byte of physical memory is less than the store needs, which forces windows in place of a
    // whole view.
    settings.physicalMemory = 1;
    settings.mappingWindowGranularity = 4096;
    ScopedImageStorageSettings scope(settings);
    CMappedStore store(10000);
    ASSERT_TRUE(store.IsOpen());
    EXPECT_FALSE(store.HasWholeView());
    std::uint8_t* p = store.Access(100, 10);
    ASSERT_NE(p, nullptr);
    p[0] = 9;
    // Called only to move the window; the byte set at 100 is now outside it.
    store.Access(8190, 100);
    EXPECT_EQ(store.WindowStart(), 4096);
    EXPECT_EQ(store.WindowLength(), 10000u - 4096u);
    EXPECT_EQ(store.Access(9990, 11), nullptr);
    // Access(0, 0): the whole mapping as the window.
    std::uint8_t* whole = store.Access(0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(store.WindowLength(), 10000u);
    // Windows are views of one mapping, so the byte written through the first is still there after
    // two moves.
    EXPECT_EQ(whole[100], 9);
    std::uint8_t byte = 0;
    // The mapping handle is a file descriptor that sees the same bytes, with no separate
    // write-back step.
    ASSERT_EQ(::pread(store.GetMappingHandle(), &byte, 1, 100), 1);
    EXPECT_EQ(byte, 9);
}

struct DibRowCase {
    std::int32_t type;
    std::vector<std::uint8_t> stored;  // one row of two pixels
    std::vector<std::uint8_t> dib;
};

TEST(ImageBuffer, RowsBecomeDibPixels) {
    // Samples of 16 bits are little-endian and keep their high byte: 0x34, 0x12 becomes 0x12.
    // Types 16, 18 and 17 also swap the first and third channels. Types 12 and 17 hold four bytes
    // a pixel; the first three are inverted, 1 giving 0xFE, and the fourth is dropped.
    const DibRowCase cases[] = {
        {16, {10, 20, 30, 40, 50, 60}, {30, 20, 10, 60, 50, 40}},
        {11, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}},
        {18, {0x34, 0x12, 2, 0x56, 4, 0x78, 0, 1, 0, 2, 0, 3}, {0x78, 0x56, 0x12, 3, 2, 1}},
        {13, {0x34, 0x12, 2, 0x56, 4, 0x78, 0, 1, 0, 2, 0, 3}, {0x12, 0x56, 0x78, 1, 2, 3}},
        {10, {0x34, 0x12, 0xFF, 0xAB}, {0x12, 0xAB}},
        {14, {7, 9}, {7, 9}},
        {12, {1, 2, 3, 4, 5, 6, 7, 8}, {0xFE, 0xFD, 0xFC, 0xFA, 0xF9, 0xF8}},
        {17, {1, 2, 3, 4, 5, 6, 7, 8}, {0xFC, 0xFD, 0xFE, 0xF8, 0xF9, 0xFA}},
    };
    for (const DibRowCase& c : cases) {
        CImageBuffer image;
        std::vector<std::uint8_t> stored = c.stored;
        stored.resize(8, 0);
        stored.resize(std::max<std::size_t>(stored.size(), 12), 0);
        ASSERT_EQ(image.Create(ImageStorage::Heap, {2, 1}, c.type, false, nullptr), 1) << c.type;
        std::memcpy(image.GetRow(0), c.stored.data(), c.stored.size());
        // Sized for the pixels alone, so the conversion must not write row padding.
        std::vector<std::uint8_t> out(c.dib.size(), 0);
        ASSERT_TRUE(image.ConvertRowToDib(0, out.data()));
        EXPECT_EQ(out, c.dib) << "type " << c.type;
    }
}

std::vector<std::uint8_t> bmpFile(const std::vector<std::uint8_t>& packed, std::uint32_t entries) {
    bytes::Writer w;
    w.u8('B');
    w.u8('M');
    w.u32(static_cast<std::uint32_t>(14 + packed.size()));
    w.u32(0);
    // Offset of the pixels from the start of the file: 54 without a colour table, 1078 with 256
    // entries of 4 bytes.
    w.u32(14 + 40 + 4 * entries);
    w.raw(packed);
    return w.take();
}

TEST(ImageBuffer, PackedDibsOpenInImageMagickAt3779PixelsPerMetre) {
    testing::TempDir dir;
    // 16-bit colour: the DIB carries the high bytes, bottom-up, blue first.
    const auto pixels = storedPicture(37, 50, 224, false);
    CImageBuffer colour;
    ASSERT_EQ(colour.Create(ImageStorage::TemporaryFile, {37, 50}, imagetype::kRgb16, false, pixels.data()), 1);
    const auto dib = colour.ToPackedDib();
    // 37 pixels of 3 bytes are 111, padded to 112 a row.
    ASSERT_EQ(dib.size(), 40u + 112u * 50u);
    // The fields are read strictly in order; the skips pass over the planes, then the compression
    // and image size.
    bytes::Reader header(dib);
    EXPECT_EQ(header.u32(), 40u);
    EXPECT_EQ(header.i32(), 37);
    EXPECT_EQ(header.i32(), 50);
    header.skip(2);
    EXPECT_EQ(header.u16(), 24);
    header.skip(8);
    EXPECT_EQ(header.i32(), 3779);
    EXPECT_EQ(header.i32(), 3779);
    testing::writeBytes(dir / "colour.bmp", bmpFile(dib, 0));
    auto run = testing::runCommand("identify -format '%w %h %[fx:round(resolution.x*100)] %[fx:round(resolution.y*100)] %U' " + (dir / "colour.bmp").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 3779 pixels per metre are 37.79 per centimetre, scaled by 100 to compare as a whole number.
    EXPECT_EQ(run.out, "37 50 3779 3779 PixelsPerCentimeter");
    run = testing::runCommand("convert " + (dir / "colour.bmp").string() + " -depth 8 rgb:-");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.size(), 37u * 50u * 3u);
    // Sample i had its high byte at stored offset 2 * i + 1, so that byte of the pattern must come
    // back in red, green, blue order.
    for (std::int32_t y = 0; y < 50; ++y)
        for (std::int32_t i = 0; i < 37 * 3; ++i)
            ASSERT_EQ(static_cast<std::uint8_t>(run.out[(y * 37 * 3) + i]), static_cast<std::uint8_t>(y * 7 + 2 * i + 1)) << y;

    // 8-bit grey: no colour table of its own, so the DIB gets the grey ramp.
    CImageBuffer grey;
    ASSERT_EQ(grey.Create(ImageStorage::Mapping, {5, 3}, imagetype::kGrey8, true), 1);
    EXPECT_EQ(grey.GetPaletteSize(), 0);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) grey.GetRow(y)[x] = static_cast<std::uint8_t>(40 * y + x);
    const auto greyDib = grey.ToPackedDib();
    // The header, 256 table entries of 4 bytes, and three rows of 5 bytes padded to 8: 1088 in
    // all.
    ASSERT_EQ(greyDib.size(), 40u + 1024u + 8u * 3u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(greyDib[40 + 4 * i], i);
        EXPECT_EQ(greyDib[40 + 4 * i + 2], i);
        EXPECT_EQ(greyDib[40 + 4 * i + 3], 0);
    }
    testing::writeBytes(dir / "grey.bmp", bmpFile(greyDib, 256));
    run = testing::runCommand("convert " + (dir / "grey.bmp").string() + " -depth 8 gray:-");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.size(), 15u);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) EXPECT_EQ(static_cast<std::uint8_t>(run.out[y * 5 + x]), 40 * y + x);
}

TEST(ImageBuffer, FreeKeepsKindAndFlagsAndResetsTheRest) {
    CImageBuffer image;
    // Every argument after the null pointers differs from its default or is checked below, so what
    // Free resets can be told from what it keeps.
    ASSERT_EQ(image.Create(ImageStorage::Mapping, {4, 4}, imagetype::kGrey16, false, nullptr, nullptr, 300, 200, 90, true), 1);
    EXPECT_EQ(image.GetRowBytes(), 8u);
    EXPECT_GE(image.GetMappingHandle(), 0);
    image.Free();
    float x = 0, y = 0;
    image.GetResolution(&x, &y);
    // The resolution falls back from 300 to 96, and the extra value from 90 to 100, while storage
    // kind and packed rows stay.
    EXPECT_EQ(x, 96.0f);
    EXPECT_EQ(image.GetExtra(), 100);
    EXPECT_EQ(image.GetStorage(), ImageStorage::Mapping);
    EXPECT_FALSE(image.IsBottomUp());
    EXPECT_TRUE(image.HasPackedRows());
    EXPECT_FALSE(image.IsValid());
}

} // namespace
} // namespace pexora::core
