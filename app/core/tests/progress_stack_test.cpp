// The progress dialogs end to end, headless: the scanner library over the real device layer and
// transport with a simulated model-3 scanner holding the six-frame strip, and the program's frame
// store in a home folder of the test's own. The library and its device layer are built into the
// test behind the program's table, so that the device's pauses pass on a manual clock. Index scans writing the cache bitmaps, previews, final scans in every
// orientation against ImageMagick, failing storages and copies, the holder check, rewind, optics
// lock and manual focus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/core/area/frame_setting.h"
#include "app/core/core_context.h"
#include "app/core/image/image_buffer.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/in_process_library.h"
#include "app/core/tests/recording_frames.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/core/tests/storage_cases.h"
#include "app/core/util/registry_reader.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"

namespace pexora::core {
namespace {

using fixtures::RecordingFrames;

std::vector<int> ShownIds(const ScriptedMessages& messages) {
    // The ids keep the order in which the messages were shown, so one comparison with a vector
    // checks their number, their kind and their order.
    std::vector<int> ids;
    for (const Message& m : messages.shown()) ids.push_back(m.stringId);
    return ids;
}

std::string RunTool(const std::string& command) {
    // A non-zero exit code fails the test together with the tool's error text, but the output is
    // still returned. Tools that use their exit code as an answer must not go through here.
    const auto run = pexora::testing::runCommand(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
    return run.out;
}

// The image must hold three bytes per pixel, since P6 with a maximum of 255 is read that way. The
// ASSERT on a missing row only leaves this function, so the caller goes on with a file that is cut
// short but already marked as failed.
void WritePpm(const std::filesystem::path& file, CImageBuffer& image) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << image.GetWidth() << " " << image.GetHeight() << "\n255\n";
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetRow(y);
        ASSERT_NE(row, nullptr);
        out.write(reinterpret_cast<const char*>(row), image.GetWidth() * 3);   // red first
    }
}

// The threads of the process. ThreadSanitizer starts a thread of its own when it pleases, so
// there the count says nothing and is left out.
std::size_t ThreadCount() {
#if defined(__SANITIZE_THREAD__)
    // A constant makes the comparison of two counts hold trivially.
    return 0;
#else
    // Linux keeps one directory per thread of the process here, so counting the entries counts the
    // threads, the calling one included.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
#endif
}

// The commands the device saw since `from` characters of its log.
std::string LogSince(const sim::SimControl& sim, const char* path, std::size_t from) {
    // The log is fetched whole and cut here. A caller takes the log's size before an action and
    // passes it as `from`; if nothing was added, the sizes are equal and the result is empty.
    const std::string log = sim.log(path);
    return from < log.size() ? log.substr(from) : std::string();
}

// The order of the members matters, because they are destroyed in reverse: frames goes before the
// store it forwards to, and the connection before the library, chooser, clock and context it was
// built on. A new member that refers to another belongs below it.
class ProgressStackTest : public ::testing::Test {
protected:
    fixtures::SimulatedScanners scanners;
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    fixtures::LineChooser chooser;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    // Left empty until connect(), so that the library is built only after SetUp has installed the
    // clock and configured the simulated scanners.
    std::optional<fixtures::InProcessLibrary> library;
    std::unique_ptr<ScannerConnection> connection;
    pexora::testing::TempDir cache;   // ImageMagick's files
    HeadlessProgressRunner runner;
    RecordedCommands mainWindow, indexPage;
    std::unique_ptr<FrameStoreFrames> store;
    std::unique_ptr<RecordingFrames> frames;   // the calls on their way to the store
    // Borrowed from the connection, which has to stay connected for as long as this is used.
    CLibraryScanner* scanner = nullptr;

