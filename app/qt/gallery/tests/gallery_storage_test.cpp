// Where the gallery keeps its items' bitmaps: temporary files "Gal…" under TMPDIR, memory when no
// file can be had, and the owner's callbacks for label-only items.
#include "app/qt/gallery/tests/gallery_fixture.h"

#include <filesystem>

#include "app/qt/ui_models/tests/test_bitmaps.h"
#include "tests/support/temp_dir.h"

namespace pexora::ui::testing {
namespace {

namespace fs = std::filesystem;
using pexora::testing::FileSizeLimit;
using pexora::testing::ScopedEnv;
using pexora::testing::TempDir;

// Checks that two bitmaps have the same size and the same colour at each pixel. The ASSERT macros
// return only from this helper, so a mismatch is recorded while the calling test runs on.
void ExpectSamePixels(const core::CDibBitmap& a, const core::CDibBitmap& b) {
    ASSERT_EQ(a.GetSize(), b.GetSize());
    // The two opposite corners must differ, so a bitmap of one flat colour cannot serve as the
    // expected picture and let a blank result pass.
    ASSERT_NE(a.GetPixel(0, 0), a.GetPixel(a.GetSize().cx - 1, a.GetSize().cy - 1));
    for (int y = 0; y < a.GetSize().cy; ++y)
        for (int x = 0; x < a.GetSize().cx; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

class GalleryStorageTest : public ::testing::Test {
protected:
    // Declared before the variable's guard, which takes its path; members are destroyed in reverse
    // order, so the folder outlives the guard.
    TempDir tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    FakeGalleryView view;
    NoticeLog log;
};

TEST_F(GalleryStorageTest, OwnBitmapsLiveInTemporaryFilesThatGoWithTheirItems) {
    // Different sizes and start values let the later checks tell which of the two bitmaps came
    // back.
    const core::CDibBitmap first = Gradient(5, 3, 10), second = Gradient(4, 6, 90);
    {
        GalleryModel gallery(view, log);
        gallery.AddBitmapItem(first, "first", false);
        gallery.AddBitmapItem(second, "second", true);
        ASSERT_EQ(gallery.GetCount(), 2);
        EXPECT_EQ(FilesIn(tmp.path()).size(), 2u);
        const GalleryItem* item = gallery.Item(0);
        ASSERT_TRUE(item->UsesTemporaryFile());
        EXPECT_EQ(item->TemporaryPath().parent_path(), tmp.path());
        // rfind with position 0 can match only at the very start, so a result of 0 means the name
        // begins with "Gal".
        EXPECT_EQ(item->TemporaryPath().filename().string().rfind("Gal", 0), 0u);
        EXPECT_EQ(gallery.GetItemSize(1), (core::BitmapSize{4, 6}));

        core::CDibBitmap back;
        ASSERT_TRUE(gallery.LoadItemBitmap(0, back));
        ExpectSamePixels(back, first);
        ASSERT_TRUE(gallery.GetItemBitmap(1, back));  // replaces what the bitmap held
        ExpectSamePixels(back, second);

        gallery.ReverseOrder();  // the bitmaps move with their items
        ASSERT_TRUE(gallery.LoadItemBitmap(0, back));
        ExpectSamePixels(back, second);
        // After the reversal item 0 is the second bitmap; removing it must delete just its file
        // and leave the other item's.
        gallery.RemoveItem(0);
        EXPECT_EQ(FilesIn(tmp.path()).size(), 1u);
    }
    // The inner block has ended and the gallery is destroyed, so the file of the item never
    // removed must be gone too.
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

TEST_F(GalleryStorageTest, BitmapsStayInMemoryWithoutAUsableTemporaryFolder) {
    const core::CDibBitmap bitmap = Gradient(6, 2, 33);
    struct Case {
        const char* name;
        fs::path folder;
        bool temporaryFiles;
        bool fullDisk;
    };
    const Case cases[] = {
        {"TMPDIR missing", tmp.path() / "missing", true, false},
        {"TMPDIR is a file", tmp.path() / "file", true, false},
        {"writes to it fail", tmp.path(), true, true},
        {"temporary files switched off", tmp.path(), false, false},
    };
    // The file must exist before the loop: one case uses it as TMPDIR, and the count at the end of
    // each pass expects exactly this one entry.
    pexora::testing::writeFile(tmp.path() / "file", "x");
    for (const Case& c : cases) {
        // Overrides the fixture's TMPDIR for one pass; a new gallery per case keeps the bitmap
        // under test at index 0.
        ScopedEnv inner{"TMPDIR", c.folder.c_str()};
        GalleryModel gallery(view, log);
        gallery.SetTemporaryFileStorage(c.temporaryFiles);
        {
            // The optional lets one case alone impose the limit, and the block lifts it before the
            // bitmap is read back, so only the adding meets failing writes.
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk) {
                // If the limit could not be put in place the test stops here, since the case would
                // otherwise prove nothing.
                ASSERT_TRUE(limit.emplace(50).active());
            }
            gallery.AddBitmapItem(bitmap, "x", false);
        }
        const GalleryItem* item = gallery.Item(0);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_TRUE(item->HasStorage()) << c.name;
        EXPECT_FALSE(item->UsesTemporaryFile()) << c.name;
        core::CDibBitmap back;
        ASSERT_TRUE(gallery.LoadItemBitmap(0, back)) << c.name;
        ExpectSamePixels(back, bitmap);
        EXPECT_EQ(FilesIn(tmp.path()).size(), 1u) << c.name;  // only "file": a failed one is not left behind
    }
}

TEST_F(GalleryStorageTest, InvalidBitmapsAreNotAddedAndScreenCopiesTakeTheScreensDepth) {
    GalleryModel gallery(view, log);
    gallery.AddBitmapItem(core::CDibBitmap(), "none", true);
    EXPECT_EQ(gallery.GetCount(), 0);

    gallery.SetScreenDepthCopies(true);
    struct Case {
        int screen, stored;
    };
    // Pairs of screen depth and expected stored depth: 4 is raised to 8, 16 and 32 both become 24,
    // while 1 and 8 stay as they are.
    for (const Case c : {Case{8, 8}, Case{4, 8}, Case{1, 1}, Case{32, 24}, Case{16, 24}}) {
        view.screenDepth = c.screen;
        gallery.AddBitmapItem(Gradient(3, 3, 0), "copy", false);
        core::CDibBitmap back;
        // Each pass appends one more item to the same gallery, so the newest copy is at the last
        // index.
        ASSERT_TRUE(gallery.LoadItemBitmap(gallery.GetCount() - 1, back));
        EXPECT_EQ(back.GetBitsPerPixel(), c.stored) << c.screen;
    }
}

TEST_F(GalleryStorageTest, LabelOnlyItemsTakeBitmapAndSizeFromTheOwner) {
    GalleryModel gallery(view, log);
    // With no loader set a label-only item has no source for its bitmap, so it is refused and the
    // count stays 0.
    gallery.AddItem("no loader", true);
    EXPECT_EQ(gallery.GetCount(), 0);

    std::vector<std::int32_t> loaded;
    const core::CDibBitmap thumbnail = Gradient(8, 5, 1);
    // The loader notes each index it is asked for, which lets the test check when loading happens
    // as well as what it yields; index 2 stands for a bitmap that cannot be loaded.
    gallery.SetCallbacks([&](std::int32_t index, core::CDibBitmap& out) {
        loaded.push_back(index);
        if (index == 2) return false;
        out = core::CDibBitmap(&thumbnail);
        return true;
    },
                         nullptr);
    for (const char* label : {"0", "1", "2"}) gallery.AddItem(label, false);
    EXPECT_EQ(gallery.GetCount(), 3);
    EXPECT_FALSE(gallery.Item(0)->HasStorage());
    EXPECT_TRUE(FilesIn(tmp.path()).empty());

    EXPECT_EQ(gallery.GetItemSize(1), (core::BitmapSize{8, 5}));  // loaded for its size
    EXPECT_EQ(gallery.GetItemSize(2), (core::BitmapSize{}));       // a failing loader: no size
    EXPECT_EQ(gallery.GetItemSize(7), (core::BitmapSize{}));
    // Adding the three items loaded nothing, and index 7, beyond the last item, never reached the
    // loader; only the two size queries for existing items did.
    EXPECT_EQ(loaded, (std::vector<std::int32_t>{1, 2}));

    // With a size callback the size comes from it and not from the bitmap: item 2 reports 10 * 2 =
    // 20 by 7, though the loader would give 8 by 5. The earlier failed load of that item leaves no
    // trace.
    gallery.SetCallbacks([&](std::int32_t, core::CDibBitmap& out) { return out.Create({8, 5}, 24, thumbnail.GetBits()) == 1; },
                         [](std::int32_t i) { return core::BitmapSize{10 * i, 7}; });
    EXPECT_EQ(gallery.GetItemSize(2), (core::BitmapSize{20, 7}));
    core::CDibBitmap back;
    EXPECT_TRUE(gallery.LoadItemBitmap(1, back));
    ExpectSamePixels(back, thumbnail);
    // Index 3 is one past the last item. The bitmap still holds the thumbnail from the load
    // before, so the next check shows that a failed load also clears it.
    EXPECT_FALSE(gallery.LoadItemBitmap(3, back));
    EXPECT_FALSE(back.IsValid());
}

} // namespace
} // namespace pexora::ui::testing
