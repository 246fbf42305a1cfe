// The tone-curve and levels palette's model over the frame store of a simulated film: the
// eyedroppers' arithmetic (with the cases whose divisor is zero or whose result would leave the
// panel's fields), the histograms against a hand fixture and ImageMagick, the channel keys, the
// reset that always closes a step, freehand to smooth, and the automatic set-up.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/byte_stream.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/models/palettes/tone_palette_model.h"
#include "app/qt/tests/simulated_film.h"

namespace pexora::mainui {
namespace {

// Checks the tone palette in two layers. Free functions come first: eyedropper picks applied to
// plain level records, and pixel counts compared with a hand-made table and an outside program.
// The fixture tests then work the model on frame 0 of a simulated film, where Poll writes changed
// levels and curves to the working correction as one history step, and AutoLevels(true) does so
// without a Poll. Records and histograms share one channel order: red, green, blue, master.
constexpr core::FilmFormatCode kFormat = qt::testing::SimulatedFilm::kFormat;
using L = core::LevelsSetting;

LevelsRecords Defaults() { return {L{}, L{}, L{}, L{}}; }

// Needs a 24-bit bitmap and a position inside it, since neither is checked. Bytes are stored blue
// first, and a value above 255 would wrap.
void SetPixel(core::CDibBitmap& bitmap, int x, int y, int r, int g, int b) {
    std::uint8_t* p = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes() + 3 * x;
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
}

TEST(ToneEyedroppers, BlackWhiteAndGreyPointsOnColourAndMonochromeFilm) {
    struct Case {
        const char* what;
        int command;
        qt::Rgb pixel;
        bool colour;
        LevelsRecords start;
        LevelsRecords expected;
        // Targets for rows that name none. An aggregate is filled in order, so a row with its own
        // white target has to give the black one first, as 0.
        std::uint32_t blackTarget = 0x000000;
        std::uint32_t whiteTarget = 0xFFFFFF;
    };
    const L grey{0, 255, 0, 255, 100};
    // The grey rows agree with gamma = 100 x ln(channel / 255) / ln(luminance / 255), truncated,
    // where luminance is 0.299 R + 0.587 G + 0.114 B, also truncated. For (100, 150, 200) that is
    // 140, and 156.1, 88.5 and 40.5 become 156, 88 and 40. A channel of 0 counts as 1 because it
    // has no logarithm; one of 255 gives 0 and is raised to 1.
    const std::vector<Case> cases{
        {"black with the default target makes the picked value each input black", kEyedropperBlack,
         qt::MakeRgb(40, 50, 60), true, Defaults(), {L{40, 255, 0, 255, 100}, L{50, 255, 0, 255, 100}, L{60, 255, 0, 255, 100}, grey}},
        {"white with the default target makes the picked value each input white", kEyedropperWhite,
         qt::MakeRgb(200, 210, 220), true, Defaults(), {L{0, 200, 0, 255, 100}, L{0, 210, 0, 255, 100}, L{0, 220, 0, 255, 100}, grey}},
        {"white at or below input black + 1 moves the input white to black + 2", kEyedropperWhite,
         qt::MakeRgb(100, 101, 253), true,
         {L{100, 255, 0, 255, 150}, L{100, 255, 0, 255, 100}, L{253, 255, 0, 255, 100}, grey},
         {L{100, 102, 0, 255, 100}, L{100, 102, 0, 255, 100}, L{253, 255, 0, 255, 100}, grey}},
        {"monochrome black touches only the master", kEyedropperBlack, qt::MakeRgb(30, 60, 90), false, Defaults(),
         {grey, grey, grey, L{60, 255, 0, 255, 100}}},
        {"monochrome white touches only the master", kEyedropperWhite, qt::MakeRgb(150, 180, 210), false, Defaults(),
         {grey, grey, grey, L{0, 180, 0, 255, 100}}},
        {"grey sets the gammas from the luminance", kEyedropperGrey, qt::MakeRgb(100, 150, 200), true, Defaults(),
         {L{0, 255, 0, 255, 156}, L{0, 255, 0, 255, 88}, L{0, 255, 0, 255, 40}, grey}},
        {"grey on a second pixel", kEyedropperGrey, qt::MakeRgb(60, 90, 30), true, Defaults(),
         {L{0, 255, 0, 255, 116}, L{0, 255, 0, 255, 84}, L{0, 255, 0, 255, 172}, grey}},
        {"monochrome grey sets the red, green and blue gammas", kEyedropperGrey, qt::MakeRgb(100, 150, 200), false,
         Defaults(), {L{0, 255, 0, 255, 156}, L{0, 255, 0, 255, 88}, L{0, 255, 0, 255, 40}, grey}},
        {"grey on black keeps gamma 100", kEyedropperGrey, qt::MakeRgb(0, 0, 0), true,
         {L{0, 255, 0, 255, 300}, grey, grey, grey}, Defaults()},
        // The mended cases: no zero divisor, nothing outside the panel's fields.
        {"black target at the output white: the input black stays 0", kEyedropperBlack, qt::MakeRgb(220, 0, 0), true,
         {L{0, 255, 0, 200, 100}, grey, grey, grey}, {L{0, 255, 0, 200, 100}, grey, grey, grey}, qt::MakeRgb(200, 0, 0)},
        {"black pick at the input white: the output black stays 0", kEyedropperBlack, qt::MakeRgb(100, 0, 0), true,
         {L{0, 100, 0, 255, 100}, grey, grey, grey}, {L{0, 100, 0, 255, 100}, grey, grey, grey}, qt::MakeRgb(150, 0, 0)},
        {"white pick at the input black: the output white stays 255", kEyedropperWhite, qt::MakeRgb(100, 255, 255), true,
         {L{100, 255, 0, 255, 100}, grey, grey, grey}, {L{100, 255, 0, 255, 100}, grey, grey, grey}, 0,
         qt::MakeRgb(50, 255, 255)},
        {"white target at the output black: the input white stays 255", kEyedropperWhite, qt::MakeRgb(50, 255, 255),
         true, {L{0, 255, 80, 255, 100}, grey, grey, grey}, {L{0, 255, 80, 255, 100}, grey, grey, grey}, 0,
         qt::MakeRgb(80, 255, 255)},
        {"a grey pick of 0 counts as 1", kEyedropperGrey, qt::MakeRgb(0, 128, 128), true, Defaults(),
         {L{0, 255, 0, 255, 526}, L{0, 255, 0, 255, 65}, L{0, 255, 0, 255, 65}, grey}},
        {"a grey pick at white gives gamma 1, not 0", kEyedropperGrey, qt::MakeRgb(255, 100, 100), true, Defaults(),
         {L{0, 255, 0, 255, 1}, L{0, 255, 0, 255, 167}, L{0, 255, 0, 255, 167}, grey}},
        {"an output black of 300 is held to 254", kEyedropperBlack, qt::MakeRgb(90, 0, 0), true,
         {L{0, 100, 0, 100, 100}, grey, grey, grey}, {L{0, 100, 254, 100, 100}, grey, grey, grey}, qt::MakeRgb(120, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelsRecords levels = c.start;
        // A pick and its target fix a point on the line from input to output. In the last row the
        // line runs from white at (100, 100) through (90, 120), so it meets input 0 at 120 + 2 x
        // 90 = 300, which is held to 254. Where the pick or target equals the opposite end, the
        // line is upright or flat, the divisor is zero and the level stays.
        ApplyEyedropperToLevels(c.command, c.pixel, c.blackTarget, c.whiteTarget, c.colour, levels);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(levels[i].inputBlack, c.expected[i].inputBlack);
            EXPECT_EQ(levels[i].inputWhite, c.expected[i].inputWhite);
            EXPECT_EQ(levels[i].outputBlack, c.expected[i].outputBlack);
            EXPECT_EQ(levels[i].outputWhite, c.expected[i].outputWhite);
            // Picks set the gamma too: in the row that starts red at 150, the white pick puts it
            // back to 100.
            EXPECT_EQ(levels[i].gamma, c.expected[i].gamma);
        }
    }
}

// ImageMagick's count of each colour of a BMP file.
std::map<std::tuple<int, int, int>, long> MagickColours(const std::filesystem::path& bmp) {
    // A depth of 8 keeps the printed channels within 0 to 255, like the bitmap's bytes, and the
    // final dash sends the list to standard output for the pipe.
    const std::string command = "convert '" + bmp.string() + "' -depth 8 -format %c histogram:info:-";
    std::map<std::tuple<int, int, int>, long> colours;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty map stands for failure, whether the pipe did not open or nothing readable was
    // printed; the test checks for it before comparing.
    if (!pipe) return colours;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        long count = 0;
        int r = 0, g = 0, b = 0;
        if (std::sscanf(line, " %ld: ( %d, %d, %d", &count, &r, &g, &b) == 4) colours[{r, g, b}] = count;
    }
    pclose(pipe);
    return colours;
}

TEST(ToneHistograms, CountsOfAHandFixtureAgreeWithImageMagick) {
    core::CDibBitmap bitmap;
    ASSERT_EQ(bitmap.Create({2, 2}, 24), 1);
    SetPixel(bitmap, 0, 0, 10, 20, 30);
    SetPixel(bitmap, 1, 0, 10, 200, 31);
    SetPixel(bitmap, 0, 1, 255, 0, 0);
    SetPixel(bitmap, 1, 1, 10, 20, 30);
    ToneHistograms counts;
    CountHistograms(&bitmap, counts);

    // The master levels by hand: 60 / 3 = 20 twice, 241 / 3 = 80 and 255 / 3 = 85. Levels not
    // listed must be 0.
    std::array<std::map<int, int>, 4> expected{{
        {{10, 3}, {255, 1}},
        {{20, 2}, {200, 1}, {0, 1}},
        {{30, 2}, {31, 1}, {0, 1}},
        {{20, 2}, {80, 1}, {85, 1}},  // (R + G + B) / 3, truncated
    }};
    for (std::size_t c = 0; c < 4; ++c)
        for (int v = 0; v < 256; ++v) {
            const auto found = expected[c].find(v);
            EXPECT_EQ(counts[c][static_cast<std::size_t>(v)], found == expected[c].end() ? 0 : found->second)
                << "channel " << c << " level " << v;
        }

    // The same bitmap as a file, counted by ImageMagick.
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "tone_histogram_2x2.bmp";
    {
        // The block ends the stream's life and Close is checked, so the file is complete before
        // the outside program opens it.
        core::FileStream out(file, core::FileStream::Mode::Write);
        ASSERT_EQ(bitmap.WriteBmp(out, 96.0f), 1);
        ASSERT_TRUE(out.Close());
    }
    const auto colours = MagickColours(file);
    ASSERT_FALSE(colours.empty()) << "ImageMagick's convert gave no histogram";
    ToneHistograms oracle{};
    for (const auto& [rgb, count] : colours) {
        const auto [r, g, b] = rgb;
        // Added, not assigned, because colours can share a level: (10, 20, 30) twice and (10, 200,
        // 31) once give 3 at red 10.
        oracle[core::kRed][static_cast<std::size_t>(r)] += static_cast<std::int32_t>(count);
        oracle[core::kGreen][static_cast<std::size_t>(g)] += static_cast<std::int32_t>(count);
        oracle[core::kBlue][static_cast<std::size_t>(b)] += static_cast<std::int32_t>(count);
        oracle[core::kMaster][static_cast<std::size_t>((r + g + b) / 3)] += static_cast<std::int32_t>(count);
    }
    EXPECT_EQ(counts, oracle);
    std::filesystem::remove(file);

    // Anything but 24 bits counts nothing.
    core::CDibBitmap eight;
    ASSERT_EQ(eight.Create({2, 2}, 8), 1);
    // counts still holds the numbers of the 2 x 2 bitmap, so the zeros show that the output is
    // cleared even for a bitmap that is not counted.
    CountHistograms(&eight, counts);
    EXPECT_EQ(counts, ToneHistograms{});
}

class TonePaletteTest : public ::testing::Test {
protected:
    qt::testing::SimulatedFilm film;
    core::CFrameStore& store = film.Store();
    testing::PageStandIn owner{store};
    core::CDibBitmap before, after;
    TonePaletteModel tone{owner};

