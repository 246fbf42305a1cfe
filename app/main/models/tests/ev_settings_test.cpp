// Named exposure settings: the 48-byte ".evs" files of the model folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/core_context.h"
#include "app/core/tests/core_fixtures.h"
#include "app/main/models/ev_settings.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui {
namespace {

namespace fs = std::filesystem;

// Runs the setting functions against real files in a temporary program folder that each test gets
// afresh. The fixture prepares a context there and makes the standard preference folder but not
// the setting folder below it, so a test calls MakeEVSettingFolder before it saves. Settings then
// go out and come back by name, while the checks also look at the disk directly or plant files
// there by hand, so that an error shared by writer and reader still shows.
class EVSettingsTest : public ::testing::Test {
protected:
    EVSettingsTest() {
        core::fixtures::prepareContext(context_, dir_.path(), 8);
        fs::create_directories(dir_.path() / "Prefs" / "Standard");  // made at start-up
    }
    // Spelled out here rather than asked of EVSettingFolder, so that the function can be checked
    // against it.
    fs::path folder() const { return dir_.path() / "Prefs" / "Standard" / "EVSetting"; }

    // Declared first because the members below depend on its path; members are destroyed in
    // reverse order, so the directory also outlives the context.
    testing::TempDir dir_;
    // No registry of the machine's: the home folder is the program folder.
    testing::ScopedEnv registry_{"PEXORA_REGISTRY", (dir_.path() / "registry.ini").c_str()};
    // Comes after registry_, so the environment override is in place when the context is
    // constructed.
    core::CoreContext context_;
};

// Four different values, of both signs: two channels swapped on the way to the file or back would
// change the result.
core::CExposureAdjust someValues() {
    core::CExposureAdjust values;
    values.red = 1.3, values.green = -0.2, values.blue = 2.0, values.master = -1.7;
    return values;
}

TEST_F(EVSettingsTest, FileHoldsTheFourValuesAtTheirOffsetsForAnIndependentReader) {
    EXPECT_EQ(EVSettingFolder(context_), folder());
    EXPECT_TRUE(ListEVSettings(context_).empty());
    EXPECT_FALSE(fs::exists(folder()));  // listing never makes the folder
    MakeEVSettingFolder(context_);
    ASSERT_TRUE(fs::is_directory(folder()));

    // The name holds a space, a plus sign and characters outside ASCII, all of which must survive
    // in the file name.
    ASSERT_TRUE(WriteEVSetting(context_, "夜景 +1", someValues()));
    const fs::path file = folder() / "夜景 +1.evs";
    EXPECT_EQ(MakeEVSettingPath(context_, "夜景 +1"), file);
    // The script reads four little-endian doubles from offset 8, so red, green, blue and master
    // sit at 8, 16, 24 and 32. It then sums bytes 0 to 7 and 40 to 47, which must all be zero: 8 +
    // 32 + 8 = 48 bytes.
    testing::writeFile(dir_ / "read.py", R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
print(len(d), *struct.unpack_from('<4d', d, 8), sum(d[:8]) + sum(d[40:]))
)");
    const auto run = testing::runCommand("/usr/bin/python3 " + (dir_ / "read.py").string() + " '" + file.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "48 1.3 -0.2 2.0 -1.7 0\n");

    const auto back = ReadEVSetting(context_, "夜景 +1");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, someValues());
}

