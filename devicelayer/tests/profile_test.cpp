// Model profiles of the SCSI models: the per-format tables, the frame geometry and the SET
// WINDOW data, read back field by field as the device reads it.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelayer/core/base_data_file.h"
#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/brindle_pro_profile.h"
#include "devicelayer/core/profiles/brindle_profile.h"
#include "devicelayer/core/profiles/model_tables.h"
#include "devicelayer/core/scsi_base_data.h"
#include "platform/bytes.h"

namespace pexora::devicelayer {
namespace {

// The window as the device decodes it (big-endian).
struct Window {
    // The member shares its name with the namespace, but a name before :: is looked up among
    // namespaces, types and templates only, so bytes::Reader below still finds the namespace.
    WindowData bytes;
    std::uint32_t u8(std::size_t at) const { return bytes.at(at); }
    std::uint32_t u16(std::size_t at) const {
        // A fresh reader for every call keeps the accessors const and independent of order. A read
        // past the end is recorded as a test failure, yet the value is still returned and the
        // caller carries on.
        bytes::Reader r(bytes, bytes::Endian::Big);
        r.skip(at);
        const auto v = r.u16();
        EXPECT_TRUE(r.ok());
        return v;
    }
    std::uint32_t u32(std::size_t at) const {
        bytes::Reader r(bytes, bytes::Endian::Big);
        r.skip(at);
        const auto v = r.u32();
        EXPECT_TRUE(r.ok());
        return v;
    }
    // Four consecutive 32-bit fields start at byte 14: x, y, width and length. Positions and
    // lengths are in device units, not in the pixels and lines of the request.
    std::uint32_t x() const { return u32(14); }
    std::uint32_t y() const { return u32(18); }
    std::uint32_t width() const { return u32(22); }
    std::uint32_t length() const { return u32(26); }
};

// Gives every test a complete parameter set that it can then bend in one or two fields. Two bytes
// per sample, a colour scan and one sampling are fixed here, so tests for infrared, mono or
// reference readouts must overwrite scanKind afterwards.
BaseScanParams pass(std::int32_t scanType, std::int32_t format, std::int32_t filmType, std::int32_t frame,
                    std::int16_t resolution, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t l) {
    BaseScanParams p{};
    p.scanType = scanType;
    p.filmFormat = format;
    p.filmType = filmType;
    p.frameNumber = frame;
    p.resolution = resolution;
    p.windowX = x;
    p.windowY = y;
    p.pixelsPerLine = w;
    p.lineCount = l;
    p.bytesPerSample = 2;
    p.scanKind = SCAN_KIND_COLOUR;
    p.sampleCount = 1;
    // A factor of 1 leaves a base value as it is: exposures are worked out as (base + 1) × factor
    // − 1, so 1000 comes back as 1000. That is why many expected exposure words equal the base
    // data.
    for (double& e : p.exposure) e = 1.0;
    return p;
}

// A base-data block with the given base values on both paths, curve tables whose entry i of
// channel c is i + c, and the maximum percentages.
std::vector<std::uint8_t> baseData(std::array<std::uint16_t, 4> values, std::array<std::uint8_t, 3> maxPercent) {
    bytes::Writer w;
    for (int path = 0; path < 2; ++path)
        for (auto v : values) w.u16(v);
    // Two paths of four words fill 16 bytes; the zeros bring the next write exactly to the curve
    // tables. The subtraction is unsigned, so kCurveTables must not lie below what has been
    // written already.
    w.zeros(scsi_base::kCurveTables - w.size());
    // The offset c makes the three curves distinguishable, so a mixed-up channel shows in the
    // window test. The cast wraps at the top: entry 255 of channel 2 is 257, stored as 1.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) w.u8(static_cast<std::uint8_t>(i + c));
    for (auto m : maxPercent) w.u8(m);
    w.u8(0);
    // Ties this hand-built layout to the real block size. If a field is added to the block, this
    // check fails here rather than leaving the tests to read shifted data.
    EXPECT_EQ(w.size(), kScsiBaseDataSize);
    return w.take();
}

// The profile is taken by non-const reference because building a window can change it: model 3
// adds to its travel total. Tests that check the total therefore depend on which windows were
// built before on the same object.
std::optional<Window> build(ModelProfile& profile, const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                            const std::vector<std::uint8_t>& base, std::array<double, 3>& out, bool reference = false) {
    auto data = profile.BuildWindow(p, holder, direction, out, base, reference);
    // A refusal is passed on as an empty result, so callers must assert on it before reading any
    // field.
    if (!data) return std::nullopt;
    return Window{*data};
}

TEST(ModelProfiles, ImageAbilityOfEveryFormat) {
    struct Case { std::int32_t model; std::uint32_t format; std::int32_t result; SizeTriple full, prescan, index, measure; };
    // Reduced sizes drop the fraction: 2820 / 8 = 352.5 is listed as 352, and the model 8 index
    // width 4728 / 16 = 295.5 as 295. An empty triple stands for 0, 0, 0, which is expected for
    // sizes a format does not have and for all four sizes of a refused format.
    const Case cases[] = {
        {3, FORMAT_35MM, 0, {2688, 4032, 2820}, {336, 504, 352}, {336, 504, 352}, {2688, 4032, 2820}},
        {3, FORMAT_645, 0, {6240, 4640, 2820}, {312, 232, 141}, {}, {2496, 1856, 1128}},
        {3, FORMAT_66, 0, {6240, 6240, 2820}, {312, 312, 141}, {}, {2496, 2496, 1128}},
        {3, FORMAT_67, 0, {6240, 7760, 2820}, {312, 388, 141}, {}, {2496, 3104, 1128}},
        {3, FORMAT_68, 0, {6240, 8680, 2820}, {312, 434, 141}, {}, {2496, 3472, 1128}},
        {3, FORMAT_69, 0, {6240, 9280, 2820}, {312, 464, 141}, {}, {2496, 3712, 1128}},
        {3, FORMAT_UNIVERSAL_A, 0, {6240, 9280, 2820}, {312, 464, 141}, {}, {2496, 3712, 1128}},
        {3, FORMAT_APS, 0, {1920, 3328, 2820}, {240, 416, 352}, {240, 416, 352}, {1920, 3328, 2820}},
        {3, FORMAT_UNIVERSAL_B, 0, {2688, 9280, 2820}, {336, 1160, 352}, {}, {2688, 9280, 2820}},
        {8, FORMAT_35MM, 0, {4728, 7008, 4800}, {591, 876, 600}, {295, 438, 300}, {4728, 7008, 4800}},
        {8, FORMAT_645, 0, {10692, 8064, 4800}, {891, 672, 400}, {}, {7128, 5376, 3200}},
        {8, FORMAT_66, 0, {10692, 10692, 4800}, {891, 891, 400}, {}, {7128, 7128, 3200}},
        {8, FORMAT_67, 0, {10692, 13248, 4800}, {891, 1104, 400}, {}, {7128, 8832, 3200}},
        {8, FORMAT_68, 0, {10692, 14580, 4800}, {891, 1215, 400}, {}, {7128, 9720, 3200}},
        {8, FORMAT_69, 0, {10692, 15840, 4800}, {891, 1320, 400}, {}, {7128, 10560, 3200}},
        {8, FORMAT_UNIVERSAL_A, 0, {10692, 15840, 4800}, {891, 1320, 400}, {}, {7128, 10560, 3200}},
        {8, FORMAT_APS, -1, {}, {}, {}, {}},
        {8, FORMAT_UNIVERSAL_B, 0, {4728, 15840, 4800}, {591, 1980, 600}, {}, {4728, 15840, 4800}},
        {9, FORMAT_35MM, 0, {2688, 4032, 2820}, {336, 504, 352}, {336, 504, 352}, {2688, 4032, 2820}},
        {9, FORMAT_APS, 0, {1920, 3328, 2820}, {240, 416, 352}, {240, 416, 352}, {1920, 3328, 2820}},
        {9, FORMAT_66, -1, {}, {}, {}, {}},
        {3, 512, -1, {}, {}, {}, {}},
        {3, FORMAT_35MM | FORMAT_APS, -1, {}, {}, {}, {}},
        {5, FORMAT_35MM, -1, {}, {}, {}, {}},
    };
    auto same = [](const ImageSize& s, const SizeTriple& t) {
        return s.width == t.width && s.height == t.height && s.resolution == t.resolution;
    };
    for (const Case& c : cases) {
        ImageAbility a;
        // The fill pattern exposes any size that is left unwritten. Since refused cases expect
        // zeros, the function has to clear the sizes even when it returns -1.
        std::memset(&a, 0x5A, sizeof a);
        EXPECT_EQ(FillImageAbility(c.model, c.format, &a), c.result) << c.model << "/" << c.format;
        EXPECT_TRUE(same(a.fullSize, c.full) && same(a.prescanSize, c.prescan) && same(a.indexSize, c.index) &&
                    same(a.measureSize, c.measure))
            << c.model << "/" << c.format;
    }
    // The profiles answer from the same table and list the formats they know.
    BrindleProfile m3;
    BrindleProProfile m8;
    // 511 sets all nine format bits from 1 to 256; 447 is 511 − 64, so model 8 lacks exactly one
    // of them.
    EXPECT_EQ(m3.GetFilmFormats(), 511u);
    EXPECT_EQ(m8.GetFilmFormats(), 447u);
    // Walks the nine single-bit formats and demands that the mask and the table agree in both
    // directions: a listed format must have sizes, and an unlisted one must be refused.
    for (std::uint32_t bit = 1; bit <= 256; bit <<= 1) {
        ImageAbility a{};
        EXPECT_EQ(m3.GetImageAbility(bit, &a) == 0, (m3.GetFilmFormats() & bit) != 0) << bit;
        EXPECT_EQ(m8.GetImageAbility(bit, &a) == 0, (m8.GetFilmFormats() & bit) != 0) << bit;
    }
}

TEST(ModelProfiles, ConstantsOfBothModels) {
    BrindleProfile m3;
    BrindleProProfile m8;
    EXPECT_EQ(m3.GetBufferSizes().lineBlocks, (std::array<std::int32_t, 7>{37'440, 37'121, 99'840, 299'520, 37'440, 0, 2'388'960}));
    EXPECT_EQ(m3.GetBufferSizes().workBlock, 16'134);
    EXPECT_EQ(m8.GetBufferSizes().lineBlocks, (std::array<std::int32_t, 7>{85'536, 63'361, 171'072, 342'144, 85'536, 85'536, 0}));
    EXPECT_EQ(m8.GetBufferSizes().workBlock, 85'536);
    EXPECT_EQ(m3.GetModelFolder(), "PQ_Brindle");
    EXPECT_EQ(m8.GetModelFolder(), "PQ_BrindlePRO");
    EXPECT_EQ(m3.GetWindowLength(), 86);
    EXPECT_EQ(m8.GetWindowLength(), 100);
    EXPECT_EQ(m3.GetReferenceDataTypes(), (std::array<std::uint8_t, 7>{0x00, 0x99, 0x81, 0x82, 0x83, 0x99, 0x84}));
    EXPECT_EQ(m8.GetReferenceQualifiers(), (std::array<std::int16_t, 5>{4, 9, 0, 1, 4}));
    EXPECT_EQ(m3.GetReferenceGeometry().pixelsMedium, 2496);
    EXPECT_EQ(m8.GetReferenceGeometry().bytesPerSample, 2);
    EXPECT_EQ(m3.GetLockFocusValue(), 685);
    EXPECT_EQ(m8.GetLockFocusValue(), 430);
    EXPECT_EQ(m3.ExtraPixels(BASE_SCAN_FINAL), 1);
    EXPECT_EQ(m3.ExtraPixels(BASE_SCAN_PRESCAN), 0);
    // Numbers without a SCSI profile give a null pointer, so callers have to test the result
    // before using it.
    EXPECT_EQ(CreateScsiModelProfile(5), nullptr);
    EXPECT_EQ(CreateScsiModelProfile(6), nullptr);
    EXPECT_EQ(CreateScsiModelProfile(3)->GetChannelCount(), 3);
    EXPECT_EQ(CreateScsiModelProfile(8)->GetChannelCount(), 4);
}

TEST(ModelProfiles, FramePositionsAndFrameOrigins) {
    BrindleProfile m3;
    BrindleProProfile m8;
    // Two neighbouring strip frames share a position on model 3, which is (frame + 1) / 2 in whole
    // numbers: frame 3 gives 2 and frame 4 also gives 2. Model 8 is checked with the slide holder,
    // where the position is the frame number itself.
    const std::int16_t strip[] = {1, 1, 2, 2, 3, 3};
    for (int frame = 1; frame <= 6; ++frame) {
        EXPECT_EQ(m3.FramePosition(frame, HOLDER_STRIP), strip[frame - 1]);
        EXPECT_EQ(m8.FramePosition(frame, HOLDER_SLIDE), frame);
    }

    struct Case { int model; std::uint32_t format; HolderKind holder; int frame; std::int32_t result; Point origin; };
    // Unlikely coordinates show which parts of the point are written. With result 0 the call may
    // still leave some alone: model 3 without a holder sets x to 80 but keeps y at -9, and model 8
    // with the slide feeder touches neither. Callers must therefore initialise the point
    // themselves.
    const Point unset{-7, -9};
    const Case cases[] = {
        {3, FORMAT_35MM, HOLDER_STRIP, 1, 0, {80, 1838}}, {3, FORMAT_35MM, HOLDER_STRIP, 4, 0, {80, 6062}},
        {3, FORMAT_35MM, HOLDER_SLIDE, 2, 0, {80, 1838}}, {3, FORMAT_35MM, HOLDER_SLIDE, 3, 0, {80, 6062}},
        {3, FORMAT_35MM, HOLDER_SLIDE_FEEDER, 1, 0, {80, 6575}}, {3, FORMAT_35MM, HOLDER_NONE, 1, 0, {80, -9}},
        {3, FORMAT_645, HOLDER_MEDIUM, 1, 0, {176, 1454}}, {3, FORMAT_66, HOLDER_MEDIUM, 1, 0, {176, 1134}},
        {3, FORMAT_67, HOLDER_MEDIUM, 1, 0, {176, 830}}, {3, FORMAT_68, HOLDER_MEDIUM, 1, 0, {176, 642}},
        {3, FORMAT_69, HOLDER_MEDIUM, 1, 0, {176, 526}}, {3, FORMAT_UNIVERSAL_A, HOLDER_MEDIUM, 1, 0, {176, 526}},
        {3, FORMAT_APS, HOLDER_APS, 9, 0, {296, 4570}}, {3, FORMAT_UNIVERSAL_B, HOLDER_NONE, 1, 0, {80, 1222}},
        {3, 512, HOLDER_NONE, 1, -1, unset},
        {8, FORMAT_35MM, HOLDER_STRIP, 5, 0, {1267, 9158}}, {8, FORMAT_35MM, HOLDER_STRIP, 6, 0, {1267, 1977}},
        {8, FORMAT_35MM, HOLDER_SLIDE, 1, 0, {1267, 6984}}, {8, FORMAT_35MM, HOLDER_SLIDE, 4, 0, {1267, 1977}},
        {8, FORMAT_35MM, HOLDER_SLIDE_FEEDER, 1, 0, unset}, {8, FORMAT_68, HOLDER_MEDIUM, 1, 0, {67, 1272}},
        {8, FORMAT_UNIVERSAL_B, HOLDER_NONE, 1, 0, {1267, 1907}}, {8, FORMAT_APS, HOLDER_APS, 1, -1, unset},
    };
    for (const Case& c : cases) {
        Point o = unset;
        // The two branches have different types, so one is cast to the common base; the other then
        // converts to it implicitly and no object is copied.
        const ModelProfile& profile = c.model == 3 ? static_cast<const ModelProfile&>(m3) : m8;
        EXPECT_EQ(profile.GetFrameOrigin(c.format, 5, c.frame, c.holder, o), c.result);
        EXPECT_EQ(o.x, c.origin.x) << c.model << "/" << c.format << "/" << c.frame;
        EXPECT_EQ(o.y, c.origin.y) << c.model << "/" << c.format << "/" << c.frame;
    }
}

TEST(ModelProfiles, DirectionAndPositionStateOfEachPass) {
    BrindleProfile m3;
    BrindleProProfile m8;
    // {state, holder, frame} → model 3 direction, model 8 direction, model 3 next, model 8 next.
    struct Case { int state; HolderKind holder; int frame; int dir3, dir8, next3, next8; };
    // The next state is what the following pass starts from. On model 3, strip frame 1 goes from
    // state 0 to 3; frame 1 again from 3 runs in direction 1 and gives 1; frame 2 from 1 runs in
    // direction 0 and gives 2; frame 2 from 2 runs in direction 1 and gives 3. State 7 behaves
    // like state 4: direction 0, next state 4.
    const Case cases[] = {
        {0, HOLDER_STRIP, 1, 0, 0, 3, 3}, {1, HOLDER_STRIP, 2, 0, 0, 2, 3}, {0, HOLDER_SLIDE, 1, 0, 0, 2, 2},
        {2, HOLDER_STRIP, 1, 1, 1, 1, 3}, {2, HOLDER_STRIP, 2, 1, 1, 3, 3}, {2, HOLDER_SLIDE, 2, 1, 1, 1, 1},
        {3, HOLDER_STRIP, 1, 1, 0, 1, 2}, {3, HOLDER_STRIP, 2, 0, 1, 2, 1}, {3, HOLDER_SLIDE, 1, 0, 1, 1, 1},
        {4, HOLDER_STRIP, 1, 0, 0, 4, 4}, {7, HOLDER_SLIDE, 2, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        const BaseScanParams p = pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, c.frame, 2820, 0, 0, 10, 10);
        EXPECT_EQ(m3.ScanDirection(p, c.holder, c.state), c.dir3) << c.state << "/" << c.frame;
        EXPECT_EQ(m8.ScanDirection(p, c.holder, c.state), c.dir8) << c.state << "/" << c.frame;
        EXPECT_EQ(m3.NextPositionState(p, c.holder, c.state), c.next3) << c.state << "/" << c.frame;
        EXPECT_EQ(m8.NextPositionState(p, c.holder, c.state), c.next8) << c.state << "/" << c.frame;
    }
    // Focus strips ignore the table above. From state 2 a final scan of this frame runs in
    // direction 1, but the focus strip runs in direction 0; from state 0 it leads to state 4,
    // where a final scan leads to 3.
    BaseScanParams focus = pass(BASE_SCAN_FOCUS_STRIP, FORMAT_35MM, 5, 1, 2820, 0, 0, 10, 10);
    EXPECT_EQ(m3.ScanDirection(focus, HOLDER_STRIP, 2), 0);
    EXPECT_EQ(m8.NextPositionState(focus, HOLDER_STRIP, 0), 4);
    // A scan type that is neither final nor focus strip, to show that the next state depends on
    // the type: model 3 goes from state 0 to 1 here instead of 3 or 4.
    focus.scanType = 9;
    EXPECT_EQ(m3.NextPositionState(focus, HOLDER_STRIP, 0), 1);
}

TEST(ModelProfiles, RatioPathsLineGapsAndDeviceLinePixels) {
    BrindleProfile m3;
    BrindleProProfile m8;
    // Medium formats run on the low-resolution path up to its own base resolution.
    const RatioRecord high = m3.GetRatio(BASE_SCAN_FINAL, 1200, FORMAT_66);
    // 1200 is above the low path's 1128, so the ratio is taken from the full 2820: 2820 / 1200 =
    // 2.35. The whole part is 2, and the fraction is kept in 256ths and cut off: 0.35 × 256 = 89.6
    // gives 89.
    EXPECT_EQ(high.highResPath, 1);
    EXPECT_EQ(high.whole, 2);
    EXPECT_EQ(high.fraction, 89);
    const RatioRecord low = m3.GetRatio(BASE_SCAN_FINAL, 1128, FORMAT_66);
    EXPECT_EQ(low.highResPath, 0);
    EXPECT_DOUBLE_EQ(low.ratio, 1.0);
    // One step above the medium base resolution of 3200 switches to the high path. A 35 mm frame
    // is measured at the full 4800 already, so the same resolution needs no switch there.
    EXPECT_EQ(m8.GetRatio(BASE_SCAN_FINAL, 3201, FORMAT_645).highResPath, 1);
    EXPECT_EQ(m8.GetRatio(BASE_SCAN_FINAL, 3201, FORMAT_35MM).highResPath, 0);

    // Line gaps: subsample step × 15 / 6 (model 3) or × 3 / 2 (model 8).
    EXPECT_EQ(m3.GetLineGap(pass(BASE_SCAN_PRESCAN, FORMAT_66, 5, 1, 141, 0, 0, 10, 10)), 8 * 15);
    // The step is not simply the ratio. Here 2820 / 705 = 4, but a final scan uses step 2, while
    // the prescan above uses its whole ratio of 1128 / 141 = 8. The factor is 15 for medium
    // formats and 6 for 35 mm.
    EXPECT_EQ(m3.GetLineGap(pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 705, 0, 0, 10, 10)), 2 * 6);
    // The ratio is 4 again (3200 / 800) and the final scan again takes step 2, this time with the
    // medium factor 3 of model 8.
    EXPECT_EQ(m8.GetLineGap(pass(BASE_SCAN_FINAL, FORMAT_66, 5, 1, 800, 0, 0, 10, 10)), 2 * 3);
    EXPECT_EQ(m8.GetLineGap(pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 4800, 0, 0, 10, 10)), 1 * 2);

    // On the full-resolution medium path a device line covers the window with a margin of 3,
    // limited by the measuring width.
    EXPECT_EQ(m3.GetDeviceLinePixels(pass(BASE_SCAN_FINAL, FORMAT_66, 5, 1, 2820, 0, 0, 1000, 10)), 403);
    // 6240 × 1128 / 2820 = 2496, and the margin would make it 2499, more than the measuring width,
    // so 2496 stands. The narrower window before it gives 400 + 3 = 403.
    EXPECT_EQ(m3.GetDeviceLinePixels(pass(BASE_SCAN_FINAL, FORMAT_66, 5, 1, 2820, 0, 0, 6240, 10)), 2496);
    // At 1128 the low path delivers the requested pixels one for one, so neither scaling nor
    // margin applies.
    EXPECT_EQ(m3.GetDeviceLinePixels(pass(BASE_SCAN_FINAL, FORMAT_66, 5, 1, 1128, 0, 0, 1000, 10)), 1000);
    EXPECT_EQ(m8.GetDeviceLinePixels(pass(BASE_SCAN_FINAL, FORMAT_66, 5, 1, 4800, 0, 0, 900, 10)), 603);
}

TEST(ModelProfiles, ExtInfoTakesItsChannelValuesFromTheBaseData) {
    std::vector<std::uint8_t> base(kScsiBaseDataSize);
    bytes::Writer w;
    // Numbering the words makes every expected value below name its source: 104 can come only from
    // word 4.
    for (int i = 0; i < 16; ++i) w.u16(static_cast<std::uint16_t>(100 + i));
    std::copy(w.data().begin(), w.data().end(), base.begin());

    ScannerExtInfo e3{}, e8{}, e9{};
    // Temporaries are enough here, because the information depends on the base data and the model
    // alone and on no earlier scan.
    BrindleProfile().GetExtInfo(base, &e3);
    BrindleProProfile().GetExtInfo(base, &e8);
    ASSERT_TRUE(FillExtInfo(9, base, &e9));
    // The refused call gets the structure that model 9 has just filled. The checks on e9 below
    // hold only if a refusal leaves those fields as they were.
    EXPECT_FALSE(FillExtInfo(6, base, &e9));

    // Model 3 reads the words as a table of four columns, taking column 0 (words 0, 4, 8, 12) and
    // then column 1. Model 8 takes the first eight in order, and model 9 the first four with zeros
    // after them.
    const std::int16_t v3[] = {100, 104, 108, 112, 101, 105, 109, 113};
    const std::int16_t v8[] = {100, 101, 102, 103, 104, 105, 106, 107};
    const std::int16_t v9[] = {100, 101, 102, 103, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e3.channelValues[i], v3[i]);
        EXPECT_EQ(e8.channelValues[i], v8[i]);
        EXPECT_EQ(e9.channelValues[i], v9[i]);
    }
    EXPECT_EQ(e3.geometryFormatMask, 0u);
    EXPECT_EQ(e8.geometryFormatMask, 447u);
    EXPECT_EQ(e9.geometryFormatMask, 64u);
    EXPECT_EQ(e3.stripFrameOrder[2], 4);
    EXPECT_EQ(e8.stripFrameOrder[0], 2);
    EXPECT_EQ(e8.modelFlags[MODEL_FLAG_MIRRORED_LINES], 1);
    EXPECT_EQ(e3.modelFlags[MODEL_FLAG_RAW_CHANNEL_COUNT], 3);
    EXPECT_EQ(e9.modelFlags[3], 1);
    EXPECT_DOUBLE_EQ(e3.channelGains[0], 1.237243);
    EXPECT_DOUBLE_EQ(e8.channelGains[3], 1.209236);
    EXPECT_EQ(e3.bitDepthCode, 2);
    EXPECT_EQ(e8.bitDepthCode, 4);

    // A block too short for the words reads them as zero.
    ScannerExtInfo shortInfo{};
    // Six bytes hold three whole words, so index 2 is the last real value and index 3 has to come
    // back as 0 without reading beyond the span.
    BrindleProProfile().GetExtInfo(std::span(base).first(6), &shortInfo);
    EXPECT_EQ(shortInfo.channelValues[2], 102);
    EXPECT_EQ(shortInfo.channelValues[3], 0);
}

TEST(BrindleWindow, FinalScanOfA35mmFrame) {
    BrindleProfile m3;
    const auto base = baseData({1000, 1100, 1200, 0}, {150, 150, 150});
    std::array<double, 3> out{};
    const auto w = build(m3, pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 2820, 0, 0, 2688, 4032), HOLDER_STRIP, 0, base, out);
    ASSERT_TRUE(w);
    // The size is asserted first because every check below reads at a fixed offset.
    ASSERT_EQ(w->bytes.size(), 86u);
    // The length word counts what follows the first eight bytes: 86 − 8 = 78. Model 8 does the
    // same with 100 − 8 = 92.
    EXPECT_EQ(w->u16(6), 78u);
    EXPECT_EQ(w->x(), 79u);            // frame origin 80, less one ratio step
    EXPECT_EQ(w->y(), 1838u * 6);      // device line units
    EXPECT_EQ(w->width(), 2689u);      // the extra pixel of final scans
    // Sixteen extra lines are scanned beyond the requested ones, and each line is six device units
    // long on this path: 4048 × 6 = 24,288.
    EXPECT_EQ(w->length(), (4032u + 16) * 6);
    EXPECT_EQ(w->u8(32), 128u);
    EXPECT_EQ(w->u8(33), 255u);
    EXPECT_EQ(w->u8(34), 16u);
    EXPECT_EQ(w->u16(38), 0u);
    EXPECT_EQ(w->u8(50), 1u);
    EXPECT_EQ(w->u8(51), 0u);
    EXPECT_EQ(w->u8(52), 6u);
    EXPECT_EQ(w->u8(54), 100u);        // curve entry 100 of each channel
    EXPECT_EQ(w->u8(55), 101u);
    EXPECT_EQ(w->u8(56), 102u);
    EXPECT_EQ(w->u8(57), 255u);
    EXPECT_EQ(w->u8(58), 100u);
    EXPECT_EQ(w->u8(59), 5u);
    EXPECT_EQ(w->u16(60), 8u);
    EXPECT_EQ(w->u16(62), 8u);
    EXPECT_EQ(w->u16(64), 0u);
    // The slowest channel sets the pace: blue's 1200 is the longest exposure, and final scans add
    // 93 to it. The preview test below expects the period without that addition.
    EXPECT_EQ(w->u16(66), 1200u + 93);  // line period
    EXPECT_EQ(w->u16(68), 1000u);
    EXPECT_EQ(w->u16(70), 1100u);
    EXPECT_EQ(w->u16(72), 1200u);
    EXPECT_EQ(w->u8(76), 1u);          // sampling code (a + 7) × 32 wraps to 0; packing sets bit 0
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->u8(77 + i), 0u);
        // 128 stands for a gain of exactly 1. With no gain to make up, the factors handed back in
        // out stay at 1.0 as well.
        EXPECT_EQ(w->u8(80 + i), 128u);
        EXPECT_EQ(w->u8(83 + i), 0u);
        EXPECT_DOUBLE_EQ(out[i], 1.0);
    }
    // The travel counter takes the start position in device units, the same value as the y field,
    // and ParkWindow later uses such travel to decide on a parking move.
    EXPECT_EQ(m3.travelTotal(), 1838 * 6);
}

TEST(BrindleWindow, PreviewGainIsCappedAt199Percent) {
    BrindleProfile m3;
    // Red and green reach the common exposure of 624; blue wants 1244 / 625 = 199 %.
    const auto base = baseData({624, 624, 1243, 0}, {100, 100, 100});
    std::array<double, 3> out{};
    const auto w = build(m3, pass(BASE_SCAN_PRESCAN, FORMAT_35MM, 5, 2, 352, 0, 0, 336, 504), HOLDER_STRIP, 1, base, out);
    ASSERT_TRUE(w);
    // Previews use one exposure for the channels and balance them by gain. Blue's base of 1243 is
    // therefore cut to 624 as well, and its shortfall goes into the gain byte instead of the
    // exposure word.
    EXPECT_EQ(w->u16(68), 624u);
    EXPECT_EQ(w->u16(72), 624u);
    EXPECT_EQ(w->u16(66), 624u);       // line period
    EXPECT_EQ(w->u8(80), 128u);
    EXPECT_EQ(w->u8(82), 255u);        // 128 × 1.99
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[2], 0.99);    // what the gain could not give
    EXPECT_EQ(w->u16(38), 0x8000u);    // backwards
    // 2820 / 352 is about 8.01, whose fraction would be 2 in 256ths. Previews run at the whole
    // step, so the fraction byte must be 0.
    EXPECT_EQ(w->u8(50), 8u);          // 2820 / 352: the fraction is dropped
    EXPECT_EQ(w->u8(51), 0u);
    EXPECT_EQ(w->u8(59), 2u);          // preview speed
    // (8 + 14) × 16 = 352, which keeps 96 in one byte; setting bit 0 gives 97. Final scans use a
    // different formula, (a + 7) × 32.
    EXPECT_EQ(w->u8(76), ((8 + 14) * 16 & 0xFF) | 1u);
}

