// The frame store on a model-6 scanner over the scripted library: frame counts per holder, the
// current frame, orientation, the view/image rectangles against a pixel-by-pixel mapping, the
// trimming drag with the output size locked, the grain-check area's limit, and which cache
// bitmaps a rebuild deletes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "app/core/area/scan_job_store.h"
#include "app/core/tests/frame_store_fixture.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using FrameStore = fixtures::FrameStoreTest;

// The loaded holder's own frame count is used when that holder suits the format: 35 mm in a strip
// of 6 gives 6, APS in its own holder gives 25. Otherwise the format's fallback applies. For 35 mm
// that depends on the holder type preference, 6 for type 1 and 4 for type 2, and for APS it is 40,
// even with a 6-frame strip loaded.
TEST_F(FrameStore, DefaultFrameCountFollowsTheHolderAndTheHolderType) {
    struct Case {
        FilmFormatCode format;
        std::int32_t holder, frames, holderType, expected;
    };
    const Case cases[] = {
        {film::k35mm, HOLDER_STRIP, 6, 0, 6},   {film::k35mm, HOLDER_SLIDE, 4, 1, 4},
        {film::k35mm, HOLDER_MEDIUM, 1, 2, 4},  {film::k35mm, HOLDER_MEDIUM, 1, 1, 6},
        {film::k35mm, HOLDER_NONE, 0, 2, 4},    {film::kAps, HOLDER_APS, 25, 0, 25},
        {film::kAps, HOLDER_STRIP, 6, 0, 40},   {film::kAps, HOLDER_NONE, 0, 0, 40},
        {film::kB645, HOLDER_MEDIUM, 1, 0, 1},
    };
    for (const Case& c : cases) {
        setHolder(c.holder, c.frames);
        // The preference is written directly and is set for each case, since the store reads it
        // only as a fallback and a value left by the previous case would hide a mistake.
        context.GetPreferences().Word(pref::kHolderType) = c.holderType;
        EXPECT_EQ(store.DefaultFrameCount(c.format), c.expected)
            << FourCCText(c.format) << " holder " << c.holder << " type " << c.holderType;
    }
}

TEST_F(FrameStore, CurrentFrameAndFrameLookups) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
    // Rebuilding the 35 mm list leaves the lists of other formats alone, so APS still has no
    // frames.
    EXPECT_EQ(store.GetFrameCount(film::kAps), 0);
    CFilmFrame* const defaultFrame = store.GetDefaultFrame();
    ASSERT_NE(defaultFrame, nullptr);
    // Frames in a list are numbered from 1, so number 0 identifies the default frame.
    EXPECT_EQ(defaultFrame->Number(), 0);
    EXPECT_EQ(defaultFrame->glass, film::kWithoutGlass);
    // The default frame is not part of the list: the rebuild with colour positive film leaves its
    // film type at mono positive.
    EXPECT_EQ(defaultFrame->filmType, film::kMonoPositive);

    struct Case {
        FilmFormatCode format;
        std::int32_t index;
        std::int32_t expectedNumber;   // 0: the default frame
        std::int32_t storedIndex;
    };
    // An index past the end of a filled list falls back to frame 0, and 0 is also what is stored:
    // 10 and 6 both give number 1. A negative index, an empty list or a format without a list
    // selects the default frame instead and keeps the index as passed, so APS with 2 stores 2.
    const Case cases[] = {
        {film::k35mm, 3, 4, 3}, {film::k35mm, 10, 1, 0}, {film::k35mm, 6, 1, 0},
        {film::k35mm, -1, 0, -1}, {film::kAps, 2, 0, 2}, {film::kB690, 0, 0, 0},
    };
    for (const Case& c : cases) {
        store.SetCurrentFrame(c.format, c.index);
        EXPECT_EQ(store.GetCurrentFrame()->Number(), c.expectedNumber) << c.index;
        EXPECT_EQ(store.GetCurrentFrameIndex(), c.storedIndex) << c.index;
        if (c.expectedNumber == 0) {
            // The same object is expected, not merely another frame numbered 0.
            EXPECT_EQ(store.GetCurrentFrame(), defaultFrame);
        }
    }

    // The loop ends with a format that has no list, so a real frame has to be made current again
    // before the lookups below.
    store.SetCurrentFrame(film::k35mm, 4);
    // Index -1 stands for the current frame, here index 4.
    EXPECT_EQ(store.GetFrame(film::k35mm, -1), &frame(film::k35mm, 4));
    EXPECT_EQ(store.GetFrame(film::k35mm, 5), &frame(film::k35mm, 5));
    EXPECT_EQ(store.GetFrame(film::k35mm, 6), defaultFrame);
    EXPECT_EQ(store.GetFrame(film::kB690, 0), defaultFrame);   // no list for this model
    // An empty list has no frame 0: the default frame stands in.
    EXPECT_EQ(store.GetFrame(film::kAps, -1), defaultFrame);
    // An index out of range is resolved differently here than in GetFrame: 9 gives the correction
    // of the current frame 4, whereas GetFrame with 6 gives the default frame.
    EXPECT_EQ(store.GetWorkingCorrection(film::k35mm, 9), &frame(film::k35mm, 4).working);
    EXPECT_EQ(store.FindFrameByNumber(film::k35mm, 6), 5);
    EXPECT_EQ(store.FindFrameByNumber(film::k35mm, 7), -1);

    // Numbers travel with their frames, so after the reversal number 6 is found at index 0 instead
    // of 5. The number text is padded with a space to two characters.
    store.ReverseFrameOrder(film::k35mm);
    EXPECT_TRUE(store.IsFrameOrderReversed(film::k35mm));
    EXPECT_EQ(store.FindFrameByNumber(film::k35mm, 6), 0);
    EXPECT_EQ(frame(film::k35mm, 0).GetNumberText(), " 6");
}

