// The progress dialogs headless: the worker protocol (cancel at once, the end only after the
// operation returned, failing and throwing workers), the manual-focus rules, the set-up dialog,
// and the scan dialogs over the scripted library: the copy thread always ended, an empty frame
// list, blocks that do not fit or name a frame off the holder.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/core/core_context.h"
#include "app/core/image/image_buffer.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/tests/recording_frames.h"
#include "app/core/tests/scripted_scanner_fixture.h"
#include "app/core/tests/storage_cases.h"
#include "platform/clock.h"

namespace pexora::core {
namespace {

using fixtures::RecordingFrames;

// Compares whole events, so a text event has to be given as "text " followed by the complete
// string.
bool Contains(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Keeps the order and any repeats, so comparing the result with a list also checks how many
// messages were shown and in which order.
std::vector<int> ShownIds(const ScriptedMessages& messages) {
    std::vector<int> ids;
    for (const Message& m : messages.shown()) ids.push_back(m.stringId);
    return ids;
}

class ProgressTest : public fixtures::ScriptedScannerTest {
protected:
    // Replaces the context's clock, so waits made through it are counted in sleptMilliseconds()
    // and a test can check a long time-out by its total.
    platform::ManualClock clock;
    HeadlessProgressRunner runner;

    void SetUp() override {
        fixtures::ScriptedScannerTest::SetUp();
        context.clock.put(clock);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    }
    // Expected texts are loaded through the same context as the dialogs use, so the tests depend
    // on string ids and not on wording.
    std::string text(int id) const { return context.LoadString(id); }
};

// A worker that does what it is told.
class ScriptedWork final : public WorkProgress {
public:
    enum class Outcome { Succeeds, Fails, Throws };
    ScriptedWork(CoreContext& context, ProgressRunner& runner, Outcome outcome)
        : WorkProgress(context, runner, 3023), outcome_(outcome) {}
    void OnShown() override {
        // The lambda's answer becomes the dialog's result: true gives kIdOk, false or an exception
        // gives kIdCancel. It captures this, so the object has to live until the worker has
        // finished.
        StartWorker([this] {
            if (outcome_ == Outcome::Throws) throw std::runtime_error("lost");
            return outcome_ == Outcome::Succeeds;
        });
    }

private:
    Outcome outcome_;
};

TEST_F(ProgressTest, CancelShowsItsTextAtOnceAndEndsOnlyAfterTheOperationReturned) {
    // Has to come before RunModal: the library then blocks inside the rewind's action until
    // release(), which gives the test a stretch of time in which the cancel is accepted but the
    // operation has not returned.
    library.holdActions();
    runner.CancelAtCallback(0);   // pressed as soon as the dialog shows
    CRewindProgress rewind(context, runner, *scanner);
    std::atomic<bool> returned{false};
    std::vector<std::string> whileHeld;
    // RunModal occupies the test's own thread, so a second thread has to watch the held dialog and
    // let the library go; without its release() the modal run would not end.
    std::thread user([&] {
        library.waitUntilHeld();
        // Give the UI loop time to end the dialog if it wrongly would.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The events are copied before the release, so they show the dialog while the action is
        // still held. The main thread reads the copy after join(), which orders the two accesses.
        whileHeld = runner.last()->events();
        EXPECT_FALSE(returned.load());
        library.release();
    });
    const int result = runner.RunModal(rewind);
    returned = true;
    user.join();
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(Contains(whileHeld, "text " + text(progress::kCancelAccepted)));
    EXPECT_TRUE(Contains(whileHeld, "cancel off"));
    // The number in this event is the dialog's result, here 2 for kIdCancel. It must be absent
    // while the action is held and be the last event once RunModal has returned.
    EXPECT_FALSE(Contains(whileHeld, "ended 2"));
    EXPECT_EQ(runner.last()->events().back(), "ended 2");
}

TEST_F(ProgressTest, AWorkerThatFailsOrThrowsGivesCancel) {
    const struct {
        const char* name;
        ScriptedWork::Outcome outcome;
        int result;
    } cases[] = {
        {"succeeds", ScriptedWork::Outcome::Succeeds, kIdOk},
        {"fails", ScriptedWork::Outcome::Fails, kIdCancel},
        {"throws", ScriptedWork::Outcome::Throws, kIdCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWork work(context, runner, c.outcome);
        EXPECT_EQ(runner.RunModal(work), c.result);
        EXPECT_TRUE(work.finished());
    }
    // A rewind the scanner refuses: its message, then IDCANCEL.
    library.queueActionStatuses(ACTION_MOVE_TO_FRAME, {STATUS_FAILED});
    CRewindProgress rewind(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(rewind), kIdCancel);
    // The message list covers the whole test, so a single 9091 also proves that the failing and
    // the throwing worker above showed nothing through this service.
    EXPECT_EQ(ShownIds(messages), std::vector<int>{9091});
}

TEST_F(ProgressTest, RewindCancelledAtItsCallbackStopsTheLibrary) {
    ProgressInfo phase{};
    phase.phase = PHASE_FRAME_ADVANCE;
    library.reportDuringNextAction({phase, phase});
    // Callbacks count from 1, while 0 means as soon as the dialog shows. Here the cancel therefore
    // falls on the first of the two queued records, when the library is already at work.
    runner.CancelAtCallback(1);
    CRewindProgress rewind(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(rewind), kIdCancel);
    const auto events = runner.last()->events();
    EXPECT_EQ(events.front(), "text " + text(progress::kRewinding));
    EXPECT_TRUE(Contains(events, "text " + text(progress::kCancelAccepted)));
    EXPECT_FALSE(Contains(events, "cancel on")) << "the rewind's Cancel stays disabled";
    EXPECT_TRUE(messages.shown().empty()) << "a cancel shows nothing";
}

TEST(ManualFocusRules, TheCallbackSequence) {
    ManualFocusState s;
    s.position = 5;   // the frame's stored position
    FocusCheckInfo r{};
    // The first record only starts: a cancel or an OK pressed before it count from the next one.
    s.cancel = true;
    r.measure = 40;
    // An answer of 0 lets the library go on. The cancel set above is passed over for this one
    // record, which only marks the state as started, hands out the stored position 5 and takes 40
    // as the first peak.
    EXPECT_EQ(ManualFocusStep(s, 0, r), 0);
    EXPECT_TRUE(s.started);
    EXPECT_EQ(r.focusPosition, 5);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(s.peak, 40);
    s.cancel = false;
    // The user scrolls 17 to the right of the neutral position.
    s.position = ScrollFocus(0, FocusScroll::ThumbTrack, 17);
    r.measure = 25;
    EXPECT_EQ(ManualFocusStep(s, 0, r), 0);
    EXPECT_EQ(r.focusPosition, 17);
    // The current value follows each record while the peak keeps the largest: after 40 and then 25
    // they are 25 and 40.
    EXPECT_EQ(s.current, 25);
    EXPECT_EQ(s.peak, 40) << "the peak is kept";
    // OK: the next record is told done and keeps its position.
    s.applied = true;
    r.focusPosition = 17;
    EXPECT_EQ(ManualFocusStep(s, 0, r), 0);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.focusPosition, 17);
    // Cancel and a stopping library answer 8.
    ManualFocusState cancelled{true, true, false, 0, 0, 0};
    EXPECT_EQ(ManualFocusStep(cancelled, 0, r), progress::kStop);
    ManualFocusState any;
    // A non-zero second argument is the library's own stop. It is answered with kStop even for a
    // freshly made state, ahead of the rule that the first record only starts.
    EXPECT_EQ(ManualFocusStep(any, 1, r), progress::kStop);
}

TEST(ManualFocusRules, ScrollBarAndMeterBands) {
    // A line step is 1 and a page step is 4, and results are held within -200 and 200: 199 plus a
    // page gives 200, not 203. Left goes to 0 while Right goes to 200. The thumb value matters for
    // the two thumb actions, and EndScroll leaves the position alone.
    const struct {
        std::int32_t from;
        FocusScroll action;
        std::int32_t thumb;
        std::int32_t to;
    } scrolls[] = {
        {0, FocusScroll::LineRight, 0, 1},    {0, FocusScroll::LineLeft, 0, -1},
        {0, FocusScroll::PageRight, 0, 4},    {0, FocusScroll::PageLeft, 0, -4},
        {3, FocusScroll::ThumbPosition, -50, -50}, {3, FocusScroll::Left, 0, 0},
        {3, FocusScroll::Right, 0, 200},      {199, FocusScroll::PageRight, 0, 200},
        {-198, FocusScroll::PageLeft, 0, -200}, {7, FocusScroll::EndScroll, 0, 7},
        {0, FocusScroll::ThumbTrack, 900, 200},
    };
    for (const auto& s : scrolls) EXPECT_EQ(ScrollFocus(s.from, s.action, s.thumb), s.to) << s.from << " " << s.to;

    // A 106 x 26 control: inner 100 x 20 from (3, 3); black band 3 pixels in from top and bottom.
    const MeterBands b = FocusMeterBands({0, 0, 106, 26}, 60, 25);
    EXPECT_EQ(b.frame, (Rect{0, 0, 106, 26}));
    // The inner width is 100 pixels, so the value 60 makes the white band run from 3 to 63 and the
    // face fills the remaining 40. The value 25 makes the black band run from 3 to 28, drawn over
    // the white one.
    EXPECT_EQ(b.white, (Rect{3, 3, 63, 23}));
    EXPECT_EQ(b.face, (Rect{63, 3, 103, 23}));
    EXPECT_EQ(b.black, (Rect{3, 6, 28, 20}));
    const MeterBands empty = FocusMeterBands({0, 0, 106, 26}, 0, 0);
    EXPECT_TRUE(empty.white.isEmpty());
    // With both values 0 the bands are empty and the face takes the whole inner width.
    EXPECT_EQ(empty.face.width(), 100);
    EXPECT_TRUE(empty.black.isEmpty());
}

TEST_F(ProgressTest, ManualFocusOkKeepsTheLibrarysFocusAndMarksTheFrame) {
    CFrameSetting target(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    // reserved16 holds the frame's stored focus position: the first answer to the library must
    // carry this -12.
    target.reserved16 = -12;
    FocusCheckInfo record{};
    record.measure = 30;
    // OK is pressed after the second record and is passed on with a later one, so a third record
    // is needed to carry the done mark.
    library.reportFocusDuringNextAction({record, record, record});
    CManualFocusProgress focus(context, runner, *scanner, target, -1, -1);
    // The user presses OK on the UI thread after the second record.
    std::thread user([&] {
        library.waitUntilFocusCall(2);
        // Send runs the call on the UI loop inside RunModal, so OnOk changes the dialog's state on
        // the UI thread and not on this one.
        runner.Send([&] { focus.OnOk(); });
    });
    EXPECT_EQ(runner.RunModal(focus), kIdOk);
    user.join();
    const auto answers = library.focusAnswers();
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[0].focusPosition, -12) << "the check starts at the stored position";
    EXPECT_EQ(answers.back().done, 1);
    EXPECT_EQ(target.focusMeasured, 1);
    EXPECT_EQ(target.reserved16, -12) << "nothing is written back";
}

TEST_F(ProgressTest, SetUpInitialisesUntilReadyShowingEachRequest) {
    context.modelConfig.ScannerType = 8;   // a type that initialises
    // Each status answers one initialise attempt: the first two ask the user for something, shown
    // as 9037 and 9224, and the third ends the loop. That makes three actions but two messages.
    library.queueActionStatuses(ACTION_INITIALIZE, {STATUS_REMOVE_HOLDER, STATUS_CLOSE_FRONT_DOOR, STATUS_OK});
    CSetupProgress setup(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(setup), kIdOk);
    EXPECT_TRUE(setup.finished());
    EXPECT_EQ(ShownIds(messages), (std::vector<int>{9037, 9224}));
    for (const Message& m : messages.shown()) EXPECT_EQ(m.boxType, kBoxOk);
    EXPECT_EQ(library.count("QFSAction"), 3u);
    EXPECT_EQ(runner.last()->text(), text(progress::kSettingUp));
}

// A scanner that keeps asking for its holder to be removed is asked again once a second, and the
// set-up gives up with the time-out message after the device wait limit.
TEST_F(ProgressTest, SetUpThatNeverEndsGivesUpWithTheTimeOut) {
    context.modelConfig.ScannerType = 8;
    // One attempt is made per poll interval, so the wait limit divided by the interval is the
    // number of attempts expected.
    const std::size_t attempts = kDeviceWaitLimit / kStatePollMilliseconds;
    // 20 more refusals are queued than can be used, so the attempts stop because of the limit and
    // not because the scanner gives in.
    library.queueActionStatuses(ACTION_INITIALIZE, std::vector<std::int32_t>(attempts + 20, STATUS_REMOVE_HOLDER));
    const auto slept = clock.sleptMilliseconds();
    CSetupProgress setup(context, runner, *scanner);
    // Giving up also ends with kIdOk, so the result alone does not tell a time-out from a finished
    // set-up; the last message, 9063, does.
    EXPECT_EQ(runner.RunModal(setup), kIdOk);
    EXPECT_EQ(library.count("QFSAction"), attempts);
    // Between n attempts there are n - 1 waits, so the total may be one interval short of the
    // limit.
    EXPECT_GE(clock.sleptMilliseconds() - slept, kDeviceWaitLimit - kStatePollMilliseconds);
    const auto ids = ShownIds(messages);
    ASSERT_EQ(ids.size(), attempts + 1);
    EXPECT_EQ(ids.front(), 9037);
    EXPECT_EQ(ids.back(), 9063);
}

// A call sent to a headless UI thread when no dialog runs there would never run: Send withdraws
// it and returns instead of waiting for ever.
TEST_F(ProgressTest, ASendWithoutARunningDialogReturnsWithoutTheCall) {
    // The promise and the flag are shared with the thread and the sent call because the thread is
    // detached: if Send did hang, the test would fail after ten seconds and return while the
    // thread still used them.
    auto returned = std::make_shared<std::promise<void>>();
    auto done = returned->get_future();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::thread([this, returned, ran] {
        runner.Send([ran] { *ran = true; });
        returned->set_value();
    }).detach();
    // A bounded wait turns a hanging Send into a failure; joining the thread would hang the whole
    // test run.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(*ran);
    // A dialog run later does not run the withdrawn call either.
    COpticsLockProgress lock(context, runner, *scanner);
    // Running a dialog gives the runner's UI loop a chance to execute calls left in its queue, so
    // the flag would turn true here if the call had only been postponed.
    EXPECT_EQ(runner.RunModal(lock), kIdOk);
    EXPECT_FALSE(*ran);
}

TEST_F(ProgressTest, Status45RunsTheSetUpDialogOverTheHiddenOperation) {
    context.modelConfig.ScannerType = 8;
    // Has to be installed before the action runs, since it is what the scanner opens when an
    // action answers STATUS_SETTING_UP.
    InstallSetupDialog(*scanner, context, runner);
    library.queueActionStatuses(ACTION_MOVE_TO_FRAME, {STATUS_SETTING_UP});
    CRewindProgress rewind(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(rewind), kIdCancel) << "the action is not repeated";
    const auto dialogs = runner.dialogs();
    // The rewind comes first and the set-up dialog second. The second opens while the first is
    // still running, which is why the first has to be hidden.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1]->DialogId(), progress::kLockDialog);
    EXPECT_TRUE(dialogs[0]->hidden());
    EXPECT_FALSE(dialogs[1]->hidden());
    EXPECT_TRUE(messages.shown().empty()) << "45 shows no message";
}

// ---- the scan dialogs over the scripted library ----

class ScanProgressTest : public ProgressTest {
protected:
    RecordedCommands mainWindow, indexPage;
    std::unique_ptr<RecordingFrames> frames;
    // Owns the sample data that the queued records point to, so it has to outlive the scan. When
    // the outer vector grows, the inner vectors are moved and their storage stays where it is, so
    // earlier pointers remain valid.
    std::vector<std::vector<std::uint8_t>> buffers;

    void SetUp() override {
        ProgressTest::SetUp();
        frames = std::make_unique<RecordingFrames>(*scanner, runner, film::k35mm, 6);
    }
    // Takes whatever frames points to at the time of the call, so a test that replaces frames has
    // to do so before it builds the dialog.
    ProgressServices services() { return {context, *scanner, runner, *frames, &mainWindow, &indexPage}; }
    // A block of lines of frame `number`, each sample its line number.
    ProgressInfo block(std::int16_t number, std::int32_t firstLine, std::int32_t lines, std::int32_t width, bool last,
                       std::uint8_t bytesPerSample = 1) {
        buffers.emplace_back(static_cast<std::size_t>(lines * width * 3 * bytesPerSample));
        for (std::size_t i = 0; i < buffers.back().size(); ++i)
            buffers.back()[i] = static_cast<std::uint8_t>(firstLine + i / static_cast<std::size_t>(width * 3 * bytesPerSample));
        ProgressInfo r{};
        r.phase = PHASE_SCANNING;
        r.frameCount = 6;
        r.frameNumber = number;
        r.hasData = 1;
        r.lastBlock = last ? 1 : 0;
        r.firstLine = firstLine;
        r.data = buffers.back().data();
        r.pixelsPerLine = width;
        r.lineCount = lines;
        r.bytesPerSample = bytesPerSample;
        r.channels = 3;
        return r;
    }
    CFrameSetting smallFrame(std::int16_t number) {
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, number);
        // With an area of 8 by 6 the library delivers 6 lines of 8 pixels. The image is turned, so
        // it comes out 6 wide and 8 high.
        frame.area.xLength = 8;   // pixels per line
        frame.area.yLength = 6;   // lines
        return frame;
    }
};

TEST_F(ScanProgressTest, AFinalScanEndsItsCopyThreadAndHoldsEveryBlock) {
    ScopedImageStorageSettings settings(ImageStorageSettings{});
    CFrameSetting frame = smallFrame(2);
    // Three blocks and no record flagged last: the copy thread is still finished and joined.
    library.reportDuringNextAction({block(2, 0, 2, 8, false), block(2, 2, 2, 8, false), block(2, 4, 2, 8, false)});
    CImageBuffer image;
    CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
    EXPECT_EQ(runner.RunModal(scan), kIdOk);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetStorage(), ImageStorage::Mapping);
    ASSERT_EQ(image.GetWidth(), 6);
    ASSERT_EQ(image.GetHeight(), 8);
    // Line n of the library is column n of the image.
    for (std::int32_t y = 0; y < 8; ++y) {
        // Every sample of a line holds the line's number, so column x must read x in all 8 rows. A
        // missing block or an image that was not turned would break the pattern.
        const std::uint8_t* row = image.GetRow(y);
        for (std::int32_t x = 0; x < 6; ++x) ASSERT_EQ(row[3 * x], x) << x << "," << y;
    }
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(frames->offUiThread().empty());
}

TEST_F(ScanProgressTest, ACopyErrorOnTheLastBlockShowsOneMemoryMessageAndCancels) {
    fixtures::FullDisk disk;
    // Memory is refused, which moves the image to a temporary file, and the disk is full, so
    // writing to that file fails.
    ScopedImageStorageSettings settings(fixtures::onFullDisk(disk, fixtures::withoutMemory()));
    CFrameSetting frame = smallFrame(2);
    library.reportDuringNextAction({block(2, 0, 3, 8, false), block(2, 3, 3, 8, true)});
    CImageBuffer image;
    CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
    EXPECT_EQ(runner.RunModal(scan), kIdCancel);
    // The image did get its storage, so the failure comes from copying the blocks and not from
    // creating the image, unlike in the next test.
    EXPECT_EQ(image.GetStorage(), ImageStorage::TemporaryFile);
    EXPECT_EQ(ShownIds(messages), std::vector<int>{9075});
}

TEST_F(ScanProgressTest, NoStorageShowsTheMemoryMessageWithoutTouchingTheScanner) {
    ScopedImageStorageSettings settings(fixtures::withoutTemporaryFiles(fixtures::withoutMemory()));
    CFrameSetting frame = smallFrame(2);
    // Counted beforehand so that the check below covers the scan alone, whatever actions the
    // set-up made.
    const auto before = library.count("QFSAction");
    CImageBuffer image;
    CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
    EXPECT_EQ(runner.RunModal(scan), kIdCancel);
    EXPECT_EQ(ShownIds(messages), std::vector<int>{9075});
    EXPECT_EQ(library.count("QFSAction"), before);
}

TEST_F(ScanProgressTest, AnEmptyFrameListEndsAtOnce) {
    CFrameScanProgress preview(services(), std::vector<std::int32_t>{});
    EXPECT_EQ(runner.RunModal(preview), kIdCancel);
    // With no frames to scan the dialog ends before any action reaches the library.
    EXPECT_EQ(library.count("QFSAction"), 0u);
}

TEST_F(ScanProgressTest, ABlockOffItsTargetOrItsHolderEndsWith9091) {
    // In these sizes cx counts the library's lines and cy the pixels in a line, because the
    // picture is stored turned.
    const Size preview = scanner->GetPreviewImageSize(film::k35mm);   // 504 x 336: lines of 336
    const struct {
        const char* name;
        std::int16_t frame;
        std::int32_t firstLine, lines, width;
    } cases[] = {
        {"a frame beyond the holder", 9, 0, 2, preview.cy},
        {"frame 0", 0, 0, 2, preview.cy},
        {"lines past the bitmap", 2, preview.cx - 1, 2, preview.cy},
        {"lines longer than the bitmap", 2, 0, 2, preview.cy + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages fresh;
        context.setMessageService(&fresh);
        frames = std::make_unique<RecordingFrames>(*scanner, runner, film::k35mm, 6);
        // A valid final block follows the bad one, so the test also proves that the error is
        // remembered and good data afterwards does not turn the result into a success.
        library.reportDuringNextAction({block(c.frame, c.firstLine, c.lines, c.width, false), block(2, 0, 2, preview.cy, true)});
        CFrameScanProgress scan(services(), 1, -1, -1, false, false);
        EXPECT_EQ(runner.RunModal(scan), kIdCancel);
        EXPECT_EQ(ShownIds(fresh), std::vector<int>{9091});
        EXPECT_TRUE(frames->previews.empty()) << "nothing is stored";
    }
    // fresh is gone after each pass, so the context is given back the fixture's message service,
    // which lives on.
    context.setMessageService(&messages);
}

// A preview's cache bitmaps are made and written on the worker; one that cannot be kept shows the
// disk message once, cancels and leaves no partial preview behind.
TEST_F(ScanProgressTest, APreviewIsKeptOnTheWorkerAndOneThatCannotBeShowsTheDiskMessage) {
    const Size preview = scanner->GetPreviewImageSize(film::k35mm);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "the disk is full" : "kept");
        ScriptedMessages fresh;
        context.setMessageService(&fresh);
        frames = std::make_unique<RecordingFrames>(*scanner, runner, film::k35mm, 6);
        frames->failPreviewSaves = full;
        // The two blocks cover all the lines, half each. The second size is the rest after the
        // first half, so an odd number of lines would be covered too.
        library.reportDuringNextAction({block(2, 0, preview.cx / 2, preview.cy, false),
                                        block(2, preview.cx / 2, preview.cx - preview.cx / 2, preview.cy, true)});
        CFrameScanProgress scan(services(), 1, -1, -1, false, false);
        EXPECT_EQ(runner.RunModal(scan), full ? kIdCancel : kIdOk);
        // A kept preview takes two writes. On a full disk the first one fails and the second is
        // not tried.
        EXPECT_EQ(frames->writes(), full ? 1 : 2);
        EXPECT_EQ(frames->writesOnUiThread(), 0);
        EXPECT_TRUE(frames->offUiThread().empty());
        EXPECT_EQ(ShownIds(fresh), full ? std::vector<int>{kDiskFullMessage} : std::vector<int>{});
        // A preview is looked up by its frame number, 2, whereas the index pictures in the next
        // test are keyed from 0.
        EXPECT_EQ(frames->previews.count(2), full ? 0u : 1u);
    }
    context.setMessageService(&messages);
}