TEST(BrindleWindow, ReferenceReadoutsAndTheFrame4Extension) {
    BrindleProfile m3;
    const auto base = baseData({1000, 1000, 1000, 0}, {150, 150, 150});
    std::array<double, 3> out{};
    BaseScanParams p = pass(BASE_SCAN_PRESCAN, FORMAT_35MM, 5, 4, 352, 0, 0, 336, 504);
    p.scanKind = SCAN_KIND_REFERENCE_LINE;
    const auto frame4 = build(m3, p, HOLDER_STRIP, 0, base, out, true);
    // Only the frame number differs between the two builds, so the length difference checked below
    // is due to the frame alone.
    p.frameNumber = 2;
    const auto frame2 = build(m3, p, HOLDER_STRIP, 0, base, out, true);
    ASSERT_TRUE(frame4 && frame2);
    // At six device units per line, 1104 units are 184 more lines for frame 4.
    EXPECT_EQ(frame4->length(), frame2->length() + 1104);
    EXPECT_EQ(m3.travelTotal(), 0);    // reference readouts do not count travel

    // The level readout ignores the window in the request. It reads one line at y 0 over the full
    // measuring width of 2496, starting at the medium frame origin x of 176, although p still asks
    // for 336 × 504.
    p.scanKind = SCAN_KIND_REFERENCE_LEVELS;
    p.filmFormat = FORMAT_67;
    const auto levels = build(m3, p, HOLDER_MEDIUM, 1, base, out, true);
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->x(), 176u);
    EXPECT_EQ(levels->width(), 2496u);
    EXPECT_EQ(levels->y(), 0u);
    EXPECT_EQ(levels->length(), 1u);
    EXPECT_EQ(levels->u8(34), 8u);
    // Direction 1 was passed in, yet the window says forwards: a level readout has no backward
    // form.
    EXPECT_EQ(levels->u16(38), 0u);
    // Bytes 50 to 53 are read in one go: ratio 1 with fraction 0, then 1 and 0. Byte 52 is 1 here
    // instead of the 6 of a 35 mm final scan.
    EXPECT_EQ(levels->u32(50), 0x01000100u);
    // The mask strips the usual 100 down to 4: 0x64 & 0x9C = 0x04. The parking window carries the
    // same 4.
    EXPECT_EQ(levels->u8(58), 100u & 0x9C);
    EXPECT_EQ(levels->u8(76), 1u);
}

