// Index-image files and index sheets over the frame store of a model-6 strip (scripted library):
// our file read back by an independent struct reader, each JPEG checked by djpeg and jpeginfo,
// round trips of images and orientations, files that are short or corrupt, a save that fails,
// and the sheets' geometry, resolution and grey pages as ImageMagick sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/export/export_progress.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/index_image_file.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/frame_store_fixture.h"
#include "platform/clock.h"
#include "tests/support/programs.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// The index caches in memory; a missing image gives the 105 x 70 placeholder of mid grey.
class MemoryCaches final : public IndexCaches {
public:
    // Ordered by format and then by frame index, so a walk over it gives the frames of one format
    // in rising order. The damaged-file test compares such a walk with a plain list of indexes.
    std::map<std::pair<FilmFormatCode, std::int32_t>, CDibBitmap> images;
    // Gives true both for a stored image and for the placeholder, so a caller cannot tell the two
    // apart by the result.
    bool LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) override {
        if (auto found = images.find({format, index}); found != images.end()) {
            bitmap = CDibBitmap(&found->second);
            return true;
        }
        // The placeholder goes into the caller's bitmap and not into the map, so the tests can use
        // images.size() to learn how many images were really saved.
        return bitmap.Create({105, 70}, 24, nullptr, {}, rgb(128, 128, 128)) != 0;
    }
    // A second save for a frame replaces its first image. The result is true in every case, so a
    // load that fails in these tests does not fail because of the cache.
    bool SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) override {
        images[{format, index}] = CDibBitmap(&bitmap);
        return true;
    }
    // Borrows the frame store's own conversion, so greys made through this cache come from the
    // same arithmetic as the store's.
    void ConvertDibToGray8(CDibBitmap& bitmap) override { CFrameStore::ConvertDibToGray8(bitmap); }
};

// A 105 x 70 picture of its own for each frame: ramps across and down, a colour per frame.
CDibBitmap Thumbnail(int frame, int width = 105, int height = 70) {
    // At the default size and with frames 0 to 5 no channel wraps: blue reaches 40 x 5 = 200,
    // green 69 x 3 = 207 and red 104 x 2 = 208. In a wider picture red starts again from 0 at x =
    // 128.
    CDibBitmap image;
    EXPECT_TRUE(image.Create({width, height}, 24));
    for (int y = 0; y < height; ++y) {
        // Rows lie bottom up, so the top line y = 0 goes to row 69 of a picture 70 high. Stepping
        // by GetRowBytes and not by 3 x width allows for padding at the end of a row.
        std::uint8_t* row = image.GetBits() + static_cast<std::size_t>(height - 1 - y) * image.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(40 * frame);   // blue, green, red
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
            row[3 * x + 2] = static_cast<std::uint8_t>(x * 2);
        }
    }
    return image;
}

// The largest difference in one colour channel over all pixels. Pictures of unequal size give 999,
// which is above the 255 that two channels can differ by, so it fails every tolerance used here.
int LargestDifference(const CDibBitmap& a, const CDibBitmap& b) {
    if (a.GetSize() != b.GetSize()) return 999;
    int largest = 0;
    for (int y = 0; y < a.GetSize().cy; ++y)
        for (int x = 0; x < a.GetSize().cx; ++x) {
            const ColourRef p = a.ColourAt(x, y), q = b.ColourAt(x, y);
            // Each shift brings one 8-bit channel of the colour value down to the low byte.
            // Comparing channel by channel keeps a small error in a high byte from looking like a
            // huge one.
            for (int shift : {0, 8, 16})
                largest = std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
        }
    return largest;
}

// A non-zero exit is recorded as a test failure together with the command and its error output,
// but the output is still returned and the test goes on.
std::string Tool(const std::string& command) {
    const auto run = testing::runCommand(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
    return run.out;
}

// Reads in binary so that the bytes come back unchanged; a file that cannot be opened gives an
// empty vector and no error.
std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An independent reader of the file's layout: prints the header and one line per record, and
// writes each JPEG to <folder>/<i>.jpg.
constexpr const char* kStructReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
def counted(at):
    n = data[at]
    return data[at + 1:at + 1 + n].decode()
print(counted(0), '|', counted(16), sep='')
(n,) = struct.unpack_from('>i', data, 32)
print(n)
at = 36
for i in range(n):
    rot, fh, fv, length = struct.unpack_from('>iiii', data, at)
    jpeg = data[at + 16:at + 16 + length]
    open('%s/%d.jpg' % (sys.argv[2], i), 'wb').write(jpeg)
    print(rot, fh, fv, length > 0, b'\xff\xc0' in jpeg)
    at += 16 + length
print('end' if at == len(data) else 'trailing')
)";

