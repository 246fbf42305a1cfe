// The custom wizard's settings: the ".wp" file read back by Python's struct for a 6-frame and a
// 40-frame model, the round trip, files that are refused whole, the adjustment before a run,
// Assign and the folder operations with a failed write and a failed delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_setting.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui {
namespace {

namespace fs = std::filesystem;
namespace film = core::film;
namespace pref = core::pref;
using core::CFilmFrame;

// settingOfModel(n) gives the frame at each format position the brightness n plus that position:
// 10 gives 11 at position 1, 500 gives 502 at position 2. Settings made from different numbers can
// so be told apart, frame by frame.
class WizardSettingTest : public testing::WizardSettingFixture {};

// Every stored field with a value of its own.
void Mark(CWizardSetting& setting) {
    // The name is not part of the file; it is set so that tests can see a load, Assign or a copy
    // leave it behind.
    setting.name = "名前";
    setting.frameChecked[5] = 7;    // any nonzero switch is stored as 1
    setting.frameChecked[39] = 1;   // beyond a 6-frame model's switches
    setting.selectedFramesOnly = 1;
    setting.autoTrim = 1;
    setting.trimSide = 1;
    setting.correctionMode = kAutomaticCorrection;
    // 259 one-byte characters are the longest name the 260-byte field holds, since one byte is
    // needed for the closing NUL.
    setting.correctionJobName = std::string(259, 'j');
    setting.autoToneCurve = 0;
    setting.autoColorBalance = 1;
    setting.autoHsl = 0;
    setting.autoReserved = 0;
    setting.exposure = {0.5, -1.0, 1.5, -2.0, 1, 1};
    setting.preferences.Word(pref::kGemLevel) = 73;
    setting.preferences.SetMonitorProfilePath("/profiles/モニタ.icc");
    CFilmFrame& frame = *setting.ChosenFrame();
    frame.SetJob(3, "APSジョブ");
    frame.setting.exposure.master = 0.3;
    // Run-time fields, never stored.
    setting.outputBaseName = "/out/scan";
    setting.outputExtension = "tif";
    setting.jpegQuality = 80;
}

// The bytes are checked by a reader that shares no code with the program, so a field moved in save
// and load alike, which a round trip would not notice, fails here.
TEST_F(WizardSettingTest, FileLayoutReadByPythonStruct) {
    const fs::path script = dir.path() / "read_wp.py";
    // The offsets build on one another: with n switches the frame record starts at r = 8 + 4n, the
    // preferences 10966 bytes later, and the 340-byte tail 1068 bytes after that. For n = 6 this
    // gives 32, 10998, 12066 and an end at 12406, printed beside the real length. The stream is a
    // temporary, so the script is closed and complete when this statement ends.
    std::ofstream(script) << R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
n = int(sys.argv[2])
version, position = struct.unpack_from('<2i', d, 0)
switches = struct.unpack_from('<%di' % n, d, 8)
r = 8 + 4 * n
length = d[r + 10658]
job = d[r + 10659:r + 10659 + length].decode('utf-8')
frame_master, = struct.unpack_from('<d', d, r + 10918 + 32)
p = r + 10966
gem, = struct.unpack_from('<i', d, p + 4 * 6)
profile = d[p + 4 * 13:p + 4 * 13 + 260].split(b'\0')[0].decode('utf-8')
t = p + 1068
trim, mode = struct.unpack_from('<2i', d, t)
field = d[t + 8:t + 268]
nul = field.index(0)
rest = struct.unpack_from('<6i', d, t + 268)
red, green, blue, master = struct.unpack_from('<4d', d, t + 292 + 8)
print(len(d), t + 340, version, position, [i for i, v in enumerate(switches) if v], sorted(set(switches)))
print(job, frame_master, gem, profile)
print(trim, mode, nul, sorted(set(field[:nul])), list(rest))
print(red, green, blue, master, d[t + 292 + 40], d[t + 292 + 41])
)";
    struct Case {
        std::int32_t modelType;
        std::int32_t switches;
        std::size_t size;
        const char* firstLine;
    };
    // 34 more switches of 4 bytes make the second file 136 bytes longer. Switches 1 and 3 are set
    // before Mark adds 5 and 39; 39 shows only where the file has room for it.
    const Case cases[] = {
        {6, 6, 12406, "12406 12406 1 1 [1, 3, 5] [0, 1]"},
        {4, 40, 12542, "12542 12542 1 1 [1, 3, 5, 39] [0, 1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelType);
        useModel(c.modelType);
        CWizardSetting setting = settingOfModel(10);
        Mark(setting);
        EXPECT_EQ(setting.FrameSwitchCount(), c.switches);
        EXPECT_EQ(CWizardSetting::FileSize(c.switches), c.size);
        MakeWizardSetFolder(context);
        ASSERT_TRUE(SaveWizardSetting(context, "layout", setting));
        const fs::path file = MakeWizardSettingPath(context, "layout");
        EXPECT_EQ(file, dir.path() / "Prefs" / "Standard" / "WizardSet" / "layout.wp");
        EXPECT_EQ(fs::file_size(file), c.size);
        const auto run = pexora::testing::runCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                                     "' " + std::to_string(c.switches));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.firstLine) +
                               "\nAPSジョブ 0.3 73 /profiles/モニタ.icc\n"
                               "1 2 259 [106] [0, 1, 0, 0, 1, 1]\n"
                               "0.5 -1.0 1.5 -2.0 1 1\n");
    }
}