    void SetUp() override {
        // Messages and clock are put in place before connect(), so that connecting and
        // initialising already run with the scripted messages and the manual clock. If an ASSERT
        // in connect() fails, googletest skips the test body but still runs TearDown.
        context.setMessageService(&messages);
        context.clock.put(clock);
        scanners.configure("holder=strip&frames=6&warmup=0", "holder=slide&warmup=0");
        connect();
    }
    void TearDown() override {
        // The frame store was initialised with the scanner, so it is released while the scanner is
        // still connected.
        context.frames().Free();
        if (connection) connection->DisconnectScanners();
    }
    void connect() {
        // Only the first call builds the library; a later call would make a new connection on the
        // same one.
        if (!library) library.emplace();
        connection = std::make_unique<ScannerConnection>(context, chooser, fixtures::InProcessLibrary::api());
        connection->hostCallbacks = pexora::test::hostCallbacks();
        ASSERT_TRUE(connection->ConnectScanners());
        // A cast to a reference throws when the scanner is of another class, so the pointer is
        // never null after this line.
        scanner = &dynamic_cast<CLibraryScanner&>(*connection->GetCurrentScanner());
        // The tables come before the home folder is prepared, because the name of the model's
        // folder is taken from the context below.
        ASSERT_TRUE(SetupModelTables(context, scanner->GetModelType()));
        // The installer's model folder, where the frame store keeps its caches.
        SetRegistryRoot(context, kLocalMachineRoot);
        SetRegistryBaseKey(context, text::kRegistryBaseKey);
        const std::filesystem::path home = ConfiguredHomePath(context);
        ASSERT_FALSE(home.empty());
        // This also creates the home folder itself when it is absent, and does nothing for folders
        // that exist.
        std::filesystem::create_directories(home / ModelNameString(context));
        MakePrefsFolder(context);
        LoadPreferences(context);
        ASSERT_TRUE(scanner->Initialize());
        InstallSetupDialog(*scanner, context, runner);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        // Scans that repeat give the same image: no automatic exposure or focus.
        context.GetPreferences().Word(pref::kAutoExposurePositive) = 0;
        // Both words are written after LoadPreferences, so that loading cannot put other values
        // back.
        context.GetPreferences().Word(pref::kAutoFocus) = 0;
        context.frames().Init(*scanner, &mainWindow);
        store = std::make_unique<FrameStoreFrames>(context);
        frames = std::make_unique<RecordingFrames>(*scanner, runner, film::k35mm, 0);
        // The recorder holds a plain pointer to the store. Every test therefore sees the calls and
        // also gets the real files, unless it replaces the recorder.
        frames->ForwardTo(store.get());
        frames->RebuildFramesKeepJobs(film::k35mm);
    }
    // Put together anew at each call, so a dialog made after `frames` was replaced works with the
    // new recorder. The struct refers to members of the fixture and must not outlive it.
    ProgressServices services() { return {context, *scanner, runner, *frames, &mainWindow, &indexPage}; }
    // A small trimmed part of frame `number` at the model's lowest resolution.
    CFrameSetting smallFrame(std::int16_t number) {
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, number);
        const AreaRect whole = frame.area.GetTrimRect();
        // The rectangle loses 30 units in width and 22 in height. The four margins differ, so an
        // area mirrored or turned by mistake would cover another part of the frame.
        frame.area.SetTrimRect({whole.left + 10, whole.top + 7, whole.right - 20, whole.bottom - 15});
        frame.SetGeometryRequest(16, false);
        frame.area.inputRes = 1;
        frame.SetGeometryRequest(1, false);
        return frame;
    }
    // The number counts from 1, as in the file names, while frame indices and the recorded calls
    // count from 0: frame 3 is CacheFile(kind, 3) but "save index 2".
    std::filesystem::path CacheFile(CFrameStore::CacheKind kind, std::int32_t number) {
        return context.frames().CacheBitmapPath(kind, film::k35mm, number);
    }
    // identify's width, height, depth and resolution in dots per inch of a file.
    std::string Identify(const std::filesystem::path& file) {
        // The resolution is rounded because a bitmap stores whole pixels per metre: 96 per inch is
        // about 3779.5, so it reads back as slightly more or less than 96. The format ends without
        // a newline, so the result can be compared as it is.
        return RunTool("identify -units PixelsPerInch -format '%w %h %z %[channels] %[fx:round(resolution.x)]' " + file.string());
    }
};

