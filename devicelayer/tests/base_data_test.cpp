// Where the base-data file lives, how it is read and written, and when it is saved at all.
#include <gtest/gtest.h>

#include <numeric>

#include "devicelayer/core/base_data_file.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer {
namespace {

namespace fs = std::filesystem;
using TempFolder = pexora::testing::TempDir;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return v;
}

TEST(BaseDataPath, HomePathModelFolderAndPrefs) {
    TempFolder home;
    fs::create_directory(home.path() / "PQ_Brindle");

    // The model folder exists: the Prefs level is created on the way.
    const auto file = BaseDataPath(home.path().string(), "PQ_Brindle");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, home.path() / "PQ_Brindle" / "Prefs" / "PQ_Brindle_Base.dat");
    EXPECT_TRUE(fs::is_directory(home.path() / "PQ_Brindle" / "Prefs"));

    // The model folder is missing: nothing is created, the path fails.
    EXPECT_FALSE(BaseDataPath(home.path().string(), "PQ_BrindlePRO"));
    EXPECT_FALSE(fs::exists(home.path() / "PQ_BrindlePRO"));

    // No HomePath, or an empty one: the current folder, without a Prefs level.
    EXPECT_EQ(BaseDataPath(std::nullopt, "PQ_Kestrel2"), fs::path(".") / "PQ_Kestrel2_Base.dat");
    EXPECT_EQ(BaseDataPath(std::string(), "PQ_Kestrel2"), fs::path(".") / "PQ_Kestrel2_Base.dat");
}

TEST(BaseDataPath, OverLongPathsFailWithoutTouchingTheDisk) {
    TempFolder home;
    const std::string longName(300, 'n');
    EXPECT_FALSE(BaseDataPath(home.path().string(), longName));
    EXPECT_FALSE(BaseDataPath(std::nullopt, longName));

    std::string deep = home.path().string();
    while (deep.size() < 5000) deep += "/abcdefghij";
    EXPECT_FALSE(BaseDataPath(deep, "PQ_Brindle"));
    EXPECT_TRUE(fs::is_empty(home.path()));

    std::vector<std::uint8_t> block(kScsiBaseDataSize, 0xAA);
    BaseData longHome(block, "PQ_Brindle");
    EXPECT_EQ(longHome.Load(deep), -1);
    longHome.MarkChanged();
    EXPECT_EQ(longHome.Save(deep), -1);
}

TEST(BaseDataFile, RoundTripsWithTheExactSizeOfEachDriverClass) {
    TempFolder folder;
    for (std::size_t size : {kScsiBaseDataSize, kUsbBaseDataSize}) {
        const fs::path file = folder.path() / ("m" + std::to_string(size) + "_Base.dat");
        const auto written = pattern(size, 7);
        ASSERT_EQ(WriteBaseFile(file, written), 0);
        EXPECT_EQ(fs::file_size(file), size);

        std::vector<std::uint8_t> read(size, 0xEE);
        ASSERT_EQ(ReadBaseFile(file, read), 0);
        EXPECT_EQ(read, written);
    }
    EXPECT_EQ(kScsiBaseDataSize, 128'788u);
    EXPECT_EQ(kUsbBaseDataSize, 150'008u);
}

TEST(BaseDataFile, ShortLongEmptyAndMissingFiles) {
    TempFolder folder;
    const fs::path file = folder.path() / "PQ_Brindle_Base.dat";
    std::vector<std::uint8_t> block(kScsiBaseDataSize, 0xEE);

    // 100 bytes: those bytes, the rest zero, and the load counts.
    const auto head = pattern(100, 3);
    pexora::testing::writeBytes(file, head);
    ASSERT_EQ(ReadBaseFile(file, block), 0);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin()));
    EXPECT_TRUE(std::all_of(block.begin() + 100, block.end(), [](auto b) { return b == 0; }));

    // A longer file is read up to the block size.
    const auto longer = pattern(kScsiBaseDataSize + 500, 9);
    pexora::testing::writeBytes(file, longer);
    ASSERT_EQ(ReadBaseFile(file, block), 0);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), longer.begin()));

    // Writing over the longer file replaces its first block and keeps its tail.
    std::vector<std::uint8_t> fresh = pattern(kScsiBaseDataSize, 5);
    ASSERT_EQ(WriteBaseFile(file, fresh), 0);
    fresh.insert(fresh.end(), longer.begin() + kScsiBaseDataSize, longer.end());
    EXPECT_EQ(pexora::testing::readBytes(file), fresh);

    // Empty and missing files fail and leave the block zero.
    pexora::testing::writeBytes(file, {});
    std::fill(block.begin(), block.end(), std::uint8_t{0xEE});
    EXPECT_EQ(ReadBaseFile(file, block), -1);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(ReadBaseFile(folder.path() / "missing.dat", block), -1);
    // A folder where the file should be.
    fs::create_directory(folder.path() / "dir.dat");
    EXPECT_EQ(ReadBaseFile(folder.path() / "dir.dat", block), -1);
    EXPECT_EQ(WriteBaseFile(folder.path() / "dir.dat", block), -1);
    EXPECT_TRUE(fs::is_directory(folder.path() / "dir.dat"));
}