TEST_F(ScanProgressTest, IndexScanCancelledInFrameThreeKeepsTheFramesBefore) {
    const Size index = scanner->GetIndexImageSize(film::k35mm);   // 126 x 84: lines of 84
    std::vector<ProgressInfo> records;
    // Two records for each of six frames, so the fifth callback belongs to frame 3, after frames 1
    // and 2 have had their last blocks.
    for (std::int16_t n = 1; n <= 6; ++n) {
        records.push_back(block(n, 0, index.cx / 2, index.cy, false));
        records.push_back(block(n, index.cx / 2, index.cx - index.cx / 2, index.cy, true));
    }
    library.reportDuringNextAction(records);
    runner.CancelAtCallback(5);   // the first block of frame 3
    CIndexScanProgress scan(services());
    EXPECT_EQ(runner.RunModal(scan), kIdCancel);
    EXPECT_EQ(frames->indexes.size(), 2u);
    EXPECT_TRUE(frames->indexes.count(0) && frames->indexes.count(1));
    EXPECT_EQ(scan.GetLastScannedFrame(), 2);
    // Index 2 is frame 3, the one being scanned at the cancel; its partial picture is removed
    // while those under 0 and 1 stay.
    EXPECT_TRUE(Contains(frames->calls(), "delete index 2"));
    EXPECT_TRUE(frames->offUiThread().empty());
    EXPECT_EQ(frames->writesOnUiThread(), 0);
    const auto ids = mainWindow.ids();
    // A cancelled scan still tells the main window to reload the index and check the film colour,
    // in this order, since two frames were kept.
    EXPECT_EQ(ids, (std::vector<int>{command::kIndexReload, command::kFilmColourCheck}));
    EXPECT_FALSE(indexPage.ids().empty());
    // Progress goes to the index page alone; the exact list above shows that the main window gets
    // none of it.
    for (int id : indexPage.ids()) EXPECT_EQ(id, command::kIndexScanProgress);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core
