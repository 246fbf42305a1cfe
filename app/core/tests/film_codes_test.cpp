/*
 * Checks the film code mappings in both directions: four-character formats and types, the scanner
 * library's format bits and mode codes, film type ids, job extensions and name ids. Tables of
 * cases run through loops that name the failing case. Several mappings lose information, so the
 * value expected on the way back is written out instead of assumed equal to the input. StubScanner
 * supplies the detected type where an automatic film type has to be resolved.
 */
#include "app/core/film/film_codes.h"

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

using namespace film;

// The first letter sits in the highest byte: '3', '5', 'm', 'm' are 0x33, 0x35, 0x6D, 0x6D. A
// three-letter code is padded with a space, hence the final 0x20 of kAps, and FourCCText keeps it.
TEST(FilmCodes, FourCharacterCodesSpellTheirTextFromTheHighByteDown) {
    EXPECT_EQ(k35mm, 0x33356D6D);
    EXPECT_EQ(kAps, 0x41505320);
    EXPECT_EQ(FourCCText(kSlideFeeder), "SDF ");
    EXPECT_EQ(FourCCText(kNone), "N/A ");
}

// Film format, glass flag and film type to the library's codes and back again.
struct RoundTrip {
    FilmFormatCode format;
    std::int32_t glass;
    FilmTypeCode type;
    FilmFormatBit bit;
    // Colour negative is 6 and glass adds 0x10000, so kB660 with glass gives 0x10006. The codes
    // 256 and 0x20000 carry no glass bit even for a medium format with glass.
    FilmModeCode mode;
    // Differs from format where several formats share a bit: kMicro goes out as bit 1 and comes
    // back as k35mm.
    FilmFormatCode formatBack;
    std::int32_t glassBack;
    FilmTypeCode typeBack;
};

TEST(FilmCodes, FormatAndTypeGoToTheLibraryCodesAndBack) {
    const RoundTrip cases[] = {
        {kB660, kWithoutGlass, kColourNegative, 4, 6, kB660, kWithoutGlass, kColourNegative},
        {kB660, kWithGlass, kColourNegative, 4, 0x10006, kB660, kWithGlass, kColourNegative},
        {kB645, kWithGlass, kColourPositive, 2, 0x10005, kB645, kWithGlass, kColourPositive},
        {kB670, kWithGlass, kMonoNegative, 8, 0x1000A, kB670, kWithGlass, kMonoNegative},
        {kB690, kWithGlass, kMonoPositive, 32, 0x10009, kB690, kWithGlass, kMonoPositive},
        {kB680, kWithGlass, kColourExtra, 16, 256, kB680, kWithoutGlass, kColourExtra},
        // Only the five medium formats look at the glass flag.
        {kUniB, kWithGlass, kMonoPositive, 128, 9, kUniB, kWithoutGlass, kMonoPositive},
        {kUniA, kWithGlass, kMonoExtra, 256, 512, kUniA, kWithoutGlass, kMonoExtra},
        {kAps, kWithGlass, kAuto, 64, 0x20000, kAps, kWithoutGlass, kAuto},
        {kB645, kWithGlass, kAuto, 2, 0x20000, kB645, kWithoutGlass, kAuto},
        {k35mm, kWithoutGlass, kColourPositive, 1, 5, k35mm, kWithoutGlass, kColourPositive},
        // Formats without a bit of their own read back as '35mm'.
        {kSlideFeeder, kWithoutGlass, kColourNegative, 1, 6, k35mm, kWithoutGlass, kColourNegative},
        {kApsSleeve, kWithoutGlass, kColourNegative, 1, 6, k35mm, kWithoutGlass, kColourNegative},
        {k16mm, kWithoutGlass, kMonoNegative, 1, 10, k35mm, kWithoutGlass, kMonoNegative},
        {kPreparation, kWithoutGlass, kColourExtra, 1, 256, k35mm, kWithoutGlass, kColourExtra},
        {kMicro, kWithoutGlass, kMonoExtra, 1, 512, k35mm, kWithoutGlass, kMonoExtra},
        {FourCC("XXXX"), kWithGlass, FourCC("Junk"), 1, 9, k35mm, kWithoutGlass, kMonoPositive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FourCCText(c.format) + " glass " + std::to_string(c.glass) + " " + FourCCText(c.type));
        EXPECT_EQ(GetFilmFormatBit(c.format), c.bit);
        EXPECT_EQ(GetFilmModeCode(c.format, c.glass, c.type), c.mode);
        EXPECT_EQ(FilmFormatFromBit(c.bit), c.formatBack);
        EXPECT_EQ(GlassFlagFromModeCode(c.mode), c.glassBack);
        EXPECT_EQ(FilmTypeFromModeCode(c.mode), c.typeBack);
    }
}

TEST(FilmCodes, ModeCodesReadBackAsTheirFilmTypes) {
    const std::pair<FilmModeCode, FilmTypeCode> cases[] = {
        {0, kColourNegative}, {1024, kColourPositive}, {0x10000, kMonoPositive},
        {7, kMonoPositive},   {-1, kMonoPositive},     {0x20000, kAuto},
    };
    for (const auto& [mode, type] : cases) EXPECT_EQ(FilmTypeFromModeCode(mode), type) << mode;
    // 0 has no bit set and 3 has two, 1 and 2. Neither is a single format's bit, so both give the
    // 35 mm default.
    EXPECT_EQ(FilmFormatFromBit(0), k35mm);
    EXPECT_EQ(FilmFormatFromBit(3), k35mm);
}