// Shrinking a list can remove the frame that is current. The store must then stop referring to it,
// and it moves to the default frame rather than to frame 0, unlike SetCurrentFrame with an index
// that is too large.
TEST_F(FrameStore, DeletingTheCurrentFrameLeavesTheDefaultFrameCurrent) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    store.SetCurrentFrame(film::k35mm, 5);
    setHolder(HOLDER_SLIDE, 4);
    // No count is passed: it comes from the holder set just above, so the list goes from 6 to 4
    // frames and index 5 disappears.
    store.AdjustFrameCount(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    EXPECT_EQ(store.GetFrameCount(film::k35mm), 4);
    EXPECT_EQ(store.GetCurrentFrame(), store.GetDefaultFrame());
    EXPECT_EQ(store.CheckOutCorrection(), &store.GetDefaultFrame()->working);
}

// A frame created while no default job is stored gets a placeholder name and the last job
// category. Once the job exists, a rebuild gives new frames its name.
TEST_F(FrameStore, NewFramesTakeTheDefaultJobWhenItExists) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    EXPECT_EQ(frame(film::k35mm, 0).GetJobName(), "名称未設定");
    EXPECT_EQ(frame(film::k35mm, 0).jobCategory, kJobCategoryCount - 1);
    EXPECT_EQ(frame(film::k35mm, 0).thumbWidth, 105);
    EXPECT_EQ(frame(film::k35mm, 0).thumbHeight, 70);

    // Copying a fresh frame's area leaves the input resolution as the only difference, 1410
    // against 705, so that value shows whether the job has been applied.
    CScanArea job = frame(film::k35mm, 0).setting.area;
    job.inputRes = 1410;
    ASSERT_TRUE(store.GetJobStore().WriteJob(film::k35mm, "Default", "初期設定", job, false));
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 2);
    EXPECT_EQ(frame(film::k35mm, 1).GetJobName(), "初期設定");
    frame(film::k35mm, 1).ApplyJob(store.GetJobStore());
    EXPECT_EQ(frame(film::k35mm, 1).setting.area.inputRes, 1410);

    // Jobs survive an index scan's rebuild.
    store.RebuildFramesKeepJobs(film::k35mm, film::kWithoutGlass, film::kColourPositive, 3);
    EXPECT_EQ(frame(film::k35mm, 1).setting.area.inputRes, 1410);
    // Frame 2 did not exist before this rebuild and no job has been applied to it, so it starts at
    // 705 while frame 1 keeps its 1410.
    EXPECT_EQ(frame(film::k35mm, 2).setting.area.inputRes, 705);
}

