// The preferences dialog's model (values, enabling per scanner type, the inverted preview-size
// word, the missing-profile refusal) and the decision what a change of the preferences costs
// the frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/film/film_codes.h"
#include "app/core/prefs/preferences.h"
#include "app/main/models/preference_invalidation.h"
#include "app/main/models/preferences_dialog_model.h"

namespace pexora::mainui {
namespace {

using core::CPreferences;
using core::PrefKey;

// The three expected flags drop all previews, those of positives and those of negatives. A change
// to AE on positives keeps the first flag down even beside autofocus or colour matching, whereas a
// change to negative AE is absorbed when all previews go.
TEST(PreferenceInvalidation, WhichPreviewsEachChangeDrops) {
    CPreferences base;
    // The base needs a path of its own so that the rows which swap the path make a real change.
    base.SetMonitorProfilePath("/profiles/desk.icm");
    struct Case {
        const char* what;
        // These are std::function and not plain pointers because the helpers below return lambdas
        // that capture.
        std::function<void(CPreferences&)> before;   // the record from before, beside the base
        std::function<void(CPreferences&)> after;    // what the dialog changed
        PreviewInvalidation expected;
    };
    // Key and value are captured by copy, since the returned setter is run later, in the loop over
    // the rows.
    const auto word = [](PrefKey key, std::int32_t value) { return [=](CPreferences& p) { p.Word(key) = value; }; };
    const auto none = [](CPreferences&) {};
    // Runs a and then b on the same record, so b would win if both set the same word. Calls can be
    // nested to combine more than two changes.
    const auto both = [](auto a, auto b) { return [=](CPreferences& p) { a(p); b(p); }; };
    const auto matching = word(PrefKey::kColorMatching, 1);
    // A path change costs previews only when matching is on and the profile is in use, so both
    // words are set here.
    const auto monitor = both(matching, word(PrefKey::kUseMonitorProfile, 1));
    const auto otherPath = [](CPreferences& p) { p.SetMonitorProfilePath("/profiles/other.icm"); };
    const Case cases[] = {
        {"nothing changed", none, none, {}},
        {"AE on positives alone", none, word(PrefKey::kAutoExposurePositive, 1), {false, true, false}},
        {"AE on positives with colour matching", none,
         both(word(PrefKey::kAutoExposurePositive, 1), matching), {false, true, false}},
        {"AE on positives with autofocus", none,
         both(word(PrefKey::kAutoExposurePositive, 1), word(PrefKey::kAutoFocus, 1)), {false, true, false}},
        {"AE on positives and negatives", none,
         both(word(PrefKey::kAutoExposurePositive, 1), word(PrefKey::kNegativeExposureManual, 1)), {false, true, true}},
        {"autofocus", none, word(PrefKey::kAutoFocus, 1), {true, false, false}},
        {"colour matching on", none, matching, {true, false, false}},
        {"colour matching off", matching, word(PrefKey::kColorMatching, 0), {true, false, false}},
        {"output space without matching", none, word(PrefKey::kOutputColourSpace, 5), {}},
        {"output space with matching", matching, word(PrefKey::kOutputColourSpace, 5), {true, false, false}},
        {"monitor profile without matching", none, word(PrefKey::kUseMonitorProfile, 1), {}},
        {"monitor profile with matching", matching, word(PrefKey::kUseMonitorProfile, 1), {true, false, false}},
        {"path without matching", word(PrefKey::kUseMonitorProfile, 1), otherPath, {}},
        {"path with matching, profile unused", matching, otherPath, {}},
        {"path with matching through the profile", monitor, otherPath, {true, false, false}},
        {"negative AE alone", none, word(PrefKey::kNegativeExposureManual, 1), {false, false, true}},
        {"negative AE when all went", none,
         both(word(PrefKey::kNegativeExposureManual, 1), word(PrefKey::kAutoFocus, 1)), {true, false, false}},
        {"options that show in no preview", none,
         both(both(word(PrefKey::kQuitAfterScan, 1), word(PrefKey::kMultiSample, 3)),
              both(word(PrefKey::kSmallPreviews, 1), word(PrefKey::kApsRotate180, 1))),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPreferences before = base;
        c.before(before);
        // Starting from the record before, not from the base, leaves the row's own change as the
        // only difference. For "colour matching off" the word goes from 1 to 0; from the base
        // there would be no such step to see.
        CPreferences after = before;
        c.after(after);
        EXPECT_EQ(DecidePreviewInvalidation(before, after), c.expected);
    }
}

TEST(PreferenceInvalidation, HolderTurnAndPreviewSizeSteps) {
    CPreferences before;
    CPreferences after = before;
    // Flipping whatever value is there makes this a change without relying on the default.
    after.Word(PrefKey::kApsRotate180) = before.Word(PrefKey::kApsRotate180) != 0 ? 0 : 1;
    EXPECT_TRUE(PlanPreferenceChanges(before, after, core::film::kAps).turnApsFrames);
    EXPECT_FALSE(PlanPreferenceChanges(before, after, core::film::k35mm).turnApsFrames)
        << "only the current format's frames are turned, and only when it is APS";
    // Turning the APS frames does not bring the rescaling step along; each step has its own
    // trigger.
    EXPECT_FALSE(PlanPreferenceChanges(before, after, core::film::kAps).rescaleAreas);

    // Back to the starting record, so that the rotation flipped above does not leak into the next
    // plan.
    after = before;
    after.Word(PrefKey::kSmallPreviews) = before.Word(PrefKey::kSmallPreviews) != 0 ? 0 : 1;
    // One more than the current value differs from it whatever the default is.
    after.Word(PrefKey::kHolderType) = before.Word(PrefKey::kHolderType) + 1;
    const PreferenceChangePlan plan = PlanPreferenceChanges(before, after, core::film::k35mm);
    EXPECT_TRUE(plan.rescaleAreas);
    EXPECT_TRUE(plan.rebuildForHolder);
    // Preview size and holder type call for rescaling and rebuilding but drop no preview through
    // the invalidation flags.
    EXPECT_FALSE(plan.previews.Any());
    // Two equal records must give an empty plan, even with APS as the current format.
    EXPECT_EQ(PlanPreferenceChanges(before, before, core::film::kAps), PreferenceChangePlan{});
}

// Two separate rules are checked: what the scanner type permits, and what the matching and profile
// switches permit while the dialog is open.
TEST(PreferencesDialogModel, EnablingByScannerTypeAndColourMatching) {
    CPreferences prefs;
    struct Case {
        std::int32_t scannerType;
        bool multiSample, aps, rewind, previewSize;
    };
    // Type 7 alone lacks multi-sampling, type 8 alone lacks the APS controls and alone offers the
    // preview size, and type 4 alone offers the rewind.
    const Case cases[] = {
        {4, true, true, true, false},  {6, true, true, false, false}, {7, false, true, false, false},
        {8, true, false, false, true}, {9, true, true, false, false},
    };
    // Asks the model for its enabling at every lookup, so edits made to the values in between are
    // seen.
    const auto enabled = [](const PreferencesDialogModel& model, int id) {
        for (const ControlEnabling& control : model.Enabling())
            if (control.id == id) return control.enabled;
        // An id missing from the list is reported as a failure. Returning false alone would let it
        // pass wherever a disabled control is expected.
        ADD_FAILURE() << "no enabling for " << id;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scannerType);
        const PreferencesDialogModel model(prefs, c.scannerType);
        for (int id : {kPrefMultiSample, kPrefMultiSampleLabel}) EXPECT_EQ(enabled(model, id), c.multiSample) << id;
        for (int id : {kPrefApsGroup, kPrefApsRotate}) EXPECT_EQ(enabled(model, id), c.aps) << id;
        EXPECT_EQ(enabled(model, kPrefApsRewind), c.rewind);
        for (int id : {kPrefPreviewSize, kPrefPreviewSizeLabel}) EXPECT_EQ(enabled(model, id), c.previewSize) << id;
    }
    // The colour-matching controls: the space and the profile switch follow matching, the
    // profile's title and chooser need both.
    struct Matching {
        bool matching, monitor, space, profile;
    };
    // All four combinations. In the second the profile switch is set but matching is off, and
    // everything stays disabled: the switch keeps its value without having any effect.
    for (const Matching m : {Matching{false, false, false, false}, Matching{false, true, false, false},
                             Matching{true, false, true, false}, Matching{true, true, true, true}}) {
        PreferencesDialogModel model(prefs, 8);
        // The values are written straight into the model; no refresh is called before the enabling
        // is read.
        model.Values().colourMatching = m.matching;
        model.Values().useMonitorProfile = m.monitor;
        for (int id : {kPrefOutputSpace, kPrefOutputSpaceLabel, kPrefUseMonitorProfile})
            EXPECT_EQ(enabled(model, id), m.space) << id << " " << m.matching << m.monitor;
        for (int id : {kPrefProfileTitle, kPrefProfileLoad})
            EXPECT_EQ(enabled(model, id), m.profile) << id << " " << m.matching << m.monitor;
    }
}

// The record goes through the model three ways: read in and stored untouched, stored after edits,
// and read again by a second model.
TEST(PreferencesDialogModel, ValuesGoBackIntoTheirWordsWithThePreviewSizeInverted) {
    CPreferences prefs;
    prefs.Word(PrefKey::kSmallPreviews) = 1;
    prefs.Word(PrefKey::kIceOn) = 1;
    prefs.Word(PrefKey::kCaptureMode) = 2;
    prefs.Word(PrefKey::kOutputColourSpace) = 9;
    prefs.Word(PrefKey::kIndexScanQuality) = 1;
    prefs.SetMonitorProfilePath("/gone/Studio Monitor.icm");
    // A snapshot for comparison, because Ok writes into the very record it is given.
    const CPreferences original = prefs;

    PreferencesDialogModel model(prefs, 8);
    EXPECT_EQ(model.Values().previewSize, 0) << "word 82 set shows the small size";
    EXPECT_EQ(model.Values().captureMode, 2);
    EXPECT_EQ(model.Values().outputSpace, 9);
    EXPECT_EQ(model.Values().indexScanMethod, 1);
    // The title is the file name without its folder and extension; the space inside the name
    // stays.
    EXPECT_EQ(model.ProfileTitle(), "Studio Monitor");
    EXPECT_EQ(model.IceWord(), 1);

    // Untouched values store the record unchanged.
    ASSERT_FALSE(model.Ok(prefs));
    // Comparing whole records also catches words the dialog does not show. The preview size passes
    // through the inversion twice here: word 1 is shown as 0 and stored as 1 again.
    EXPECT_EQ(prefs, original);

    // From here on the edits differ from what was read, so the second Ok has something to write.
    model.Values().previewSize = 1;
    model.Values().aeColourPositive = true;
    model.Values().negativeAe = 1;
    model.Values().multiSample = 4;
    model.Values().apsRewind = true;
    ASSERT_FALSE(model.Ok(prefs));
    EXPECT_EQ(prefs.Word(PrefKey::kSmallPreviews), 0) << "the large size stores 0";
    EXPECT_EQ(prefs.Word(PrefKey::kAutoExposurePositive), 1);
    EXPECT_EQ(prefs.Word(PrefKey::kNegativeExposureManual), 1);
    EXPECT_EQ(prefs.Word(PrefKey::kMultiSample), 4);
    EXPECT_EQ(prefs.Word(PrefKey::kApsRewindAtEject), 1);
    EXPECT_EQ(prefs.Word(PrefKey::kIceOn), 1) << "Digital ICE is carried as it was";
    EXPECT_EQ(prefs.MonitorProfilePath(), "/gone/Studio Monitor.icm");

    // A new model on the stored record shows that the word 0 reads back as size 1, so both
    // directions of the inversion agree.
    const PreferencesDialogModel reopened(prefs, 8);
    EXPECT_EQ(reopened.Values().previewSize, 1);
}

// Ok returns a message when it refuses and a value that tests as false when it has stored the
// record. This follows one model through a refusal and two successful stores.
TEST(PreferencesDialogModel, MonitorProfileNeverLoadedIsRefusedAndAChosenOneKept) {
    CPreferences prefs;
    PreferencesDialogModel model(prefs, 9);
    // The refusal needs both switches on together with an empty profile choice.
    model.Values().colourMatching = true;
    model.Values().useMonitorProfile = true;
    const CPreferences original = prefs;
    EXPECT_EQ(model.Ok(prefs), kMissingProfileMessage);
    // The model already holds both switches at this point, so a store before the check would show
    // up as a difference.
    EXPECT_EQ(prefs, original) << "nothing is stored while the dialog stays";

    // Matching switched off and on again keeps the chosen profile; OK without matching stores it.
    model.SetProfile("/profiles/desk.ICM");
    // The extension is cut off in capitals too.
    EXPECT_EQ(model.ProfileTitle(), "desk");
    model.Values().colourMatching = false;
    EXPECT_FALSE(model.Ok(prefs));
    // The path is written although matching is off, so the choice is not lost for the next time.
    EXPECT_EQ(prefs.MonitorProfilePath(), "/profiles/desk.ICM");
    EXPECT_EQ(prefs.Word(PrefKey::kColorMatching), 0);
    model.Values().colourMatching = true;
    EXPECT_FALSE(model.Ok(prefs));
    // The profile switch was set before the refusal and not touched since; it survived the store
    // made with matching off.
    EXPECT_EQ(prefs.Word(PrefKey::kUseMonitorProfile), 1);
}

} // namespace
} // namespace pexora::mainui