TEST_F(EVSettingsTest, ListShowsOnlyEvsFilesIgnoringCaseAndDeleteRemovesByName) {
    MakeEVSettingFolder(context_);
    for (const char* name : {"b", "A"}) ASSERT_TRUE(WriteEVSetting(context_, name, someValues()));
    // Planted directly because a new setting is saved with a lower-case ending; this one must
    // still be listed.
    testing::writeBytes(folder() / "Upper.EVS", core::CExposureAdjust().Write());
    testing::writeFile(folder() / "other.wp", "another kind of setting");
    testing::writeFile(folder() / ".b.evs.Xy12Zq", "what a save cut short left");
    fs::create_directory(folder() / "dir.evs");
    // The order goes by character code, so capitals come before small letters and "Upper" precedes
    // "b".
    EXPECT_EQ(ListEVSettings(context_), (std::vector<std::string>{"A", "Upper", "b"}));
    EXPECT_TRUE(EVSettingExists(context_, "b"));
    EXPECT_FALSE(EVSettingExists(context_, "other"));

    EXPECT_TRUE(DeleteEVSetting(context_, "b"));
    // Deleting the same name again reports false, as there is no file left to remove.
    EXPECT_FALSE(DeleteEVSetting(context_, "b"));
    EXPECT_EQ(ListEVSettings(context_), (std::vector<std::string>{"A", "Upper"}));

    // A listed name is read, overwritten and deleted under its file's own letters.
    EXPECT_TRUE(EVSettingExists(context_, "Upper"));
    EXPECT_EQ(ReadEVSetting(context_, "Upper"), core::CExposureAdjust{});
    ASSERT_TRUE(WriteEVSetting(context_, "Upper", someValues()));
    // Still one "Upper": had the save gone to a new Upper.evs beside Upper.EVS, the name would be
    // listed twice on a file system that tells case apart.
    EXPECT_EQ(ListEVSettings(context_), (std::vector<std::string>{"A", "Upper"}));
    EXPECT_EQ(ReadEVSetting(context_, "Upper"), someValues());
    EXPECT_TRUE(DeleteEVSetting(context_, "Upper"));
    EXPECT_FALSE(fs::exists(folder() / "Upper.EVS"));
    EXPECT_EQ(ListEVSettings(context_), std::vector<std::string>{"A"});
}

// Only a file of exactly 48 bytes whose values are numbers is a setting; anything else is
// refused whole, so the caller can keep what it had.
TEST_F(EVSettingsTest, ReadRefusesFilesThatAreNotExactlyOneSetting) {
    MakeEVSettingFolder(context_);
    std::vector<std::uint8_t> image = someValues().Write();
    std::vector<std::uint8_t> notANumber = image;
    // Green starts at offset 16, after 8 leading bytes and the 8 of red. Eight 0xFF bytes make a
    // double whose exponent is all ones with a nonzero fraction, which is a NaN.
    for (int i = 0; i < 8; ++i) notANumber[16 + i] = 0xFF;  // a NaN for green
    std::vector<std::uint8_t> longer = image;
    longer.push_back(0);
    // The lengths 47 and 49 sit on either side of the valid 48, so neither a minimum nor a maximum
    // check alone would pass.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } refused[] = {{"empty", {}}, {"short", {image.begin(), image.begin() + 47}}, {"long", longer}, {"nan", notANumber}};
    for (const auto& c : refused) {
        testing::writeBytes(folder() / (std::string(c.name) + ".evs"), c.bytes);
        EXPECT_FALSE(ReadEVSetting(context_, c.name)) << c.name;
    }
    EXPECT_FALSE(ReadEVSetting(context_, "missing"));
    // A directory can carry the right name and ending, and reading it must fail like a missing
    // file.
    fs::create_directory(folder() / "dir.evs");
    EXPECT_FALSE(ReadEVSetting(context_, "dir"));
}

TEST_F(EVSettingsTest, AFailedSaveKeepsTheEarlierFile) {
    MakeEVSettingFolder(context_);
    ASSERT_TRUE(WriteEVSetting(context_, "keep", someValues()));
    {
        // A limit of 20 bytes stops the 48-byte save part way. The block ends the limit before the
        // reads below, and the assertion on it matters because without a working limit the save
        // would succeed.
        const testing::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(WriteEVSetting(context_, "keep", core::CExposureAdjust()));
    }
    const auto back = ReadEVSetting(context_, "keep");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, someValues());
    // The list also shows that the failed save added no second setting.
    EXPECT_EQ(ListEVSettings(context_), std::vector<std::string>{"keep"});
}

TEST_F(EVSettingsTest, NamesThatLeaveTheFolderAreRefused) {
    MakeEVSettingFolder(context_);
    for (const char* bad : {"", ".", "..", "../escape", "sub/x", "a\\b"}) {
        EXPECT_FALSE(WriteEVSetting(context_, bad, someValues())) << bad;
        EXPECT_FALSE(EVSettingExists(context_, bad)) << bad;
        EXPECT_FALSE(ReadEVSetting(context_, bad)) << bad;
        EXPECT_FALSE(DeleteEVSetting(context_, bad)) << bad;
    }
    // From the setting folder "../escape" would land in its parent, so that is where a stray file
    // is looked for.
    EXPECT_FALSE(fs::exists(folder().parent_path() / "escape.evs"));
}

} // namespace
} // namespace pexora::mainui
