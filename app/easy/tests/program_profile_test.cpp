// What the program profile changes in the shared core, run under both profiles: each program's
// scanner over the scripted library on a model-9 scanner, its frame store in a folder of its own.
// The main program's results stay as they were; the easy program's differ where its build does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/core/area/frame_setting.h"
#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/easy/easy_library_scanner.h"
#include "tests/support/host_services.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using fixtures::ScriptedScannerLibrary;

struct Profile {
    const char* name;
    // A function rather than a reference, so the profile is asked for when a fixture builds its
    // context, not while the table is being initialised.
    const ProgramProfile& (*profile)();
    bool easyScanner;
    // Expectations.
    std::int32_t smallPreviewResolution;   // of a 300 dpi preview
    // Positions in the preferences words. The tests go through these raw numbers, so a named
    // option that moves to another word is noticed.
    int smallPreviewWord, reverse35mmWord, reverseApsWord, apsRotateWord;
    std::size_t preferencesFileSize;
    // The easy setting is 32 bytes shorter (162 - 130) and its area starts 32 bytes earlier (58 -
    // 26), so from the area on both forms are 104 bytes long.
    std::size_t settingSize, settingAreaOffset, frameRecordSize;
    bool cachesReadBack;
    const char* settingsFolder;
    const char* firstJobCategory;
    const char* lastJobCategory;
    int messageOfStatus47, messageOfStatus48, messageOfStatus49;
};

// The values follow the field order of Profile. A field added or moved there must be added or
// moved in both rows, as the compiler does not notice two neighbouring numbers changing places.
const Profile kProfiles[] = {
    {"Main", &MainProgramProfile, false, 300, 82, 184, 185, 81, 1068, 162, 58, 10966, true, "Standard", "Custom",
     "Default", 9060, 9230, 9231},
    {"Easy", &EasyProgramProfile, true, 225, 81, 128, 129, 80, 516, 130, 26, 10886, false, "Velto", "Velto", "Velto",
     9067, 9068, 9069},
};

// Members are built in declaration order and destroyed in reverse: the environment entry needs
// dir, store refers into context and ledgerScope uses ledger. A member that depends on another
// goes after it.
class ProgramProfiles : public ::testing::TestWithParam<Profile> {
protected:
    const Profile& expected = GetParam();
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    ScriptedScannerLibrary library;
    CoreContext context{expected.profile()};
    ScriptedMessages messages;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    // Empty until SetUp, because its class depends on the profile and its constructor is given
    // library.scanners[0], which SetUp fills in first.
    std::unique_ptr<CLibraryScanner> scanner;
    RecordedCommands commands;
    CFrameStore& store = context.frames();

    void SetUp() override {
        fixtures::prepareContext(context, dir.path(), 9);
        context.setMessageService(&messages);
        library.scanners = {fixtures::MakeScannerInfo(9, "S9", "1.00")};
        library.ability.fullSize = {2592, 3888, 2700, {}};
        library.ability.prescanSize = {288, 432, 300, {}};
        library.ability.indexSize = {84, 126, 88, {}};
        setHolder(HOLDER_STRIP, 6);
        const ScannerLibraryApi& api = ScriptedScannerLibrary::api();
        const HostCallbacks host = pexora::test::hostCallbacks();
        if (expected.easyScanner) scanner = std::make_unique<CEasyLibraryScanner>(context, api, 0, library.scanners[0], host);
        else scanner = std::make_unique<CLibraryScanner>(context, api, 0, library.scanners[0], host);
        ASSERT_TRUE(SetupModelTables(context, 9));
        context.currentScanner = scanner.get();
        store.Init(*scanner, &commands);
    }
    // Runs before the members are destroyed, so the store is released while the scanner and the
    // commands it was given in Init still exist.
    void TearDown() override { store.Free(); }

    void setHolder(std::int32_t kind, std::int32_t frameCount) { fixtures::SetHolder(library, kind, frameCount); }
    CFilmFrame& frame(FilmFormatCode format, std::int32_t index) { return fixtures::FrameAt(store, format, index); }
};

// With the option on, the main program keeps 300 and a 432 by 288 image. The easy program goes to
// 225, which gives 432 * 225 / 300 = 324 by 288 * 225 / 300 = 216. With the option off both are at
// 300.
TEST_P(ProgramProfiles, SmallPreviewsAreHeldAtTheProgramsScale) {
    CPreferences& prefs = context.GetPreferences();
    prefs.Word(expected.smallPreviewWord) = 1;
    EXPECT_EQ(prefs.Word(pref::kSmallPreviews), 1);
    EXPECT_EQ(scanner->GetPreviewResolution(film::k35mm), expected.smallPreviewResolution);
    EXPECT_EQ(FromGuiScale(context, expected.smallPreviewResolution), 300);
    EXPECT_EQ(scanner->GetGuiImageSize(film::k35mm, true),
              (Size{432 * expected.smallPreviewResolution / 300, 288 * expected.smallPreviewResolution / 300}));
    prefs.Word(expected.smallPreviewWord) = 0;
    EXPECT_EQ(scanner->GetPreviewResolution(film::k35mm), 300);
}

