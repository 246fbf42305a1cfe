// The frame store end to end: lib/libQFSLib.so over the real device layer and transport with a
// simulated model-3 scanner. The frame lists follow the loaded holder, a holder swapped in the
// simulator is noticed, an index scan's thumbnails are cached, and a store rebuilt from disk in
// a fresh context holds the same frames.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/core/util/registry_reader.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

using fixtures::kModel3Path;

class FirstLine final : public ScannerChooser {
public:
    int DoModal(ScannerSelectModel& model) override {
        model.Initialise();
        model.Select(0);
        return model.Ok();
    }
};

// The blocks of an index scan per frame number, turned into the program's upright bitmaps.
struct Thumbnails {
    // Held by CollectBlocks while it adds a block and by bitmaps() for its whole run, so the two
    // maps are always read in step.
    std::mutex mutex;
    std::map<int, std::vector<std::pair<ScanImageLayout, std::vector<std::uint8_t>>>> blocks;
    std::map<int, std::int32_t> lines;

    // The bitmap's sides are swapped because each block is turned by 270 degrees: a frame 100
    // pixels wide and 150 lines long becomes 150 x 100. The full height was unknown when a block
    // was stored, so it is filled in before the turn. The turn works on a copy of the layout,
    // which leaves the stored blocks as they arrived.
    std::map<int, CDibBitmap> bitmaps() {
        std::lock_guard lock(mutex);
        std::map<int, CDibBitmap> out;
        for (auto& [number, list] : blocks) {
            const std::int32_t width = list.front().first.width;
            CDibBitmap& bitmap = out[number];
            EXPECT_EQ(bitmap.Create({lines[number], width}, 24), 1);
            for (auto& [layout, bytes] : list) {
                ScanImageLayout turned = layout;
                turned.totalHeight = lines[number];
                turned.Rotate(270);
                EXPECT_TRUE(CopyBlockToBitmap(bytes, turned, bitmap));
            }
        }
        return out;
    }
};
// The scan callback is a plain function and reaches its collector through this pointer, without a
// null test: set it before a scan starts and keep the object alive until the scan ends.
Thumbnails* g_thumbnails = nullptr;

// Keeps only blocks of three channels with one byte per sample and returns 0 whether or not it
// kept the block. The samples are copied, so nothing refers to the record after the call.
std::int32_t CollectBlocks(std::int32_t, void* info, intptr_t) {
    const auto* record = static_cast<const ProgressInfo*>(info);
    if (!record || !record->hasData || record->channels != 3 || record->bytesPerSample != 1) return 0;
    std::lock_guard lock(g_thumbnails->mutex);
    const std::size_t bytes = static_cast<std::size_t>(record->pixelsPerLine) * 3 * static_cast<std::size_t>(record->lineCount);
    g_thumbnails->blocks[record->frameNumber].emplace_back(
        ScanImageLayout::Interleaved(0, record->firstLine, record->pixelsPerLine, record->lineCount, 3, 1,
                                     record->pixelsPerLine, 0),
        std::vector<std::uint8_t>(record->data, record->data + bytes));
    std::int32_t& lines = g_thumbnails->lines[record->frameNumber];
    lines = std::max(lines, record->firstLine + record->lineCount);
    return 0;
}

// One program run: a context on the shared home folder, its scanner session and its frame store.
struct ProgramRun {
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    FirstLine chooser;
    RecordedCommands commands;
    // Declared after context and chooser, which it is built on, so it is destroyed before them.
    std::unique_ptr<ScannerConnection> connection;
    CLibraryScanner* scanner = nullptr;