    void SetUp() override {
        ASSERT_TRUE(film.Connected()) << film.Error();
        store.SetCurrentFrame(kFormat, 0);
        // 120 x 100 pixels: clip = 12000 / 10000 + 1 = 2.
        ASSERT_EQ(before.Create({120, 100}, 24), 1);
        // Red runs from 20 to 139, green from 30 to 129 and blue from 60 to 169, so a mix-up of
        // channels changes the automatic levels.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) SetPixel(before, x, y, 20 + x, 30 + y, 60 + (x + y) / 2);
        // Dark outliers: one at level 1 and two at level 3, so that clips of 1, 2 and 3 each find
        // another black.
        SetPixel(before, 0, 0, 1, 1, 1);
        SetPixel(before, 1, 0, 3, 3, 3);
        SetPixel(before, 2, 0, 3, 3, 3);
        after = before;
        tone.SetImages({&before, &after, 128});
        tone.Reload();
        tone.Curve().SetClientSize(258, 258);
    }
    const core::CCorrectParam& working() { return *store.GetWorkingCorrection(kFormat, -1); }
    std::size_t steps() { return store.GetCurrentFrame()->history.size(); }
};

TEST_F(TonePaletteTest, ChannelKeysSelectTheEntryOnlyWhileVisible) {
    tone.SetVisible(false);
    // A hidden palette still answers true to its channel key, but the selection stays at entry 0,
    // the master.
    EXPECT_TRUE(tone.ChannelCommand(kChannelCommands[2]));
    EXPECT_EQ(tone.Entry(), 0);
    EXPECT_EQ(tone.Curve().Channel(), core::kMaster);

    tone.SetVisible(true);
    // Starting from 0, each entry differs from the one before, so a key that did nothing would
    // fail at every step.
    for (int entry : {2, 1, 3, 0}) {
        EXPECT_TRUE(tone.ChannelCommand(kChannelCommands[static_cast<std::size_t>(entry)]));
        EXPECT_EQ(tone.Entry(), entry);
        EXPECT_EQ(tone.Curve().Channel(), ChannelOfEntry(entry));
    }
    EXPECT_FALSE(tone.ChannelCommand(32795));

    // Monochrome film always shows the master.
    tone.AdaptToFilm(false);
    tone.ChannelCommand(kChannelCommands[2]);
    EXPECT_EQ(tone.Entry(), 0);
}

TEST_F(TonePaletteTest, ResetAtTheDefaultsStillClosesOneStep) {
    const std::size_t stepsBefore = steps();
    // Unlike the resets of the other palettes, this one records a step and announces an edit even
    // with nothing to change.
    tone.Reset();
    tone.Poll();
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(store.GetCurrentFrame()->checkedOut, 0);
    EXPECT_EQ(owner.edits, std::vector<int>{kToneTemplate});

    // From a moved level and a curve point: everything back, one more step.
    tone.Levels()[core::kMaster].inputBlack = 30;
    tone.PanelNotice(kTonePanelIds[0], kLevelsValueSet);
    tone.Curve().AddOrReplacePoint(128, 160);
    // One Poll puts the level and the curve point into a single step: the first reset made + 1,
    // this makes + 2.
    tone.Poll();
    EXPECT_EQ(working().levels[core::kMaster].inputBlack, 30);
    EXPECT_EQ(steps(), stepsBefore + 2);
    tone.Reset();
    tone.Poll();
    EXPECT_EQ(steps(), stepsBefore + 3);
    EXPECT_EQ(working().levels, Defaults());
    EXPECT_TRUE(tone.Curve().IsIdentity());
}

TEST_F(TonePaletteTest, FreehandToSmoothMovesTheDrawnEndsIntoTheOutputLevels) {
    tone.ClickFreehand();
    EXPECT_FALSE(tone.SmoothChecked());
    // A stroke across the whole width high up: the drawing starts and ends well above black.
    qt::CurveModel& curve = tone.Curve();
    // y grows downwards. In an area 258 high the stroke starts about 197 above the bottom and, as
    // 257 / 8 is 32, ends at y = 92, about 165 above it.
    curve.MouseDown(1, 60);
    for (int x = 1; x <= 257; ++x) curve.MouseMove(x, 60 + x / 8);
    curve.MouseUp(257, 92);
    tone.Poll();
    const std::size_t stepsBefore = steps();
    ASSERT_TRUE(curve.CurrentCurveIsDrawn());

    tone.ClickSmooth();
    EXPECT_TRUE(tone.SmoothChecked());
    const L& master = tone.Levels()[core::kMaster];
    // The drawing's start goes into the output black and its end into the output white. The loose
    // bounds leave room for the exact mapping of pixels to levels.
    EXPECT_GT(master.outputBlack, 150);
    EXPECT_LT(master.outputWhite, 255);
    EXPECT_EQ(master.outputBlack, curve.Levels()[core::kMaster].outputBlack);
    tone.Poll();
    EXPECT_EQ(working().levels[core::kMaster], master);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // Clicking the checked one does nothing.
    tone.ClickSmooth();
    EXPECT_FALSE(tone.Changed());
}

TEST_F(TonePaletteTest, AutomaticSetUpIsTheEnginesWithTheClipOfTheImageSize) {
    ToneHistograms counts;
    CountHistograms(&before, counts);
    auto engine = [&](std::int32_t clip) {
        LevelsRecords levels = Defaults();
        core::AutoLevelsFromHistogram(true, counts[0].data(), counts[1].data(), counts[2].data(), levels.data(), clip);
        return levels;
    };
    // The fixture is made so that the clip matters.
    ASSERT_NE(engine(2), engine(1));
    ASSERT_NE(engine(2), engine(3));

    // Shows what the automatic levels clear and what they keep: the point has to go, the choice of
    // histogram has to stay. The point is not polled, so it adds no step of its own.
    tone.Curve().AddOrReplacePoint(100, 140);
    tone.SetShowAfterHistogram(true);
    const std::size_t stepsBefore = steps();
    tone.AutoLevels(true);  // the wizard's call: written and committed at once
    EXPECT_EQ(tone.Levels(), engine(2));
    // The curve point is gone: the curves are straight again, composed with the new levels.
    core::ToneTable straight;
    core::SetIdentityToneTable(straight);
    EXPECT_EQ(tone.Curve().CurveTables(), straight);
    EXPECT_EQ(tone.Curve().Points(core::kMaster).size(), 2u);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(store.GetCurrentFrame()->history.back().levels, engine(2));
    EXPECT_TRUE(tone.ShowAfterHistogram());
}

TEST_F(TonePaletteTest, AnAppliedEyedropperIsOneStepAndCancelsOnChannelChange) {
    std::vector<int> modes;
    tone.SetOnEyedropperMode([&](int mode) { modes.push_back(mode); });
    tone.ClickEyedropper(kToneBlackDropper);
    EXPECT_EQ(tone.Eyedropper(), kEyedropperBlack);
    const std::size_t stepsBefore = steps();
    tone.ApplyEyedropper(kEyedropperBlack, qt::MakeRgb(40, 50, 60), true);
    tone.Poll();
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(working().levels[core::kBlue].inputBlack, 60);
    // The channel change puts the dropper away, not the pick: the recorded modes hold just the
    // choice and this cancel, with nothing from applying it.
    tone.SelectEntry(1);
    EXPECT_EQ(tone.Eyedropper(), kEyedropperNone);
    EXPECT_EQ(modes, (std::vector<int>{kEyedropperBlack, kEyedropperNone}));
}

} // namespace
} // namespace pexora::mainui