TEST(BrindleWindow, ParkingWindows) {
    BrindleProfile m3;
    const BaseScanParams frame4 = pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 4, 2820, 0, 0, 10, 10);
    // The limit is exclusive: a total of 59,700 needs no parking move. The call still adds its
    // travel to the profile, which the next one builds on, so the order of these two calls
    // matters.
    EXPECT_FALSE(m3.ParkWindow(frame4, HOLDER_STRIP, 0, 59'700));
    const auto park = m3.ParkWindow(frame4, HOLDER_STRIP, 0, 1);   // 59,701 travelled
    ASSERT_TRUE(park);
    const Window w{*park};
    // The frame origin in device units: 80 × 6 = 480. The APS window below follows the same rule
    // with 296 × 6 = 1776.
    EXPECT_EQ(w.x(), 480u);
    EXPECT_EQ(w.y(), 61'632u);
    EXPECT_EQ(w.width(), 1u);
    EXPECT_EQ(w.length(), 1u);
    EXPECT_EQ(w.u32(50), 0x01000600u);
    EXPECT_EQ(w.u8(58), 4u);

    // A new profile starts with no travel, so the 30,000 passed here is the whole total. It parks
    // although it is far below the strip limit, which means the limit depends on the film format.
    BrindleProfile aps;
    const auto apsPark = aps.ParkWindow(pass(BASE_SCAN_FINAL, FORMAT_APS, 5, 1, 2820, 0, 0, 10, 10), HOLDER_APS, 0, 30'000);
    ASSERT_TRUE(apsPark);
    EXPECT_EQ(Window{*apsPark}.x(), 1776u);
    // No travel is involved in this pair, so the total cannot be the trigger. For an index scan
    // the third argument alone decides: 2 parks and 3 does not.
    BrindleProfile index;
    EXPECT_TRUE(index.ParkWindow(pass(BASE_SCAN_INDEX, FORMAT_35MM, 5, 2, 352, 0, 0, 10, 10), HOLDER_STRIP, 2, 0));
    EXPECT_FALSE(index.ParkWindow(pass(BASE_SCAN_INDEX, FORMAT_35MM, 5, 2, 352, 0, 0, 10, 10), HOLDER_STRIP, 3, 0));
}

TEST(BrindleProWindow, FinalScanOfA35mmFrame) {
    BrindleProProfile m8;
    const auto base = baseData({3000, 3100, 3200, 3300}, {0, 0, 0});
    std::array<double, 3> out{};
    const auto w = build(m8, pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 2, 2400, 100, 200, 1000, 1500), HOLDER_STRIP, 1, base, out);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->bytes.size(), 100u);
    EXPECT_EQ(w->u16(6), 92u);
    // Across: 4728 − ⌈2 × 1100⌉ from the far edge, plus the frame origin, less one ratio step.
    EXPECT_EQ(w->x(), 1267u + 2528 - 2);
    // Along: from the far edge, 7008 − 2 × 1700, plus the frame origin, in units of 2.
    EXPECT_EQ(w->y(), (1977u + 3608) * 2);
    // At 2400 the ratio is 2, so 1000 pixels take 2000 device pixels. The extra pixel that model 3
    // adds to a final scan does not appear here.
    EXPECT_EQ(w->width(), 2000u);
    // The requested 1500 lines become 3000 at ratio 2; the 16 extra lines are added after that
    // scaling, and the sum is then doubled into device units: 6032.
    EXPECT_EQ(w->length(), (3000u + 16) * 2);
    EXPECT_EQ(w->u8(34), 16u);
    EXPECT_EQ(w->u16(38), 0x8000u);
    EXPECT_EQ(w->u8(50), 2u);
    EXPECT_EQ(w->u8(52), 2u);
    EXPECT_EQ(w->u8(54), 255u);
    EXPECT_EQ(w->u8(57), 1u);
    EXPECT_EQ(w->u16(58), 0xFFFFu);
    EXPECT_EQ(w->u8(64), 0x70u);
    EXPECT_EQ(w->u8(65), 35u);         // T = 15.96 → settle 7, speed 3, mode 0
    EXPECT_EQ(w->u16(66), 0u);
    EXPECT_EQ(w->u16(68), 30u);
    EXPECT_EQ(w->u16(70), 0u);
    // The longest of the three colour exposures. Infrared's base of 3300 would be longer, but a
    // plain colour scan leaves it out, which is also why word 82 is 0.
    EXPECT_EQ(w->u16(72), 3200u);
    EXPECT_EQ(w->u16(74), 0u);
    EXPECT_EQ(w->u16(76), 3000u);
    EXPECT_EQ(w->u16(80), 3200u);
    EXPECT_EQ(w->u16(82), 0u);
    EXPECT_EQ(w->u8(86), 1u);
    EXPECT_EQ(w->u8(87), 1u);
    EXPECT_EQ(w->u8(88), 0u);
    EXPECT_EQ(w->u8(92), 64u);
    EXPECT_EQ(w->u8(99), 64u);
}

TEST(BrindleProWindow, ExposureLimitsAndInfrared) {
    BrindleProProfile m8;
    const auto base = baseData({999, 999, 999, 499}, {0, 0, 0});
    std::array<double, 3> out{};
    BaseScanParams p = pass(BASE_SCAN_PRESCAN, FORMAT_35MM, 5, 1, 600, 0, 0, 591, 876);
    // Halving green takes it below the preview cap: (999 + 1) × 0.5 − 1 = 499. Red and blue ask
    // for 999 and are capped, so one window covers both cases.
    p.exposure[1] = 0.5;
    p.scanKind = SCAN_KIND_COLOUR_INFRARED;
    const auto w = build(m8, p, HOLDER_STRIP, 0, base, out);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->u16(76), 832u);       // previews are capped at 832
    EXPECT_EQ(w->u16(78), 499u);
    // What the cap takes away is handed back as a factor for the samples: 999 was wanted and 832
    // given, hence (999 + 1) / (832 + 1), about 1.2. Green was not capped and needs no correction.
    EXPECT_DOUBLE_EQ(out[0], 1000.0 / 833.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_EQ(w->u16(72), 832u);
    EXPECT_EQ(w->u16(82), 499u);       // infrared exposure
    EXPECT_EQ(w->u16(74), 499u + 1840);
    EXPECT_EQ(w->u8(64), 0x30u);       // flag 0x40 cleared for infrared
    EXPECT_EQ(w->u8(65), 3u);          // infrared prescans: settle 0.6
    EXPECT_EQ(w->u16(68), 6u);
    EXPECT_EQ(w->u8(86), ((8 + 14) * 16 & 0xFF) | 1u);
    EXPECT_EQ(w->u8(88), 32u);

    // Monochrome film takes green's base value and red's factor for every channel.
    BaseScanParams mono = pass(BASE_SCAN_FINAL, FORMAT_35MM, 9, 1, 4800, 0, 0, 100, 100);
    // Red's factor differs from the others, so the test can tell whose factor was used.
    mono.exposure[0] = 2.0;
    mono.scanKind = SCAN_KIND_MONO;
    const auto m = build(m8, mono, HOLDER_STRIP, 0, baseData({10, 20, 30, 0}, {0, 0, 0}), out);
    ASSERT_TRUE(m);
    // (20 + 1) × 2 − 1 = 41, from green's base value. Red's own base would give 21 and blue's 61,
    // so equal words in both places prove the shared source.
    EXPECT_EQ(m->u16(76), 41u);
    EXPECT_EQ(m->u16(80), 41u);
    EXPECT_EQ(m->u8(33), 250u);
}

TEST(Windows, WidthMatchesTheRequestedPixelsForEveryRatio) {
    BrindleProfile m3;
    BrindleProProfile m8;
    const auto base = baseData({1000, 1000, 1000, 1000}, {150, 150, 150});
    std::array<double, 3> out{};
    for (int model : {3, 8}) {
        ScsiProfile& profile = model == 3 ? static_cast<ScsiProfile&>(m3) : m8;
        const int top = model == 3 ? 2820 : 4800;
        for (int scanType : {BASE_SCAN_FINAL, BASE_SCAN_PRESCAN}) {
            // A step of 37 reaches ratios that are mostly not whole numbers, where rounding of the
            // width could lose or add a pixel. The tops are the optical resolutions, since
            // anything above is refused.
            for (int res = 50; res <= top; res += 37) {
                const BaseScanParams p = pass(scanType, FORMAT_35MM, 5, 1, static_cast<std::int16_t>(res), 3, 5, 317, 211);
                const auto w = build(profile, p, HOLDER_STRIP, 0, base, out);
                ASSERT_TRUE(w) << res;
                // The ratio as the device sees it, in 256ths: whole part 2 and fraction 89 make
                // 601.
                const std::uint32_t code = w->u8(50) * 256 + w->u8(51);
                const std::uint32_t t = 317 + profile.ExtraPixels(scanType);
                // Model 3 is taken to drop a started pixel and model 8 to count it. With code 601
                // a width of 746 gives 317.8 pixels, which is 317 on model 3 and 318 on model 8;
                // model 3 needs 747 to reach 318. The width therefore has to be rounded to suit
                // each model.
                const std::uint32_t produced = model == 3 ? w->width() * 256 / code : (w->width() * 256 + code - 1) / code;
                EXPECT_EQ(produced, t) << model << " at " << res;
            }
        }
    }
}

TEST(Windows, UnscannableWindowsAreRefused) {
    BrindleProfile m3;
    BrindleProProfile m8;
    const auto base = baseData({1000, 1000, 1000, 1000}, {150, 150, 150});
    std::array<double, 3> out{};
    // Each entry breaks one rule and keeps the rest valid, so a refusal can be pinned to that
    // rule. 5000 exceeds both models' limits of 2820 and 4800, and a resolution of 0 would leave
    // no ratio to compute.
    const BaseScanParams cases[] = {
        pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 5000, 0, 0, 100, 100),   // above the optical resolution
        pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 0, 0, 0, 100, 100),
        pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 1000, 0, 0, 0, 100),
        pass(BASE_SCAN_FINAL, FORMAT_35MM, 5, 1, 1000, 0, 0, 100, -1),
        pass(BASE_SCAN_FINAL, 512, 5, 1, 1000, 0, 0, 100, 100),
    };
    for (const auto& p : cases) {
        EXPECT_FALSE(m3.BuildWindow(p, HOLDER_STRIP, 0, out, base, false)) << p.resolution;
        EXPECT_FALSE(m8.BuildWindow(p, HOLDER_STRIP, 0, out, base, false)) << p.resolution;
    }
    // This format is refused by model 8 alone; model 3 has sizes for it, so it cannot join the
    // shared list above.
    EXPECT_FALSE(m8.BuildWindow(pass(BASE_SCAN_FINAL, FORMAT_APS, 5, 1, 1000, 0, 0, 10, 10), HOLDER_APS, 0, out, base, false));
}

