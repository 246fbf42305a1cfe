// The scan actions over the scripted library: the job parameters each preference word, film and
// scan purpose gives, the slide-feeder check before any library call, and the flags a prescan sets.
#include <gtest/gtest.h>

#include <functional>

#include "app/core/imaging/dib_bitmap.h"

#include "app/core/area/frame_setting.h"
#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/scripted_scanner_fixture.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

// Runs the scanner's actions against a library that records its calls, then checks the job
// parameters that arrived. The usual path is to write preference words and the current film into
// the shared context, build a frame setting, run an action and read the newest recorded job back
// through LastJob. Failures are judged on two other records: the list of messages shown and the
// count of library actions. Words and film have to be in place before the action, because the
// parameters depend on both.
class ScanActionsTest : public fixtures::ScriptedScannerTest {
protected:
    // The parameters of the last job action.
    ScanJobParams LastJob() const {
        // The local copy keeps rbegin and rend on one container.
        const auto calls = library.calls();
        // Searching from the newest call and skipping those without parameters means a later call
        // that carries none does not hide the job.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->params) return *it->params;
        // A function that returns a value cannot use the fatal ASSERT macros, so the failure is
        // recorded and an all-default job goes back to the caller.
        ADD_FAILURE() << "no job";
        return {};
    }
    // A running total over the whole test, so callers compare it with an earlier reading rather
    // than with zero.
    std::size_t Actions() const { return library.count("QFSAction"); }
};