    // Registry root and base key are set before anything looks up the home folder or the scanners.
    // The scanner's model type then fills the model tables, which name the model folder, and that
    // folder has to exist before preferences are loaded. The frame store comes last, on an
    // initialised scanner.
    ProgramRun() {
        context.setMessageService(&messages);
        context.clock.put(clock);
        SetRegistryRoot(context, kLocalMachineRoot);
        SetRegistryBaseKey(context, text::kRegistryBaseKey);
        connection = std::make_unique<ScannerConnection>(context, chooser);
        connection->hostCallbacks = pexora::test::hostCallbacks();
        EXPECT_TRUE(connection->ConnectScanners());
        scanner = dynamic_cast<CLibraryScanner*>(connection->GetCurrentScanner());
        EXPECT_NE(scanner, nullptr);
        // ASSERT cannot be used in a constructor, so it returns early with scanner null, and each
        // test asserts run.scanner before using the store.
        if (!scanner) return;
        EXPECT_TRUE(SetupModelTables(context, scanner->GetModelType()));
        // The installer's model folder, so that nothing is kept beside the program.
        const std::filesystem::path home = ConfiguredHomePath(context);
        EXPECT_FALSE(home.empty());
        std::filesystem::create_directories(home / ModelNameString(context));
        EXPECT_EQ(GetModelFolder(context), home / ModelNameString(context));
        MakePrefsFolder(context);
        LoadPreferences(context);
        EXPECT_TRUE(scanner->Initialize());
        context.frames().Init(*scanner, &commands);
    }
    ~ProgramRun() {
        // The shut-down order of the program: caches, preferences, sessions.
        context.frames().Free();
        SavePreferences(context);
        connection->DisconnectScanners();
    }
    CFrameStore& store() { return context.frames(); }
};

class FrameStoreStackTest : public ::testing::Test {
protected:
    // Belongs to the fixture and so outlives every ProgramRun made in a test body: a second run
    // meets the same simulated scanners.
    fixtures::SimulatedScanners scanners;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};

    void SetUp() override { scanners.configure("holder=strip&warmup=0", "holder=strip&warmup=0"); }
    void swapHolder(const char* holder) { ASSERT_TRUE(scanners.sim.worldEvent(kModel3Path, std::string("holder=") + holder)); }
};