TEST_F(WizardSettingTest, RoundTripTakesEveryStoredFieldAndKeepsTheRest) {
    useModel(4);
    CWizardSetting stored = settingOfModel(10);
    Mark(stored);
    // A name longer than the field is cut before the character that does not fit.
    stored.correctionJobName = std::string(257, 'x') + "ジ";
    MakeWizardSetFolder(context);
    ASSERT_TRUE(SaveWizardSetting(context, "trip", stored));

    CWizardSetting loaded = settingOfModel(500);
    loaded.name = "新規";
    ASSERT_TRUE(LoadWizardSetting(context, "trip", loaded));
    // An image is the content of a setting's file, so this one comparison covers every stored
    // field, including those not checked by name below.
    EXPECT_EQ(image(loaded), image(stored));
    // 257 bytes and the three of ジ make 260, one more than fits beside the NUL. Filling the field
    // to byte 259 would leave a split character, so all three bytes are dropped.
    EXPECT_EQ(loaded.correctionJobName, std::string(257, 'x'));
    EXPECT_EQ(loaded.frameChecked[5], 1);
    EXPECT_EQ(loaded.ChosenFrame()->GetJobName(), "APSジョブ");
    EXPECT_EQ(loaded.ChosenFrame()->filmFormat, film::kAps);
    // Not in the file: the name, the run-time fields and the other formats' frames.
    EXPECT_EQ(loaded.name, "新規");
    EXPECT_EQ(loaded.outputBaseName, "");
    EXPECT_EQ(loaded.jpegQuality, 100);
    EXPECT_EQ(loaded.Frame(0)->working.brightness, 500);
    EXPECT_EQ(loaded.Frame(2)->working.brightness, 502);
}

