// The size and resolution panel's model on a frame of the frame store over a model-6 scanner
// (35 mm, preview 504 x 336 at 352 dpi): what typing keeps and what leaving a field shows, the
// held maximum, the unit and enabling tables, the turned frame's axes, the trimming kept in
// place, a panel without a frame, the resolution lists, and the job buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/area/scan_area.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/main/models/job_names.h"
#include "app/main/models/size_panel_model.h"

namespace pexora::mainui {
namespace {

using core::CFilmFrame;
using core::CScanArea;
namespace fs = std::filesystem;

// The enabling tests walk this whole list, so a control missing from it would be checked neither
// as enabled nor as disabled.
constexpr std::array<int, 15> kAllControls{kSizeInputResCombo,    kSizeOutputResCombo,    kSizeDataSizeText,  kSizeMagnificationEdit,
                                           kSizeInputWidthEdit,   kSizeInputLockBox,      kSizeInputHeightEdit, kSizeJobNameText,
                                           kSizeOutputWidthEdit,  kSizeOutputLockBox,     kSizeOutputHeightEdit, kSizeResetJobButton,
                                           kSizeRegisterJobButton, kSizeUnitList,         kSizeChooseJobButton};

// Builds the expected field text from the area's own number: 0 decimals in pixels, 2 in the other
// units, so 10.0 with 2 decimals gives "10.00".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The tests either change the frame's scan area directly or act on the panel, then compare the
// panel's texts with the area. The panel reports through a callback that appends to notices, which
// lets a test check which notices came and in what order.
class SizePanelModelTest : public core::fixtures::FrameStoreTest {
protected:
    std::vector<int> notices;
    std::unique_ptr<SizePanelModel> panel;

