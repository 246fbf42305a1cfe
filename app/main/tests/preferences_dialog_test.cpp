// The preferences dialog off screen over a scanner on the scripted library (its profile check is
// the real one): the keyboard (OK holds the focus, Tab, Space, Enter for OK, Escape for Cancel),
// enabling on a medium-format scanner, the inverted preview-size word, words outside their lists
// kept, the missing-profile refusal, the profile chooser that comes back after a refused profile,
// the help page; then the main window's preferences button dropping the previews that a change
// makes stale, an 'Auto' film counted as the detected type, and the APS frames turned.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/util/file_dialogs.h"
#include "app/main/main_window.h"
#include "app/main/preferences_dialog.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/tests/harness/modal_driver.h"

namespace pexora::app {
namespace {

namespace fs = std::filesystem;
using namespace mainui;
using core::PrefKey;
using qt::harness::ModalDriver;

// The members are declared in the order they depend on one another: the setup builds on the
// temporary folder, and the references bind into the setup. The dialog comes last and so is
// destroyed first, while the context and scanner it was built with still exist.
class PreferencesDialogTest : public ::testing::Test {
protected:
    pexora::testing::TempDir root;
    testing::ScriptedMainWindowSetup setup{root.path()};
    core::CoreContext& context = setup.context;
    // A reference to the context's own record, not a copy: words written before open() are what
    // the dialog starts from, and reads after OK see what it stored.
    core::CPreferences& prefs = context.GetPreferences();
    core::ScriptedFileDialogs fileDialogs;
    std::unique_ptr<CPrefsDialog> dialog;

    // Replaces the real file chooser, so a click on the load button takes a scripted answer
    // instead of waiting for a user.
    void SetUp() override { context.setFileDialogs(&fileDialogs); }
    // Shows the dialog with show(), not exec(), so control returns to the test, which sends the
    // keys itself and reads result() afterwards. A second call builds a new dialog from the
    // current record and then destroys the earlier one.
    void open() {
        dialog = std::make_unique<CPrefsDialog>(context, *setup.scanner);
        dialog->show();
        dialog->activateWindow();
        // Until the window is active there may be no focus widget, and key() sends its key to
        // whatever focusWidget() returns.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QWidget* control(int id) const { return qt::FindControl(*dialog, id); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Sends the key to the control that holds the focus, so a test has to bring the focus to the
    // right place first.
    void key(Qt::Key k) { QTest::keyClick(focus(), k); }
    void click(int id) { QTest::mouseClick(control(id), Qt::LeftButton); }
};

// The record apart from the dialog's own place.
core::CPreferences withoutPlace(core::CPreferences prefs) {
    // The argument is a copy, so emptying its place leaves the caller's record alone. Two records
    // that differ in nothing but this place then compare equal.
    prefs.SetWindowRect(core::pref::kSlotPreferences, {});
    return prefs;
}

TEST_F(PreferencesDialogTest, KeyboardReachesTheControlsAndEnterStores) {
    // Checked first, so that the valid place found at the end can only come from this run of the
    // dialog.
    ASSERT_FALSE(prefs.WindowRectValid(core::pref::kSlotPreferences));
    open();
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("環境設定"));
    // Everything below counts Tab steps from OK; with another starting control the three steps
    // would not end on the exposure box.
    ASSERT_EQ(focus(), control(kPrefOk));
    // OK, Cancel and Help, then round to the first control.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), control(kPrefCancel));
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), control(kPrefHelp));
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), control(kPrefAeColourPositive));
    // Space ticks the focused box, taking its word from 0 to 1. Enter is then sent to that same
    // box, not to OK, and must still accept the dialog.
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(prefs.Word(PrefKey::kAutoExposurePositive), 1);
    EXPECT_TRUE(prefs.WindowRectValid(core::pref::kSlotPreferences));
}