TEST_F(WizardSettingTest, AJobNameInAnotherEncodingIsReadAsValidText) {
    useModel(6);
    CWizardSetting source = settingOfModel(10);
    Mark(source);
    auto file = image(source);
    // "ジョブ" in a two-byte Japanese encoding, then a lone lead byte at the field's end.
    const std::size_t jobName = 8 + 4 * 6 + CFilmFrame::kRecordSize + pref::kFileSize + 8;
    // These nine bytes go to offset 12074; Mark's 'j's still follow them, so the reader must stop
    // at the first NUL. 0x83 cannot start a UTF-8 character, 0x57 is W, the next three bytes are
    // stray again, 0x75 is u, and 0xE3 announces a three-byte character that the NUL cuts off.
    const std::uint8_t foreign[] = {0x83, 0x57, 0x83, 0x87, 0x83, 0x75, 'A', 0xE3, 0};
    std::copy(std::begin(foreign), std::end(foreign), file.begin() + static_cast<std::ptrdiff_t>(jobName));
    MakeWizardSetFolder(context);
    pexora::testing::writeBytes(MakeWizardSettingPath(context, "foreign"), file);

    CWizardSetting loaded = settingOfModel(500);
    ASSERT_TRUE(LoadWizardSetting(context, "foreign", loaded));
    const std::string bad = "\xEF\xBF\xBD";   // U+FFFD for each byte that is no UTF-8
    const std::string expected = bad + "W" + bad + bad + bad + "uA" + bad;
    EXPECT_EQ(loaded.correctionJobName, expected);
    // Saved and read again, the text stays as it is.
    ASSERT_TRUE(SaveWizardSetting(context, "again", loaded));
    CWizardSetting again = settingOfModel(500);
    ASSERT_TRUE(LoadWizardSetting(context, "again", again));
    EXPECT_EQ(again.correctionJobName, expected);
}

