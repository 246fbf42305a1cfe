/*
 * Holds the constants of the built-in RGB spaces and puts them to two uses. One fills a conversion
 * side directly, with its matrix and three curve tables; the other writes the same colorants and
 * gamma into a new ICC profile and returns its bytes. Both look the space up by code first and
 * return COLOUR_BAD_STATE for an unknown one before touching their outputs. Profile generation
 * works through the caller's ProfileState, which ends up discarded on success and failure alike.
 */
#include "colour/engine/builtin_spaces.h"

#include <algorithm>
#include <string>

#include "colour/core/fixed_point.h"
#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

constexpr double kGamma22 = 2.2;
constexpr double kGamma18 = 1.8;

// Shared by codes 17 and 26. The rows add up to 0.9642, 1.0 and 0.8250, close to the D50 white, as
// D50-adapted colorants should.
constexpr Matrix3 kAdobeRgb = {{{0.6097, 0.2053, 0.1492}, {0.3111, 0.6257, 0.0632}, {0.0195, 0.0609, 0.7446}}};

// The last number is an illuminant code looked up in kIlluminants, not an index into it.
constexpr std::array<BuiltInSpace, 10> kSpaces = {{
    {17, "AdobeRGB1998", kAdobeRgb, kGamma22, 2},
    {18, "AppleRGB", {{{0.4755, 0.3397, 0.149}, {0.2552, 0.6726, 0.0723}, {0.0184, 0.1133, 0.6931}}}, kGamma18, 2},
    {19, "CIERGB", {{{0.4869, 0.3064, 0.171}, {0.1747, 0.8248, 0.0006}, {-0.0013, 0.017, 0.8092}}}, kGamma22, 7},
    {20, "ColorMatchRGB", {{{0.5032, 0.3213, 0.1397}, {0.2716, 0.659, 0.0694}, {0.024, 0.1089, 0.692}}}, kGamma18, 1},
    {21, "NTSC1953", {{{0.6344, 0.1852, 0.1446}, {0.311, 0.5916, 0.0974}, {-0.0012, 0.0556, 0.7705}}}, kGamma22, 9},
    {22, "PAL", {{{0.4552, 0.3676, 0.1414}, {0.2323, 0.7078, 0.0599}, {0.0145, 0.1049, 0.7055}}}, kGamma22, 2},
    {23, "SMPTE_C", {{{0.4163, 0.3932, 0.1547}, {0.2217, 0.7033, 0.075}, {0.0136, 0.0913, 0.7199}}}, kGamma22, 2},
    {24, "sRGB", {{{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}}}, kGamma22, 2},
    {25, "WideGamutRGB", {{{0.7165, 0.101, 0.1467}, {0.2587, 0.7247, 0.0166}, {0.0, 0.0512, 0.7737}}}, kGamma22, 1},
    {26, "SMPTE 240M", kAdobeRgb, kGamma22, 2},
}};

// Singled out because prepareBuiltInSide gives this space the piecewise sRGB curve; its table
// gamma of 2.2 is what a generated profile carries.
constexpr std::int32_t kSrgb = 24;

struct Illuminant {
    std::int32_t code;
    std::array<double, 3> white;
};
// Order matters: illuminantWhite falls back to the second entry by position.
constexpr std::array<Illuminant, 4> kIlluminants = {{
    {1, {0.9643, 1.0, 0.8251}},   // D50
    {2, {0.9505, 1.0, 1.0891}},   // D65
    {7, {1.0, 1.0, 1.0}},         // E
    {9, {0.9807, 1.0, 1.1818}},   // C
}};

} // namespace

// The pointer refers to the constant table, so it stays valid and must not be freed.
const BuiltInSpace* builtInSpace(std::int32_t code) {
    auto it = std::find_if(kSpaces.begin(), kSpaces.end(), [&](const BuiltInSpace& s) { return s.code == code; });
    return it == kSpaces.end() ? nullptr : &*it;
}

std::array<double, 3> illuminantWhite(std::int32_t code) {
    auto it = std::find_if(kIlluminants.begin(), kIlluminants.end(), [&](const Illuminant& i) { return i.code == code; });
    return it == kIlluminants.end() ? kIlluminants[1].white : it->white;
}

