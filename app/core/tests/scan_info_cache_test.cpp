// The scan-info caches and cache bitmaps of the frame store: the frame record's layout read by
// Python's struct, caches read into holders of other sizes, the reversed order, damaged and
// unwritable caches, and the cache bitmaps judged by ImageMagick and by a pixel mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/core/imaging/bitmap_resources.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/core/tests/imaging_fixtures.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using Caches = fixtures::FrameStoreTest;
using core::testing::painted24;
using core::testing::quoted;
using core::testing::run;

// The prefix is outside ASCII on purpose of length: it takes 3 bytes a character in UTF-8, so "ジョブ
// 1" has 5 characters but 11 bytes, and a mix-up of the two counts shows.
std::string JobName(int i) { return "ジョブ " + std::to_string(i); }

// Marks each frame of the list with its number: job name, category, brightness, exposure.
void MarkFrames(CFrameStore& store, FilmFormatCode format) {
    // The marks come from the frame's own number and not from its place in the list, so they stay
    // with the frame when the order is reversed. Each mark lands in a different part of the
    // record, which lets the tests tell a shifted read from a correct one.
    for (auto& frame : *store.GetFrameList(format)) {
        const int n = frame->Number();
        frame->SetJob(n % 10, JobName(n));
        frame->working.brightness = n;
        frame->setting.exposure.red = n / 10.0;
    }
}

std::vector<std::uint8_t> FileBytes(const fs::path& file) { return pexora::testing::readBytes(file); }

TEST_F(Caches, FrameRecordLayoutReadByPythonStruct) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    MarkFrames(store, film::k35mm);
    // Frames are fetched by an index from zero, so this is frame number 2 and the second record of
    // the file.
    CFilmFrame& f = frame(film::k35mm, 1);
    f.SetOrientation(270, 1, 0);
    f.setting.exposure = {0.5, -1.0, 1.5, -2.0, 1, 0};
    f.setting.exposureMeasured = 1;
    // The name field holds 255 bytes. The 250 letters and the first character of 3 bytes make 253;
    // the next would end at 256, so the name is cut there and not in the middle of a character,
    // which would leave invalid UTF-8.
    f.SetJobName(std::string(250, 'x') + "テスト");   // cut before the character that does not fit
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    const fs::path cache = store.ScanInfoPath(film::k35mm);
    EXPECT_EQ(cache, dir.path() / "Prefs" / "Standard" / "ScanInfo135.cache");

    const fs::path script = dir.path() / "read_cache.py";
    // The offsets are written out again in the script, so a change of the record layout in the C++
    // code cannot pass unnoticed by changing both sides. The temporary stream is closed at the end
    // of the statement, which puts the whole script on disk before Python runs it.
    std::ofstream(script) << R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
measured, lock, n = struct.unpack_from('<3i', d, 0)
print(len(d), measured, lock, n)
for i in range(n):
    r = 12 + i * 10966
    flip_h, flip_v, rotation = struct.unpack_from('<3i', d, r + 10646)
    length = d[r + 10658]
    name = d[r + 10659:r + 10659 + length].decode('utf-8')
    padding = set(d[r + 10659 + length:r + 10914])
    category, = struct.unpack_from('<i', d, r + 10914)
    red, green, blue, master = struct.unpack_from('<4d', d, r + 10918 + 8)
    flag1, flag2 = d[r + 10958], d[r + 10959]
    print(flip_h, flip_v, rotation, length, len(name), name[-3:], sorted(padding), category, red, green, blue, master, flag1, flag2)
)";
    const std::string out = run("/usr/bin/python3 " + quoted(script) + " " + quoted(cache));
    // The size is 12 + 2 * 10966 = 21944. The measured value in the header is 1 although just one
    // of the two frames was measured. In the second row the name has 253 bytes but 251 characters,
    // and the padding set [0] shows that the unused name bytes are zero.
    EXPECT_EQ(out, "21944 1 0 2\n"
                   "0 0 0 11 5 ブ 1 [0] 1 0.1 0.0 0.0 0.0 0 0\n"
                   "1 0 270 253 251 xxテ [0] 2 0.5 -1.0 1.5 -2.0 1 0\n");

    // The correction and the setting are their own images, in place.
    const auto bytes = FileBytes(cache);
    // The second record starts after the 12 byte header and one whole record. The correction fills
    // its beginning and the setting starts 10484 bytes into it, so both can be compared with their
    // own serialised form.
    const auto record = f.WriteRecord();
    ASSERT_EQ(record.size(), CFilmFrame::kRecordSize);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + 12 + 10966));
    const auto correction = f.working.ToBytes();
    EXPECT_TRUE(std::equal(correction.begin(), correction.end(), bytes.begin() + 12 + 10966));
    const auto setting = f.setting.Write();
    EXPECT_TRUE(std::equal(setting.begin(), setting.end(), bytes.begin() + 12 + 10966 + 10484));
}