// These sets are narrower than what FilmTypeFromModeCode reads: 0 and 1024 decode to colour types
// there but count as neither colour nor negative here. 512 counts as negative, although
// IsNegativeFilmType answers false for kMonoExtra, so the two kinds of test are not
// interchangeable.
TEST(FilmCodes, ModeCodeTestsCountTheirOwnSets) {
    struct Case { FilmModeCode mode; bool colour; bool negative; };
    const Case cases[] = {
        {5, true, false},       {6, true, true},        {256, true, false},  {0x10005, true, false},
        {0x10006, true, true},  {9, false, false},      {10, false, true},   {512, false, true},
        {0x1000A, false, true}, {0x20000, false, false}, {1024, false, false}, {0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsColorModeCode(c.mode), c.colour) << c.mode;
        EXPECT_EQ(IsNegativeModeCode(c.mode), c.negative) << c.mode;
    }
}

TEST(FilmCodes, FilmTypeIdsAndTypesMapBothWays) {
    const std::pair<FilmTypeId, FilmTypeCode> ids[] = {
        {101, kAuto}, {102, kColourNegative}, {103, kColourPositive}, {104, kMonoNegative},
        {105, kMonoPositive}, {106, kMonoExtra}, {107, kColourExtra},
    };
    for (const auto& [id, type] : ids) {
        EXPECT_EQ(FilmTypeFromId(id), type) << id;
        EXPECT_EQ(FilmTypeIdFromType(type), id) << id;
    }
    // Unknown input ends at the same pair in both directions: id 0 gives kMonoPositive, and an
    // unknown type gives that type's id, 105.
    EXPECT_EQ(FilmTypeFromId(0), kMonoPositive);
    EXPECT_EQ(FilmTypeIdFromType(FourCC("Junk")), 105);
}

TEST(FilmCodes, JobExtensionsAndNameIds) {
    const std::tuple<FilmFormatCode, std::string_view, int> cases[] = {
        {k35mm, "135", 208},  {kPreparation, "135", 221}, {kSlideFeeder, "135", 224}, {kAps, "APS", 216},
        {kApsSleeve, "APS", 220}, {kB645, "645", 209}, {kB660, "660", 210}, {kB670, "670", 211},
        {kB680, "680", 212},  {kB690, "690", 213},        {kUniB, "690", 215},       {kMicro, "690", 222},
        {kUniA, "UNA", 214},  {k16mm, "016", 223},        {kNone, "", 217},          {FourCC("XXXX"), "", 217},
    };
    // Extensions are shared, "690" by kB690, kUniB and kMicro, so an extension cannot be turned
    // back into a format.
    for (const auto& [format, extension, nameId] : cases) {
        EXPECT_EQ(JobExtension(format), extension) << FourCCText(format);
        EXPECT_EQ(FilmFormatNameId(format), nameId) << FourCCText(format);
    }
}

// A scanner that reports a fixed detected film type and counts how it was asked.
class StubScanner : public FilmTypeDetector {
public:
    explicit StubScanner(FilmTypeCode detected) : detected_(detected) {}
    FilmTypeCode GetDetectedFilmType(bool refresh) override {
        // Stays true once any call has asked for a refresh, so a later call without one cannot
        // hide it.
        refreshed_ = refreshed_ || refresh;
        return detected_;
    }
    bool refreshed() const { return refreshed_; }

private:
    FilmTypeCode detected_;
    bool refreshed_ = false;
};

TEST(FilmCodes, FilmTypeTestsResolveAutoThroughTheScannersDetectedType) {
    struct Case { FilmTypeCode type; FilmTypeCode detected; bool negative; bool colour; };
    // For types other than kAuto the detected type is one that would change at least one answer,
    // so a test that wrongly consulted the scanner fails. A scanner that itself reports kAuto
    // resolves nothing: both answers are false.
    const Case cases[] = {
        {kColourNegative, kMonoPositive, true, true},
        {kMonoNegative, kColourPositive, true, false},
        {kColourPositive, kColourNegative, false, true},
        {kColourExtra, kColourNegative, false, true},
        {kMonoExtra, kColourNegative, false, false},
        {kMonoPositive, kColourNegative, false, false},
        {FourCC("Junk"), kColourNegative, false, false},
        {kAuto, kColourNegative, true, true},
        {kAuto, kMonoNegative, true, false},
        {kAuto, kColourPositive, false, true},
        {kAuto, kMonoPositive, false, false},
        {kAuto, kAuto, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FourCCText(c.type) + " detected " + FourCCText(c.detected));
        StubScanner scanner(c.detected);
        EXPECT_EQ(IsNegativeFilmType(c.type, &scanner), c.negative);
        EXPECT_EQ(IsColorFilmType(c.type, &scanner), c.colour);
        EXPECT_FALSE(scanner.refreshed());
    }
    // Without a scanner kAuto cannot be resolved, and both tests must answer false instead of
    // using the null pointer.
    EXPECT_FALSE(IsNegativeFilmType(kAuto, nullptr));
    EXPECT_FALSE(IsColorFilmType(kAuto, nullptr));
}

} // namespace
} // namespace pexora::core
