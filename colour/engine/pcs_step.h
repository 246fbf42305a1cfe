// The step between the input side's PCS line and the output side's: a copy (mode 0), a Lab
// mapping of the input white onto the output white (mode 1), a chromatic adaptation of XYZ
// between the two white points (mode 2), and the same followed by the output black point
// subtracted (mode 4).
#pragma once

#include <cstdint>

#include "colour/engine/conversion_side.h"

namespace pexora::colour {

struct LabMapping {
    std::int32_t aShift = 0;            // Lab16 units
    std::int32_t bShift = 0;
    std::uint32_t lightnessRatio = 0;   // 16.16
    std::int32_t lightnessOffset = 0;
    std::int32_t hueOffset = 0;         // 65536 per turn
};

struct PcsStep {
    std::int32_t mode = 0;
    Matrix3 adaptation{};
    MatrixFixed adaptationFixed{};
    LabMapping lab;
};

// The cone-space adaptation from the input white to the output white (modes 2 and 4).
Matrix3 adaptationMatrix(const std::array<double, 3>& inWhite, const std::array<double, 3>& outWhite);

// The parameters of mode 1 from both sides' whiteLab16; both white L are nonzero.
LabMapping labMapping(const Xyz16& inWhiteLab, const Xyz16& outWhiteLab);

// Runs the step over `pixels` pixels. 1 for a mode or a PCS the step cannot handle.
ColourStatus runPcsStep(const PcsStep& step, const ConversionSide& in, const ConversionSide& out,
                        const std::uint16_t* source, std::uint16_t* target, std::size_t pixels);

} // namespace pexora::colour