// Six strip frames, each with a picture in the memory cache and an orientation of its own making,
// ready to be saved. The tests save, wipe or damage that state and then load it back.
class IndexFileTest : public fixtures::FrameStoreTest {
protected:
    MemoryCaches caches;
    HeadlessProgressRunner runner;
    // Fixed so that the date written to the header is known: the reader test expects it as "2026.
    // 3. 7".
    platform::ManualClock clock{0, {2026, 3, 7, 6, 9, 30, 0, 0}};
    ScriptedMessages messages;

    void SetUp() override {
        fixtures::FrameStoreTest::SetUp();
        context.clock.put(clock);
        context.setMessageService(&messages);
        setHolder(HOLDER_STRIP, 6);
        // The frame list has to exist before the loop below asks for its frames and sets their
        // orientations.
        store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
        for (int i = 0; i < 6; ++i) {
            caches.images[{film::k35mm, i}] = Thumbnail(i);
            // Gives a rotation and two flags: frame 3 gets 270, 1, 1 and frame 5 gets 90, 1, 0.
            // Frames 0 and 4 both get 0, 0, 0, so only the other four can show that an orientation
            // was restored.
            frame(film::k35mm, i).SetOrientation(90 * (i % 4), i % 2, (i / 2) % 2);
        }
    }
    // The extension is passed apart from the path, and it decides what is written: "jpeg" with a
    // path ending in .idx still gives an index file that loads. The snapshot is taken first, so
    // the save works from the frames as they are at the call.
    bool Save(const fs::path& path, const std::string& extension, FilmTypeCode type = film::kColourPositive, int count = 6) {
        return SaveIndexImage(TakeIndexSnapshot(store, caches, film::k35mm, type, count), caches, path, extension,
                              clock.now());
    }
    // Asks for frames 0 to 5 whatever the test saved, so frames that a short file leaves alone are
    // in the result too.
    std::vector<std::array<std::int32_t, 3>> Orientations() {
        std::vector<std::array<std::int32_t, 3>> out;
        for (int i = 0; i < 6; ++i) {
            std::array<std::int32_t, 3> o{};
            frame(film::k35mm, i).GetOrientation(&o[0], &o[1], &o[2]);
            out.push_back(o);
        }
        return out;
    }
};

