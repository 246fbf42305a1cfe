// Queuing frames of the frame store for a batch: the frame's settings and working correction, the
// tone baked about the mean luminance of its cached preview (mid grey without one), and the
// measured flags cleared for the next slide.
#include <gtest/gtest.h>

#include "app/core/batch/batch_queue.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/film_frame.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/tests/frame_store_fixture.h"

namespace pexora::core {
namespace {

// Starts each test with a strip holder of six frames and a rebuilt frame list, so indices 0 to 5
// stand for frame numbers 1 to 6.
class BatchFramesTest : public fixtures::FrameStoreTest {
protected:
    void SetUp() override {
        fixtures::FrameStoreTest::SetUp();
        setHolder(HOLDER_STRIP, 6);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    }
};

TEST_F(BatchFramesTest, EntriesCarryTheFramesSettingsCorrectionAndTheirPreviewsMeanAsPivot) {
    FrameStoreBatchFrames frames(context, store);
    BatchServices services;
    services.frames = &frames;
    CBatchQueue batch(context, *scanner, services);
    // This is a reference into the store, so the edits below change the correction that AddFrame
    // later picks up. Contrast is set because the tone tables must depend on the pivot for the
    // last comparison to tell anything.
    CCorrectParam& working = *store.GetWorkingCorrection(film::k35mm, 2);
    working.contrast = 40;
    working.saturation = 12;
    CDibBitmap dark;
    // A uniform grey of 30 keeps the mean well away from the fallback of 128, so the two pivots
    // give different tables.
    ASSERT_TRUE(dark.Create({60, 40}, 24, nullptr, {}, rgb(30, 30, 30)));
    // The cache is saved by frame number but queried by index: number 3 and index 2 are the same
    // frame.
    store.SavePreviewCache(film::k35mm, 3, dark);
    ASSERT_TRUE(store.HasPreviewCache(film::k35mm, 2));

    ASSERT_TRUE(batch.AddFrame(2, context.GetPreferences()));
    ASSERT_TRUE(batch.AddFrame(4, context.GetPreferences()));
    EXPECT_FALSE(batch.AddFrame(6, context.GetPreferences()));
    EXPECT_FALSE(batch.AddFrame(-1, context.GetPreferences()));
    ASSERT_EQ(batch.Entries().size(), 2u);
    const CBatchFrame& entry = batch.Entries()[0];
    EXPECT_EQ(entry.setting.frameNumber, 3);
    EXPECT_EQ(entry.correction.saturation, 12);
    CDibBitmap cached;
    ASSERT_TRUE(store.LoadPreviewBitmap(film::k35mm, 2, cached));
    const std::int32_t mean = MeanLuminance(&cached);
    EXPECT_LT(mean, 40);
    EXPECT_EQ(frames.MeanLuminance(3), mean);
    EXPECT_EQ(frames.MeanLuminance(5), 128);   // no preview cached
    EXPECT_EQ(frames.MeanLuminance(9), 128);   // no such frame
    const CFrameSetting& setting = store.GetFrame(film::k35mm, 2)->GetScanSetting();
    // The expected tables come from the same constructor, once with the preview's mean and once
    // with 128; the entry must match only the first.
    EXPECT_EQ(entry.setting.toneTables, CBatchFrame(setting, context.GetPreferences(), working, mean, true).setting.toneTables);
    EXPECT_NE(entry.setting.toneTables, CBatchFrame(setting, context.GetPreferences(), working, 128, true).setting.toneTables);

    // A mark is set first so that ClearMeasurements has something to remove.
    store.MarkExposureMeasured(film::k35mm, 3);
    frames.ClearMeasurements();
    EXPECT_FALSE(store.AnyExposureMeasured(film::k35mm));
}

} // namespace
} // namespace pexora::core