TEST(Windows, AnUncalibratedBlockGivesZeroTimesNotTheLongest) {
    // Before the first calibration the base data is all zeros: (0 + 1) × x − 1 is at most 0.
    // The exposure words stay 0 instead of wrapping to 0xFFFF, and nothing divides by zero.
    BrindleProfile m3;
    BrindleProProfile m8;
    const std::vector<std::uint8_t> zeros(kScsiBaseDataSize);
    std::array<double, 3> out{};
    for (std::int32_t filmType : {5, 6, 9, 10}) {
        for (std::int32_t scanType : {BASE_SCAN_FINAL, BASE_SCAN_PRESCAN, BASE_SCAN_FOCUS_STRIP}) {
            BaseScanParams p = pass(scanType, FORMAT_35MM, filmType, 1, 1000, 0, 0, 10, 10);
            // A factor below 1 makes the result negative: (0 + 1) × 0.5 − 1 = -0.5. Without a
            // lower bound the conversion to an unsigned word could turn that into a very long
            // exposure.
            for (double& e : p.exposure) e = 0.5;
            const auto w3 = build(m3, p, HOLDER_STRIP, 0, zeros, out);
            const auto w8 = build(m8, p, HOLDER_STRIP, 0, zeros, out);
            ASSERT_TRUE(w3 && w8);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(w3->u16(68 + 2 * i), 0u) << filmType << "/" << scanType;
                EXPECT_EQ(w8->u16(76 + 2 * i), 0u) << filmType << "/" << scanType;
            }
        }
    }
    // An empty block must not stop a scan either; the window is still built.
    EXPECT_TRUE(m3.BuildWindow(pass(BASE_SCAN_FINAL, FORMAT_35MM, 6, 1, 1000, 0, 0, 10, 10), HOLDER_STRIP, 0, out, {}, false));
}

} // namespace
} // namespace pexora::devicelayer