TEST_F(Caches, RecordsAreReadIntoTheFramesTheHolderNowHas) {
    struct Case {
        FilmFormatCode format;
        std::int32_t holder, savedFrames, loadedFrames;
    };
    // One case loads into fewer frames than were saved, where the surplus records must be dropped,
    // and the other into more, where the extra frames must keep their defaults.
    for (const Case c : {Case{film::kAps, HOLDER_APS, 40, 6}, Case{film::k35mm, HOLDER_STRIP, 4, 6}}) {
        SCOPED_TRACE(FourCCText(c.format));
        setHolder(c.holder, c.savedFrames);
        // Without a count argument the list takes its length from the holder set just before, so
        // the order of these two calls matters.
        store.RebuildFrameList(c.format, film::kWithoutGlass, film::kColourNegative);
        ASSERT_EQ(store.GetFrameCount(c.format), c.savedFrames);
        MarkFrames(store, c.format);
        // One measured frame is enough to tell a flag restored for its own frame from one spread
        // over the list.
        frame(c.format, 0).setting.exposureMeasured = 1;
        store.SetExposureLock(c.format, true);
        ASSERT_TRUE(store.SaveScanInfo(c.format));

        // The holder is changed between saving and loading. The number of frames comes from the
        // holder present at load time, not from the count in the cache.
        setHolder(c.holder, c.loadedFrames);
        store.LoadScanInfo(c.format, film::kWithoutGlass, film::kColourNegative);
        ASSERT_EQ(store.GetFrameCount(c.format), c.loadedFrames);
        for (int i = 0; i < c.loadedFrames; ++i) {
            const CFilmFrame& f = frame(c.format, i);
            const bool restored = i < c.savedFrames;
            EXPECT_EQ(f.GetJobName(), restored ? JobName(i + 1) : "名称未設定") << i;
            EXPECT_EQ(f.working.brightness, restored ? i + 1 : 0) << i;
            // A loaded frame starts with a history of one entry, equal to the correction just
            // read. If the history still held the default correction, going back through it would
            // lose the stored one.
            EXPECT_EQ(f.history.size(), 1u);
            EXPECT_EQ(f.history[0], f.working) << i;
            EXPECT_EQ(f.filmType, film::kColourNegative);
            // Nothing measured yet, so the stored lock leaves every frame unlocked.
            EXPECT_EQ(f.setting.aeMode, 0);
            EXPECT_EQ(f.setting.exposureMeasured, restored && i == 0 ? 1 : 0);
        }
    }
}