TEST_F(PreferencesDialogTest, EscapeCancelsKeepingTheWordsAndStoringThePlace) {
    // A copy taken before the dialog opens, as prefs itself refers to the live record and would
    // follow a change.
    const core::CPreferences before = prefs;
    open();
    control(kPrefAfAtScan)->setFocus();
    key(Qt::Key_Space);
    // Proves that Space did change the box, so that Escape has a change to discard; otherwise the
    // comparison below would hold trivially.
    ASSERT_NE(qobject_cast<QAbstractButton*>(control(kPrefAfAtScan))->isChecked(), before.Word(PrefKey::kAutoFocus) != 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(withoutPlace(prefs), withoutPlace(before));
    EXPECT_TRUE(prefs.WindowRectValid(core::pref::kSlotPreferences));
    EXPECT_TRUE(setup.messages.shown().empty());
}

TEST_F(PreferencesDialogTest, MediumFormatScannerShowsThePreviewSizeInvertedAndNoApsOptions) {
    // The setup gives this model when no other is passed; the enabled and hidden controls expected
    // below depend on it.
    ASSERT_EQ(context.modelConfig.ScannerType, 8);
    // Word 1 shows as the small entry, which stands above the large one. Down therefore moves from
    // small to large, and OK stores 0.
    prefs.Word(PrefKey::kSmallPreviews) = 1;
    // The box for this word is hidden on this scanner, so the 1 set here must come through OK
    // unchanged instead of being cleared.
    prefs.Word(PrefKey::kIceOn) = 1;
    open();
    for (int id : {kPrefApsGroup, kPrefApsRotate, kPrefApsRewind}) EXPECT_FALSE(control(id)->isEnabled()) << id;
    for (int id : {kPrefPreviewSize, kPrefPreviewSizeLabel, kPrefMultiSample}) EXPECT_TRUE(control(id)->isEnabled()) << id;
    EXPECT_FALSE(control(kPrefIce)->isVisible());
    auto* size = qobject_cast<QComboBox*>(control(kPrefPreviewSize));
    EXPECT_EQ(size->currentText(), QString::fromUtf8("小"));
    size->setFocus();
    key(Qt::Key_Down);
    EXPECT_EQ(size->currentText(), QString::fromUtf8("大"));
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(prefs.Word(PrefKey::kSmallPreviews), 0);
    EXPECT_EQ(prefs.Word(PrefKey::kIceOn), 1);
}

// A record from a file may hold words outside the entries of their lists and radio groups; the
// dialog shows no entry for them, and OK leaves them as they were instead of storing "none".
TEST_F(PreferencesDialogTest, WordsOutsideTheirListsSurviveOk) {
    // The six values all differ and one is negative, so a word that was clamped, reset or stored
    // under another key would show up.
    const std::pair<PrefKey, std::int32_t> odd[] = {{PrefKey::kCaptureMode, 7}, {PrefKey::kMultiSample, -3},
                                                    {PrefKey::kOutputColourSpace, 12}, {PrefKey::kNegativeExposureManual, 5},
                                                    {PrefKey::kIndexScanQuality, 9}, {PrefKey::kIceOn, 4}};
    for (const auto& [key, value] : odd) prefs.Word(key) = value;
    open();
    // -1 is Qt's index for no selection. Stored as it stands, it would replace the 7 in the
    // record.
    EXPECT_EQ(qobject_cast<QComboBox*>(control(kPrefCaptureMode))->currentIndex(), -1);
    key(Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    for (const auto& [key, value] : odd) EXPECT_EQ(prefs.Word(key), value) << static_cast<int>(key);
}

TEST_F(PreferencesDialogTest, MatchingThroughAProfileNeverLoadedIsRefused) {
    open();
    // The controls unlock in a chain: colour matching enables the monitor-profile box, and that
    // box enables the load button.
    EXPECT_FALSE(control(kPrefUseMonitorProfile)->isEnabled());
    click(kPrefColourMatching);
    ASSERT_TRUE(control(kPrefUseMonitorProfile)->isEnabled());
    EXPECT_FALSE(control(kPrefProfileLoad)->isEnabled());
    click(kPrefUseMonitorProfile);
    EXPECT_TRUE(control(kPrefProfileLoad)->isEnabled());
    EXPECT_EQ(focus(), control(kPrefOk)) << "every click of the two boxes hands the focus back to OK";
    key(Qt::Key_Return);
    const auto shown = setup.messages.shown();
    ASSERT_EQ(shown.size(), 1u);
    // The check comes before storing: the dialog stays open, and the matching word is still 0
    // although its box is ticked.
    EXPECT_EQ(shown[0].stringId, kMissingProfileMessage);
    EXPECT_EQ(shown[0].text, "ICCプロファイルが読み込まれていません");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prefs.Word(PrefKey::kColorMatching), 0);
}

// The device class iccdump reads from a profile.
std::string deviceClass(const fs::path& profile) {
    // Runs the external iccdump program, which must be installed. If it can't start or takes over
    // ten seconds, the returned text matches no class and shows up in the failed assertion.
    QProcess dump;
    dump.start("iccdump", {"-v1", QString::fromStdString(profile.string())});
    if (!dump.waitForFinished(10000)) return "iccdump failed";
    for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split('\n'))
        if (line.contains("Device Class")) return line.section('=', 1).trimmed().toStdString();
    return "none";
}