TEST_F(FrameStore, MeasurementFlagsExposureLockAndFilm) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 4);
    store.SetExposureLock(film::k35mm, true);
    EXPECT_FALSE(store.IsExposureLocked(film::k35mm));   // nothing measured yet
    // Measurements are marked by frame number, not index. With four frames, -1 and 9 match nothing
    // and are ignored, while number 3 below sets the flags at index 2.
    store.MarkExposureMeasured(film::k35mm, -1);
    store.MarkExposureMeasured(film::k35mm, 9);
    EXPECT_FALSE(store.AnyExposureMeasured(film::k35mm));
    store.MarkExposureMeasured(film::k35mm, 3);
    store.MarkFocusMeasured(film::k35mm, 3);
    EXPECT_EQ(frame(film::k35mm, 2).setting.exposureMeasured, 1);
    EXPECT_EQ(frame(film::k35mm, 2).setting.focusMeasured, 1);
    // One measured frame is enough for the lock to be accepted, and it then switches the exposure
    // mode of all four frames, including the three that were not measured.
    store.SetExposureLock(film::k35mm, true);
    EXPECT_TRUE(store.IsExposureLocked(film::k35mm));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame(film::k35mm, i).setting.aeMode, 1);
    store.ClearMeasurements(film::k35mm);
    EXPECT_FALSE(store.AnyExposureMeasured(film::k35mm));
    EXPECT_EQ(frame(film::k35mm, 2).setting.focusMeasured, 0);
    // Clearing the measurements takes away the condition for the lock, so this request has no
    // effect, just like the first one.
    store.SetExposureLock(film::k35mm, true);
    EXPECT_FALSE(store.IsExposureLocked(film::k35mm));

    // The film of format position 0 with the holder's glass and the second film type.
    store.SetCurrentFrame(film::k35mm, 1);
    // The arguments are positions in the lists of formats, glasses and film types, not codes.
    // GetFilmTypeCode translates the same positions, which gives the code to compare with.
    store.SetFilmForFormat(0, 0, 1);
    const FilmTypeCode type = store.GetFilmTypeCode(0, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame(film::k35mm, i).glass, film::kWithGlass);
        EXPECT_EQ(frame(film::k35mm, i).filmType, type);
        // The film type is held both in the frame and in its scan area, and the two must agree.
        EXPECT_EQ(frame(film::k35mm, i).setting.area.GetFilmType(), type);
    }
    // The frames are changed in place: the current frame is still the object at index 1.
    EXPECT_EQ(store.GetCurrentFrame(), &frame(film::k35mm, 1));
    EXPECT_EQ(store.FindFilmTypeIndex(film::k35mm, type), 1);
    EXPECT_EQ(store.FindFilmFormatIndex(film::kAps), 1);
    EXPECT_EQ(store.FindFilmFormatIndex(film::kB690), -1);
}

// Type 1 goes with the strip holder and type 2 with the slide holder. The check rewrites the
// preference, and reports a change, only when it names one of these two and the other is loaded.
// Type 0 stays 0 with a slide holder, and medium or APS holders leave the preference as it is.
TEST_F(FrameStore, CheckHolderTypeChangedOnlyBetweenStripAndSlide) {
    struct Case {
        std::int32_t holderType, loaded;
        bool changed;
        std::int32_t after;
    };
    const Case cases[] = {
        {1, HOLDER_SLIDE, true, 2}, {2, HOLDER_STRIP, true, 1}, {1, HOLDER_STRIP, false, 1},
        {0, HOLDER_SLIDE, false, 0}, {2, HOLDER_MEDIUM, false, 2}, {1, HOLDER_APS, false, 1},
    };
    for (const Case& c : cases) {
        setHolder(c.loaded, 4);
        context.GetPreferences().Word(pref::kHolderType) = c.holderType;
        EXPECT_EQ(store.CheckHolderTypeChanged(), c.changed) << c.holderType << " " << c.loaded;
        EXPECT_EQ(context.GetPreferences().Word(pref::kHolderType), c.after);
    }
}