TEST_F(ProgressStackTest, AFastIndexScanWritesEveryFrameAndACancelInFrameThreeKeepsTheFramesBefore) {
    // Zero selects the fast scan, 1 the quality scan of the next test.
    context.GetPreferences().Word(pref::kIndexScanQuality) = 0;
    CIndexScanProgress scan(services());
    ASSERT_EQ(runner.RunModal(scan), kIdOk);
    const Size index = scanner->GetIndexImageSize(film::k35mm);
    const Size thumb = scanner->GetIndexThumbnailSize(film::k35mm);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const std::string dims = std::to_string(index.cx) + " " + std::to_string(index.cy);
        EXPECT_EQ(Identify(CacheFile(CFrameStore::CacheKind::Index, n)), dims + " 8 srgb 96");
        EXPECT_EQ(Identify(CacheFile(CFrameStore::CacheKind::SmallIndex, n)), "105 70 8 srgb 96");
        EXPECT_EQ(thumb, (Size{105, 70}));
    }
    EXPECT_EQ(CacheFile(CFrameStore::CacheKind::Index, 1).filename(), "IDX01_135.bmp");
    // An index from 0, so 5 is the sixth frame.
    EXPECT_EQ(scan.GetLastScannedFrame(), 5);
    EXPECT_TRUE(frames->offUiThread().empty());
    // Without this check the zero expected next would also hold if no write had been recorded at
    // all.
    EXPECT_GT(frames->writes(), 0);
    EXPECT_EQ(frames->writesOnUiThread(), 0) << "the image work and the files are the worker's";
    EXPECT_TRUE(messages.shown().empty());

    // Again, cancelled when frame 3 first reaches the index page.
    std::filesystem::remove_all(context.frames().GetCacheFolder());
    // The cache starts empty for the second scan, so a file found afterwards can only come from it
    // and not from the complete scan before.
    std::filesystem::create_directories(context.frames().GetCacheFolder());
    CIndexScanProgress cancelled(services());
    // The hook runs with each recorded call and cancels from within the scan, at a point that does
    // not depend on timing. Asking cancelled() first keeps a repeated save of the same frame from
    // cancelling twice.
    frames->afterCall = [&](const std::string& call) {
        if (call == "save index 2" && !cancelled.cancelled()) cancelled.OnCancel();
    };
    EXPECT_EQ(runner.RunModal(cancelled), kIdCancel);
    // The hook refers to locals of this test, so it is taken off before they go away.
    frames->afterCall = nullptr;
    // The strip is read in the scanner's order: the frames that came before 3 stay, 3 goes.
    const auto calls = frames->calls();
    // The first save of frame 3 divides the recorded calls: what was saved earlier must stay, the
    // rest must not exist.
    const auto cancelAt = std::find(calls.begin(), calls.end(), "save index 2");
    ASSERT_NE(cancelAt, calls.end());
    for (int n = 1; n <= 6; ++n) {
        // The search ends just before cancelAt. For frame 1 it finds "save index 0" and expects
        // its files; for frame 3 the first match is cancelAt itself, outside the range, so its
        // files must be gone. Frames the scanner never reached give false as well.
        const bool before = std::find(calls.begin(), cancelAt, "save index " + std::to_string(n - 1)) != cancelAt;
        EXPECT_EQ(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Index, n)), before) << n;
        EXPECT_EQ(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::SmallIndex, n)), before) << n;
    }
    // The loop takes its expectation from the recorded calls and would also pass if frames 1 and 2
    // had never been saved, so these two are required by name.
    EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Index, 1)));
    EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Index, 2)));
    // Removing the half-finished frame is the last thing the scan asks of the store, so no later
    // save can bring the file back.
    EXPECT_EQ(calls.back(), "delete index 2");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProgressStackTest, AQualityIndexScanWritesPreviewAndIndexOfEveryFrame) {
    context.GetPreferences().Word(pref::kIndexScanQuality) = 1;
    CIndexScanProgress scan(services());
    ASSERT_EQ(runner.RunModal(scan), kIdOk);
    const Size preview = scanner->GetPreviewImageSize(film::k35mm);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // Only the preview is measured; for the two index sizes it is enough that the files exist,
        // since the fast scan above checks their dimensions.
        EXPECT_EQ(Identify(CacheFile(CFrameStore::CacheKind::Preview, n)),
                  std::to_string(preview.cx) + " " + std::to_string(preview.cy) + " 8 srgb 96");
        EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Index, n)));
        EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::SmallIndex, n)));
    }
    EXPECT_EQ(frames->writesOnUiThread(), 0);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProgressStackTest, PreviewingFramesTwoAndFourMakesFourCurrent) {
    // Indices from 0: 1 and 3 are frames 2 and 4, whose files are looked up below by the numbers 2
    // and 4.
    CFrameScanProgress preview(services(), std::vector<std::int32_t>{1, 3});
    ASSERT_EQ(runner.RunModal(preview), kIdOk);
    EXPECT_EQ(context.frames().GetCurrentFrameIndex(), 3);
    EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Preview, 2)));
    EXPECT_TRUE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Preview, 4)));
    EXPECT_FALSE(std::filesystem::exists(CacheFile(CFrameStore::CacheKind::Preview, 3)));
    const auto ids = mainWindow.ids();
    // The last two commands sent to the main window. Their order counts: the change of frame is
    // announced before the reload of its preview.
    const std::vector<int> tail(ids.end() - 2, ids.end());
    EXPECT_EQ(tail, (std::vector<int>{command::kFrameChanged, command::kPreviewReload}));
    // One announcement for each of the two previewed frames, though only the last stays current.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), command::kFrameChanged), 2);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProgressStackTest, AFinalScanInEveryOrientationIsImageMagicksTurnOfTheUnturnedScan) {
    CFrameSetting frame = smallFrame(3);
    CImageBuffer plain;
    {
        // The block ends this dialog before its image is used as the reference for all the cases
        // below.
        CScanProgress scan(services(), frame, plain, 0, false, false, -1, -1);
        ASSERT_EQ(runner.RunModal(scan), kIdOk);
    }
    // Width and height are exchanged against the area: the unturned image has the area's y along
    // its rows and x along its columns.
    ASSERT_EQ(plain.GetWidth(), static_cast<std::int32_t>(frame.area.yLength));
    ASSERT_EQ(plain.GetHeight(), static_cast<std::int32_t>(frame.area.xLength));
    WritePpm(cache / "plain.ppm", plain);

    struct Case {
        std::int32_t rotation;
        bool flipH, flipV;
        bool temporaryFile;
    };
    // Every turn, each flip, both flips, in the mapping and in the temporary file.
    const Case cases[] = {
        {0, false, false, false}, {90, false, false, false}, {180, false, false, false}, {270, false, false, false},
        {0, true, false, false},  {90, false, true, false},  {180, true, true, false},   {270, true, false, false},
        {90, true, false, true},  {270, false, true, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.rotation) + (c.flipH ? "h" : "") + (c.flipV ? "v" : "") +
                                 (c.temporaryFile ? "-file" : "");
        SCOPED_TRACE(name);
        // Without memory the image has to go to the temporary file; otherwise the default settings
        // hold. The scope lasts for one round, so a case cannot affect the next.
        ScopedImageStorageSettings scope(c.temporaryFile ? fixtures::withoutMemory() : ImageStorageSettings{});
        // The orientation belongs to the frame in the store, index 2 for frame 3, and not to the
        // local `frame`. The same local setting therefore serves every case and only the stored
        // orientation changes.
        context.frames().GetFrame(film::k35mm, 2)->SetOrientation(c.rotation, c.flipH, c.flipV);
        CImageBuffer image;
        CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
        ASSERT_EQ(runner.RunModal(scan), kIdOk);
        // Shows that the case really ran on the storage it names, which equal pixels alone would
        // not tell.
        EXPECT_EQ(image.GetStorage(), c.temporaryFile ? ImageStorage::TemporaryFile : ImageStorage::Mapping);
        WritePpm(cache / "ours.ppm", image);
        // ImageMagick applies its operators from left to right, so the flips come first and then
        // the clockwise turn. The order matters for quarter turns: flipping after a turn by 90
        // instead of before it gives an image that is off by 180 degrees.
        const std::string transform = std::string(c.flipH ? " -flop" : "") + (c.flipV ? " -flip" : "") + " -rotate " +
                                      std::to_string(c.rotation);
        RunTool("convert " + (cache / "plain.ppm").string() + transform + " " + (cache / "expected.ppm").string());
        // compare is run directly and not through RunTool, because it exits with 1 when images
        // differ. Its metric, the number of differing pixels, arrives on the error stream.
        const auto compare = pexora::testing::runCommand("compare -metric AE " + (cache / "ours.ppm").string() + " " +
                                                         (cache / "expected.ppm").string() + " null:");
        EXPECT_EQ(compare.err, "0") << name;
    }
    // A zoom or focus preview keeps the library's orientation.
    context.frames().GetFrame(film::k35mm, 2)->SetOrientation(90, 1, 0);
    CImageBuffer zoom;
    CScanProgress scan(services(), frame, zoom, 2, false, false, -1, -1);
    ASSERT_EQ(runner.RunModal(scan), kIdOk);
    EXPECT_EQ(zoom.GetWidth(), plain.GetWidth());
    EXPECT_EQ(zoom.GetHeight(), plain.GetHeight());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProgressStackTest, ACopyFailureShowsOneMemoryMessageAndLeavesNoThread) {
    CFrameSetting frame = smallFrame(2);
    fixtures::FullDisk disk;
    // Taking memory away sends the image to a temporary file, and the full disk then makes writing
    // it fail. `disk` is declared first so that it outlives the settings that use it.
    ScopedImageStorageSettings scope(fixtures::onFullDisk(disk, fixtures::withoutMemory()));
    // Counted before the scan starts, so threads of the fixture itself are in both counts.
    const std::size_t threads = ThreadCount();
    CImageBuffer image;
    {
        CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
        EXPECT_EQ(runner.RunModal(scan), kIdCancel);
        // Counted while the dialog object still exists, so the threads must have ended by the time
        // RunModal returns and not only in a destructor.
        EXPECT_EQ(ThreadCount(), threads) << "the worker, the copy thread and the library's threads have ended";
    }
    // Exactly one entry: the failure is met while several threads are at work, yet the user sees
    // it once.
    EXPECT_EQ(ShownIds(messages), std::vector<int>{9075});
}