TEST_F(PreferencesDialogTest, AScannerProfileIsRefusedAndTheChooserComesBack) {
    // A display profile, and the same profile declared an input (scanner) profile.
    auto bytes = pexora::testing::readBytes("/usr/share/color/icc/sRGB.icc");
    const fs::path monitor = root.path() / "Desk Monitor.icm";
    pexora::testing::writeBytes(monitor, bytes);
    // Bytes 12 to 15 of an ICC header hold the device class. The display profile is already on
    // disk at this point, so this edit reaches only the second file.
    std::copy_n("scnr", 4, bytes.begin() + 12);
    const fs::path scanner = root.path() / "Film Scanner.icm";
    pexora::testing::writeBytes(scanner, bytes);
    // Confirms with a separate tool that the two files differ in class, so the refusal below can
    // be put down to the class.
    ASSERT_EQ(deviceClass(monitor), "Display");
    ASSERT_EQ(deviceClass(scanner), "Input");

    // Answers are used in order: the first chooser returns the scanner profile, the second the
    // display profile.
    fileDialogs.answer(scanner.string());
    fileDialogs.answer(monitor.string());
    open();
    click(kPrefColourMatching);
    click(kPrefUseMonitorProfile);
    // The load button works only after the two clicks before it. Both rounds of the chooser have
    // finished when this click returns.
    click(kPrefProfileLoad);
    const auto requests = fileDialogs.requests();
    ASSERT_EQ(requests.size(), 2u) << "the chooser opened again after the refusal";
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].filter, "カラーマネジメントプロファイル (*.ICM)|*.ICM|全てのファイル (*.*)|*.*||");
    EXPECT_EQ(requests[0].defaultExtension, "ICM");
    EXPECT_EQ(setup.messages.shown().size(), 1u) << "the refusal is explained once";
    // The title matches the chosen file's name without folder and extension.
    EXPECT_EQ(qobject_cast<QLabel*>(control(kPrefProfileTitle))->text(), "Desk Monitor");
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(prefs.MonitorProfilePath(), monitor.string());
    EXPECT_EQ(prefs.Word(PrefKey::kColorMatching), 1);
    EXPECT_EQ(prefs.Word(PrefKey::kUseMonitorProfile), 1);

    // Cancelling the chooser keeps the profile.
    open();
    // The stored words are now both 1, so the load button is enabled at once, without the two
    // clicks needed before. Both scripted answers are used up by now.
    click(kPrefProfileLoad);
    EXPECT_EQ(qobject_cast<QLabel*>(control(kPrefProfileTitle))->text(), "Desk Monitor");
}