TEST_F(FrameStore, OrientationIsAlwaysAQuarterTurnAndTurnsTheThumbnail) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    // All steps act on this one frame, so each starts from the orientation the step before it
    // left, and their order matters.
    CFilmFrame& f = frame(film::k35mm, 0);
    struct Step {
        const char* what;
        std::function<void(CFilmFrame&)> act;
        std::int32_t rotation, width, height, flipH, flipV;
    };
    // Angles wrap at 360 and drop to a whole quarter turn: 450 gives 90, -90 gives 270, 100 gives
    // 90, and 45 added to 90 makes 135, which falls back to 90. Width and height swap only between
    // upright and sideways positions. Flips are asked for in the view but stored along the image's
    // axes, so at 90 or 270 a horizontal flip toggles flipV.
    const std::vector<Step> steps = {
        {"rotate 90", [](CFilmFrame& x) { x.Rotate(90); }, 90, 70, 105, 0, 0},
        {"horizontal flip at 90 mirrors vertically", [](CFilmFrame& x) { x.Flip(true, false); }, 90, 70, 105, 0, 1},
        {"90 to 270 keeps the size", [](CFilmFrame& x) { x.SetOrientation(270, 0, 1); }, 270, 70, 105, 0, 1},
        {"vertical flip at 270", [](CFilmFrame& x) { x.Flip(false, true); }, 270, 70, 105, 1, 1},
        {"rotate -90 from 270", [](CFilmFrame& x) { x.Rotate(-90); }, 180, 105, 70, 1, 1},
        {"horizontal flip at 180", [](CFilmFrame& x) { x.Flip(true, false); }, 180, 105, 70, 0, 1},
        {"rotate -270 from 180", [](CFilmFrame& x) { x.Rotate(-270); }, 270, 70, 105, 0, 1},
        {"450 is 90", [](CFilmFrame& x) { x.SetOrientation(450, 0, 0); }, 90, 70, 105, 0, 0},
        {"-90 is 270", [](CFilmFrame& x) { x.SetOrientation(-90, 0, 0); }, 270, 70, 105, 0, 0},
        {"100 is 90", [](CFilmFrame& x) { x.SetOrientation(100, 0, 0); }, 90, 70, 105, 0, 0},
        {"rotate 45 stays", [](CFilmFrame& x) { x.Rotate(45); }, 90, 70, 105, 0, 0},
        {"-720 is 0", [](CFilmFrame& x) { x.SetOrientation(-720, 0, 0); }, 0, 105, 70, 0, 0},
    };
    for (const Step& s : steps) {
        s.act(f);
        // Starting from -1, which no step expects, exposes an output that GetOrientation leaves
        // unwritten.
        std::int32_t r = -1, h = -1, v = -1;
        f.GetOrientation(&r, &h, &v);
        EXPECT_EQ(r, s.rotation) << s.what;
        EXPECT_EQ(f.thumbWidth, s.width) << s.what;
        EXPECT_EQ(f.thumbHeight, s.height) << s.what;
        EXPECT_EQ(h, s.flipH) << s.what;
        EXPECT_EQ(v, s.flipV) << s.what;
    }
}

// Where pixel (x, y) of a W x H image lands in the view: mirrored first, then turned clockwise.
Point ViewPixel(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t rotation, bool flipH,
                bool flipV) {
    // The mirroring has to come before the turn, because the flags refer to the unturned image.
    // For a 7x4 image at 90 degrees, pixel (0, 0) lands at (3, 0) in a view that is 4 wide and 7
    // high.
    if (flipH) x = w - 1 - x;
    if (flipV) y = h - 1 - y;
    switch (rotation) {
    case 90: return {h - 1 - y, x};
    case 180: return {w - 1 - x, h - 1 - y};
    case 270: return {y, w - 1 - x};
    default: return {x, y};
    }
}