TEST_F(Caches, AReversedListIsStoredInNaturalOrderAndReversedAgain) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    MarkFrames(store, film::k35mm);
    // Reversing changes the order of the list in memory. Saving then records the direction in the
    // preferences and writes the records in natural order, so the file alone does not tell how the
    // list was shown.
    store.ReverseFrameOrder(film::k35mm);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    EXPECT_EQ(context.GetPreferences().Word(pref::kReverse35mm), 1);
    EXPECT_TRUE(store.IsFrameOrderReversed(film::k35mm));
    // Record 0 is frame 1.
    const auto bytes = FileBytes(store.ScanInfoPath(film::k35mm));
    // Guards the reads that follow, which index straight into the bytes; a short file ends the
    // test here instead of being read past its end.
    ASSERT_GT(bytes.size(), 12u + 10659u);
    // The byte at 10658 is the length of the name and the text starts right after it, so the range
    // is built from the stored length.
    EXPECT_EQ(std::string(bytes.begin() + 12 + 10659, bytes.begin() + 12 + 10659 + bytes[12 + 10658]), JobName(1));

    // No order is passed in: the loader takes it from the preference set by the save. Frame 6
    // comes first and must carry job 6, which shows that the records were matched to frames by
    // number before the list was turned.
    store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
    EXPECT_EQ(frame(film::k35mm, 0).Number(), 6);
    EXPECT_EQ(frame(film::k35mm, 0).GetJobName(), JobName(6));
    EXPECT_EQ(frame(film::k35mm, 5).GetJobName(), JobName(1));

    // Natural order again: the flag goes back to 0.
    store.ReverseFrameOrder(film::k35mm);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    EXPECT_EQ(context.GetPreferences().Word(pref::kReverse35mm), 0);
}

// Offset of a field of record i in the cache file.
std::size_t At(std::size_t record, std::size_t field) { return 12 + record * CFilmFrame::kRecordSize + field; }

// Writes the bytes lowest first, as the cache stores them, whatever the byte order of the machine.
// The caller must make sure that four bytes are present at the offset.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST_F(Caches, DamagedCachesKeepTheFramesBeforeTheBadRecord) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    MarkFrames(store, film::k35mm);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    const fs::path cache = store.ScanInfoPath(film::k35mm);
    // The intact file is kept as the base, and each case damages its own copy, so the damage does
    // not add up from case to case.
    const auto good = FileBytes(cache);
    ASSERT_EQ(good.size(), 12u + 6 * CFilmFrame::kRecordSize);

    const auto nanExposure = [&](std::size_t record) {
        auto b = good;
        const std::uint64_t nan = std::bit_cast<std::uint64_t>(std::nan(""));
        // The exposure starts at 10918 and its red value 8 bytes later. The bits of the number are
        // written directly, because no ordinary edit of the frame is involved in the damage.
        for (int i = 0; i < 8; ++i) b[At(record, 10918 + 8) + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(nan >> (8 * i));
        return b;
    };
    const auto withRotation = [&](std::uint32_t degrees) {
        auto b = good;
        PutI32(b, At(0, 10654), degrees);
        return b;
    };
    auto badCount = good;
    // The count is the third integer of the header, at offset 8. With its top bit set it reads as
    // a negative number, which must restore nothing rather than act as a huge count.
    PutI32(badCount, 8, 0x80000000u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int restored;                     // frames 1..restored keep their records
        std::int32_t rotation, thumbWidth;   // of frame 1
    };
    // A cut at At(3, 5000) leaves three whole records, so frames 1 to 3 are restored. The cut at
    // 10700 falls inside the name field of the second record, where a large part of the record is
    // present but still must not be used. The thumbnail width is 105 upright and 70 when the frame
    // lies on its side.
    const std::vector<Case> cases = {
        {"cut inside record 4", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(At(3, 5000))), 3, 0, 105},
        {"cut inside record 2's name", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(At(1, 10700))), 1, 0, 105},
        {"record 3 holds an exposure that is not a number", nanExposure(2), 2, 0, 105},
        {"only the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), 0, 0, 105},
        {"shorter than the header", {1, 0, 0}, 0, 0, 105},
        {"negative count", badCount, 0, 0, 105},
        {"rotation 100 reads as 90 with the thumbnail turned", withRotation(100), 6, 90, 70},
        {"rotation -90 reads as 270", withRotation(static_cast<std::uint32_t>(-90)), 6, 270, 70},
    };
    for (const Case& c : cases) {
        core::testing::writeFile(cache, c.bytes);
        // Each load builds the list afresh. After the first case has restored three frames, the
        // second expects frames 2 and 3 back at their defaults, so leftovers of an earlier load
        // would fail.
        store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        ASSERT_EQ(store.GetFrameCount(film::k35mm), 6) << c.what;
        for (int i = 0; i < 6; ++i) {
            const CFilmFrame& f = frame(film::k35mm, i);
            const bool restored = i < c.restored;
            EXPECT_EQ(f.GetJobName(), restored ? JobName(i + 1) : "名称未設定") << c.what << " frame " << i + 1;
            // The frames behind a bad record stay at their defaults even where their own records
            // are intact, because reading stops at the first bad one. A partly read record must
            // not leave a name or a brightness behind either.
            EXPECT_EQ(f.working.brightness, restored ? i + 1 : 0) << c.what << " frame " << i + 1;
            // The exposure is stored as a full double and the same division is repeated here, so
            // exact equality is right.
            EXPECT_EQ(f.setting.exposure.red, restored ? (i + 1) / 10.0 : 0.0) << c.what << " frame " << i + 1;
        }
        EXPECT_EQ(frame(film::k35mm, 0).rotation, c.rotation) << c.what;
        EXPECT_EQ(frame(film::k35mm, 0).thumbWidth, c.thumbWidth) << c.what;
    }
}