    void SetUp() override {
        FrameStoreTest::SetUp();
        // The job tests write into these folders, and one of them replaces a folder with a file to
        // make writing fail.
        store.GetJobStore().CreateFolders();
        store.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 2);
        // The callback writes to notices, which is declared before panel and therefore outlives it
        // when the fixture is destroyed.
        panel = std::make_unique<SizePanelModel>(context, [this](int code) { notices.push_back(code); });
    }
    CFilmFrame& first() { return frame(core::film::k35mm, 0); }
    // This is a reference into the frame's settings, so it always reads the current values; a test
    // that needs the earlier state must copy it first.
    CScanArea& area() { return first().GetScanSetting().area; }
    // The frame in that unit with those locks, its sizes computed, shown in the panel.
    void show(std::int16_t unit, bool inputLock, bool outputLock) {
        area().unit = unit;
        area().inputLock = inputLock;
        area().outputLock = outputLock;
        // The unit and the locks are written before the request so that the sizes are computed
        // from them, and the panel takes the frame last so that its texts show the result.
        first().GetScanSetting().SetGeometryRequest(kUnitChangeKind, false);
        panel->SetFrame(&first());
    }
    // Fields are numbered from 1, so slot 0 stays empty and a field constant can index the array
    // directly.
    std::array<std::string, kSizeFieldCount + 1> texts() const {
        std::array<std::string, kSizeFieldCount + 1> all;
        for (int f = 1; f <= kSizeFieldCount; ++f) all[static_cast<std::size_t>(f)] = panel->Text(f);
        return all;
    }
};

TEST_F(SizePanelModelTest, TypingKeepsTheTextWhileRaisedAndLeavingShowsEveryField) {
    show(core::unit::kPixel, false, false);
    const auto before = texts();
    // 2820 dpi over at most 16: 176 is the lowest input resolution; what is typed below it stays.
    for (const char* typed : {"1", "15", "150"}) {
        panel->TextEdited(kInputResField, typed);
        EXPECT_EQ(area().inputRes, 176) << typed;
        // Each round starts from the texts before any typing: the area has moved to 176, yet the
        // other fields must not follow while the typed number is too low.
        auto expected = before;
        expected[kInputResField] = typed;
        EXPECT_EQ(texts(), expected) << typed;
    }
    // A value the calculator takes: every other field follows, the typed one stays.
    panel->TextEdited(kInputResField, "1500");
    EXPECT_EQ(panel->Text(kInputResField), "1500");
    EXPECT_EQ(panel->Text(kInputWidthField), Fixed(area().inputSizeW, 0));
    // Comparing with the old text as well shows that the width really moved and did not merely
    // agree with the area.
    EXPECT_NE(panel->Text(kInputWidthField), before[kInputWidthField]);

    panel->TextEdited(kInputResField, "150");
    // Until this call the field would still read 150; leaving it replaces the typed text with the
    // 176 the area holds.
    panel->FieldLeft(kInputResField, "150");
    EXPECT_EQ(panel->Text(kInputResField), "176");
    EXPECT_EQ(panel->Text(kInputWidthField), Fixed(area().inputSizeW, 0));
    EXPECT_EQ(panel->Text(kOutputHeightField), Fixed(area().outputSizeH, 0));
    EXPECT_EQ(panel->Text(kMagnificationField), std::to_string(area().times));
    EXPECT_EQ(panel->DataSizeText(), area().GetDataSizeText(8, scanner.get()));
    // Three low values, 1500, 150 again and leaving the field make six. A value that is raised
    // sends the notice too.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), kSizeChangedNotice), 6);
}

TEST_F(SizePanelModelTest, AValueAboveTheMaximumShowsTheMaximumAtOnce) {
    show(core::unit::kMillimetre, false, false);
    panel->TextEdited(kInputResField, "9999");
    EXPECT_EQ(panel->Text(kInputResField), "2820");
    // A number that is too high ends the editing at once. More digits can still bring a low number
    // into range, but they cannot bring a high one down.
    EXPECT_EQ(panel->EditingField(), kNoField);
    panel->TextEdited(kOutputResField, "5000");
    EXPECT_EQ(panel->Text(kOutputResField), "2400");
}

TEST_F(SizePanelModelTest, LeavingAnUnchangedFieldShowsTheFrameWithoutComputing) {
    show(core::unit::kMillimetre, false, false);
    area().outputRes = 600;   // changed behind the panel's back
    // A copy, not a reference, so the comparison after leaving the field would reveal a recomputed
    // size anywhere in the area.
    const CScanArea kept = area();
    // The text handed back is the one already shown. The panel then only reads the frame again,
    // which is how the 600 appears, and sends no notice.
    panel->FieldLeft(kOutputWidthField, panel->Text(kOutputWidthField));
    EXPECT_EQ(panel->Text(kOutputResField), "600");
    EXPECT_EQ(area(), kept);
    EXPECT_TRUE(notices.empty());
}

TEST_F(SizePanelModelTest, UnitsAndEnablingFollowTheUnitAndTheLocks) {
    // In pixels these five are off whether or not the input is locked. An output lock adds the
    // unit list and both output edits.
    const std::set<int> pixelOff{kSizeOutputResCombo, kSizeInputWidthEdit, kSizeInputHeightEdit, kSizeMagnificationEdit,
                                 kSizeInputLockBox};
    struct Case {
        const char* what;
        std::int16_t unit;
        bool inputLock, outputLock;
        std::set<int> disabled;
        std::vector<std::string> units;
        // The selection counts within the list on offer: inch is 3 among the six but 2 among the
        // five.
        int selection;
    };
    const std::vector<std::string> six{"pixel", "mm", "cm", "inch", "pica", "point"};
    const std::vector<std::string> five{"mm", "cm", "inch", "pica", "point"};
    // Outside pixels, either lock takes pixel off the list, while a frame already in pixels keeps
    // all six entries. The magnification is disabled outside pixels only when both sizes are
    // locked.
    const Case cases[] = {
        {"pixel", core::unit::kPixel, false, false, pixelOff, six, 0},
        {"pixel, input locked", core::unit::kPixel, true, false, pixelOff, six, 0},
        {"pixel, output locked", core::unit::kPixel, false, true,
         {kSizeOutputResCombo, kSizeInputWidthEdit, kSizeInputHeightEdit, kSizeMagnificationEdit, kSizeInputLockBox,
          kSizeUnitList, kSizeOutputWidthEdit, kSizeOutputHeightEdit},
         six, 0},
        {"mm", core::unit::kMillimetre, false, false, {}, six, 1},
        {"inch, input locked", core::unit::kInch, true, false, {kSizeInputWidthEdit, kSizeInputHeightEdit}, five, 2},
        {"cm, output locked", core::unit::kCentimetre, false, true, {kSizeOutputWidthEdit, kSizeOutputHeightEdit}, five, 1},
        {"point, both locked", core::unit::kPoint, true, true,
         {kSizeInputWidthEdit, kSizeInputHeightEdit, kSizeMagnificationEdit, kSizeOutputWidthEdit, kSizeOutputHeightEdit},
         five, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.unit, c.inputLock, c.outputLock);
        // Both directions are checked: an id in the set must be disabled and an id outside it must
        // be enabled.
        for (int id : kAllControls) EXPECT_EQ(panel->IsEnabled(id), !c.disabled.count(id)) << id;
        EXPECT_EQ(panel->UnitList(), c.units);
        EXPECT_EQ(panel->UnitSelection(), c.selection);
        EXPECT_EQ(panel->Text(kInputWidthField), Fixed(area().inputSizeW, c.unit == core::unit::kPixel ? 0 : 2));
    }
}

TEST_F(SizePanelModelTest, AUnitChosenFromTheShortListIsCountedWithoutPixel) {
    // The input lock shortens the list to five, so position 2 means inch; in the full list the
    // same position would be cm.
    show(core::unit::kMillimetre, true, false);
    panel->UnitChosen(2);   // "inch" of the five
    EXPECT_EQ(area().unit, core::unit::kInch);
    EXPECT_EQ(panel->UnitSelection(), 2);
    EXPECT_EQ(panel->Text(kOutputWidthField), Fixed(area().outputSizeW, 2));
    // The output width runs along yLength, and dividing by 300 gives inches. A unit taken from the
    // wrong list would miss this by far more than the tolerance.
    EXPECT_NEAR(area().outputSizeW, area().yLength / 300.0, 0.01);
    EXPECT_EQ(notices, std::vector<int>{kSizeChangedNotice});

    // Unlocked again, pixel is offered and counted first.
    panel->LockClicked(kSizeInputLockBox, false);
    // The first notice belongs to the unit change. Unlocking adds two more, the size notice before
    // the lock notice, and the comparison fixes that order.
    EXPECT_EQ(notices, (std::vector<int>{kSizeChangedNotice, kSizeChangedNotice, kSizeLockNotice}));
    EXPECT_EQ(area().inputLock, 0);
    EXPECT_EQ(panel->UnitList().size(), 6u);
    panel->UnitChosen(0);
    EXPECT_EQ(area().unit, core::unit::kPixel);
    EXPECT_EQ(panel->Text(kOutputWidthField), Fixed(area().outputSizeW, 0));
}

TEST_F(SizePanelModelTest, TheWidthOfATurnedFrameIsTheAreasHeight) {
    show(core::unit::kMillimetre, false, false);
    first().Rotate(90);
    // The frame was turned without the panel's knowledge, so it must be handed over again before
    // its texts use the swapped axes.
    panel->SetFrame(&first());
    EXPECT_EQ(panel->Text(kInputWidthField), Fixed(area().inputSizeH, 2));
    EXPECT_EQ(panel->Text(kOutputHeightField), Fixed(area().outputSizeW, 2));
    // Kept by value before the edit, to show afterwards that the other axis did not move at all.
    const double width = area().inputSizeW;

    panel->TextEdited(kInputWidthField, "10.00");
    // The mask leaves only the request's code. Typing into the width field of a turned frame must
    // ask for the area's input height, or the wrong side would be resized.
    EXPECT_EQ(area().request & core::geo::kCodeMask, core::geo::kInputH);
    EXPECT_NEAR(area().inputSizeH, 10.0, 0.001);
    EXPECT_EQ(area().inputSizeW, width);
    EXPECT_EQ(panel->Text(kInputWidthField), "10.00");
    EXPECT_EQ(panel->Text(kOutputWidthField), Fixed(area().outputSizeH, 2));
}

TEST_F(SizePanelModelTest, ATrimmingThatGrowsKeepsItsCentreAndStaysOnThePreview) {
    struct Case {
        const char* what;
        std::int32_t left;   // of a 40-pixel-wide trimming, 40 high at the top
        bool pushed;
    };
    show(core::unit::kMillimetre, false, false);
    const std::int32_t width = area().guiWidth;
    // On a preview 504 wide, the middle case grows from 150..190 to about 110..230, still centred
    // on 170. The edge case starts at 454..494; centred growth would reach 534, so it is pushed
    // back to about 384..504.
    const Case cases[] = {{"in the middle", 150, false}, {"at the right edge", width - 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trimming is set afresh for each case, because the case before has already tripled
        // its width.
        first().SetTrimRect({c.left, 20, c.left + 40, 60});
        panel->SetFrame(&first());
        const double output = area().outputSizeW;
        // Three times the output width makes the 40-pixel trimming about 120 wide. The text
        // carries only two decimals, hence the tolerance of one pixel.
        panel->TextEdited(kOutputWidthField, Fixed(output * 3, 2));
        const core::Rect trim = first().GetTrimRect();
        EXPECT_NEAR(trim.width(), 120, 1);
        // Only the width was typed, so the top edge must not move.
        EXPECT_EQ(trim.top, 20);
        if (c.pushed) EXPECT_EQ(trim.right, width);
        else EXPECT_NEAR(trim.left + trim.right, 2 * c.left + 40, 1);
        // The frame's rectangle and the area's own trimming values must agree after the shift, not
        // only after the growth.
        EXPECT_EQ(area().trimLeft, trim.left);
    }
}

TEST_F(SizePanelModelTest, WithoutAFrameEverythingIsEmptyAndDisabled) {
    // A panel that was never given a frame shows starting values, though all its controls are
    // disabled. One whose frame is taken away shows empty texts instead.
    SizePanelModel fresh(context);
    EXPECT_EQ(fresh.Text(kInputResField), "705");
    EXPECT_EQ(fresh.Text(kOutputWidthField), "1008");
    EXPECT_EQ(fresh.GetJobName(), "名称未設定");
    for (int id : kAllControls) EXPECT_FALSE(fresh.IsEnabled(id)) << id;

    show(core::unit::kMillimetre, false, false);
    panel->SetFrame(nullptr);
    for (int f = 1; f <= kSizeFieldCount; ++f) EXPECT_EQ(panel->Text(f), "") << f;
    EXPECT_EQ(panel->DataSizeText(), "");
    EXPECT_EQ(panel->GetJobName(), "");
    EXPECT_EQ(panel->UnitIndex(), -1);
    EXPECT_EQ(panel->UnitSelection(), -1);
    for (int id : kAllControls) EXPECT_FALSE(panel->IsEnabled(id)) << id;
    // These calls have no frame to act on and must be ignored without a notice.
    panel->TextEdited(kInputResField, "300");
    panel->UnitChosen(1);
    panel->LockClicked(kSizeOutputLockBox, true);
    panel->ResetToJob();
    EXPECT_TRUE(notices.empty());
}

TEST_F(SizePanelModelTest, InputResolutionsFollowTheScannerAndTheFormat) {
    struct Case {
        std::int32_t scannerType;
        core::FilmFormatCode format;
        std::vector<int> list;
        const char* initial;
    };
    // For type 6 the list is 2820 divided by 1, 2, 3, 4, 6, 8 and 10 with fractions dropped, so
    // 352.5 becomes 352. Type 5 has an empty list, but its field still starts at 705.
    const Case cases[] = {
        {6, core::film::k35mm, {2820, 1410, 940, 705, 470, 352, 282}, "705"},
        {4, core::film::kB645, {2820, 1128, 564, 376, 282, 188, 141, 112}, "705"},
        {8, core::film::kAps, {4800, 2400, 1600, 1200, 800, 600, 480}, "1200"},
        {8, core::film::kUniB, {4800, 3200, 2400, 1600, 1200, 800, 600, 400, 320}, "1200"},
        {5, core::film::k35mm, {}, "705"},
    };
    for (const Case& c : cases) {
        context.modelConfig.ScannerType = c.scannerType;
        context.SetCurrentFilm(c.format, 0, core::film::kColourNegative);
        // A new panel is built after the scanner type and the film are set, so each case starts
        // from its own scanner and format.
        SizePanelModel fresh(context);
        EXPECT_EQ(fresh.InputResolutions(), c.list) << c.scannerType;
        EXPECT_EQ(fresh.Text(kInputResField), c.initial) << c.scannerType;
    }
}

TEST_F(SizePanelModelTest, RegisteringWritesTheJobAndNamesTheFrame) {
    show(core::unit::kMillimetre, false, false);
    panel->TextEdited(kOutputResField, "350");
    panel->LockClicked(kSizeOutputLockBox, true);
    // The edit and the lock above have sent notices of their own; clearing them leaves only what
    // registering sends.
    notices.clear();
    ASSERT_TRUE(panel->RegisterJob(2, "Photosensitive", "Print 350"));
    EXPECT_EQ(notices, std::vector<int>{kSizeChangedNotice});
    EXPECT_EQ(panel->GetJobName(), "Print 350");
    EXPECT_EQ(first().jobCategory, 2);
    CScanArea read = area();
    // Zeroed so that the 350 checked below can come only from the stored job and not from the
    // copied area.
    read.outputRes = 0;
    ASSERT_TRUE(store.GetJobStore().ReadJob(core::film::k35mm, "Photosensitive", "Print 350", read));
    EXPECT_EQ(read.outputRes, 350);
    EXPECT_EQ(read.outputLock, 1);
    // The request gives the category's displayed name, which differs from the folder name
    // "Photosensitive" used for storing.
    EXPECT_EQ(panel->RegistrationRequest().categoryName, "デジタル銀塩プリンタ");
}

TEST_F(SizePanelModelTest, AJobThatCannotBeWrittenIsReportedAndTheFrameKeepsItsJob) {
    show(core::unit::kMillimetre, false, false);
    const std::string job = first().GetJobName();
    const fs::path category = store.GetJobStore().JobFolder() / "WebPage";
    fs::remove_all(category);
    // With a plain file in place of the folder, nothing can be created beneath it. The temporary
    // stream closes at the end of this statement, so the file is complete before the job is
    // registered.
    std::ofstream(category) << "a file where the folder was";
    EXPECT_FALSE(panel->RegisterJob(5, "WebPage", "Web"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, kWriteFailedMessage);
    EXPECT_EQ(messages.shown()[0].text, "ファイルの書き出しに失敗しました");
    EXPECT_EQ(first().GetJobName(), job);
    // Both the frame and the panel keep the old job name; a failed write brings one message and no
    // size notice.
    EXPECT_EQ(panel->GetJobName(), job);
    EXPECT_TRUE(notices.empty());
}

TEST_F(SizePanelModelTest, AChosenJobAndAResetTurnTheFrameUprightAndTakeTheJob) {
    show(core::unit::kMillimetre, false, false);
    // The job is built from a copy of the area, so the frame keeps its own resolution until the
    // job is chosen.
    ASSERT_TRUE(store.GetJobStore().WriteJob(core::film::k35mm, "Custom", "Half", [&] {
        CScanArea job = area();
        job.inputRes = 1410;
        job.times = 470;
        return job;
    }(), false));
    CScanArea chosen = area();
    ASSERT_TRUE(store.GetJobStore().ReadJob(core::film::k35mm, "Custom", "Half", chosen));

    // Turned and flipped first, so that choosing the job has something to undo.
    first().SetOrientation(90, 1, 0);
    panel->SetFrame(&first());
    panel->ApplyChosenJob(0, "Half", chosen);
    EXPECT_EQ(first().rotation, 0);
    EXPECT_EQ(first().flipH, 0);
    EXPECT_EQ(area().inputRes, 1410);
    EXPECT_EQ(panel->Text(kInputResField), "1410");
    EXPECT_EQ(panel->GetJobName(), "Half");
    // Taking a job sends its own single notice and no size notice beside it.
    EXPECT_EQ(notices, std::vector<int>{kSizeJobChosenNotice});

    first().Rotate(270);
    panel->TextEdited(kInputResField, "2820");
    // The reset goes back to the job the frame now carries, so 2820 returns to the 1410 of "Half"
    // and not to the panel's starting 705. It also undoes the turn made just before.
    panel->ResetToJob();
    EXPECT_EQ(first().rotation, 0);
    EXPECT_EQ(area().inputRes, 1410);
    EXPECT_EQ(panel->Text(kInputResField), "1410");
    EXPECT_EQ(notices.back(), kSizeResetNotice);
    EXPECT_EQ(panel->ChoiceRequest().name, "Half");
    EXPECT_EQ(panel->ChoiceRequest().bits, 8);
}

} // namespace
} // namespace pexora::mainui
