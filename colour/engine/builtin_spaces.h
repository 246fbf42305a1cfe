// The ten built-in RGB working spaces: their primaries, gamma and white, the preparation of a
// conversion side from one, and the ICC monitor profile that describes one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "colour/core/profile_state.h"
#include "colour/engine/conversion_side.h"
#include "pexora/colour_records.h"

namespace pexora::colour {

struct BuiltInSpace {
    std::int32_t code;
    std::string_view name;
    Matrix3 colorants;          // rows X, Y, Z; columns red, green, blue (D50-adapted)
    double gamma;
    std::int32_t illuminant;    // IlluminantCode
};

// The space of a code 17-26, or null.
const BuiltInSpace* builtInSpace(std::int32_t code);

// The white point of an IlluminantCode (1 D50, 2 D65, 7 E, 9 C); D65 for any other.
std::array<double, 3> illuminantWhite(std::int32_t code);

// Prepares a side (its direction already set) from a code 17-26; 1 for another code, 3 for a
// matrix that cannot be inverted.
ColourStatus prepareBuiltInSide(ConversionSide& side, std::int32_t code);

// The maker's copyright line written into generated profiles without texts of their own.
inline constexpr std::string_view kGeneratedCopyright = "Copyright (c) Tavenor Co.,Ltd. All rights reserved.";

// Builds the version 2.2 monitor profile of a code 17-26 through the one profile state (which
// it closes) into `image`. 1 for another code.
ColourStatus generateBuiltInProfile(ProfileState& profile, std::int32_t code, const GeneratedProfileText* text,
                                    std::vector<std::uint8_t>& image);

} // namespace pexora::colour
