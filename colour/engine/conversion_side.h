// One prepared side of a conversion: device samples to PCS samples (input side) or back
// (output side), either through a colorant matrix with three tone curves or through a lut
// (input curves, colour look-up table, output curves).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "colour/core/icc_tags.h"
#include "colour/core/tone_curve.h"
#include "pexora/colour_records.h"

namespace pexora::colour {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using MatrixFixed = std::array<std::array<std::int32_t, 3>, 3>;
using Xyz16 = std::array<std::uint16_t, 3>;

// pcs of a side that waits for its profile bytes, and of a side when no conversion exists.
inline constexpr std::int32_t kPcsWaiting = -1;
inline constexpr std::int32_t kPcsNone = 0;

enum class SideDirection : std::int32_t { Output = 0, Input = 1 };

struct ConversionSide {
    explicit ConversionSide(SideDirection d = SideDirection::Input) : direction(d) {}

    SideDirection direction;
    std::uint8_t channels = 3;       // device samples per pixel
    std::uint8_t pcsChannels = 3;    // PCS samples per pixel
    std::uint32_t deviceClass = 0;   // 'scnr', 'mntr', 'prtr'; 0 for a built-in space
    std::array<double, 3> whitePoint{};
    std::array<double, 3> blackPoint{};
    Matrix3 colorants{};             // rows X, Y, Z; columns red, green, blue (output: inverse)
    Xyz16 whiteXYZ16{}, blackXYZ16{}, whiteLab16{}, blackLab16{};
    MatrixFixed colorantsFixed{};    // s15Fixed16
    std::array<CurveRecord, 3> curves;
    std::vector<CurveRecord> lutInputCurves;
    LutTag lut;                      // no CLUT unless the side evaluates through a lut
    std::vector<CurveRecord> lutOutputCurves;
    std::int32_t illuminant = 2;
    std::uint32_t colourSpace = 0;
    std::int32_t pcs = kPcsNone;
    std::vector<std::uint8_t> profileBytes;

    bool hasMatrix = false;          // colorants and tone curves were read or built
    bool hasLut() const { return !lut.clut.empty(); }
    bool ready() const { return pcs != kPcsWaiting && pcs != kPcsNone; }
};

// Makes the side's matrix ready once its colorants and white point are set: the colorant
// rows scaled so that (1, 1, 1) maps to the white point, the output side's matrix inverted
// (3 when a pivot is below 1e-6), the fixed-point copy and the 16-bit white and black points.
ColourStatus prepareMatrix(ConversionSide& side);

// The white and black points in the 16-bit PCS encodings.
void prepareWhiteAndBlack(ConversionSide& side);

// A white point every component of which is positive and still nonzero as XYZ16; anything else
// would be divided by.
bool whitePointUsable(const std::array<double, 3>& white);

// Gauss-Jordan inversion without row exchanges; false when a pivot is below 1e-6.
bool invertMatrix(Matrix3& m);
Matrix3 multiply(const Matrix3& a, const Matrix3& b);

// The CLUT interpolation alone over `pixels` pixels of a lut's input channels.
void interpolateLine(const LutTag& lut, const std::uint16_t* in, std::uint16_t* out, std::size_t pixels);

// Device to PCS over `pixels` pixels (input side). With a lut the device line is overwritten by
// the input-curve values. 1 for a lut side whose PCS the path cannot handle.
ColourStatus deviceToPcs(const ConversionSide& side, std::uint16_t* device, std::uint16_t* pcs,
                         std::size_t pixels);

// PCS to device over `pixels` pixels (output side); the PCS line is working storage.
ColourStatus pcsToDevice(const ConversionSide& side, std::uint16_t* pcs, std::uint16_t* device,
                         std::size_t pixels);

// One matrix that joins an input matrix side, an adaptation and an output matrix side, in
// units of 1/1024, and the line path through it.
struct FastPath {
    std::array<std::int32_t, 9> factors{};
    Matrix3 joined{};
};
FastPath buildFastPath(const ConversionSide& in, const Matrix3& adaptation, const ConversionSide& out);
void runFastPath(const FastPath& path, const ConversionSide& in, const ConversionSide& out,
                 const std::uint16_t* device, std::uint16_t* result, std::size_t pixels);

// Two matrix sides with the PCS copied between them, pixel by pixel without the PCS lines: the
// same samples as deviceToPcs followed by pcsToDevice.
struct MatrixPair {
    std::array<std::vector<std::uint16_t>, 3> outputByHighBits;
};
MatrixPair buildMatrixPair(const ConversionSide& out);
void runMatrixPair(const MatrixPair& pair, const ConversionSide& in, const ConversionSide& out,
                   const std::uint16_t* device, std::uint16_t* result, std::size_t pixels);

} // namespace pexora::colour