// A record lands only in a list of its own film: one whose format is another list's, or whose
// film type the format does not offer, is a bad record like a short one. Flip flags read as 0/1.
TEST_F(Caches, RecordsOfAnotherFilmAreRefusedAndFlipsAreFlags) {
    // A precondition of the second case: if this model offered the type for 35 mm, the altered
    // record would be a valid one and nothing would be refused.
    ASSERT_FALSE(OffersFilmType(context.modelConfig, store.FindFilmFormatIndex(film::k35mm), film::kColourExtra));
    const fs::path cache = store.ScanInfoPath(film::k35mm);
    const struct {
        const char* what;
        FilmFormatCode format;
        FilmTypeCode type;
    } cases[] = {
        {"an APS record", film::kAps, film::kColourPositive},
        {"a film type 35 mm does not have", film::k35mm, film::kColourExtra},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
        MarkFrames(store, film::k35mm);
        // Saving does not check the film, so a mismatched record reaches the file this way without
        // patching bytes, and it is the loader that has to refuse it.
        frame(film::k35mm, 2).SetFilm(c.format, film::kWithoutGlass, c.type);
        ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
        store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        for (int i = 0; i < 6; ++i) {
            const CFilmFrame& f = frame(film::k35mm, i);
            EXPECT_EQ(f.filmFormat, film::k35mm) << i;
            EXPECT_EQ(f.filmType, film::kColourPositive) << i;
            // The altered frame has index 2, so frames 1 and 2 keep their marks. The bad record
            // ends the reading, and the frames from 3 on stay at brightness 0.
            EXPECT_EQ(f.working.brightness, i < 2 ? i + 1 : 0) << i;
        }
    }

    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    auto bytes = FileBytes(cache);
    // Values other than 0 and 1 are put in place of the two flags. Both must come out as 1, since
    // a flag kept as 2 or 7 might not reach 0 when it is toggled.
    PutI32(bytes, At(0, 10646), 2);   // flipH
    PutI32(bytes, At(0, 10650), 7);   // flipV
    core::testing::writeFile(cache, bytes);
    store.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    CFilmFrame& first = frame(film::k35mm, 0);
    EXPECT_EQ(first.flipH, 1);
    EXPECT_EQ(first.flipV, 1);
    // Turns the horizontal flag over and leaves the vertical one, so a loaded 1 has to become 0.
    first.Flip(true, false);
    EXPECT_EQ(first.flipH, 0) << "a flip turns a flag off";
}

TEST_F(Caches, AFailedSaveKeepsTheOldCache) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    MarkFrames(store, film::k35mm);
    ASSERT_TRUE(store.SaveScanInfo(film::k35mm));
    const auto before = FileBytes(store.ScanInfoPath(film::k35mm));
    frame(film::k35mm, 0).SetJobName("changed");
    {
        // Six records with the header take 65808 bytes, so the write must fail part of the way
        // through. The limit ends with the block, which keeps it away from the checks below. Its
        // state is asserted first, because without a working limit the save would simply succeed.
        pexora::testing::FileSizeLimit limit(20000);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(store.SaveScanInfo(film::k35mm));
    }
    EXPECT_EQ(FileBytes(store.ScanInfoPath(film::k35mm)), before);
    // The listing of the folder shows that the failed save left no partly written file beside the
    // old cache.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(store.ScanInfoPath(film::k35mm).parent_path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"ScanInfo135.cache"});
}