TEST_P(ProgramProfiles, StatusesPastTheProgramsTableShowTheirNumberedString) {
    const std::pair<std::int32_t, int> statuses[] = {
        {47, expected.messageOfStatus47}, {48, expected.messageOfStatus48}, {49, expected.messageOfStatus49}};
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    for (const auto& [status, id] : statuses) {
        library.queueActionStatuses(ACTION_SCAN, {status});
        CFrameSetting frameSetting(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
        EXPECT_FALSE(scanner->Scan(frameSetting, -1, -1, false, false, nullptr));
        // back() on an empty list is undefined, so the test stops here if nothing was shown.
        // Messages pile up over the loop; the last one belongs to this status.
        ASSERT_FALSE(messages.shown().empty());
        const Message shown = messages.shown().back();
        EXPECT_EQ(shown.stringId, id) << status;
        EXPECT_EQ(shown.text, "Error = " + std::to_string(status) + "\n" + context.LoadString(id)) << status;
        // A string that loads as empty would still satisfy the text comparison above, so it must
        // be shown to have content.
        EXPECT_FALSE(context.LoadString(id).empty()) << status;
    }
}

TEST_P(ProgramProfiles, FrameSettingsAndCacheRecordsHaveTheProgramsForm) {
    CFrameSetting setting(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
    setting.aeOption = 7;
    setting.focusMeasured = 1;
    setting.positionX = 11;
    setting.previewCropped = 1;
    setting.previewOrigin = {5, 6};
    setting.area.trimLeft = 9;
    setting.exposure = {0.5, -1.0, 1.5, -2.0, 0, 0};
    const auto bytes = setting.Write();
    ASSERT_EQ(bytes.size(), expected.settingSize);
    const auto area = setting.area.Write();
    EXPECT_TRUE(std::equal(area.begin(), area.end(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.settingAreaOffset)));

    CFrameSetting back(*scanner);
    ASSERT_TRUE(back.Read(bytes));
    EXPECT_EQ(back.aeOption, 7);
    EXPECT_EQ(back.focusMeasured, 1);
    EXPECT_EQ(back.positionX, 11);
    EXPECT_EQ(back.previewCropped, 1);
    EXPECT_EQ(back.previewOrigin, (PreviewOrigin{5, 6}));
    EXPECT_EQ(back.area, setting.area);
    // The master value survives only in the form of kBinarySize bytes. In the other form the -2.0
    // set above is lost and reads back as 0.0.
    EXPECT_EQ(back.exposure.master, expected.settingSize == CFrameSetting::kBinarySize ? -2.0 : 0.0);
    EXPECT_FALSE(back.Read(std::span(bytes).first(bytes.size() - 1)));

    // The scan-info cache: a count and the records of the list; read back only by the main program.
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    frame(film::k35mm, 1).SetJobName("kept");
    EXPECT_EQ(frame(film::k35mm, 1).WriteRecord().size(), expected.frameRecordSize);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    // Twelve bytes stand before the two records: 12 + 2 * 10966 = 21944 for the main program, 12 +
    // 2 * 10886 = 21784 for the easy one.
    EXPECT_EQ(fs::file_size(store.ScanInfoPath(film::k35mm)), 12 + 2 * expected.frameRecordSize);
    EXPECT_EQ(store.ScanInfoPath(film::k35mm).parent_path(), dir.path() / "Prefs" / expected.settingsFolder);
    store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    // The easy program expects false, so its load must also drop the name held in memory, not just
    // leave the file unread.
    EXPECT_EQ(frame(film::k35mm, 1).GetJobName() == "kept", expected.cachesReadBack);
}

TEST_P(ProgramProfiles, SharedOptionsLiveAtTheProgramsWords) {
    EXPECT_EQ(context.GetPreferences().layout().FileSize(), expected.preferencesFileSize);
    ASSERT_TRUE(SavePreferences(context));
    EXPECT_EQ(fs::file_size(dir.path() / "Prefs" / expected.settingsFolder / "preference.dat"), expected.preferencesFileSize);

    // The frame order goes into the preferences when the caches are written.
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
    store.ReverseFrameOrder(film::k35mm);
    // The APS list is built but not reversed: its word must stay 0 while the 35 mm word becomes 1,
    // which shows the two are not mixed up.
    store.RebuildFrameList(film::kAps, film::kWithoutGlass, film::kAuto, 3);
    store.SaveAllScanInfo();
    EXPECT_EQ(context.GetPreferences().Word(expected.reverse35mmWord), 1);
    EXPECT_EQ(context.GetPreferences().Word(expected.reverseApsWord), 0);

    EXPECT_EQ(store.GetJobStore().GetCategoryFolder(0), expected.firstJobCategory);
    EXPECT_EQ(store.GetJobStore().GetCategoryFolder(9), expected.lastJobCategory);
}

TEST_P(ProgramProfiles, NewApsFramesStartTurnedWhenAllFramesAreToBeTurned) {
    // On first, then off, so the second pass must replace the frames the first one left at 180.
    for (const std::int32_t turned : {1, 0}) {
        // Set before the lists are built, because frames take their rotation when they are made.
        // The 35 mm list shows that this format ignores the word.
        context.GetPreferences().Word(expected.apsRotateWord) = turned;
        store.RebuildFrameList(film::kAps, film::kWithoutGlass, film::kAuto, 4);
        store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 4);
        for (std::int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(frame(film::kAps, i).rotation, turned ? 180 : 0) << "APS frame " << i << " turned " << turned;
            EXPECT_EQ(frame(film::k35mm, i).rotation, 0) << "35 mm frame " << i << " turned " << turned;
        }
    }
}

TEST_P(ProgramProfiles, DefaultFrameCountsFollowTheHolder) {
    // The main program remembers a slide holder seen last; the easy program has no such word.
    if (context.GetPreferences().Has(pref::kHolderType)) context.GetPreferences().Word(pref::kHolderType) = HOLDER_SLIDE;
    struct Case {
        std::int32_t holder, reported;
        FilmFormatCode format;
        std::int32_t main, easy;
    };
    // With no holder the main program goes by the remembered slide holder and gives 4, the easy
    // program 6. A reported count is not used for a format the holder does not suit: a strip
    // reporting 6 gives 40 for APS, and an APS holder reporting 25 gives 1 for kB645.
    const Case cases[] = {
        {HOLDER_STRIP, 6, film::k35mm, 6, 6}, {HOLDER_SLIDE, 4, film::k35mm, 4, 4}, {HOLDER_NONE, 0, film::k35mm, 4, 6},
        {HOLDER_APS, 25, film::kAps, 25, 25}, {HOLDER_STRIP, 6, film::kAps, 40, 40}, {HOLDER_APS, 25, film::kB645, 1, 1},
    };
    for (const Case& c : cases) {
        // The holder changes under the live scanner and store, so the count must follow the
        // library's present answer, not the one seen in SetUp.
        setHolder(c.holder, c.reported);
        EXPECT_EQ(store.DefaultFrameCount(c.format), expected.easyScanner ? c.easy : c.main)
            << "holder " << c.holder << " format " << FourCCText(c.format);
    }
}

TEST_P(ProgramProfiles, AutomaticExposureByFilm) {
    using namespace film;
    // frameType is the film of the setting asked about, inUse the film current in the context.
    // They may differ: a mono negative with colour negative in use is exposed automatically by the
    // easy program but not by the main one.
    struct Case {
        FilmTypeCode frameType, inUse;
        std::int32_t positiveWord, negativeManual;
        bool main, easy;
    };
    // Both programs agree on positives: colour positive needs its word at 1 and colour positive in
    // use, and mono positive gets false even with the word at 1.
    const Case cases[] = {
        {kColourNegative, kColourNegative, 0, 0, true, true},
        {kColourNegative, kColourNegative, 0, 1, false, true},   // negatives always, in the easy program
        {kMonoNegative, kMonoNegative, 0, 0, true, true},
        {kMonoNegative, kColourNegative, 0, 0, false, true},
        {kColourPositive, kColourPositive, 1, 0, true, true},
        {kColourPositive, kColourPositive, 0, 0, false, false},
        {kColourPositive, kColourExtra, 1, 0, false, false},
        {kColourPositive, kMonoExtra, 1, 0, false, false},
        {kMonoPositive, kMonoPositive, 1, 0, false, false},
    };
    CPreferences& prefs = context.GetPreferences();
    for (const Case& c : cases) {
        prefs.Word(pref::kAutoExposurePositive) = c.positiveWord;
        // Both words are set again for each row, since the preferences carry over from one to the
        // next; this one only where the profile's layout has it.
        if (prefs.Has(pref::kNegativeExposureManual)) prefs.Word(pref::kNegativeExposureManual) = c.negativeManual;
        context.SetCurrentFilm(k35mm, kWithoutGlass, c.inUse);
        const CFrameSetting frameSetting(*scanner, k35mm, kWithoutGlass, c.frameType, 1);
        EXPECT_EQ(scanner->UsesAutoExposure(frameSetting), expected.easyScanner ? c.easy : c.main)
            << FourCCText(c.frameType) << " in use " << FourCCText(c.inUse) << " word " << c.positiveWord
            << " manual " << c.negativeManual;
    }
}

// The row's name ends the test's name, as in /Main or /Easy. GoogleTest requires these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramProfiles, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<Profile>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexora::core