namespace pexora::devicelayer {
namespace {

// A model-8 block whose 35 mm reference row has the given samples (red, green, blue, infrared)
// at the given pixels.
std::vector<std::uint8_t> referenceBlock(std::array<std::uint16_t, 4> values,
                                         std::initializer_list<std::pair<int, std::array<std::uint16_t, 4>>> pixels) {
    std::vector<std::uint8_t> block(kScsiBaseDataSize);
    // The base data stores words low byte first, unlike the window, which the device reads high
    // byte first.
    auto put = [&](std::size_t at, std::uint16_t v) { block[at] = std::uint8_t(v); block[at + 1] = std::uint8_t(v >> 8); };
    // Only the first four words are set; everything not named by the caller stays 0, including the
    // remaining pixels of the row.
    for (int i = 0; i < 4; ++i) put(2 * i, values[i]);
    for (const auto& [pixel, samples] : pixels)
        for (int c = 0; c < 4; ++c) put(scsi_base::kReferenceRow35 + (pixel * 4 + c) * 2, samples[c]);
    return block;
}

// Reads a sample back in the layout used above: four interleaved two-byte samples, so a pixel
// takes 8 bytes. The shift binds tighter than the or, so the high byte is moved before the two are
// joined.
std::uint16_t rowSample(const std::vector<std::uint8_t>& block, int pixel, int c) {
    const std::size_t at = scsi_base::kReferenceRow35 + (pixel * 4 + c) * 2;
    return static_cast<std::uint16_t>(block[at] | block[at + 1] << 8);
}

TEST(BrindleProInfrared, ReferenceRowsBecomeCorrectionFactors) {
    // Balance (3 + 1) / (1 + 1) = 2. Pixel 0 has half the infrared signal of the others.
    auto block = referenceBlock({1, 0, 0, 3}, {{0, {32768, 5, 6, 32768}}});
    // The block is changed in place: the infrared samples of the row are replaced by factors.
    // Running it twice on one block would treat factors as samples.
    BrindleProProfile().PrepareInfraredReference(block);
    // The balance of 2 halves the infrared sample to 16384, and red is divided by that. The stored
    // value is the gain less 1, in units of 1 / 32768, so 32768 means a gain of 2.
    EXPECT_EQ(rowSample(block, 0, 3), 32768);   // (32768 / 16384 − 1) × 32768
    // This pixel has no signal in any channel. It must give 0, which is a gain of 1, rather than a
    // division by zero.
    EXPECT_EQ(rowSample(block, 1, 3), 0);
    EXPECT_EQ(rowSample(block, 4727, 3), 0);
    EXPECT_EQ(rowSample(block, 0, 0), 32768);   // colour samples stay
    EXPECT_EQ(rowSample(block, 0, 1), 5);
    // Model 3 has no infrared channel: nothing changes.
    auto same = referenceBlock({1, 0, 0, 3}, {{0, {32768, 5, 6, 32768}}});
    BrindleProfile().PrepareInfraredReference(same);
    EXPECT_EQ(rowSample(same, 0, 3), 32768);
}

TEST(BrindleProInfrared, RowsOfFinalScansAndPrescansAndTheCrosstalk) {
    const auto block = referenceBlock({99, 0, 0, 199}, {{4712, {10, 11, 12, 13}}, {4720, {30, 31, 32, 33}},
                                                        {4724, {1, 2, 3, 4}}, {4725, {5, 6, 7, 8}},
                                                        {4726, {9, 10, 11, 12}}, {4727, {13, 14, 15, 16}}});
    BrindleProProfile m8;
    // Thirty-two entries make four quarters of eight, one for each channel. A row may be shorter
    // than its quarter, but the next channel still starts at a multiple of eight.
    std::vector<std::uint16_t> rows(4 * 8, 0xEEEE);

    // Final scan at the base resolution: the window's own pixels, counted from the far edge.
    BaseScanParams p{};
    p.scanType = BASE_SCAN_FINAL;
    p.filmFormat = FORMAT_35MM;
    p.filmType = 5;
    p.resolution = 4800;
    p.pixelsPerLine = 4;
    for (double& e : p.exposure) e = 1.0;
    auto result = m8.PrepareInfraredRow(p, block, rows);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->length, 4u);
    // (199 + 1) × 1.2 / ((99 + 1) × 4.8) = 240 / 480 = 0.5, from the infrared and red base values.
    EXPECT_DOUBLE_EQ(result->crosstalk, 200 * 1.2 / (100 * 4.8));
    // The window starts at x 0 and is four pixels wide, so it covers the last four pixels of the
    // row, 4724 to 4727. Their red samples land in the first quarter in ascending order.
    EXPECT_EQ(std::vector<std::uint16_t>(rows.begin(), rows.begin() + 4), (std::vector<std::uint16_t>{1, 5, 9, 13}));
    // Infrared begins at 3 × 8 = 24, even though only four entries of each quarter are in use.
    EXPECT_EQ(std::vector<std::uint16_t>(rows.begin() + 24, rows.begin() + 28), (std::vector<std::uint16_t>{4, 8, 12, 16}));