TEST_F(Caches, PreviewCacheFilesAndTheDiskMessage) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    const CDibBitmap preview = painted24(504, 336, [](int x, int y) { return rgb(x % 256, y % 256, 7); });
    // The save takes a frame number counted from 1 and returns the index counted from 0, or -1 on
    // failure. Number 9 is outside the six frames; number 3 comes back as index 2, the form that
    // HasPreviewCache and LoadPreviewBitmap take.
    EXPECT_EQ(store.SavePreviewCache(film::k35mm, 9, preview), -1);
    EXPECT_FALSE(store.HasPreviewCache(film::k35mm, 2));
    EXPECT_EQ(store.SavePreviewCache(film::k35mm, 3, preview), 2);
    EXPECT_TRUE(store.HasPreviewCache(film::k35mm, 2));
    // Paths are built from the frame number again, so 3 here and index 2 above mean the same
    // frame.
    const fs::path full = store.CacheBitmapPath(CFrameStore::CacheKind::Preview, film::k35mm, 3);
    const fs::path small = store.CacheBitmapPath(CFrameStore::CacheKind::SmallPreview, film::k35mm, 3);
    // One save writes both files, and for a preview of this size both are 504 by 336. The
    // resolution of 37.79 pixels per centimetre, about 96 dpi, is multiplied by 100 and rounded,
    // so that the comparison does not depend on how the tool prints fractions.
    EXPECT_EQ(run("identify -units PixelsPerCentimeter -format '%w %h %r %z %[fx:round(resolution.x*100)]\\n' " +
                  quoted(full) + " " + quoted(small)),
              "504 336 DirectClass sRGB  8 3779\n504 336 DirectClass sRGB  8 3779\n");
    // With the preference set, a cached frame still loads. A frame without a cache just gives
    // false; a missing bitmap is an ordinary state and must not raise a message.
    context.GetPreferences().Word(pref::kSmallPreviews) = 1;
    CDibBitmap loaded;
    EXPECT_TRUE(store.LoadPreviewBitmap(film::k35mm, 2, loaded));
    EXPECT_FALSE(store.LoadPreviewBitmap(film::k35mm, 3, loaded));
    EXPECT_TRUE(messages.shown().empty());

    // A disk that takes nothing more: one message, and no frame index.
    {
        // The pixels alone need 504 * 336 * 3 = 508032 bytes, so 1000 stops the save early in its
        // first file.
        pexora::testing::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(store.SavePreviewCache(film::k35mm, 4, preview), -1);
    }
    const auto shown = messages.shown();
    // A save involves two bitmaps, yet the user must see one message and not one for each file.
    // The file that could not be completed is removed as well, or a later lookup would take it for
    // a valid preview.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].stringId, 9030);
    EXPECT_EQ(shown[0].text, "この処理を実行するには、ディスクの容量が足りません");
    EXPECT_FALSE(fs::exists(store.CacheBitmapPath(CFrameStore::CacheKind::Preview, film::k35mm, 4)));
}