TEST_F(ProgressStackTest, NoStorageAndAFeederFormatOnAStripTouchNoScan) {
    // Tells whether the device was asked to set a window or to scan since `from`. Other commands
    // are allowed, as the feeder case needs.
    const auto scanCommands = [&](std::size_t from) {
        const std::string log = LogSince(scanners.sim, fixtures::kModel3Path, from);
        return log.find("SET_WINDOW") != std::string::npos || log.find("SCAN") != std::string::npos;
    };
    {
        // With neither memory nor temporary files there is no place for the image, so the scan has
        // to stop before it turns to the scanner.
        ScopedImageStorageSettings scope(fixtures::withoutTemporaryFiles(fixtures::withoutMemory()));
        CFrameSetting frame = smallFrame(2);
        // Taken after smallFrame, so anything the device was sent while the frame was built does
        // not count.
        const std::size_t from = scanners.sim.log(fixtures::kModel3Path).size();
        CImageBuffer image;
        CScanProgress scan(services(), frame, image, 0, false, false, -1, -1);
        EXPECT_EQ(runner.RunModal(scan), kIdCancel);
        EXPECT_EQ(scanners.sim.log(fixtures::kModel3Path).size(), from) << "nothing at all reaches the device";
        EXPECT_EQ(ShownIds(messages), std::vector<int>{9075});
    }
    context.SetCurrentFilm(film::kSlideFeeder, film::kWithoutGlass, film::kColourPositive);
    // This recorder is not forwarded to the store, so the calls are only noted. It takes the place
    // of the one from SetUp, and services() below already hands it out.
    frames = std::make_unique<RecordingFrames>(*scanner, runner, film::kSlideFeeder, 1);
    const std::size_t from = scanners.sim.log(fixtures::kModel3Path).size();
    CFrameScanProgress preview(services(), 0, -1, -1, false, false);
    EXPECT_EQ(runner.RunModal(preview), kIdCancel);
    EXPECT_FALSE(scanCommands(from));
    // The messages add up over the test: the first is the 9075 of the block above, the second
    // belongs to the feeder.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].stringId, 9036);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the error line, whatever follows it.
    EXPECT_EQ(messages.shown()[1].text.rfind("Error = 9\n", 0), 0u);
}