// The view rectangle covered by the image rectangle's pixels.
Rect ExpectedViewRect(const Rect& r, std::int32_t w, std::int32_t h, std::int32_t rotation, bool flipH, bool flipV) {
    const Point a = ViewPixel(r.left, r.top, w, h, rotation, flipH, flipV);
    // Right and bottom are exclusive, so the last covered pixel is one less in both directions.
    const Point b = ViewPixel(r.right - 1, r.bottom - 1, w, h, rotation, flipH, flipV);
    // A turn or flip can exchange the corners, hence the minimum and maximum; adding 1 makes the
    // far edges exclusive again. For {1, 2, 3, 4} in a 7x4 image at 90 degrees, the corner pixels
    // land at (1, 1) and (0, 2), giving {0, 1, 2, 3}.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}

TEST_F(FrameStore, ViewAndImageRectanglesMatchAPixelMappingAndRoundTrip) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    CFilmFrame& f = frame(film::k35mm, 0);
    // Even, odd, landscape, portrait and square sizes are mixed so that swapped sides or an edge
    // off by one show up. No side is below 4, which keeps the fixed rectangle {1, 2, 3, 4} inside
    // every image.
    const std::pair<int, int> sizes[] = {{504, 336}, {505, 337}, {7, 4}, {4, 7}, {9, 9}};
    for (const auto& [w, h] : sizes) {
        f.setting.area.guiWidth = static_cast<std::uint16_t>(w);
        f.setting.area.guiHeight = static_cast<std::uint16_t>(h);
        const std::vector<Rect> rects = {{0, 0, w, h}, {1, 2, 3, 4}, {0, 0, 1, 1}, {w - 1, h - 1, w, h},
                                         {w / 3, h / 4, w - 1, h / 2 + 1}};
        for (const int rotation : {0, 90, 180, 270}) {
            for (const int flipH : {0, 1}) {
                for (const int flipV : {0, 1}) {
                    // SetOrientation sets absolute values, so nothing accumulates from one
                    // combination to the next.
                    f.SetOrientation(rotation, flipH, flipV);
                    for (const Rect& r : rects) {
                        SCOPED_TRACE(::testing::Message() << w << "x" << h << " rot " << rotation << " flips " << flipH
                                                        << flipV << " rect " << r.left << "," << r.top << ","
                                                        << r.right << "," << r.bottom);
                        const Rect view = f.ImageToViewRect(r);
                        EXPECT_EQ(view, ExpectedViewRect(r, w, h, rotation, flipH, flipV));
                        EXPECT_EQ(f.ViewToImageRect(view, false), r);
                    }
                }
            }
        }
    }
    f.SetOrientation(90, 0, 0);
    // The frame still has the last size of the loop, 9x9. An empty view rectangle stands for the
    // whole image.
    EXPECT_EQ(f.ViewToImageRect({5, 5, 5, 5}, false), (Rect{0, 0, 9, 9}));
    // A point is mapped as an edge coordinate, not as a pixel: at 90 degrees the image y is 9 - 2
    // = 7, where a pixel mapping would give 6.
    EXPECT_EQ(f.ViewToImagePoint(2, 3), (Point{3, 7}));
}

TEST_F(FrameStore, DraggedTrimmingIsAnchoredByTheHandleWhenTheOutputSizeIsLocked) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    CFilmFrame& base = frame(film::k35mm, 0);
    base.setting.area.outputLock = 1;
    const Rect n{200, 100, 300, 200};
    struct Case {
        std::int32_t mode;
        Rect expected;   // the calculator keeps the output's 3:2 shape
    };
    // The dragged square is 100x100 and has to become 3:2. Modes 12 and 14 keep the right and left
    // edge respectively and centre the new height on y = 150: 126x84 spans 108 to 192. Modes 13
    // and 15 centre the new width on x = 250. Modes 16 and 18 keep the right edge at 300, 17 and
    // 19 the left edge at 200.
    const Case cases[] = {
        {12, {174, 108, 300, 192}}, {13, {175, 100, 325, 200}}, {14, {200, 108, 326, 192}},
        {15, {175, 100, 325, 200}}, {16, {150, 100, 300, 200}}, {17, {200, 100, 350, 200}},
        {18, {150, 100, 300, 200}}, {19, {200, 100, 350, 200}},
        // Not re-anchored: the calculator's rectangle as it is.
        {10, {200, 100, 350, 200}}, {11, {200, 100, 300, 200}},
    };
    for (const Case& c : cases) {
        // A drag changes the frame's trimming, so each mode starts from a fresh copy.
        CFilmFrame f(base);
        f.DragTrimRect(c.mode, n);
        EXPECT_EQ(f.GetTrimRectInView(), c.expected) << c.mode;
    }
    // Unlocked, the calculated size stays where the calculator put it.
    CFilmFrame unlocked(base);
    unlocked.setting.area.outputLock = 0;
    unlocked.DragTrimRect(12, n);
    EXPECT_EQ(unlocked.GetTrimRectInView(), n);
    // Pushed back into the view when re-anchoring would leave it; turned frames work in the view.
    CFilmFrame edge(base);
    // Keeping the right edge at 100 with a width of 150 would put the left edge at -50, so the
    // rectangle is moved 50 to the right with its size unchanged.
    edge.DragTrimRect(16, {0, 100, 100, 200});
    EXPECT_EQ(edge.GetTrimRectInView(), (Rect{0, 100, 150, 200}));
    CFilmFrame turned(base);
    turned.SetOrientation(90, 0, 0);
    turned.DragTrimRect(12, {100, 200, 200, 300});
    const Rect t = turned.GetTrimRectInView();
    EXPECT_EQ(t.right, 200);
    // The right edge stays at 200 and the height changes equally at top and bottom, so the centre
    // remains at y = 250 in the turned view.
    EXPECT_EQ(t.top - 200, 300 - t.bottom);
    EXPECT_NE(t.height(), 100);
}