// The option bits add up independently. "Zoom preview with restoration" expects 0x4C: 0x04 for
// tone tables, 0x08 for multi-sampling and 0x40 for restoration. Word 10 gives 4 samples at 2, 8
// at 3 and 1 at 9.
TEST_F(ScanActionsTest, FinalScanParametersFollowPreferencesFilmAndPurpose) {
    struct Case {
        const char* name;
        // Word number and value, written over cleared words, so a row names only what it switches
        // on.
        std::vector<std::pair<int, std::int32_t>> words;
        FilmTypeCode type;
        std::int32_t purpose;
        std::uint32_t options;
        std::uint8_t sampleCount, bytesPerSample, isPreview, gemCheckArea;
        // The option bit and the level are separate: "defects 1" and "defects 2" both set 0x20,
        // but only the first has a level of 10. The grain level repeats word 7.
        std::int32_t ice, roc, gem, colorSpace;
        bool tables, profile;
    };
    using namespace film;
    // Some rows check that words are ignored. Monochrome film drops defects, restoration, grain
    // and matching and stays at 0x04. A zoom preview, purpose 2, drops multi-sampling unless
    // restoration is on too.
    const Case cases[] = {
        {"nothing on", {}, kColourPositive, 0, 0x04, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"multi-sample 3", {{10, 3}}, kColourPositive, 0, 0x0C, 8, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"multi-sample 9", {{10, 9}}, kColourPositive, 0, 0x0C, 1, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"defects 1", {{9, 1}}, kColourPositive, 0, 0x24, 0, 1, 0, 0, 10, 0, 0, 0, true, false},
        {"defects 2", {{9, 2}}, kColourPositive, 0, 0x24, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"restoration", {{4, 1}}, kColourPositive, 0, 0x44, 0, 1, 0, 0, 0, 50, 0, 0, true, false},
        {"grain check area", {{5, 1}, {7, 3}}, kColourPositive, 1, 0x84, 0, 1, 0, 1, 0, 0, 3, 0, true, false},
        {"grain", {{5, 1}, {7, 2}}, kColourPositive, 0, 0x84, 0, 1, 0, 0, 0, 0, 2, 0, true, false},
        {"matching to index 9", {{11, 1}, {13, 9}}, kColourPositive, 0, 0x14, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"matching to AdobeRGB", {{11, 1}, {13, 5}}, kColourPositive, 0, 0x14, 0, 1, 0, 0, 0, 0, 0, 17, true, false},
        {"matching to sRGB with profile", {{11, 1}, {13, 0}, {12, 1}}, kColourPositive, 0, 0x14, 0, 1, 0, 0, 0, 0, 0, 24, true, true},
        {"16-bit linear", {{8, 2}}, kColourPositive, 0, 0x00, 0, 2, 0, 0, 0, 0, 0, 0, false, false},
        {"16-bit with tables", {{8, 1}}, kColourPositive, 0, 0x04, 0, 2, 0, 0, 0, 0, 0, 0, true, false},
        {"monochrome film", {{9, 1}, {4, 1}, {5, 1}, {11, 1}}, kMonoPositive, 0, 0x04, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
        {"zoom preview without restoration", {{10, 2}}, kColourPositive, 2, 0x04, 0, 1, 1, 0, 0, 0, 0, 0, true, false},
        {"zoom preview with restoration", {{10, 2}, {4, 1}}, kColourPositive, 2, 0x4C, 4, 1, 1, 0, 0, 50, 0, 0, true, false},
        {"colour exposure", {{1, 1}}, kColourPositive, 0, 0x05, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        auto& prefs = context.GetPreferences();
        // One context serves every row, so a word left from the row before would add its option
        // bit to the next job.
        for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}) prefs.Word(w) = 0;
        prefs.Word(pref::kNegativeExposureManual) = 1;
        // The path is set for every row, which shows that a path alone does not put a profile in
        // the job; that takes matching together with word 12.
        prefs.SetMonitorProfilePath("/profiles/monitor.icc");
        for (auto [word, value] : c.words) prefs.Word(word) = value;
        // The frame gets the same film type, so no row depends on a difference between the current
        // film and the frame.
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, c.type);
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, c.type, 2);
        // The purpose is not an argument of Scan, so it has to be given first. Purpose 1 yields
        // the grain check area flag and purpose 2 the preview flag.
        ASSERT_TRUE(scanner->BeginScan(c.purpose));
        ASSERT_TRUE(scanner->Scan(frame, -1, -1, false, false, nullptr)) << c.name;
        const ScanJobParams p = LastJob();
        EXPECT_EQ(p.options, c.options) << c.name;
        EXPECT_EQ(p.sampleCount, c.sampleCount) << c.name;
        EXPECT_EQ(p.bytesPerSample, c.bytesPerSample) << c.name;
        EXPECT_EQ(p.isPreview, c.isPreview) << c.name;
        EXPECT_EQ(p.gemCheckArea, c.gemCheckArea) << c.name;
        EXPECT_EQ(p.iceLevel, c.ice) << c.name;
        EXPECT_EQ(p.rocLevel, c.roc) << c.name;
        EXPECT_EQ(p.gemLevel, c.gem) << c.name;
        EXPECT_EQ(p.colorSpace, c.colorSpace) << c.name;
        // Only the presence of a table is compared; the 16-bit linear row is the one that sends
        // none.
        EXPECT_EQ(p.toneTables[0].table != nullptr, c.tables) << c.name;
        EXPECT_EQ(p.monitorProfile != nullptr, c.profile) << c.name;
        EXPECT_EQ(p.frameNumber, 2) << c.name;
        EXPECT_EQ(p.filmFormat, 1) << c.name;
        // Crop width and resolution are compared with the frame's own area, cast to the types of
        // the job's fields, so the test holds no copy of the default geometry.
        EXPECT_EQ(p.cropWidth, static_cast<std::int32_t>(frame.area.xLength)) << c.name;
        EXPECT_EQ(p.resolution, static_cast<std::int16_t>(frame.area.inputRes)) << c.name;
    }
    EXPECT_TRUE(messages.shown().empty());
}

