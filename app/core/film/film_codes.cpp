/*
 * Translates film formats, film types and glass flags between the programs' four-character codes,
 * the scanner library's bits and mode codes, and the table and string ids. The constant tables
 * hold the pairs and the functions search them from the front, falling back to a fixed answer for
 * a code that is not listed. Encoding and decoding use separate tables because several codes share
 * one bit, so a value does not always survive the round trip. Only the negative and colour tests
 * on film types may consult a scanner, and only for 'Auto'.
 */
#include "app/core/film/film_codes.h"

#include <algorithm>
#include <array>

namespace pexora::core {

using namespace film;

namespace {

// The scanner library's mode codes of the four medium-format types carry this bit when the
// program's glass flag is 0 (holder used with its glass). The shared records header names the
// same bit from the device's side; the program only ever sets it for glass flag 0.
constexpr FilmModeCode kMediumGlassBit = 0x10000;
// These are the medium-format modes with the glass bit added; the lookup tables below match whole
// values, so each combination needs its own constant.
constexpr FilmModeCode kColourNegativeGlass = FILM_MODE_COLOUR_NEGATIVE | kMediumGlassBit;
constexpr FilmModeCode kColourPositiveGlass = FILM_MODE_COLOUR_POSITIVE | kMediumGlassBit;
constexpr FilmModeCode kMonoNegativeGlass = FILM_MODE_MONO_NEGATIVE | kMediumGlassBit;
constexpr FilmModeCode kMonoPositiveGlass = FILM_MODE_MONO_POSITIVE | kMediumGlassBit;

struct FormatEntry {
    FilmFormatCode code;
    FilmFormatBit bit;
    std::string_view jobExtension;
    int nameId;
};

// Bits and job extensions repeat: 'Mcro', for example, shares its bit with '35mm' and its
// extension with 'B690'. Neither can therefore identify a format by itself. The kNone row must
// stay, because FilmFormatNameId uses it for unknown codes without testing for null.
constexpr std::array<FormatEntry, 15> kFormats{{
    {k35mm, FILM_FORMAT_35MM, "135", 208},
    {kAps, FILM_FORMAT_APS, "APS", 216},
    {kApsSleeve, FILM_FORMAT_35MM, "APS", 220},
    {kB645, FILM_FORMAT_645, "645", 209},
    {kB660, FILM_FORMAT_6X6, "660", 210},
    {kB670, FILM_FORMAT_6X7, "670", 211},
    {kB680, FILM_FORMAT_6X8, "680", 212},
    {kB690, FILM_FORMAT_6X9, "690", 213},
    {kUniA, FILM_FORMAT_UNIVERSAL_A, "UNA", 214},
    {kUniB, FILM_FORMAT_UNIVERSAL_B, "690", 215},
    {k16mm, FILM_FORMAT_35MM, "016", 223},
    {kPreparation, FILM_FORMAT_35MM, "135", 221},
    {kSlideFeeder, FILM_FORMAT_35MM, "135", 224},
    {kMicro, FILM_FORMAT_35MM, "690", 222},
    {kNone, FILM_FORMAT_35MM, "", 217},
}};

// Format bits that read back as a format of their own; every other bit reads as '35mm'.
constexpr std::array<std::pair<FilmFormatBit, FilmFormatCode>, 8> kFormatsByBit{{
    {FILM_FORMAT_645, kB645},
    {FILM_FORMAT_6X6, kB660},
    {FILM_FORMAT_6X7, kB670},
    {FILM_FORMAT_6X8, kB680},
    {FILM_FORMAT_6X9, kB690},
    {FILM_FORMAT_APS, kAps},
    {FILM_FORMAT_UNIVERSAL_B, kUniB},
    {FILM_FORMAT_UNIVERSAL_A, kUniA},
}};

struct TypeEntry {
    FilmTypeCode code;
    FilmModeCode mode;
    bool glassMatters;   // a medium format used with its glass adds kMediumGlassBit
    FilmTypeId id;
};

// Searched by code when encoding and by id in FilmTypeFromId, so both columns must stay free of
// duplicates, or the later row is never found.
constexpr std::array<TypeEntry, 7> kTypes{{
    {kAuto, FILM_MODE_AUTO, false, kIdAuto},
    {kColourNegative, FILM_MODE_COLOUR_NEGATIVE, true, kIdColourNegative},
    {kColourPositive, FILM_MODE_COLOUR_POSITIVE, true, kIdColourPositive},
    {kMonoNegative, FILM_MODE_MONO_NEGATIVE, true, kIdMonoNegative},
    {kMonoPositive, FILM_MODE_MONO_POSITIVE, true, kIdMonoPositive},
    {kMonoExtra, FILM_MODE_ELECTRON_MICROSCOPE, false, kIdMonoExtra},
    {kColourExtra, FILM_MODE_MICROSCOPE, false, kIdColourExtra},
}};

// Mode codes read back into film types; everything else reads as 'MPos'.
constexpr std::array<std::pair<FilmModeCode, FilmTypeCode>, 13> kTypesByMode{{
    {0, kColourNegative},
    {FILM_MODE_COLOUR_NEGATIVE, kColourNegative},
    {kColourNegativeGlass, kColourNegative},
    {FILM_MODE_COLOUR_POSITIVE, kColourPositive},
    {kColourPositiveGlass, kColourPositive},
    {FILM_MODE_COLOUR_RAW, kColourPositive},
    {FILM_MODE_MONO_NEGATIVE, kMonoNegative},
    {kMonoNegativeGlass, kMonoNegative},
    {FILM_MODE_MONO_POSITIVE, kMonoPositive},
    {kMonoPositiveGlass, kMonoPositive},
    {FILM_MODE_MICROSCOPE, kColourExtra},
    {FILM_MODE_ELECTRON_MICROSCOPE, kMonoExtra},
    {FILM_MODE_AUTO, kAuto},
}};

constexpr std::array<FilmModeCode, 4> kWithGlassModes{
    kColourPositiveGlass, kColourNegativeGlass,
    kMonoPositiveGlass, kMonoNegativeGlass};

constexpr std::array<FilmModeCode, 5> kColourModes{
    FILM_MODE_COLOUR_POSITIVE, FILM_MODE_COLOUR_NEGATIVE, FILM_MODE_MICROSCOPE,
    kColourPositiveGlass, kColourNegativeGlass};

// Electron-microscope film counts as negative by its mode code, while IsNegativeFilmType answers
// false for kMonoExtra, so the two tests are not interchangeable.
constexpr std::array<FilmModeCode, 5> kNegativeModes{
    FILM_MODE_COLOUR_NEGATIVE, FILM_MODE_MONO_NEGATIVE, FILM_MODE_ELECTRON_MICROSCOPE,
    kColourNegativeGlass, kMonoNegativeGlass};

template <typename Table, typename Key>
bool contains(const Table& table, Key key) {
    return std::find(table.begin(), table.end(), key) != table.end();
}

// Null for an unknown code; otherwise a pointer into the constant table, valid for the whole run.
const FormatEntry* findFormat(FilmFormatCode code) {
    auto it = std::find_if(kFormats.begin(), kFormats.end(), [code](const auto& e) { return e.code == code; });
    return it == kFormats.end() ? nullptr : &*it;
}

const TypeEntry* findType(FilmTypeCode code) {
    auto it = std::find_if(kTypes.begin(), kTypes.end(), [code](const auto& e) { return e.code == code; });
    return it == kTypes.end() ? nullptr : &*it;
}

// 'Auto' stands for what the scanner found in the cartridge.
FilmTypeCode resolveAuto(FilmTypeCode type, FilmTypeDetector* scanner) {
    if (type != kAuto) return type;
    // Without a scanner 'Auto' stays 'Auto', which matches none of the types the callers compare
    // with, so their answer is false.
    return scanner ? scanner->GetDetectedFilmType(false) : type;
}

} // namespace

std::string FourCCText(std::int32_t code) {
    // Shifting the unsigned value keeps the sign bit out of it, and each cast keeps the low eight
    // bits: 0x33356D6D gives 0x33, 0x35, 0x6D, 0x6D, which is "35mm". Trailing spaces stay in the
    // text.
    const auto bits = static_cast<std::uint32_t>(code);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}

FilmFormatBit GetFilmFormatBit(FilmFormatCode format) {
    const FormatEntry* entry = findFormat(format);
    return entry ? entry->bit : FILM_FORMAT_35MM;
}

FilmFormatCode FilmFormatFromBit(FilmFormatBit bit) {
    // Not a full inverse of GetFilmFormatBit: '16mm' is encoded as FILM_FORMAT_35MM, which is not
    // in this table and so comes back as '35mm'.
    for (const auto& [formatBit, code] : kFormatsByBit)
        if (formatBit == bit) return code;
    return k35mm;
}

bool IsMediumFormat(FilmFormatCode format) {
    // The universal formats 'UniA' and 'UniB' are left out, so GetFilmModeCode never adds the
    // glass bit for them.
    return format == kB645 || format == kB660 || format == kB670 || format == kB680 || format == kB690;
}

int FilmFormatNameId(FilmFormatCode format) {
    const FormatEntry* entry = findFormat(format);
    return entry ? entry->nameId : findFormat(kNone)->nameId;
}

std::string_view JobExtension(FilmFormatCode format) {
    const FormatEntry* entry = findFormat(format);
    return entry ? entry->jobExtension : std::string_view{};
}

FilmModeCode GetFilmModeCode(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    const TypeEntry* entry = findType(type);
    if (!entry) return FILM_MODE_MONO_POSITIVE;
    // All three conditions must hold. 'B645' with flag 0 and 'CNeg' gives
    // FILM_MODE_COLOUR_NEGATIVE plus 0x10000; '35mm' with the same flag and type gives the plain
    // mode, which GlassFlagFromModeCode then reads back as 1.
    if (entry->glassMatters && IsMediumFormat(format) && glassFlag == kWithGlass)
        return entry->mode | kMediumGlassBit;
    return entry->mode;
}

FilmTypeCode FilmTypeFromModeCode(FilmModeCode mode) {
    // Mode codes with and without the glass bit give the same type, so the glass flag has to be
    // read separately with GlassFlagFromModeCode. Mode 0 reads as 'CNeg', not as the fallback.
    for (const auto& [code, type] : kTypesByMode)
        if (code == mode) return type;
    return kMonoPositive;
}

std::int32_t GlassFlagFromModeCode(FilmModeCode mode) {
    return contains(kWithGlassModes, mode) ? kWithGlass : kWithoutGlass;
}

FilmTypeCode FilmTypeFromId(FilmTypeId id) {
    // An id outside the table gives 'MPos', the same fallback as FilmTypeIdFromType uses for
    // unknown codes.
    for (const auto& entry : kTypes)
        if (entry.id == id) return entry.code;
    return kMonoPositive;
}

FilmTypeId FilmTypeIdFromType(FilmTypeCode type) {
    const TypeEntry* entry = findType(type);
    return entry ? entry->id : kIdMonoPositive;
}

bool IsNegativeFilmType(FilmTypeCode type, FilmTypeDetector* scanner) {
    // Resolving comes first, so an 'Auto' frame is judged by the detected film; the caller's own
    // type is not changed.
    type = resolveAuto(type, scanner);
    return type == kColourNegative || type == kMonoNegative;
}

bool IsColorFilmType(FilmTypeCode type, FilmTypeDetector* scanner) {
    type = resolveAuto(type, scanner);
    return type == kColourNegative || type == kColourPositive || type == kColourExtra;
}

// Compares the exact mode code and asks no scanner, so automatic mode, which the table does not
// list, is answered false here.
bool IsColorModeCode(FilmModeCode mode) { return contains(kColourModes, mode); }

bool IsNegativeModeCode(FilmModeCode mode) { return contains(kNegativeModes, mode); }

} // namespace pexora::core