TEST_F(PreferencesDialogTest, HelpOpensThePreferencesPageOfTheHomeFolder) {
    open();
    click(kPrefHelp);
    const auto shown = setup.messages.shown();
    ASSERT_EQ(shown.size(), 1u) << "no help pages are installed here";
    const auto page = core::GetHomeFolder(context) / "Help" / "IDH_pref.html";
    // The page is missing in the test's folder, so the message has to name the full path that was
    // tried.
    EXPECT_NE(shown[0].text.find(page.string()), std::string::npos) << shown[0].text;
    EXPECT_TRUE(dialog->isVisible());
}

// The main window's button: after OK the previews that the change made stale are gone, the
// others stay; after Cancel nothing changes.
TEST_F(PreferencesDialogTest, ThePreferencesButtonDropsTheStalePreviews) {
    core::CFrameStore& frames = context.frames();
    struct Film {
        core::FilmFormatCode format;
        core::FilmTypeCode type;
    };
    // One format holds positives and the other negatives, so a case can show one preview dropped
    // while the other stays.
    const Film films[] = {{frames.GetFilmFormatCode(0), core::film::kColourPositive},
                          {frames.GetFilmFormatCode(1), core::film::kColourNegative}};
    for (std::int32_t p = 0; p < 2; ++p) {
        // The record keeps a position in the format's list of film types, not the type code, so
        // the code is looked up first. A negative result means the format lacks that type.
        const std::int32_t typeIndex = frames.FindFilmTypeIndex(films[p].format, films[p].type);
        ASSERT_GE(typeIndex, 0) << p;
        prefs.Word(core::pref::kFilmTypeIndex + p) = typeIndex;
    }
    struct Case {
        const char* what;
        int toggled;   // the control clicked in the dialog; 0: none, and Escape closes it
        bool positivesGone, negativesGone;
    };
    // The cases share one window and one record, so changes add up. Each toggles a different
    // control and is judged against the record as the case before left it.
    const Case cases[] = {
        {"cancelled", 0, false, false},
        {"AE on positives", kPrefAeColourPositive, true, false},
        {"negative AE", kPrefNegativeAeManual, false, true},
        {"autofocus", kPrefAfAtScan, true, true},
        {"quit after scan", kPrefQuitAfterScan, false, false},
    };
    CPQDlog window(context, *setup.scanner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Gives the preview path of the format's first frame, or an empty path when there is no frame.
    // The loop asserts on the empty path, since a missing file would otherwise look like a dropped
    // preview.
    const auto cached = [&](const Film& film) {
        const core::FrameList* list = frames.GetFrameList(film.format);
        if (!list || list->empty()) return fs::path{};
        return frames.CacheBitmapPath(core::CFrameStore::CacheKind::Preview, film.format, list->front()->Number());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Film& film : films) {
            const fs::path file = cached(film);
            ASSERT_FALSE(file.empty());
            fs::create_directories(file.parent_path());
            // Written anew for each case, because an earlier one may have deleted it. Two bytes
            // are enough, as the test looks only at whether the file exists.
            pexora::testing::writeBytes(file, {'B', 'M'});
        }
        const core::CPreferences before = prefs;
        // The handler must be in place before the button is clicked: the dialog opens inside that
        // click and is closed by the handler's keys.
        ModalDriver driver;
        driver.When(ModalDriver::Is<CPrefsDialog>(), [&](QWidget& shown) {
            if (c.toggled) {
                QWidget* box = qt::FindControl(shown, c.toggled);
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
                qt::harness::PressKey(shown, Qt::Key_Return);
            } else {
                qt::harness::PressKey(shown, Qt::Key_Escape);
            }
        });
        qt::harness::ClickControl(window, 2245);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(fs::exists(cached(films[0])), !c.positivesGone);
        EXPECT_EQ(fs::exists(cached(films[1])), !c.negativesGone);
        if (!c.toggled) {
            EXPECT_EQ(withoutPlace(prefs), withoutPlace(before)) << "Cancel stores only the window's place";
        }
    }
}