// Both directions are covered: feeder film with a strip holder, and 35mm film with the feeder
// mounted.
TEST_F(ScanActionsTest, SlideFeederMismatchFailsEveryActionWithStatus9BeforeTheLibrary) {
    struct Case {
        FilmFormatCode format;
        std::int32_t holder;
    } cases[] = {{film::kSlideFeeder, HOLDER_STRIP}, {film::k35mm, HOLDER_SLIDE_FEEDER}};
    for (const auto& c : cases) {
        ScannerState state{};
        // The device reports ready, so the refusal can only come from the holder.
        state.deviceState = DEVICE_STATE_READY;
        state.holderKind = static_cast<std::uint8_t>(c.holder);
        library.setState(state);
        context.SetCurrentFilm(c.format, film::kWithoutGlass, film::kColourPositive);
        // The frame stays 35mm in both rows, so in the first row the mismatch lies in the current
        // film alone.
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
        // Read after the frame is built, so any library action during the setup is not counted
        // against the checks below.
        const std::size_t before = Actions();
        const std::function<bool()> actions[] = {
            [&] { return scanner->IndexScan(frame, nullptr); },
            [&] { return scanner->PreviewScan(frame, -1, -1, false, false, nullptr); },
            [&] { return scanner->Scan(frame, -1, -1, false, false, nullptr); },
            [&] { return scanner->FocusCheck(frame, 5, 5, nullptr, 0); },
        };
        for (const auto& action : actions) {
            // Taken anew for each action, so each one must add exactly one message. The fatal size
            // check also protects back() from an empty list.
            const std::size_t shown = messages.shown().size();
            EXPECT_FALSE(action());
            ASSERT_EQ(messages.shown().size(), shown + 1);
            EXPECT_NE(messages.shown().back().text.find("Error = 9"), std::string::npos) << messages.shown().back().text;
        }
        EXPECT_EQ(Actions(), before);
    }
}

// Three steps on one frame: a prescan without a point, a prescan with one, and a final scan that
// fails.
TEST_F(ScanActionsTest, PrescanSetsTheMeasuredFlagsAndAFailureIsShownOnce) {
    auto& prefs = context.GetPreferences();
    prefs.Word(pref::kAutoExposurePositive) = 1;
    prefs.Word(pref::kAutoFocus) = 1;
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
    ASSERT_TRUE(scanner->PreviewScan(frame, -1, -1, false, false, nullptr));
    // Bit 0x01 asks for exposure and bit 0x02 for focus; the mask leaves out the other options.
    EXPECT_EQ(LastJob().options & 0x03u, 0x01u);   // this model cannot focus by itself
    EXPECT_EQ(frame.focusMeasured, 0);
    ASSERT_TRUE(scanner->PreviewScan(frame, 10, 20, true, false, nullptr));   // a point chosen by hand
    const ScanJobParams p = LastJob();
    EXPECT_EQ(p.options & 0x03u, 0x03u);
    EXPECT_EQ(p.focusMode, 0);
    EXPECT_EQ(p.aeMode2, 0);
    EXPECT_EQ(p.isPreview, 1);
    EXPECT_EQ(p.cropWidth, 336);
    // The preview resolution of 352.5 dpi is held as the whole number 352.
    EXPECT_EQ(p.resolution, 352);
    EXPECT_EQ(frame.exposureMeasured, 1);
    EXPECT_EQ(frame.focusMeasured, 1);

    // The status is queued for the scan action, so it meets the Scan call below.
    library.queueActionStatuses(ACTION_SCAN, {49});
    // One more message, not two, shows that the failure is not reported again on its way out.
    const std::size_t shown = messages.shown().size();
    EXPECT_FALSE(scanner->Scan(frame, -1, -1, false, false, nullptr));
    EXPECT_EQ(messages.shown().size(), shown + 1);
}

// Negative film is metered when its type equals the current one and the manual word is 0. Colour
// positive needs the positive word at 1 instead, and monochrome positive is not metered even then.
TEST_F(ScanActionsTest, AutoExposureDependsOnTheFramesFilmTheCurrentFilmAndTwoWords) {
    using namespace film;
    struct Case {
        FilmTypeCode frameType, currentType;
        std::int32_t positiveWord, negativeManualWord;
        bool expected;
    } cases[] = {
        {kColourNegative, kColourNegative, 0, 0, true},  {kColourNegative, kColourNegative, 0, 1, false},
        {kColourNegative, kColourExtra, 0, 0, false},    {kMonoNegative, kMonoNegative, 0, 0, true},
        {kMonoNegative, kColourNegative, 0, 0, false},   {kMonoNegative, kMonoNegative, 1, 1, false},
        {kColourPositive, kColourPositive, 1, 0, true},  {kColourPositive, kColourPositive, 0, 0, false},
        {kColourPositive, kMonoExtra, 1, 0, false},      {kMonoPositive, kMonoPositive, 1, 0, false},
    };
    for (const auto& c : cases) {
        // Both words are written for every row, so the order of the rows does not matter.
        context.GetPreferences().Word(pref::kAutoExposurePositive) = c.positiveWord;
        context.GetPreferences().Word(pref::kNegativeExposureManual) = c.negativeManualWord;
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, c.currentType);
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, c.frameType, 1);
        EXPECT_EQ(scanner->UsesAutoExposure(frame), c.expected)
            << FourCCText(c.frameType) << " with " << FourCCText(c.currentType);
    }
}