TEST_F(IndexFileTest, OurFileAsAnIndependentReaderAndTheJpegToolsSeeIt) {
    for (FilmTypeCode type : {film::kColourPositive, film::kMonoNegative}) {
        const bool grey = type == film::kMonoNegative;
        SCOPED_TRACE(grey);
        const fs::path file = dir / "strip.idx";
        // Both film types are written to the same path, so the second round also replaces an
        // existing file.
        ASSERT_TRUE(Save(file, "idx", type));
        const fs::path jpegs = dir / (grey ? "grey" : "colour");
        fs::create_directories(jpegs);
        std::ofstream(dir / "reader.py") << kStructReader;
        const auto run = testing::runCommand("/usr/bin/python3 " + (dir / "reader.py").string() + " " + file.string() + " " +
                                             jpegs.string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The rotation and flags are those from SetUp, frame by frame. Each record also has to
        // hold a JPEG with a start-of-frame marker, and "end" is printed only if the last record
        // stops exactly at the last byte of the file.
        EXPECT_EQ(run.out, "Windows|2026. 3. 7\n6\n"
                           "0 0 0 True True\n90 1 0 True True\n180 0 1 True True\n"
                           "270 1 1 True True\n0 0 0 True True\n90 1 0 True True\nend\n");
        for (int i = 0; i < 6; ++i) {
            const std::string jpeg = (jpegs / (std::to_string(i) + ".jpg")).string();
            // Frame 1 is recorded with a rotation of 90, yet its JPEG is 105 x 70 like the others:
            // the orientation travels in the record's head and is not applied to the pixels.
            EXPECT_NE(Tool("jpeginfo -c " + jpeg).find(grey ? "105 x   70  8bit N JFIF" : "105 x   70 24bit N JFIF"),
                      std::string::npos);
            // Decodes the whole picture and throws it away; the check is the exit code, which Tool
            // looks at.
            Tool("djpeg -outfile /dev/null " + jpeg);
            EXPECT_EQ(Tool("identify -format '%x %y %[channels]' " + jpeg), grey ? "96 96 gray" : "96 96 srgb");
        }
    }
}

TEST_F(IndexFileTest, ImagesAndOrientationsComeBackAndThreeRecordsFillThreeOfSixFrames) {
    const auto saved = Orientations();
    const fs::path all = dir / "all.idx", three = dir / "three.idx";
    ASSERT_TRUE(Save(all, "IDX"));
    ASSERT_TRUE(Save(three, "jpeg", film::kColourPositive, 3));   // "jpeg" is not a sheet's extension
    // A copy made before the cache is cleared, to compare the loaded images with.
    const auto originals = caches.images;

    // With the images gone and the orientations at zero, whatever is found after the load came out
    // of the file.
    caches.images.clear();
    for (int i = 0; i < 6; ++i) frame(film::k35mm, i).SetOrientation(0, 0, 0);
    ASSERT_TRUE(LoadIndexFile(store, caches, film::k35mm, all));
    EXPECT_EQ(Orientations(), saved);
    ASSERT_EQ(caches.images.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // JPEG is lossy, so a channel may be off by up to 3.
        EXPECT_LE(LargestDifference(caches.images.at({film::k35mm, i}), originals.at({film::k35mm, i})), 3) << i;
    }

    std::vector<std::uint8_t> jpeg;
    const CDibBitmap& first = originals.at({film::k35mm, 0});
    ASSERT_EQ(EncodeJpegToMemory(first.GetBits(), 11, true, 105, 70, 100, 96, 96, true, {}, {}, jpeg), 0);
    CDibBitmap decoded;
    ASSERT_TRUE(DecodeJpegToDib(jpeg, decoded));
    // 5668 pixels per metre is about 144 per inch (5668 x 0.0254 = 143.97). The JPEGs in a saved
    // file say 96 per inch, which would be about 3780 here.
    EXPECT_EQ(decoded.Header().xPelsPerMeter, 5668);
    EXPECT_EQ(decoded.Header().yPelsPerMeter, 5668);

    caches.images.clear();
    for (int i = 0; i < 6; ++i) frame(film::k35mm, i).SetOrientation(0, 0, 0);
    // A file with fewer records than there are frames counts as loaded. Frames 3 to 5 keep the
    // zero orientation set just above and get no image.
    ASSERT_TRUE(LoadIndexFile(store, caches, film::k35mm, three));
    EXPECT_EQ(caches.images.size(), 3u);
    const auto loaded = Orientations();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(loaded[i], i < 3 ? saved[i] : (std::array<std::int32_t, 3>{0, 0, 0})) << i;
}

// The same round trip through the frame store's caches in place of the memory ones, so the images
// are really stored, deleted and stored again by the load.
TEST_F(IndexFileTest, TheFrameStoresOwnCachesTakeTheLoadedImages) {
    FrameStoreIndexCaches stored(store);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(stored.SaveIndexCache(film::k35mm, i, caches.images.at({film::k35mm, i})));
    const fs::path file = dir / "stored.idx";
    ASSERT_TRUE(SaveIndexImage(TakeIndexSnapshot(store, stored, film::k35mm, film::kMonoPositive, 6), stored, file, "idx",
                               clock.now()));
    // Given -1 for the index, this takes frame 2's cache away as well, as the next line checks, so
    // the images found after the load cannot be left-overs.
    store.DeleteIndexCache(film::k35mm, -1);
    ASSERT_FALSE(store.HasIndexCache(film::k35mm, 2));
    ASSERT_TRUE(LoadIndexFile(store, stored, film::k35mm, file));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(store.HasIndexCache(film::k35mm, i)) << i;
        CDibBitmap loaded, expected(&caches.images.at({film::k35mm, i}));
        ASSERT_TRUE(store.LoadIndexBitmap(film::k35mm, i, loaded));
        CFrameStore::ConvertDibToGray8(expected);   // a monochrome film's index images are kept grey
        // Back to 24 bits with the colour gone, to be held against the loaded picture channel by
        // channel.
        CFrameStore::ConvertDibGray8To24(expected);
        EXPECT_LE(LargestDifference(loaded, expected), 3) << i;
    }
}

