// The easy wizard's pages without windows, on the easy scanner over the scripted library (model
// 9): the page order both ways for colour and monochrome film, the film type each format keeps,
// the index scan that page 3 runs after its timer, the frame choice and the 180° box across Back
// and Next, the summary, and the settings kept in the preferences.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/easy/easy_library_scanner.h"
#include "app/easy/models/easy_wizard_pages.h"
#include "tests/support/host_services.h"
#include "tests/support/temp_dir.h"

namespace pexora::easy {
namespace {

using core::fixtures::ScriptedScannerLibrary;
namespace film = core::film;

// Drives the real page models through a real sheet, with lambdas in place of the timer, the index
// scan and the final run. The order of the members matters: they are destroyed from the bottom up,
// so the sheet goes before its pages, and the scanner before the ledger, context and library it
// was built on.
class EasyWizardModel : public ::testing::Test {
protected:
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    ScriptedScannerLibrary library;
    core::CoreContext context{core::EasyProgramProfile()};
    core::ScriptedMessages messages;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::unique_ptr<core::CEasyLibraryScanner> scanner;
    core::RecordedCommands commands;

    // All six pages hold a pointer to this one object, which is how a choice on one page reaches
    // the later ones and the summary. Tests read it to see what a page has stored.
    EasyWizardSettings settings;
    std::unique_ptr<SelectFilmPageModel> film;
    std::unique_ptr<ChoiceIndexPageModel> index;
    std::unique_ptr<SelectFramePageModel> frames;
    std::unique_ptr<SelectJobPageModel> purpose;
    std::unique_ptr<IcePageModel> ice;
    std::unique_ptr<FinalPageModel> final;
    ui::WizardSheetModel sheet;
    int timerStarts = 0;
    int indexScans = 0;
    bool indexScanResult = true;
    int runs = 0;

    void SetUp() override {
        core::fixtures::prepareContext(context, dir.path(), 9);
        context.setMessageService(&messages);
        // The library's answers have to be in place before the scanner is built, since its
        // constructor is handed the first entry of this list.
        library.scanners = {core::fixtures::MakeScannerInfo(9, "S9", "1.00")};
        library.ability.fullSize = {2592, 3888, 2700, {}};
        library.ability.prescanSize = {288, 432, 300, {}};
        library.ability.indexSize = {84, 126, 88, {}};
        // A strip of six frames, which is where the six entries of the frame page come from.
        core::fixtures::SetHolder(library, HOLDER_STRIP, 6);
        scanner = std::make_unique<core::CEasyLibraryScanner>(context, ScriptedScannerLibrary::api(), 0,
                                                              library.scanners[0], pexora::test::hostCallbacks());
        ASSERT_TRUE(core::SetupModelTables(context, 9));
        context.currentScanner = scanner.get();
        context.frames().Init(*scanner, &commands);

        film = std::make_unique<SelectFilmPageModel>(context, &settings);
        index = std::make_unique<ChoiceIndexPageModel>(&settings);
        frames = std::make_unique<SelectFramePageModel>(context, &settings);
        purpose = std::make_unique<SelectJobPageModel>(context, &settings);
        ice = std::make_unique<IcePageModel>(&settings);
        final = std::make_unique<FinalPageModel>(context, &settings);
        // No real timer runs. The start is only counted, and a test calls TimerElapsed itself when
        // the wait is to be over, so nothing depends on the clock.
        frames->startTimer = [this](int ms) {
            EXPECT_EQ(ms, 300);
            ++timerStarts;
        };
        // The result is read when the scan runs, not when the lambda is set, so a test can change
        // indexScanResult between two scans.
        frames->runIndexScan = [this] {
            ++indexScans;
            return indexScanResult;
        };
        final->run = [this] {
            ++runs;
            return true;
        };
        // The order of adding fixes the page indices used throughout: 0 film, 1 index scan, 2
        // frames, 3 purpose, 4 ICE, 5 summary. The comments that speak of page 1 to page 4 count
        // from one, so page 3 is index 2.
        for (ui::WizardPage* page : std::initializer_list<ui::WizardPage*>{film.get(), index.get(), frames.get(),
                                                                          purpose.get(), ice.get(), final.get()})
            sheet.AddPage(*page);
        // Set before the sheet starts, because this is the caption that has to come back when the
        // user leaves the summary, where the button reads "実行".
        sheet.SetButtonCaption(ui::kWizardNextButton, "次へ(&N) >");
        sheet.Start(0);
        frames->OnInitDialog();
    }
    // The frame store was initialised with the scanner and the command recorder, both of which are
    // destroyed before the context that owns the store, so it is freed while they still exist.
    void TearDown() override { context.frames().Free(); }