TEST_F(ProgressStackTest, RewindCancelledGivesCancelAndOpticsLockRuns) {
    runner.CancelAtCallback(0);   // Escape as soon as it shows
    CRewindProgress rewind(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(rewind), kIdCancel);
    // The runner is shared, so the cancelling is switched off again; otherwise it would still be
    // set for the optics lock dialog.
    runner.CancelAtCallback(-1);
    COpticsLockProgress lock(context, runner, *scanner);
    EXPECT_EQ(runner.RunModal(lock), kIdOk);
    EXPECT_EQ(runner.last()->text(), context.LoadString(progress::kLockingOptics));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProgressStackTest, ManualFocusMovesTheScannersFocusAndOkKeepsIt) {
    CFrameSetting frame = smallFrame(2);
    // The focus point in the middle of the frame's preview.
    CManualFocusProgress focus(context, runner, *scanner, frame, frame.area.guiWidth / 2, frame.area.guiHeight / 2);
    // Taken once the dialog object exists, so sawFocus only sees focus commands sent from here on.
    const std::size_t from = scanners.sim.log(fixtures::kModel3Path).size();
    const auto sawFocus = [&](int position) {
        return LogSince(scanners.sim, fixtures::kModel3Path, from).find("focus " + std::to_string(position)) !=
               std::string::npos;
    };
    // The user: moves the scroll bar once the check runs, and presses OK once the scanner went
    // there. Nothing is sent to a dialog that has already ended.
    std::thread user([&] {
        // Waits in real time, at most 2000 times 5 ms or ten seconds, because this thread stands
        // for the user and the manual clock does not move it. It also stops when the dialog ends
        // early, so a failed check does not keep the test waiting.
        for (int i = 0; i < 2000 && !focus.state().started && !focus.finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (focus.finished()) return;
        // The dialog is worked through the runner's Send and not called straight from this thread,
        // since it is running in RunModal on another one.
        runner.Send([&] { focus.Scroll(FocusScroll::ThumbTrack, 37); });
        for (int i = 0; i < 2000 && !sawFocus(37) && !focus.finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // OK is pressed even if the wait above ran out. The dialog then still closes and the test
        // fails at the check for position 37 instead of hanging in RunModal.
        if (!focus.finished()) runner.Send([&] { focus.OnOk(); });
    });
    EXPECT_EQ(runner.RunModal(focus), kIdOk);
    // The thread uses locals of this test by reference and must end before they do; destroying a
    // thread that was not joined would also terminate the program.
    user.join();
    EXPECT_TRUE(sawFocus(37)) << "the strips follow the scroll bar";
    // OK writes the result back into the frame setting the dialog was given, which marks its focus
    // as measured.
    EXPECT_EQ(frame.focusMeasured, 1);
    EXPECT_GE(focus.state().peak, focus.state().current);
    // The frame's focus is the library's now: a scan that keeps the focus uses 37.
    const std::size_t before = scanners.sim.log(fixtures::kModel3Path).size();
    CImageBuffer image;
    // The sixth argument is true here and false in the other scans: it asks for the present focus
    // to be kept.
    CScanProgress scan(services(), frame, image, 0, false, true, -1, -1);
    ASSERT_EQ(runner.RunModal(scan), kIdOk);
    const std::string log = LogSince(scanners.sim, fixtures::kModel3Path, before);
    std::istringstream lines(log);
    std::string last;
    // Keeps the last line that mentions a focus position, the one in force at the end of the scan.
    // If there is none, `last` stays empty and the check below fails.
    for (std::string line; std::getline(lines, line);)
        if (line.find("focus ") != std::string::npos) last = line;
    EXPECT_NE(last.find("focus 37"), std::string::npos) << last;
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core