    // Negative film raises the crosstalk by a tenth.
    p.filmType = 6;
    EXPECT_DOUBLE_EQ(m8.PrepareInfraredRow(p, block, rows)->crosstalk, 0.5 * 1.1);

    // Prescan at 600 dpi: step 8, each entry the mean of two samples a step apart; the window
    // (one pixel at x 1) starts ⌈8 × 2⌉ pixels from the far edge.
    p.scanType = BASE_SCAN_PRESCAN;
    p.resolution = 600;
    p.pixelsPerLine = 1;
    p.windowX = 1;
    result = m8.PrepareInfraredRow(p, block, rows);
    ASSERT_TRUE(result);
    // The window starts at 4728 − 16 = 4712, and the second sample is one step on at 4720. Red is
    // the mean of 10 and 30, which is 20; infrared gives 23 in the same way.
    EXPECT_EQ(rows[0], (10 + 30) / 2);
    EXPECT_EQ(rows[8 * 3], (13 + 33) / 2);

    // Rows that do not fit their quarter of the buffer are refused.
    p.pixelsPerLine = 9;
    // Nine entries would run into the next channel's quarter, since 32 / 4 is only 8. The limit is
    // the quarter, not the whole buffer.
    EXPECT_FALSE(m8.PrepareInfraredRow(p, block, rows));
}

TEST(BrindleProInfrared, CorrectionOfAMirroredLine) {
    BrindleProProfile m8;
    // Rows of two entries in quarters of 2: gains 1.0 and 2.0 (32768 / 32768 + 1).
    const std::vector<std::uint16_t> rows{0, 32768, 0, 32768, 0, 32768, 0, 32768};
    std::vector<std::uint16_t> line{100, 200, 300, 1000, 40000, 50, 60, 70};
    // The second argument pair is the crosstalk share of 0.5 and the row length of 2. The line is
    // corrected in place, with four interleaved samples for each of its two pixels.
    m8.CorrectInfrared(line, rows, InfraredRows{0.5, 2});
    // Pixel 0 meets entry 1 (gain 2), pixel 1 entry 0 (gain 1).
    EXPECT_EQ(line, (std::vector<std::uint16_t>{200, 400, 600, (1000 - 50) * 2, 40000, 50, 60, 0}));
}

} // namespace
} // namespace pexora::devicelayer