    // Puts a ready scanner with six frames into the library's state. The mode is the film type the
    // scanner reports, which decides the path through the pages when the wizard's film type is
    // automatic.
    void detect(bool aps, FilmModeCode mode) {
        ScannerState state{};
        state.deviceState = DEVICE_STATE_READY;
        state.holderKind = aps ? HOLDER_APS : HOLDER_STRIP;
        state.frameCount = 6;
        state.detectedFilmType = mode;
        library.setState(state);
    }
    // Next on page 3 after the timer has run.
    void nextPastFrames() {
        // Next is disabled while the frame page waits for its timer, so the timer is fired first.
        // Where none is pending this is a plain Next.
        if (frames->TimerRunning()) frames->TimerElapsed(sheet);
        sheet.Next();
    }
};

// Monochrome film goes from index 3 straight to 5 and back from 5 to 3, so its lists are one step
// shorter than those for colour film.
TEST_F(EasyWizardModel, PagesFollowEachOtherBothWaysAndMonochromeFilmPassesOverIce) {
    struct Case {
        const char* what;
        int format;                 // combo position
        int type;                   // combo position; -1 keeps the format's default
        FilmModeCode detected;
        std::vector<int> forward;   // active pages after each Next from page 1
        std::vector<int> back;      // after each Back from the summary
        const char* summaryType;
        const char* iceText;
    };
    // The 35 mm cases report no detected film, so the chosen type decides; the APS cases stay on
    // automatic, so the detected mode does. The first case must come before the second: 35 mm
    // keeps the last type chosen for it, and the first relies on still finding colour positive.
    const Case cases[] = {
        {"35 mm colour positive", 0, -1, 0, {1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}, "カラーポジ", "ON"},
        {"35 mm monochrome negative", 0, 2, 0, {1, 2, 3, 5}, {3, 2, 1, 0}, "白黒ネガ", "OFF"},
        {"APS auto, colour film found", 1, -1, FILM_MODE_COLOUR_NEGATIVE, {1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}, "自動選択", "ON"},
        {"APS auto, monochrome film found", 1, -1, core::GetFilmModeCode(film::kAps, film::kWithoutGlass, film::kMonoNegative),
         {1, 2, 3, 5}, {3, 2, 1, 0}, "自動選択", "OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        detect(c.format == 1, c.detected);
        // Switched on again for every case, so an "OFF" in the summary comes from the film and not
        // from a setting left by the case before.
        settings.ice = 1;
        // The same sheet is rewound to its first page, where there is nothing to go back to and
        // the Back button is hidden.
        sheet.Start(0);
        EXPECT_FALSE(sheet.Button(ui::kWizardBackButton).visible);
        film->SelectFormat(c.format);
        if (c.type >= 0) film->SelectType(c.type);
        std::vector<int> seen;
        for (std::size_t step = 0; step < c.forward.size(); ++step) {
            nextPastFrames();
            seen.push_back(sheet.ActiveIndex());
        }
        EXPECT_EQ(seen, c.forward);
        EXPECT_TRUE(sheet.Button(ui::kWizardBackButton).visible);
        EXPECT_EQ(sheet.Button(ui::kWizardNextButton).caption, "実行");
        // The summary's texts are read by position: 0 format, 1 film type, 2 number of chosen
        // frames, 3 purpose, 4 ICE. Positions 5 and 6 must read "OFF" as well for monochrome film.
        EXPECT_EQ(final->Texts()[1], c.summaryType);
        EXPECT_EQ(final->Texts()[4], c.iceText);
        if (std::string(c.iceText) == "OFF") {
            EXPECT_EQ(final->Texts()[5] + final->Texts()[6], "OFFOFF");
        }
        seen.clear();
        for (std::size_t step = 0; step < c.back.size(); ++step) {
            sheet.Back();
            seen.push_back(sheet.ActiveIndex());
        }
        EXPECT_EQ(seen, c.back);
        EXPECT_EQ(sheet.Button(ui::kWizardNextButton).caption, "次へ(&N) >");
    }
    // The walks stop on the summary without pressing its button, so the final run must not have
    // been started by merely arriving there.
    EXPECT_EQ(runs, 0);
}

TEST_F(EasyWizardModel, EachFormatKeepsTheFilmTypeLastChosenForIt) {
    EXPECT_EQ(SelectFilmPageModel::FormatEntries(), (std::vector<std::string>{"35mm", "APS カートリッジ"}));
    EXPECT_EQ(film->TypeEntries(), (std::vector<std::string>{"カラーネガ", "カラーポジ", "白黒ネガ", "白黒ポジ"}));
    EXPECT_EQ(film->TypeIndex(), 1);   // the settings' colour positive
    // Position 3 is the last of the four 35 mm types. The APS list that follows has "自動選択" in
    // front, so the same type sits one position further down there: colour positive is 1 for 35 mm
    // and 2 for APS.
    film->SelectType(3);
    film->SelectFormat(1);
    EXPECT_EQ(film->TypeEntries(), (std::vector<std::string>{"自動選択", "カラーネガ", "カラーポジ", "白黒ネガ", "白黒ポジ"}));
    EXPECT_EQ(film->TypeIndex(), 0);
    film->SelectType(2);
    film->SelectFormat(0);
    EXPECT_EQ(film->TypeIndex(), 3);
    film->SelectFormat(1);
    EXPECT_EQ(film->TypeIndex(), 2);
    // Leaving the page carries the choice over: position 2 of the APS list arrives as the film
    // code for colour positive, together with the format's text, and the context's current film
    // format follows.
    sheet.Next();
    EXPECT_EQ(settings.filmFormat, film::kAps);
    EXPECT_EQ(settings.filmType, film::kColourPositive);
    EXPECT_EQ(settings.formatText, "APS カートリッジ");
    EXPECT_EQ(context.GetCurrentFilmFormat(), film::kAps);
}

TEST_F(EasyWizardModel, TheIndexScanRunsAfterTheTimerAndACancelledOneRunsAgainFromPage2) {
    sheet.Next();                            // page 2: an index scan is chosen by default
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    // Entering the page only starts the timer. The scan has not run yet, and Next stays disabled
    // until it has been tried.
    EXPECT_FALSE(sheet.Button(ui::kWizardNextButton).enabled);
    EXPECT_EQ(timerStarts, 1);
    EXPECT_EQ(indexScans, 0);
    indexScanResult = false;                 // the user cancels it
    frames->TimerElapsed(sheet);
    // A cancelled scan must not lock the user in: Next is enabled again, while indexPending stays
    // 1 to record that the scan is still owed.
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton).enabled);
    EXPECT_EQ(indexScans, 1);
    EXPECT_EQ(settings.indexPending, 1);