// On a model-4 scanner: an 'Auto' film counts as the type the scanner detected, and switching the
// APS turn while APS is the current format turns its frames.
TEST(PreferenceChanges, AutoFilmCountsAsDetectedAndApsFramesTurn) {
    // Built without the fixture, because the fixture's setup takes the default model and this test
    // has to pass model 4.
    pexora::testing::TempDir root;
    testing::ScriptedMainWindowSetup setup(root.path(), 4);
    core::CoreContext& context = setup.context;
    core::CPreferences& prefs = context.GetPreferences();
    ScannerState state{};
    state.deviceState = DEVICE_STATE_READY;
    state.holderKind = HOLDER_STRIP;
    state.frameCount = 6;
    state.detectedFilmType = FILM_MODE_COLOUR_POSITIVE;
    setup.library.setState(state);
    // Makes sure the scripted state reaches the scanner object, since the 'Auto' case below rests
    // on this detected type.
    ASSERT_EQ(setup.scanner->GetDetectedFilmType(true), core::film::kColourPositive);
    core::CFrameStore& frames = context.frames();
    // 35mm negatives, APS 'Auto' (detected: positives), 645 positives.
    const core::FilmTypeCode types[] = {core::film::kColourNegative, core::film::kAuto, core::film::kColourPositive};
    for (std::int32_t p = 0; p < 3; ++p) {
        const std::int32_t typeIndex = frames.FindFilmTypeIndex(frames.GetFilmFormatCode(p), types[p]);
        ASSERT_GE(typeIndex, 0) << p;
        prefs.Word(core::pref::kFilmTypeIndex + p) = typeIndex;
    }
    CPQDlog window(context, *setup.scanner);
    context.SetCurrentFilm(core::film::kAps, core::film::kWithoutGlass, core::film::kAuto);
    std::vector<fs::path> files;
    for (std::int32_t p = 0; p < 3; ++p) {
        const core::FilmFormatCode format = frames.GetFilmFormatCode(p);
        // The next statement takes the front of the frame list, which is undefined for an empty
        // list.
        ASSERT_GT(frames.GetFrameCount(format), 0) << p;
        files.push_back(frames.CacheBitmapPath(core::CFrameStore::CacheKind::Preview, format,
                                               frames.GetFrameList(format)->front()->Number()));
        fs::create_directories(files.back().parent_path());
        pexora::testing::writeBytes(files.back(), {'B', 'M'});
    }
    const auto rotation = [&] {
        // If no orientation were written, both readings would be -1 and the last check, expecting
        // 179, would fail.
        std::int32_t degrees = -1;
        frames.GetFrameList(core::film::kAps)->front()->GetOrientation(&degrees, nullptr, nullptr);
        return degrees;
    };
    const std::int32_t turnedBefore = rotation();

    // Keeps the old words while prefs takes the new ones; ApplyPreferenceChanges gets the old
    // record and finds the new one in the context.
    const core::CPreferences before = prefs;
    // Flips the word whatever its default is, so there is a real change to apply: 0 becomes 1, and
    // a nonzero value becomes 0.
    prefs.Word(PrefKey::kAutoExposurePositive) = before.Word(PrefKey::kAutoExposurePositive) != 0 ? 0 : 1;
    prefs.Word(PrefKey::kApsRotate180) = before.Word(PrefKey::kApsRotate180) != 0 ? 0 : 1;
    window.ApplyPreferenceChanges(before);
    EXPECT_TRUE(fs::exists(files[0])) << "negatives stay";
    EXPECT_FALSE(fs::exists(files[1])) << "APS 'Auto' film detected as positive";
    EXPECT_FALSE(fs::exists(files[2]));
    // The remainder keeps the angle below a full turn: 0 becomes 180, and 270 becomes 450 - 360 =
    // 90.
    EXPECT_EQ(rotation(), (turnedBefore + 180) % 360);
}

} // namespace
} // namespace pexora::app