TEST_F(WizardSettingTest, FilesThatAreNotAWholeSettingOfThisModelAreRefusedAndChangeNothing) {
    useModel(4);
    MakeWizardSetFolder(context);
    // Built while the 40-frame model is in force, because the switch count, and with it the file's
    // length, follows the context's model.
    CWizardSetting forty = settingOfModel(10);
    Mark(forty);
    ASSERT_TRUE(SaveWizardSetting(context, "forty", forty));
    const auto fortyFile = pexora::testing::readBytes(MakeWizardSettingPath(context, "forty"));

    useModel(6);
    CWizardSetting source = settingOfModel(10);
    Mark(source);
    const auto good = image(source);
    // 8 + 24 + 10966 + 1068 = 12066. From here the job name lies 8 bytes on and the first exposure
    // value 292 + 8.
    const std::size_t tail = 8 + 4 * 6 + CFilmFrame::kRecordSize + pref::kFileSize;
    // Overwrites the file's second 32-bit number, low byte first. Going through uint32_t turns -1
    // into four bytes of 0xFF without shifting a negative number.
    const auto withIndex = [&](std::int32_t index) {
        auto bytes = good;
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(index) >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    // The first three fail by length: 12405, 12407 and 12542 bytes against 12406. The others have
    // the right length and one bad value: 260 'x' leave the name field without a NUL, and eight
    // bytes of 0xFF read as a double are a NaN.
    std::vector<Case> cases = {
        {"short", {good.begin(), good.end() - 1}},
        {"long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"of a 40-frame model", fortyFile},
        {"negative format index", withIndex(-1)},
        {"format index past the model's table", withIndex(context.modelConfig.formatCount)},
        {"format index without a frame", withIndex(5)},
        {"job name without its end", [&] { auto b = good; std::fill_n(b.begin() + tail + 8, 260, 'x'); return b; }()},
        {"exposure not a number", [&] { auto b = good; std::fill_n(b.begin() + tail + 292 + 8, 8, 0xFF); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pexora::testing::writeBytes(MakeWizardSettingPath(context, "bad"), c.file);
        CWizardSetting setting(context);
        const auto frames = framesOfModel(500, 5);   // positions 5-7 have no frame
        // Position 1, which the good file names, does have a frame here, so a refusal comes from
        // what was altered in the file.
        setting.Init(0, {}, frames);
        setting.name = "新規";
        const auto before = image(setting);
        // The NaN lies in the last 48 bytes, so the whole file has to be checked before the
        // setting is touched; otherwise the earlier fields would already have changed.
        EXPECT_FALSE(LoadWizardSetting(context, "bad", setting));
        EXPECT_EQ(image(setting), before);
        EXPECT_EQ(setting.FrameCount(), 5u);
        EXPECT_EQ(setting.name, "新規");
    }
    // The same file whole is taken.
    pexora::testing::writeBytes(MakeWizardSettingPath(context, "bad"), good);
    CWizardSetting setting = settingOfModel(500);
    EXPECT_TRUE(LoadWizardSetting(context, "bad", setting));
    EXPECT_EQ(image(setting), good);
}

TEST_F(WizardSettingTest, PrepareForRunClearsWhatTheFilmCannotUse) {
    // Preference words by number: auto exposure on positives, ROC, GEM, ICE, colour matching,
    // monitor profile, and autofocus, which nothing clears.
    constexpr int kAe = 1, kRoc = 4, kGem = 5, kIce = 9, kMatching = 11, kMonitor = 12, kAf = 3;
    const std::set<int> monochrome{kAe, kMatching, kMonitor, kRoc, kIce, kGem};
    struct Case {
        core::FilmTypeCode type;
        std::int32_t captureMode;
        std::set<int> cleared;
    };
    // Two rules add up on colour film: a negative loses auto exposure and capture mode 2 loses
    // ROC, so a negative in mode 2 loses both. Monochrome film loses ROC anyway, which is why its
    // two rows are alike.
    const Case cases[] = {
        {film::kColourPositive, 0, {}},
        {film::kColourPositive, 2, {kRoc}},
        {film::kColourNegative, 0, {kAe}},
        {film::kColourNegative, 2, {kAe, kRoc}},
        {film::kMonoNegative, 0, monochrome},
        {film::kMonoNegative, 2, monochrome},
    };
    const int watched[] = {kAe, kRoc, kGem, kIce, kMatching, kMonitor, kAf};
    for (const Case& c : cases) {
        SCOPED_TRACE(core::FourCCText(c.type) + " mode " + std::to_string(c.captureMode));
        CWizardSetting setting = settingOfModel(0);
        setting.ChosenFrame()->SetFilm(film::kAps, film::kWithoutGlass, c.type);
        // Every watched word starts at 1, so a 0 afterwards is the work of PrepareForRun. Film
        // type and capture mode must be in place before that call, as the outcome depends on both.
        for (int word : watched) setting.preferences.Word(word) = 1;
        setting.preferences.Word(pref::kCaptureMode) = c.captureMode;
        setting.PrepareForRun();
        for (int word : watched)
            EXPECT_EQ(setting.preferences.Word(word), c.cleared.count(word) ? 0 : 1) << "word " << word;
        EXPECT_EQ(setting.preferences.Word(pref::kCaptureMode), c.captureMode);
    }
}

TEST_F(WizardSettingTest, InitAssignAndCopyLeaveTheNameAlone) {
    // Set before the setting is constructed, which works on its own copy of the global
    // preferences. Mark later puts 73 into that copy; the 31 seen after Reset comes from here.
    context.GetPreferences().Word(pref::kGemLevel) = 31;
    CWizardSetting setting(context);
    const auto frames = framesOfModel(10);
    const std::int32_t selected[] = {1, 3, 6, 39, -1};   // only indexes below the model's 6 count
    setting.Init(1, selected, frames);
    std::vector<std::int32_t> checked(setting.frameChecked.begin(), setting.frameChecked.end());
    // The whole array is compared, not just the model's six switches: 39 would fit in the array
    // and 6 is the first index past the limit, yet neither may be set.
    std::vector<std::int32_t> expected(kWizardFrameSwitches, 0);
    expected[1] = expected[3] = 1;
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(setting.preferences.Word(pref::kGemLevel), 31);
    EXPECT_EQ(setting.FrameCount(), static_cast<std::size_t>(context.modelConfig.formatCount));
    EXPECT_EQ(setting.GetFilmFormat(), film::kAps);

    Mark(setting);
    CWizardSetting target(context);
    target.name = "新規";
    target.Assign(setting);
    EXPECT_EQ(target.name, "新規");
    EXPECT_EQ(image(target), image(setting));
    // Assign takes the run-time fields along, which a load from a file does not.
    EXPECT_EQ(target.outputBaseName, "/out/scan");
    EXPECT_EQ(target.jpegQuality, 80);
    // The frames are the target's own.
    setting.ChosenFrame()->working.brightness = 99;
    // The source was set to 99 after Assign, so a frame shared by the two settings would show 99
    // here instead of 10 + 1.
    EXPECT_EQ(target.ChosenFrame()->working.brightness, 11);

    const CWizardSetting copy(setting);
    EXPECT_EQ(copy.name, "");
    EXPECT_EQ(image(copy), image(setting));

    // Reset: the global preferences again and the switches' start values.
    target.Reset();
    EXPECT_EQ(target.preferences.Word(pref::kGemLevel), 31);
    EXPECT_EQ(target.correctionMode, kNoCorrection);
    EXPECT_EQ(target.autoToneCurve, 1);
    EXPECT_EQ(target.selectedFramesOnly, 0);
    EXPECT_EQ(target.exposure, core::CExposureAdjust{});
    // Reset leaves the choice of frames alone: switch 1, set by Init and carried over by Assign,
    // is still on.
    EXPECT_EQ(target.frameChecked[1], 1);
}

TEST_F(WizardSettingTest, FolderListsSavesAndDeletesByName) {
    const fs::path folder = GetWizardSetFolder(context);
    EXPECT_EQ(folder, core::PrefsFolder(context) / "WizardSet");
    EXPECT_TRUE(ListWizardSettings(context).empty());
    EXPECT_FALSE(fs::exists(folder));
    CWizardSetting setting = settingOfModel(10);
    EXPECT_FALSE(SaveWizardSetting(context, "新規", setting));   // no folder yet

    MakeWizardSetFolder(context);
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_TRUE(SaveWizardSetting(context, "新規", setting));
    ASSERT_TRUE(SaveWizardSetting(context, "b", setting));
    fs::create_directory(folder / "folder.wp");
    pexora::testing::writeFile(folder / "other.txt", "x");
    EXPECT_EQ(ListWizardSettings(context), (std::vector<std::string>{"b", "新規"}));
    EXPECT_TRUE(WizardSettingExists(context, "新規"));
    EXPECT_FALSE(WizardSettingExists(context, "c"));
    // Only a plain name gets a path. For the empty name, the parent folder and either kind of
    // separator the path is empty, and the save must fail.
    for (const char* name : {"", "..", "a/b", "a\\b"}) {
        EXPECT_TRUE(MakeWizardSettingPath(context, name).empty()) << name;
        EXPECT_FALSE(SaveWizardSetting(context, name, setting)) << name;
    }

    EXPECT_TRUE(DeleteWizardSetting(context, "新規"));
    EXPECT_FALSE(fs::exists(folder / "新規.wp"));
    EXPECT_TRUE(DeleteWizardSetting(context, "新規"));   // already gone: the entry may go too
    // Something that cannot be removed stays, and so must its entry.
    fs::create_directory(folder / "kept.wp");
    // A directory with something in it cannot be removed by a plain remove, whatever rights the
    // test runs with.
    pexora::testing::writeFile(folder / "kept.wp" / "inside", "x");
    EXPECT_FALSE(DeleteWizardSetting(context, "kept"));
    EXPECT_TRUE(WizardSettingExists(context, "kept"));
}

TEST_F(WizardSettingTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    MakeWizardSetFolder(context);
    CWizardSetting setting = settingOfModel(10);
    ASSERT_TRUE(SaveWizardSettingReported(context, "keep", setting));
    EXPECT_TRUE(messages.shown().empty());
    const fs::path file = MakeWizardSettingPath(context, "keep");
    const auto before = pexora::testing::readBytes(file);

    Mark(setting);
    {
        // The file needs over 12000 bytes, so a limit of 4096 makes the write fail partway. The
        // braces confine the limit to this one save.
        pexora::testing::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(SaveWizardSettingReported(context, "keep", setting));
    }
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9096);
    EXPECT_EQ(messages.shown()[0].text, "ファイルの書き出しに失敗しました");
    // Mark changed the setting, so new data written over the old file, even in part, would show as
    // a difference.
    EXPECT_EQ(pexora::testing::readBytes(file), before);
    // A single entry means that the failed save left no partial or temporary file beside the old
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(GetWizardSetFolder(context)), fs::directory_iterator()), 1);
}

} // namespace
} // namespace pexora::mainui