TEST_F(FrameStoreStackTest, FrameListsFollowTheLoadedHolder) {
    ProgramRun run;
    ASSERT_NE(run.scanner, nullptr);
    CFrameStore& store = run.store();
    CPreferences& prefs = run.context.GetPreferences();
    struct Case {
        const char* holder;
        std::int32_t holderType;
        FilmFormatCode format;
        std::int32_t frames;
    };
    // With the medium holder the 35 mm count depends on the holder type preference: 4 frames for
    // 2, 6 frames for 1.
    const Case cases[] = {
        {"strip", 1, film::k35mm, 6}, {"strip", 1, film::kAps, 40},
        {"medium", 2, film::k35mm, 4}, {"medium", 1, film::k35mm, 6}, {"medium", 1, film::kAps, 40},
        {"medium", 1, film::kB690, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " " + FourCCText(c.format));
        swapHolder(c.holder);
        store.CheckHolderTypeChanged();
        // Set after CheckHolderTypeChanged, which may itself rewrite this preference when the
        // holder was swapped and would undo the case's value.
        prefs.Word(pref::kHolderType) = c.holderType;
        store.RebuildFrameList(c.format, film::kWithoutGlass, film::kColourPositive);
        EXPECT_EQ(store.GetFrameCount(c.format), c.frames);
    }
    // A slide holder's frames are the scanner's count.
    swapHolder("slide");
    store.CheckHolderTypeChanged();
    EXPECT_EQ(run.scanner->GetHolderKind(), HOLDER_SLIDE);
    store.AdjustFrameCount(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    EXPECT_EQ(store.GetFrameCount(film::k35mm), run.scanner->GetFrameCount());
    // Keeps the comparison above from passing with both counts at zero.
    EXPECT_GT(store.GetFrameCount(film::k35mm), 0);
}

TEST_F(FrameStoreStackTest, HolderSwapsBetweenStripAndSlideAreNoticed) {
    ProgramRun run;
    ASSERT_NE(run.scanner, nullptr);
    CFrameStore& store = run.store();
    // A reference to the stored preference, so the checks below see what CheckHolderTypeChanged
    // writes.
    std::int32_t& holderType = run.context.GetPreferences().Word(pref::kHolderType);
    holderType = 1;
    EXPECT_FALSE(store.CheckHolderTypeChanged());
    swapHolder("slide");
    EXPECT_TRUE(store.CheckHolderTypeChanged());
    EXPECT_EQ(holderType, 2);
    // A swap is reported once: the preference now agrees with the slide holder, so asking again
    // finds no change.
    EXPECT_FALSE(store.CheckHolderTypeChanged());
    // The medium holder is used with either preference value, so loading it reports nothing and
    // leaves the 2 from the slide holder.
    swapHolder("medium");
    EXPECT_FALSE(store.CheckHolderTypeChanged());
    EXPECT_EQ(holderType, 2);
    swapHolder("strip");
    EXPECT_TRUE(store.CheckHolderTypeChanged());
    EXPECT_EQ(holderType, 1);
    EXPECT_TRUE(run.messages.shown().empty());
}

TEST_F(FrameStoreStackTest, IndexThumbnailsAreCachedAndAFreshRunRebuildsTheSameFrames) {
    Thumbnails thumbnails;
    g_thumbnails = &thumbnails;
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::vector<ColourRef>> shown;
    {
        // The enclosing block ends this run before the next begins: its destructor frees the
        // store, saves the preferences and disconnects, so the second run cannot draw on this
        // context's memory.
        ProgramRun run;
        ASSERT_NE(run.scanner, nullptr);
        CFrameStore& store = run.store();
        store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
        run.context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        CFrameSetting setting = *&store.GetFrame(film::k35mm, 0)->setting;
        ASSERT_TRUE(run.scanner->IndexScan(setting, CollectBlocks));
        store.RebuildFramesKeepJobs(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        const auto bitmaps = thumbnails.bitmaps();
        ASSERT_EQ(bitmaps.size(), 6u);
        for (const auto& [number, bitmap] : bitmaps) {
            // Blocks are keyed by the scanner's frame number, the cache by position in the list,
            // so the number is looked up first.
            const std::int32_t index = store.FindFrameByNumber(film::k35mm, number);
            ASSERT_GE(index, 0);
            ASSERT_TRUE(store.SaveIndexCache(film::k35mm, index, bitmap));
            EXPECT_TRUE(store.HasIndexCache(film::k35mm, index));
            EXPECT_EQ(store.GetThumbnailSize(film::k35mm, index), run.scanner->GetIndexThumbnailSize(film::k35mm));
        }
        // What the user did to the frames: turns, flips, a correction, a job, reversed order.
        store.GetFrame(film::k35mm, 1)->Rotate(90);
        store.GetFrame(film::k35mm, 2)->SetOrientation(180, 1, 0);
        // The correction is checked out for the current frame, so the contrast of 12 goes to index
        // 3. Reversing six frames moves index i to 5 - i, which puts it at index 2.
        store.SetCurrentFrame(film::k35mm, 3);
        store.CheckOutCorrection()->contrast = 12;
        store.MarkCorrectionChanged(changer::kBalancePalette, true);
        store.GetFrame(film::k35mm, 4)->SetJob(2, "ジョブ");
        store.ReverseFrameOrder(film::k35mm);
        for (std::int32_t i = 0; i < 6; ++i) {
            // Taken after the reversal, so entry i matches index i of the rebuilt, still reversed
            // list.
            records.push_back(store.GetFrame(film::k35mm, i)->WriteRecord());
            CDibBitmap thumbnail;
            EXPECT_TRUE(store.LoadIndexThumbnail(film::k35mm, i, thumbnail));
            shown.push_back({});
            const BitmapSize size = thumbnail.GetSize();
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x) shown.back().push_back(thumbnail.ColourAt(x, y));
        }
        EXPECT_TRUE(run.messages.shown().empty());
    }
    ProgramRun again;
    ASSERT_NE(again.scanner, nullptr);
    CFrameStore& store = again.store();
    store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
    EXPECT_TRUE(store.IsFrameOrderReversed(film::k35mm));
    for (std::int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CFilmFrame& f = *store.GetFrame(film::k35mm, i);
        EXPECT_EQ(f.WriteRecord(), records[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(store.HasIndexCache(film::k35mm, i));
        CDibBitmap thumbnail;
        EXPECT_TRUE(store.LoadIndexThumbnail(film::k35mm, i, thumbnail));
        std::vector<ColourRef> pixels;
        const BitmapSize size = thumbnail.GetSize();
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) pixels.push_back(thumbnail.ColourAt(x, y));
        EXPECT_EQ(pixels, shown[static_cast<std::size_t>(i)]);
    }
    // Index 1 was index 4 before the reversal, the frame with the job, whose contrast was not
    // touched.
    EXPECT_EQ(store.GetFrame(film::k35mm, 1)->working.contrast, 0);
    EXPECT_EQ(store.GetFrame(film::k35mm, 2)->working.contrast, 12);   // frame 4 of six, reversed
    g_thumbnails = nullptr;
}

} // namespace
} // namespace pexora::core