ColourStatus prepareBuiltInSide(ConversionSide& side, std::int32_t code) {
    const BuiltInSpace* space = builtInSpace(code);
    if (!space) return COLOUR_BAD_STATE;
    side.channels = 3;
    side.pcsChannels = 3;
    side.colourSpace = fourCC("RGB ");
    side.pcs = static_cast<std::int32_t>(sig::XYZ);
    side.illuminant = space->illuminant;
    side.colorants = space->colorants;
    side.whitePoint = illuminantWhite(space->illuminant);
    side.blackPoint = {0.0, 0.0, 0.0};
    // Runs after the colorants and white are set. On failure the side is left partly filled, with
    // its curves unchanged.
    if (ColourStatus s = prepareMatrix(side); s != COLOUR_OK) return s;
    // An input side goes from device to linear values; any other direction needs the inverse
    // curve.
    const auto direction = side.direction == SideDirection::Input ? CurveDirection::Forward : CurveDirection::Inverse;
    for (CurveRecord& curve : side.curves)
        curve = code == kSrgb ? srgbCurveTable(direction) : gammaCurveTable(space->gamma, direction);
    return COLOUR_OK;
}

ColourStatus generateBuiltInProfile(ProfileState& profile, std::int32_t code, const GeneratedProfileText* text,
                                    std::vector<std::uint8_t>& image) {
    const BuiltInSpace* space = builtInSpace(code);
    if (!space) return COLOUR_BAD_STATE;
    std::string description = std::string(space->name) + " (Tavenor Co.,Ltd.)";
    std::string copyright(kGeneratedCopyright);
    std::uint32_t model = 0;
    if (text) {
        model = static_cast<std::uint32_t>(text->deviceModel);
        // A text the caller leaves out keeps the default.
        if (text->description) description = text->description;
        if (text->copyright) copyright = text->copyright;
    }

    const IccCreateRecord record{sig::mntr, sig::msft, model, fourCC("RGB "), sig::XYZ};
    // From here each step runs only while s is COLOUR_OK, so the first error skips the rest and is
    // the one returned.
    ColourStatus s = profile.create(nullptr, &record);
    // Colorants are stored by rows X, Y, Z, while a tag wants one primary's XYZ, hence the column.
    // For sRGB red this is 0.4361, 0.2225, 0.0139.
    auto column = [&](std::size_t c) {
        return std::array<double, 3>{space->colorants[0][c], space->colorants[1][c], space->colorants[2][c]};
    };
    const std::uint16_t gamma = doubleToFixed16(space->gamma, sig::sf16);
    const auto white = illuminantWhite(space->illuminant);
    if (s == COLOUR_OK) s = profile.setCopyright(copyright.c_str());
    if (s == COLOUR_OK) s = profile.setDescription(description.c_str());
    if (s == COLOUR_OK) s = profile.setXyz(sig::rXYZ, column(0).data());
    if (s == COLOUR_OK) s = profile.setXyz(sig::gXYZ, column(1).data());
    if (s == COLOUR_OK) s = profile.setXyz(sig::bXYZ, column(2).data());
    // A count of 1 marks the entry as a gamma instead of a sampled curve.
    if (s == COLOUR_OK) s = profile.setCurve(sig::rTRC, 1, &gamma);
    if (s == COLOUR_OK) s = profile.setCurve(sig::gTRC, 1, &gamma);
    if (s == COLOUR_OK) s = profile.setCurve(sig::bTRC, 1, &gamma);
    if (s == COLOUR_OK) s = profile.setXyz(sig::wtpt, white.data());
    std::uint32_t size = 0;
    const void* bytes = nullptr;
    if (s == COLOUR_OK) s = profile.serialise(&size, &bytes);
    if (s == COLOUR_OK) {
        // Copied before discard closes the profile behind the pointer. On an error image keeps its
        // old content.
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        image.assign(begin, begin + size);
    }
    profile.discard();
    return s;
}

} // namespace pexora::colour