TEST_F(Caches, IndexCacheIsStoredAt24BitsWithItsThumbnailAndPlaceholdersStandIn) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kMonoNegative, 2);
    store.RebuildFrameList(film::kAps, film::kWithoutGlass, film::kColourNegative, 2);
    CDibBitmap grey;
    std::array<ColourEntry, 256> table{};   // a table that is not grey: its entries are not used
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {0, 0, static_cast<std::uint8_t>(i), 0};
    ASSERT_TRUE(grey.Create({126, 84}, 8, nullptr, table));
    // The pixel values are written as indices. At (5, 3) the index is 8, and the stored file must
    // show 8 in both red and blue, so the index itself is used as the grey level.
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 126; ++x) grey.SetPixel(x, y, static_cast<std::uint32_t>((x + y) % 256));
    // Cleared so that the size of 105 by 70 found afterwards must have been set by the save. It
    // has the proportions of the bitmap, 126 / 84 = 1.5.
    frame(film::k35mm, 1).thumbWidth = 0;
    ASSERT_TRUE(store.SaveIndexCache(film::k35mm, 1, grey));
    EXPECT_TRUE(store.HasIndexCache(film::k35mm, 1));
    EXPECT_FALSE(store.HasIndexCache(film::k35mm, 0));
    EXPECT_EQ(store.GetThumbnailSize(film::k35mm, 1), (Size{105, 70}));
    // Index 2 is one past the end of the two frames, and the answer is an empty size rather than
    // an access outside the list.
    EXPECT_EQ(store.GetThumbnailSize(film::k35mm, 2), (Size{0, 0}));
    const fs::path index = store.CacheBitmapPath(CFrameStore::CacheKind::Index, film::k35mm, 2);
    // The index calls use 1 for this frame, but the file name carries its number, 02.
    EXPECT_EQ(index.filename(), "IDX02_135.bmp");
    EXPECT_EQ(run("identify -units PixelsPerCentimeter -format '%w %h %r %[fx:round(resolution.x*100)] %[fx:p{5,3}.r*255] %[fx:p{5,3}.b*255]\\n' " +
                  quoted(index)),
              "126 84 DirectClass Gray  3779 8 8\n");
    const auto header = FileBytes(index);
    ASSERT_GT(header.size(), 30u);
    // The tool reports equal channels as Gray and so cannot tell an 8 bit file from a 24 bit one.
    // The depth is therefore read from the file itself, where the 14 byte file header is followed
    // by the info header with the depth 14 bytes into it.
    EXPECT_EQ(header[28], 24);   // bits per pixel of the info header

    CDibBitmap loaded;
    EXPECT_TRUE(store.LoadIndexBitmap(film::k35mm, 1, loaded));
    EXPECT_EQ(loaded.GetSize(), (BitmapSize{126, 84}));
    struct Placeholder {
        FilmFormatCode format;
        int resource;
    };
    for (const Placeholder p : {Placeholder{film::k35mm, 1003}, Placeholder{film::kAps, 1004}}) {
        CDibBitmap expected, got;
        ASSERT_TRUE(expected.LoadResourceBitmap(p.resource));
        EXPECT_TRUE(store.LoadIndexBitmap(p.format, 0, got));
        EXPECT_EQ(core::testing::colours(got), core::testing::colours(expected)) << p.resource;
        EXPECT_TRUE(store.LoadSmallIndexBitmap(p.format, 0, got));
        EXPECT_EQ(core::testing::colours(got), core::testing::colours(expected)) << p.resource;
    }
    // The gallery's thumbnail is turned with the frame.
    frame(film::k35mm, 1).SetOrientation(90, 0, 0);
    EXPECT_TRUE(store.LoadIndexThumbnail(film::k35mm, 1, loaded));
    EXPECT_EQ(loaded.GetSize(), (BitmapSize{70, 105}));
    EXPECT_EQ(store.GetThumbnailSize(film::k35mm, 1), (Size{70, 105}));

    // Deleting the index cache of every frame of the format.
    store.DeleteIndexCache(film::k35mm, -1);
    EXPECT_FALSE(store.HasIndexCache(film::k35mm, 1));
}

// Pixel (x, y) of the view of a W x H image: mirrored first, then turned clockwise.
Point ImagePixelOfView(int vx, int vy, int w, int h, int rotation, bool flipH, bool flipV) {
    // Works backwards from the view to the image, so the steps are undone in the opposite order:
    // first the turn, then the mirroring. The width and height are those of the image before
    // turning. At 90 degrees with height 4, view pixel (0, 0) gives x = 0 and y = 3, the lower
    // left corner, which a clockwise turn brings to the upper left.
    int x = vx, y = vy;
    switch (rotation) {   // undo the turn
    case 90: x = vy, y = h - 1 - vx; break;
    case 180: x = w - 1 - vx, y = h - 1 - vy; break;
    case 270: x = w - 1 - vy, y = vx; break;
    default: break;
    }
    // The mirroring uses image coordinates, so it must come after the turn has been undone; done
    // earlier, it would act on the wrong axis at 90 and 270 degrees.
    if (flipH) x = w - 1 - x;
    if (flipV) y = h - 1 - y;
    return {x, y};
}