// A damaged file gives the frames whose records were read whole before the damage, each with its
// image when that decodes; a file with a damaged header or no whole record changes nothing and
// fails. Nothing of a damaged record lands.
TEST_F(IndexFileTest, ADamagedFileGivesTheWholeRecordsBeforeTheDamage) {
    const fs::path good = dir / "good.idx";
    ASSERT_TRUE(Save(good, "idx"));
    const std::vector<std::uint8_t> bytes = ReadAll(good);
    const auto saved = Orientations();
    // A cached preview of frame 1 that a load deletes.
    const fs::path preview = store.CacheBitmapPath(CFrameStore::CacheKind::Preview, film::k35mm, 1);
    // Only the folder is made here; the preview itself is written anew for each case, because a
    // load that succeeds deletes it.
    fs::create_directories(preview.parent_path());

    // Works on a copy, so the cases do not build on each other's damage. The patch replaces bytes
    // without changing the length and has to fit between its offset and the end.
    auto corrupt = [&](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The 36-byte header and the 16-byte head of the first record put the first JPEG at 52. The
    // record's length is the last of four 4-byte numbers, at 36 + 12 = 48, where two of the cases
    // write.
    const std::size_t firstJpeg = 36 + 16;
    // The start-of-frame marker of the first image set to 60000 x 60000.
    std::vector<std::uint8_t> huge = bytes;
    // Stopping while i + 8 is still inside the data keeps the patch below within the vector.
    for (std::size_t i = firstJpeg; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // After the marker come two bytes of length and one of precision, so height is at i +
            // 5 and width at i + 7, high byte first: 0xEA60 is 60000.
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    // Records and images are expected apart, because a whole record whose JPEG does not decode
    // still sets its frame's orientation. The count alone decides little: 0x7FFFFFFF with six
    // records present loads all six, while 0xFFFFFFFE, read as -2, loads nothing.
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
        bool loads;
        int records;                // whole records, frames 1..records
        std::vector<int> images;    // the frames (list indexes) that get an image
    } cases[] = {
        {"empty", {}, false, 0, {}},
        {"header only", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 36), false, 0, {}},
        {"negative count", corrupt(32, {0xFF, 0xFF, 0xFF, 0xFE}), false, 0, {}},
        {"cut in the first record's head", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40), false, 0, {}},
        {"first length beyond the bytes", corrupt(48, {0x40, 0x00, 0x00, 0x00}), false, 0, {}},
        {"first length negative", corrupt(48, {0xFF, 0x00, 0x00, 0x00}), false, 0, {}},
        {"cut in the last JPEG", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 10), true, 5, {0, 1, 2, 3, 4}},
        {"count beyond the records", corrupt(32, {0x7F, 0xFF, 0xFF, 0xFF}), true, 6, {0, 1, 2, 3, 4, 5}},
        {"first image not a JPEG", corrupt(firstJpeg, {0x00, 0x00, 0x00}), true, 6, {1, 2, 3, 4, 5}},
        {"first image a huge picture", huge, true, 6, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(preview) << "bitmap";
        caches.images.clear();
        for (int i = 0; i < 6; ++i) frame(film::k35mm, i).SetOrientation(0, 0, 0);
        const fs::path file = dir / "bad.idx";
        // The stream is a temporary and closes at the end of this statement, so the load below
        // finds the whole file on disk.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.data.data()), static_cast<std::streamsize>(c.data.size()));
        EXPECT_EQ(LoadIndexFile(store, caches, film::k35mm, file), c.loads);
        // A load that fails has to leave the preview where it is.
        EXPECT_EQ(fs::exists(preview), !c.loads);
        std::vector<int> images;
        for (const auto& entry : caches.images) images.push_back(entry.first.second);
        EXPECT_EQ(images, c.images);
        // In the case cut in the last JPEG, frame 5 must stay at 0, 0, 0 although it was saved as
        // 90, 1, 0: its record was not whole.
        const auto loaded = Orientations();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(loaded[static_cast<std::size_t>(i)], i < c.records ? saved[static_cast<std::size_t>(i)] : (std::array<std::int32_t, 3>{0, 0, 0})) << i;
    }
    EXPECT_FALSE(LoadIndexFile(store, caches, film::k35mm, dir / "missing.idx"));
}

