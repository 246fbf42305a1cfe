// Film codes, cache indexes and the job predicates every stage decides by.
#include <gtest/gtest.h>

#include <memory>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"

namespace pexora::scanlib {
namespace {

// Pins down how film format, film mode and frame number turn into cache indexes, and how options,
// film, action and the previous job decide which stages a job uses. colourJob builds a plain 35 mm
// job of 800 by 600, and the job tests change a field or two of it to see which answer flips. The
// last test also carries a ModelData along, so its expectations depend on their order: each builds
// on the remembered job and restoration state left by the steps before it.
ScanJobParams colourJob(std::uint32_t options, FilmModeCode film = FILM_MODE_COLOUR_POSITIVE) {
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.filmType = film;
    p.frameNumber = 2;
    p.cropWidth = 800;
    p.cropHeight = 600;
    p.options = options;
    p.colorSpace = 17;
    return p;
}

TEST(FrameIndexes, SlotsAndKeysCoverFrames0To40AndNothingElse) {
    // The frame number is added one for one: frame 1 gives 5201 and frame 40 gives 5240, so this
    // format and film start from 5200.
    EXPECT_EQ(frameSlotIndex(FILM_FORMAT_UNIVERSAL_A, FILM_MODE_COLOUR_RAW, 1), 5201);
    EXPECT_EQ(frameSlotIndex(FILM_FORMAT_35MM, FILM_MODE_MONO_POSITIVE, 0), 0);
    EXPECT_EQ(frameSlotIndex(FILM_FORMAT_UNIVERSAL_A, FILM_MODE_COLOUR_RAW, 40), 5240);
    // The key depends on format and frame alone, whatever the film. 368 equals 8 × 41 + 40, which
    // fits a run of 41 frames, 0 to 40, for each format.
    EXPECT_EQ(frameKeyIndex(FILM_FORMAT_UNIVERSAL_A, 40), 368);
    EXPECT_LT(*frameKeyIndex(FILM_FORMAT_UNIVERSAL_A, 40), kFrameKeyCount);
    struct Case { FilmFormatBit format; FilmModeCode film; std::int32_t frame; };
    // Frames 41, -1 and 32767 must be refused rather than turned into an index outside the
    // format's own 41 frames. Format 3 has two bits set, so it names no single format, and the
    // automatic film mode has no slots of its own.
    for (const Case c : {Case{FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, 41},
                         Case{FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, -1},
                         Case{FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, 32767},
                         Case{3, FILM_MODE_COLOUR_POSITIVE, 1},
                         Case{FILM_FORMAT_35MM, FILM_MODE_AUTO, 1}}) {
        EXPECT_FALSE(frameSlotIndex(c.format, c.film, c.frame)) << c.format << " " << c.film << " " << c.frame;
    }
    EXPECT_FALSE(frameKeyIndex(FILM_FORMAT_APS, 41));
    EXPECT_FALSE(frameKeyIndex(FILM_FORMAT_APS, -3));
}

TEST(FilmCodes, ColourNegativeAndGlassless) {
    struct Case { FilmModeCode film; bool colour; bool negative; };
    // Adding 0x10000 changes neither answer: 0x10005 reads like 5, and 0x1000A like 10. Code that
    // compares whole film codes would miss these.
    for (const Case c : {Case{9, false, false}, Case{10, false, true}, Case{5, true, false}, Case{6, true, true},
                         Case{0x10005, true, false}, Case{0x1000A, false, true}, Case{256, true, false},
                         Case{512, false, false}, Case{1024, true, false}, Case{0x20000, false, false}}) {
        EXPECT_EQ(isColourFilm(c.film), c.colour) << c.film;
        EXPECT_EQ(isNegativeFilm(c.film), c.negative) << c.film;
    }
    // Either condition is enough: 0x10006 passes on 35 mm through its film code, and plain film 5
    // passes through the universal format. Film 5 on 6x6 has neither.
    EXPECT_TRUE(isGlasslessOrUniversal(FILM_FORMAT_35MM, 0x10006));
    EXPECT_TRUE(isGlasslessOrUniversal(FILM_FORMAT_UNIVERSAL_B, 5));
    EXPECT_FALSE(isGlasslessOrUniversal(FILM_FORMAT_6X6, 5));
    EXPECT_TRUE(isMediumFormat(FILM_FORMAT_UNIVERSAL_B));
    EXPECT_FALSE(isMediumFormat(FILM_FORMAT_UNIVERSAL_A));
}

TEST(JobPredicates, StagesInUseFollowOptionsFilmAndAction) {
    constexpr std::uint32_t roc = SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;
    struct Case {
        ActionCode action; std::uint32_t options; FilmModeCode film; std::uint8_t preview;
        bool restoration, gemOnly, defect; int channels; bool fromExposurePass;
    };
    // Rows differ from a neighbour in few inputs, so a failure points at one rule. ROC counts for
    // restoration only together with the tone tables, while GEM alone is enough for a scan, but
    // not for a preview or a prescan. Mono films 9 and 10 switch off both restoration and defect
    // correction.
    const Case cases[] = {
        {ACTION_SCAN, roc, 5, 0, true, false, false, 3, false},
        {ACTION_SCAN, SCAN_OPTION_ROC, 5, 0, false, false, false, 3, false},
        {ACTION_SCAN, SCAN_OPTION_GEM, 6, 0, true, true, false, 3, false},
        {ACTION_SCAN, SCAN_OPTION_GEM, 6, 1, false, false, false, 3, false},
        {ACTION_PRESCAN, SCAN_OPTION_GEM | SCAN_OPTION_AE_AREA, 5, 0, false, false, false, 3, true},
        {ACTION_PRESCAN, roc | SCAN_OPTION_AE_AREA, 5, 0, true, false, false, 3, false},
        {ACTION_INDEX_SCAN, roc | SCAN_OPTION_AE_AREA, 5, 0, true, false, false, 3, true},
        {ACTION_SCAN, roc | SCAN_OPTION_GEM, 9, 0, false, false, false, 1, false},
        {ACTION_SCAN, SCAN_OPTION_ICE, 6, 0, false, false, true, 4, false},
        {ACTION_SCAN, SCAN_OPTION_ICE, 10, 0, false, false, false, 1, false},
    };
    for (const Case& c : cases) {
        ScanJobParams p = colourJob(c.options, c.film);
        p.isPreview = c.preview;
        const JobView job{c.action, p};
        SCOPED_TRACE(testing::Message() << "action " << c.action << " options " << c.options << " film " << c.film);
        EXPECT_EQ(usesRestorationStage(job), c.restoration);
        EXPECT_EQ(gemWithoutRoc(job), c.gemOnly);
        EXPECT_EQ(usesDefectCorrection(p.options, p.filmType), c.defect);
        // Defect correction brings a fourth channel, so film 6 with ICE has 3 + 1 = 4. Mono film
        // 10 with the same option stays at 1.
        EXPECT_EQ(jobChannelCount(job), c.channels);
        // A prescan with the AE area option takes its image from the exposure pass until ROC with
        // tone tables is added. An index scan keeps doing so even then.
        EXPECT_EQ(imageFromExposurePass(job), c.fromExposurePass);
    }
}

TEST(JobPredicates, ColourMatchingNeedsTablesColourFilmAndAnOutputSpace) {
    constexpr std::uint32_t base = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES;
    ScanJobParams p = colourJob(base);
    EXPECT_TRUE(usesColourMatching(p.options, p.filmType, p));
    p.colorSpace = COLOR_SPACE_NO_MATCHING;
    EXPECT_FALSE(usesColourMatching(p.options, p.filmType, p));
    p.colorSpace = 1;
    EXPECT_FALSE(usesColourMatching(p.options, p.filmType, p)) << "the monitor space needs a profile";
    p.monitorProfile = "monitor.icc";
    EXPECT_TRUE(usesColourMatching(p.options, p.filmType, p));
    // From here p is the job that has just passed, so each refusal comes from the one argument
    // that changed. p.options still holds the base value, which shows that the options argument is
    // the one judged.
    EXPECT_FALSE(usesColourMatching(base | SCAN_OPTION_ROC, p.filmType, p));
    EXPECT_FALSE(usesColourMatching(SCAN_OPTION_COLOR_MATCHING, p.filmType, p));
    EXPECT_FALSE(usesColourMatching(base, FILM_MODE_MONO_NEGATIVE, p));
}

TEST(JobPredicates, APreviewIsCachedOnlyWhenItRepeatsTheLastOne) {
    ScanJobParams p = colourJob(SCAN_OPTION_AE_AREA);
    p.isPreview = 1;
    p.keepCache = 1;
    const JobView job{ACTION_SCAN, p};
    auto owned = std::make_unique<ModelData>();  // too large for the stack
    ModelData& data = *owned;
    EXPECT_TRUE(isNewPreview(job, data.lastJob)) << "no valid last job";
    // The last argument marks the record as valid. The same p then matches its own record, and the
    // preview that was new a line earlier counts as cached.
    rememberLastJob(data, p, 1);
    EXPECT_TRUE(isCachedPreview(job, data.lastJob));

    // Each variant starts again from a fresh copy of p, so exactly one field differs from the
    // remembered job at a time.
    ScanJobParams other = p;
    other.options = 0;
    EXPECT_TRUE(isNewPreview({ACTION_SCAN, other}, data.lastJob)) << "the measuring option differs";
    other = p;
    other.cropHeight = 601;
    EXPECT_TRUE(isNewPreview({ACTION_SCAN, other}, data.lastJob));
    other = p;
    other.keepCache = 0;
    EXPECT_TRUE(isNewPreview({ACTION_SCAN, other}, data.lastJob));
    other = p;
    other.options = SCAN_OPTION_AE_AREA | SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;
    // The copy still has isPreview set to 1, so the flag alone does not make a preview job; the
    // options can overrule it.
    EXPECT_FALSE(isPreviewJob({ACTION_SCAN, other})) << "colour restoration makes a full job";

    EXPECT_FALSE(needsDeviceScan(job, data.lastJob, data.restorationState)) << "served from the cache";

    ScanJobParams restore = colourJob(SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES);
    EXPECT_TRUE(needsDeviceScan({ACTION_SCAN, restore}, data.lastJob, data.restorationState));
    // Nothing but the stored film type changes between the two expectations, so a full image
    // counts as usable once its film matches the job's.
    data.restorationState.fullImage.filmType = restore.filmType;
    EXPECT_FALSE(needsDeviceScan({ACTION_SCAN, restore}, data.lastJob, data.restorationState))
        << "the stored full-resolution frame serves the job";

    // Passing 0 wipes the record instead of only marking it invalid: p still has a crop width of
    // 800, yet the remembered width becomes 0.
    rememberLastJob(data, p, 0);
    EXPECT_EQ(data.lastJob.valid, 0);
    EXPECT_EQ(data.lastJob.cropWidth, 0);
}

} // namespace
} // namespace pexora::scanlib