// The target is half the source in each direction, so target pixel (10, 7) falls near source pixel
// (20, 15). The last call claims 40 by 30 for an empty bitmap and must fail, so the stated size
// does not stand in for real pixels.
TEST_F(ScanActionsTest, ResamplingFillsTheWholeTargetAndRefusesAnEmptySource) {
    CDibBitmap source;
    ASSERT_EQ(source.Create({40, 30}, 24), 1);
    CDibBitmap target;
    ASSERT_TRUE(scanner->ResampleImage(40, 30, source, {20, 15}, target));
    EXPECT_EQ(target.GetSize(), (BitmapSize{20, 15}));
    EXPECT_EQ(target.ColourAt(10, 7), source.ColourAt(20, 15));   // white stays white
    EXPECT_FALSE(scanner->ResampleImage(40, 30, CDibBitmap{}, {20, 15}, target));
}

TEST_F(ScanActionsTest, AMissingMonitorProfileIsShownAndRefused) {
    EXPECT_FALSE(scanner->VerifyMonitorProfile("/no/such/profile.icc"));
    EXPECT_EQ(messages.shown().size(), 1u);
}

// What the focus check's callback saw: the library's records and the caller's value.
std::vector<std::uint16_t> g_measures;
// A plain function has no captures, so what it receives goes into globals.
std::vector<std::intptr_t> g_users;
std::int32_t TakeFocusRecord(std::int32_t, void* info, std::intptr_t user) {
    // The pointer arrives untyped, and the caller has to know that a focus check passes focus
    // records here.
    g_measures.push_back(static_cast<const FocusCheckInfo*>(info)->measure);
    g_users.push_back(user);
    return 0;
}

TEST_F(ScanActionsTest, FocusCheckSendsTheFocusPointAndHandsTheLibrarysRecordsToTheCaller) {
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourNegative);
    CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourNegative, 4);
    // Used as it stands, 352 would give 100 * 2820 / 352 = 801. The expected 800 comes from 352.5,
    // a factor of exactly 8.
    frame.area.guiResolution = 352;
    // The scripted library passes on whatever records it is given; these carry a measure in the
    // bytes a focus record keeps it in.
    std::vector<ProgressInfo> records(2);
    records[0].phase = static_cast<ScanPhase>(700);
    records[1].phase = static_cast<ScanPhase>(950);
    // Queued ahead of the call, since the records are delivered while the action runs.
    library.reportDuringNextAction(records);
    // Globals outlive a test, so a repeated run would otherwise find the earlier records.
    g_measures.clear();
    g_users.clear();
    ASSERT_TRUE(scanner->FocusCheck(frame, 100, 50, TakeFocusRecord, 0x5EED));
    EXPECT_EQ(g_measures, (std::vector<std::uint16_t>{700, 950}));
    EXPECT_EQ(g_users, (std::vector<std::intptr_t>{0x5EED, 0x5EED}));
    const ScanJobParams p = LastJob();
    EXPECT_EQ(p.frameNumber, 4);
    EXPECT_EQ(p.filmFormat, 1);
    EXPECT_EQ(p.filmType, GetFilmModeCode(film::k35mm, film::kWithoutGlass, film::kColourNegative));
    // The point in full-size pixels: 100 and 50 preview pixels at 352.5 dpi, the model's 2820 dpi.
    EXPECT_EQ(p.cropX, 800);
    EXPECT_EQ(p.cropY, 400);
    // A focus job carries the point and the film only; options, crop width and resolution stay
    // zero.
    EXPECT_EQ(p.options, 0u);
    EXPECT_EQ(p.cropWidth, 0);
    EXPECT_EQ(p.resolution, 0);
}

} // namespace
} // namespace pexora::core