TEST_F(FrameStore, GrainCheckAreaIsCutTo1024OutputPixelsKeepingTheFarEdge) {
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 1);
    CFilmFrame& base = frame(film::k35mm, 0);
    // Four output pixels per preview pixel: 256 preview pixels are 1024 output pixels.
    base.setting.area.inputRes = 1410;
    // The area's size in output pixels depends on the input resolution, which is therefore set
    // before the geometry is requested.
    base.setting.SetGeometryRequest(1, false);
    // The expected results below depend on this starting area, 64x64 in the centre of the 504x336
    // preview, because the cut compares the drawn edges with the old ones.
    ASSERT_EQ(base.gemArea, (Rect{220, 136, 284, 200}));
    struct Case {
        const char* what;
        Rect drawn;
        std::int32_t mode;
        Rect expected;
    };
    // A side of 284 preview pixels is 1136 output pixels and is cut to 256. With the left edge
    // moved, the old right edge 284 is kept, giving 284 - 256 = 28; with kGemAreaNoShift the drawn
    // left edge 0 is kept instead. Where the top is drawn at 0, the old bottom 200 would need a
    // top of -56, so the area ends up at 0 to 256.
    const Case cases[] = {
        {"small enough", {100, 50, 300, 250}, 0, {100, 50, 300, 250}},
        {"left handle dragged: the right edge stays", {0, 136, 284, 200}, 0, {28, 136, 284, 200}},
        {"no shift asked", {0, 136, 284, 200}, kGemAreaNoShift, {0, 136, 256, 200}},
        {"right handle dragged: the left edge stays", {220, 136, 504, 200}, 0, {220, 136, 476, 200}},
        {"top handle dragged: the bottom edge stays", {220, 0, 284, 300}, 0, {220, 0, 284, 256}},
        // Keeping the old bottom edge would put the top above the image.
        {"both ways: kept inside the image", {0, 0, 504, 336}, 0, {28, 0, 284, 256}},
    };
    for (const Case& c : cases) {
        // Each call replaces gemArea, which the next case would otherwise take as its old area.
        CFilmFrame f(base);
        f.SetGemAreaFromView(c.drawn, c.mode);
        EXPECT_EQ(f.gemArea, c.expected) << c.what;
    }
    // The unit of the setting is given back.
    CFilmFrame mm(base);
    mm.setting.area.unit = unit::kMillimetre;
    // This repeats the left handle case with another unit: the limit still counts output pixels,
    // so the left edge is again 28.
    mm.SetGemAreaFromView({0, 136, 284, 200}, 0);
    EXPECT_EQ(mm.gemArea, (Rect{28, 136, 284, 200}));
    EXPECT_EQ(mm.setting.area.unit, unit::kMillimetre);
}

TEST_F(FrameStore, RebuildingDeletesOnlyTheCacheBitmapsOfTheListsFrames) {
    const fs::path cache = store.GetCacheFolder();
    EXPECT_EQ(cache, dir.path() / "Prefs" / "Standard" / "Cache");
    // The file name is made of a prefix for the kind, the frame number padded to two digits and
    // the format.
    EXPECT_EQ(store.CacheBitmapPath(CFrameStore::CacheKind::Preview, film::k35mm, 7), cache / "PRE07_135.bmp");
    // The first four names belong to frames 1 to 4 of the 35 mm list, in different kinds. The
    // others must survive: another format, a number beyond the six frames, and a file that is not
    // a bitmap.
    const std::vector<std::string> names = {"IDX01_135.bmp", "IDX_S_02_135.bmp", "PRE03_135.bmp", "TRIM_S_04_135.bmp",
                                            "IDX01_APS.bmp", "IDX09_135.bmp", "notes.txt"};
    // The temporary stream is closed at the end of each statement, so no file is still open when
    // the store deletes it.
    for (const auto& name : names) std::ofstream(cache / name) << "x";
    const auto present = [&] {
        std::vector<std::string> out;
        for (const auto& name : names)
            if (fs::exists(cache / name)) out.push_back(name);
        return out;
    };
    // At start-up the list is empty: the rebuild deletes nothing.
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    EXPECT_EQ(present(), names);
    // Deletion goes by the frames the list holds before it is rebuilt. The first call left six, so
    // now the bitmaps of numbers 1 to 6 go and number 9 stays.
    store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    EXPECT_EQ(present(), (std::vector<std::string>{"IDX01_APS.bmp", "IDX09_135.bmp", "notes.txt"}));
}

} // namespace
} // namespace pexora::core