    sheet.Next();                            // page 4 and back to 3: no new scan
    sheet.Back();
    // The scan is still pending, yet coming back from the page after this one starts no timer;
    // only entering from page 2 does.
    EXPECT_EQ(timerStarts, 1);
    sheet.Back();                            // page 2, then 3 again: it runs again
    indexScanResult = true;
    sheet.Next();
    frames->TimerElapsed(sheet);
    EXPECT_EQ(indexScans, 2);
    EXPECT_EQ(settings.indexPending, 0);
    sheet.Next();                            // done: page 4 and back scan no more
    sheet.Back();
    // The timer is fired by hand although none was started, and even then a finished scan must not
    // be repeated.
    frames->TimerElapsed(sheet);
    EXPECT_EQ(indexScans, 2);
    sheet.Back();                            // page 2 passed again with a scan chosen: the holder is scanned anew
    sheet.Next();
    frames->TimerElapsed(sheet);
    EXPECT_EQ(indexScans, 3);

    sheet.Back();                            // without an index scan nothing is asked of the scanner
    // Choice 1 is "no index scan"; choice 0, the default, asks for one.
    index->SetChoice(1);
    // Cleared just before the step, so the check at the end covers only what entering the frame
    // page sends to the library.
    library.clearCalls();
    sheet.Next();
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton).enabled);
    EXPECT_FALSE(frames->TimerRunning());
    EXPECT_EQ(indexScans, 3);
    EXPECT_TRUE(library.calls().empty());
}