TEST_F(Caches, FrameImageFlagsApplyFlipsThenTurnThenTrimming) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    context.GetPreferences().Word(pref::kSmallPreviews) = 0;
    CFilmFrame& f = frame(film::k35mm, 0);
    // The sides differ, so a missing exchange of width and height shows in the size of the result.
    const int w = 6, h = 4;
    f.setting.area.guiWidth = w;
    f.setting.area.guiHeight = h;
    // The trimming lies off centre, with one column free on the left and two on the right, no row
    // above and one below. A flip or turn applied to the image but not to the rectangle therefore
    // picks different pixels.
    f.setting.area.SetTrimRect({1, 0, 4, 3});
    // Each pixel gets its own colour: the largest values, 40 * 5 = 200 and 60 * 3 = 180, still fit
    // a byte, so no two positions look the same.
    const auto colourOf = [](int x, int y) { return rgb(static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y), 9); };
    // The bitmap is put straight at the cache path of frame number 1, which is index 0 below, so
    // the test does not depend on the code that saves previews.
    ASSERT_TRUE(core::testing::writeBmpFile(painted24(w, h, colourOf),
                                            store.CacheBitmapPath(CFrameStore::CacheKind::Preview, film::k35mm, 1)));
    for (const int rotation : {0, 90, 180, 270}) {
        for (const int flips : {0, 1, 2, 3}) {
            const bool flipH = flips & 1, flipV = flips & 2;
            f.SetOrientation(rotation, flipH, flipV);
            for (const std::uint32_t flags : {CFrameStore::kImageFlip | CFrameStore::kImageRotate,
                                              CFrameStore::kImageFlip | CFrameStore::kImageRotate | CFrameStore::kImageTrim}) {
                SCOPED_TRACE(::testing::Message() << "rotation " << rotation << " flips " << flips << " flags " << flags);
                CDibBitmap image;
                ASSERT_TRUE(store.LoadFrameImageEx(film::k35mm, 0, image, flags));
                // At 90 and 270 degrees the view is as wide as the image is high.
                const bool sideways = rotation % 180 != 0;
                Rect view{0, 0, sideways ? h : w, sideways ? w : h};
                // The trimming must be taken in view coordinates, since it is cut out after the
                // flips and the turn. The right and bottom edges are not part of it.
                if (flags & CFrameStore::kImageTrim) view = f.GetTrimRectInView();
                ASSERT_EQ(image.GetSize(), (BitmapSize{view.width(), view.height()}));
                std::vector<ColourRef> expected;
                for (int vy = view.top; vy < view.bottom; ++vy)
                    for (int vx = view.left; vx < view.right; ++vx) {
                        // The expected colours are collected row by row from the top of the view,
                        // each one looked up through the inverse mapping, so the comparison does
                        // not repeat the forward steps of the loader.
                        const Point p = ImagePixelOfView(vx, vy, w, h, rotation, flipH, flipV);
                        expected.push_back(colourOf(p.x, p.y));
                    }
                EXPECT_EQ(core::testing::colours(image), expected);
            }
        }
    }
    // Without the flags the preview comes as stored.
    CDibBitmap plain;
    // The loops leave the frame turned by 270 degrees with both flips on, and yet the bitmap comes
    // out 6 by 4: the orientation takes effect through the flags, not by itself.
    ASSERT_TRUE(store.LoadFrameImageEx(film::k35mm, 0, plain, 0));
    EXPECT_EQ(plain.GetSize(), (BitmapSize{w, h}));
}

} // namespace
} // namespace pexora::core