TEST(BaseData, AFailedLoadIsNeverFollowedBySavingZerosOverTheFile) {
    TempFolder home;
    fs::create_directories(home.path() / "PQ_Brindle" / "Prefs");
    const fs::path file = home.path() / "PQ_Brindle" / "Prefs" / "PQ_Brindle_Base.dat";
    const std::string homeValue = home.path().string();

    // A good file that cannot be read (a folder stands in its way for the load only).
    const auto good = pattern(kScsiBaseDataSize, 1);
    std::vector<std::uint8_t> block(kScsiBaseDataSize);
    {
        BaseData data(block, "PQ_Brindle");
        fs::create_directory(file);
        EXPECT_EQ(data.Load(homeValue), -1);
        fs::remove(file);
        pexora::testing::writeBytes(file, good);
        EXPECT_FALSE(data.worthSaving());
        EXPECT_EQ(data.Save(homeValue), -1);
        EXPECT_EQ(pexora::testing::readBytes(file), good);

        // Calibration filled the block: now it is saved.
        std::fill(block.begin(), block.end(), std::uint8_t{0x5A});
        data.MarkChanged();
        EXPECT_EQ(data.Save(homeValue), 0);
        EXPECT_EQ(pexora::testing::readBytes(file), block);
    }
    {
        // A block that was loaded is saved back as it stands.
        pexora::testing::writeBytes(file, good);
        BaseData data(block, "PQ_Brindle");
        ASSERT_EQ(data.Load(homeValue), 0);
        EXPECT_EQ(block, good);
        block[10] ^= 0xFF;
        EXPECT_EQ(data.Save(homeValue), 0);
        EXPECT_EQ(pexora::testing::readBytes(file), block);
    }
    // No temporary files are left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// A cut-off file is no base data: the block stays zero as with a missing file, and the object
// never writes its zeros back at full size over it.
TEST(BaseData, AShortFileCountsAsMissingAndIsNotSavedOver) {
    TempFolder home;
    fs::create_directories(home.path() / "PQ_BrindlePRO" / "Prefs");
    const fs::path file = home.path() / "PQ_BrindlePRO" / "Prefs" / "PQ_BrindlePRO_Base.dat";
    const std::string homeValue = home.path().string();
    for (const std::size_t length : {std::size_t{100}, kScsiBaseDataSize - 1}) {
        SCOPED_TRACE(length);
        const auto cut = pattern(length, 6);
        pexora::testing::writeBytes(file, cut);
        std::vector<std::uint8_t> block(kScsiBaseDataSize, 0xEE);
        BaseData data(block, "PQ_BrindlePRO");
        EXPECT_EQ(data.Load(homeValue), -1);
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](auto b) { return b == 0; }));
        EXPECT_FALSE(data.worthSaving());
        EXPECT_EQ(data.Save(homeValue), -1);
        EXPECT_EQ(pexora::testing::readBytes(file), cut);
    }
}

TEST(BaseData, WithoutHomePathTheFileLiesInTheCurrentFolder) {
    TempFolder folder;
    pexora::testing::CurrentFolder cwd(folder.path());
    std::vector<std::uint8_t> block = pattern(kUsbBaseDataSize, 4);
    BaseData data(block, "PQ_Kestrel2");
    data.MarkChanged();
    ASSERT_EQ(data.Save(std::nullopt), 0);
    EXPECT_EQ(fs::file_size(folder.path() / "PQ_Kestrel2_Base.dat"), kUsbBaseDataSize);

    std::vector<std::uint8_t> again(kUsbBaseDataSize);
    BaseData reread(again, "PQ_Kestrel2");
    ASSERT_EQ(reread.Load(std::string()), 0);
    EXPECT_EQ(again, block);
}

} // namespace
} // namespace pexora::devicelayer