TEST_F(IndexFileTest, AFailedSaveShowsItsMessageEndsCancelledAndKeepsTheEarlierFile) {
    const fs::path sheet = dir / "sheet.jpg";
    ASSERT_TRUE(Save(sheet, "JPG"));
    // Kept byte for byte, since the failing saves below aim at this same path.
    const auto earlier = ReadAll(sheet);
    struct Case {
        const char* name;
        IndexSnapshot snapshot;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing to compose", IndexSnapshot{}});
    // A sheet wider than JPEG allows: libjpeg fails.
    IndexSnapshot wide;
    // Six pictures side by side come to 66000 pixels before margins and gaps, and a JPEG's width
    // is a 16-bit number, at most 65535. A height of 4 keeps the sheet small in memory.
    for (int i = 0; i < 6; ++i) wide.frames.push_back({Thumbnail(i, 11000, 4), 0, 0, 0});
    cases.push_back({"libjpeg error", std::move(wide)});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of its own for each case, so that the single message expected below belongs to
        // this save.
        ScriptedMessages shown;
        context.setMessageService(&shown);
        CIndexSaveProgress save(context, runner, std::move(c.snapshot), caches, sheet, "jpg");
        EXPECT_EQ(runner.RunModal(save), kIdCancel);
        EXPECT_TRUE(save.finished());
        EXPECT_TRUE(save.cancelled());
        EXPECT_EQ(runner.last()->text(), "インデックス画像を保存しています。");
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0].stringId, 9096);
        EXPECT_TRUE(ReadAll(sheet) == earlier);
    }
    // A folder that is not there: the write itself fails.
    ScriptedMessages shown;
    context.setMessageService(&shown);
    CIndexSaveProgress save(context, runner, TakeIndexSnapshot(store, caches, film::k35mm, film::kColourPositive, 6),
                            caches, dir / "missing" / "x.idx", "idx");
    EXPECT_EQ(runner.RunModal(save), kIdCancel);
    EXPECT_EQ(shown.shown().size(), 1u);
    // The same runner then carries a good save through to OK, so the earlier failures leave
    // nothing behind in it.
    CIndexSaveProgress fine(context, runner, TakeIndexSnapshot(store, caches, film::k35mm, film::kColourPositive, 6),
                            caches, dir / "fine.idx", "idx");
    EXPECT_EQ(runner.RunModal(fine), kIdOk);
}

TEST_F(IndexFileTest, SheetsHaveSixColumnsMarginsThreeHundredDpiAndGreyForMonochromeFilm) {
    setHolder(HOLDER_STRIP, 12);
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 12);
    // Frames 6 to 11 repeat the pictures of 0 to 5, which keeps blue within a byte.
    for (int i = 0; i < 12; ++i) caches.images[{film::k35mm, i}] = Thumbnail(i % 6);
    struct Case {
        int count;
        FilmTypeCode type;
        const char* extension;
        const char* expected;   // width height x-dpi y-dpi
    };
    // Width is two margins of 50, 105 for each column and 100 for each gap: six columns give 100 +
    // 630 + 500 = 1230, three give 100 + 315 + 200 = 615. Two rows give 100 + 140 + 70 = 310 high
    // and one gives 170. Eight frames need two rows, just as twelve do.
    const Case cases[] = {
        {12, film::kColourPositive, "bmp", "1230 310 300 300"},
        {8, film::kColourPositive, "BMP", "1230 310 300 300"},
        {3, film::kColourPositive, "jpg", "615 170 300 300"},
        {12, film::kMonoPositive, "jpg", "1230 310 300 300"},
        {3, film::kMonoNegative, "bmp", "615 170 300 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + c.extension);
        const fs::path file = dir / (std::string("sheet.") + c.extension);
        ASSERT_TRUE(Save(file, c.extension, c.type, c.count));
        EXPECT_EQ(Tool("identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]' " +
                       file.string()),
                  c.expected);
        // Grey: no pixel of the page has any saturation.
        const std::string saturation = Tool("convert " + file.string() + " -colorspace HSL -format '%[fx:maxima.g > 0.02 ? 1 : 0]' info:");
        // The command prints 1 if the most saturated pixel is above 0.02; the small allowance
        // leaves room for rounding.
        EXPECT_EQ(saturation, c.type == film::kColourPositive ? "1" : "0");
    }
    // The first cell holds frame 0 at (50, 50); the gap to the next is 100 pixels of white.
    CDibBitmap page;
    // Composed straight into a bitmap with no JPEG between, so the colours can be compared
    // exactly.
    ASSERT_TRUE(ComposeIndexSheet(TakeIndexSnapshot(store, caches, film::k35mm, film::kColourPositive, 12), caches, page));
    EXPECT_EQ(page.ColourAt(50, 50), caches.images.at({film::k35mm, 0}).ColourAt(0, 0));
    EXPECT_EQ(page.ColourAt(49, 50), rgb(255, 255, 255));
    // 50 + 105 = 155 is the first pixel past frame 0, and 155 + 100 = 255 the first of frame 1.
    // Downwards the second row starts at 50 + 70 + 70 = 190, which is where frame 6 is looked for.
    EXPECT_EQ(page.ColourAt(155, 50), rgb(255, 255, 255));
    EXPECT_EQ(page.ColourAt(255, 50), caches.images.at({film::k35mm, 1}).ColourAt(0, 0));
    EXPECT_EQ(page.ColourAt(50, 190), caches.images.at({film::k35mm, 6}).ColourAt(0, 0));
}

} // namespace
} // namespace pexora::core