TEST_F(EasyWizardModel, FrameChoiceAndTurnSurviveBackAndNext) {
    sheet.Next();
    index->SetChoice(1);
    sheet.Next();
    ASSERT_EQ(frames->Labels(), (std::vector<std::string>{" 1", " 2", " 3", " 4", " 5", " 6"}));
    // The selection counts from zero, so 1 and 3 are the entries labelled " 2" and " 4".
    frames->SelectionChanged({1, 3});
    frames->SetRotate(true);
    // Back stores the page's state just as Next does. Otherwise the tick and the two chosen frames
    // would be lost here.
    sheet.Back();
    EXPECT_EQ(settings.rotate180, 1);
    EXPECT_EQ(settings.ChosenCount(), 2);
    sheet.Next();
    EXPECT_EQ(frames->Selection(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(frames->Rotate());
    // The turn applies to all six frames, not only the two chosen. Rotation starts at -1 so that a
    // call that left it unset could not pass for 0 or 180.
    for (std::int32_t i = 0; i < 6; ++i) {
        std::int32_t rotation = -1, h = 0, v = 0;
        context.frames().GetFrame(film::k35mm, i)->GetOrientation(&rotation, &h, &v);
        EXPECT_EQ(rotation, 180) << i;
    }
    // The first of the chosen frames becomes the current one.
    EXPECT_EQ(context.frames().GetCurrentFrameIndex(), 1);
    // Cleared again, every frame stands upright, also after a list built anew.
    frames->SetRotate(false);
    // Three steps lead from the frame page to the summary at index 5, since the default colour
    // positive film includes the ICE page.
    for (int k = 0; k < 3; ++k) sheet.Next();
    // This is the number of chosen frames, not a frame's label.
    EXPECT_EQ(final->Texts()[2], "2");
    EXPECT_EQ(final->Texts()[0], "35mm");
    EXPECT_EQ(final->Texts()[3], "15型以下のモニタで見る");
    for (std::int32_t i = 0; i < 6; ++i) {
        std::int32_t rotation = -1, h = 0, v = 0;
        context.frames().GetFrame(film::k35mm, i)->GetOrientation(&rotation, &h, &v);
        EXPECT_EQ(rotation, 0) << i;
    }
}

TEST_F(EasyWizardModel, CartridgeFramesBuiltTurnedFollowTheTickedBoxInsteadOfTurningBack) {
    // The last run kept the box ticked: new cartridge frames start turned by 180°.
    detect(true, FILM_MODE_COLOUR_NEGATIVE);
    context.GetPreferences().Word(core::PrefKey::kApsRotate180) = 1;
    settings.filmFormat = film::kAps;
    settings.filmType = film::kAuto;
    settings.rotate180 = 1;
    // SetUp has already started the sheet on the default settings, so it is started again to let
    // the first page pick up the ones just changed.
    sheet.Start(0);
    sheet.Next();
    index->SetChoice(1);
    sheet.Next();
    ASSERT_EQ(context.GetCurrentFilmFormat(), film::kAps);
    // With an empty list the loop below would check nothing.
    ASSERT_GT(context.frames().GetFrameCount(film::kAps), 0);
    EXPECT_TRUE(frames->Rotate());
    for (std::int32_t i = 0; i < context.frames().GetFrameCount(film::kAps); ++i) {
        std::int32_t rotation = -1, h = 0, v = 0;
        context.frames().GetFrame(film::kAps, i)->GetOrientation(&rotation, &h, &v);
        // The frames begin at 180° and the box is ticked. Had the page added its half turn to the
        // one already there, they would stand at 0 again, so the box must set the angle instead.
        EXPECT_EQ(rotation, 180) << i;
    }
}

TEST_F(EasyWizardModel, TheRunEndsTheWizardOnlyWhenItSucceeds) {
    sheet.Next();
    index->SetChoice(1);
    // Index 1 to 5 in four steps. No scan is chosen, so the frame page holds nothing up.
    for (int i = 0; i < 4; ++i) sheet.Next();
    ASSERT_EQ(sheet.ActiveIndex(), 5);
    // The page calls whatever run holds at that moment, so replacing it mid-test is enough. A
    // false result keeps the sheet open on the summary, where the same button can be pressed
    // again.
    final->run = [this] {
        ++runs;
        return false;
    };
    sheet.Next();
    EXPECT_FALSE(sheet.Ended());
    EXPECT_EQ(sheet.ActiveIndex(), 5);
    final->run = [this] {
        ++runs;
        return true;
    };
    sheet.Next();
    EXPECT_TRUE(sheet.Ended());
    EXPECT_EQ(sheet.Result(), ui::kWizardOk);
    // Both presses called the run: the failed one and the one that ended the wizard.
    EXPECT_EQ(runs, 2);
}

// With a null settings pointer the pages must neither read nor store anything, but moving between
// them still works. None of the callbacks is set either.
TEST_F(EasyWizardModel, PagesWithoutSettingsOnlyMove) {
    SelectFilmPageModel f(context, nullptr);
    ChoiceIndexPageModel i(nullptr);
    SelectFramePageModel s(context, nullptr);
    SelectJobPageModel p(context, nullptr);
    IcePageModel c(nullptr);
    FinalPageModel e(context, nullptr);
    ui::WizardSheetModel bare;
    for (ui::WizardPage* page : std::initializer_list<ui::WizardPage*>{&f, &i, &s, &p, &c, &e}) bare.AddPage(*page);
    bare.Start(0);
    // All six pages are visited in turn, the ICE page included, as there is no film type that
    // would pass over it.
    for (int k = 0; k < 5; ++k) bare.Next();
    EXPECT_EQ(bare.ActiveIndex(), 5);
    EXPECT_EQ(e.Texts()[0], "");
    // The summary has no settings and no run callback here, so its button must not end the wizard.
    bare.Next();
    EXPECT_FALSE(bare.Ended());
}

TEST_F(EasyWizardModel, SettingsGoToThePreferenceWordsAndBack) {
    core::EasyPreferences prefs;
    EasyWizardSettings out;
    out.filmFormat = film::kAps;
    out.filmType = film::kAuto;
    out.doIndex = 0;
    out.rotate180 = 1;
    // Only the last of the forty flags is set. The flags fill words 85 to 124, so flag 39 lands in
    // word 85 + 39 = 124 and flag 0 leaves word 85 at 0, which would show a shift by one at either
    // end.
    out.frameFlags.fill(0);
    out.frameFlags[39] = 1;
    out.purpose = 8;
    out.ice = 1;
    out.roc = 1;
    out.gem = 1;
    // Neither this value nor the text below has a preference word. Both differ from what fresh
    // settings hold, so the checks after loading show that they were not carried across.
    out.indexPending = 0;
    out.formatText = "not kept";
    SettingsToPreferences(out, prefs);
    const std::pair<int, std::int32_t> words[] = {{82, film::kAps}, {83, film::kAuto}, {84, 0}, {80, 1}, {85, 0},
                                                  {124, 1},        {125, 8},           {8, 1},  {3, 1},  {4, 1}};
    for (const auto& [word, value] : words) EXPECT_EQ(prefs.Word(word), value) << word;
    EasyWizardSettings back;
    SettingsFromPreferences(prefs, back);
    EXPECT_EQ(back.filmFormat, film::kAps);
    EXPECT_EQ(back.frameFlags, out.frameFlags);
    EXPECT_EQ(back.purpose, 8);
    // Saved as 0 but 1 after loading: the pending mark is not kept, so each new run starts with
    // its index scan still to be done.
    EXPECT_EQ(back.indexPending, 1);
    EXPECT_EQ(back.formatText, "");
    // The job name depends on the second argument as well as on the purpose, so purpose 4 has two
    // names. Number 9 has no job and gives an empty name.
    EXPECT_EQ(PurposeJobName(4, "JP"), "hagaki");
    EXPECT_EQ(PurposeJobName(4, "US"), "Photo4x6");
    EXPECT_EQ(PurposeJobName(9, "JP"), "");
}

} // namespace
} // namespace pexora::easy
