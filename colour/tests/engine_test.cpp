// The arithmetic of the conversion engine on hand-built sides: CLUT interpolation, the matrix
// and lut paths, the PCS steps and the built-in spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"
#include "colour/engine/builtin_spaces.h"
#include "colour/engine/clut.h"
#include "colour/engine/conversion_side.h"
#include "colour/engine/matrix_lines.h"
#include "colour/engine/pcs_step.h"

using namespace pexora::colour;

namespace {

constexpr std::int32_t kXyzPcs = static_cast<std::int32_t>(sig::XYZ);
constexpr std::int32_t kLabPcs = static_cast<std::int32_t>(sig::Lab);

std::uint16_t interpolate1(unsigned grid, const std::vector<std::uint16_t>& values, std::uint16_t in) {
    std::uint16_t out = 0;
    ClutInterpolator({1, 1, grid, values.data()}).pixel(&in, &out);
    return out;
}

// A lut side of three identity curves and a CLUT of g = 2 whose every value is `value`.
ConversionSide constantLutSide(SideDirection d, std::uint16_t value, std::int32_t pcs) {
    ConversionSide side(d);
    side.pcs = pcs;
    side.lut.inChannels = side.lut.outChannels = 3;
    side.lut.gridPoints = 2;
    side.lut.clut.assign(8 * 3, value);
    side.lutInputCurves.assign(3, gammaCurveTable(1.0, CurveDirection::Forward));
    side.lutOutputCurves.assign(3, gammaCurveTable(1.0, CurveDirection::Forward));
    return side;
}

ConversionSide matrixSide(SideDirection d, const std::array<double, 3>& white) {
    ConversionSide side(d);
    side.pcs = kXyzPcs;
    side.whitePoint = white;
    prepareWhiteAndBlack(side);
    for (auto& c : side.curves) c = gammaCurveTable(1.0, CurveDirection::Forward);
    return side;
}

} // namespace

TEST(Clut, InterpolationAtTheGridEdges) {
    // g = 17: 65535 falls into cell 15 with frac 4095, a mix of grid points 15 and 16 that is
    // almost all 16.
    std::vector<std::uint16_t> ramp(17);
    for (unsigned i = 0; i < 17; ++i) ramp[i] = static_cast<std::uint16_t>(std::min(65535u, i * 4096));
    EXPECT_EQ(interpolate1(17, ramp, 65535), 65534);
    EXPECT_EQ(interpolate1(17, ramp, 0), 0);
    EXPECT_EQ(interpolate1(17, ramp, 4096), 4096);   // exactly on grid point 1

    // g = 2: W is 65536; every input interpolates between the two grid points.
    EXPECT_EQ(interpolate1(2, {1000, 3000}, 32768), 2000);
    EXPECT_EQ(interpolate1(2, {1000, 3000}, 65535), 2999);
    EXPECT_EQ(interpolate1(2, {1000, 3000}, 0), 1000);
}

TEST(Clut, ThreeInputsBlendAllEightCorners) {
    // Output = the sum of the corner indices' bits weighted by position: trilinear on a linear
    // field is exact up to truncation.
    std::vector<std::uint16_t> clut(8);
    for (unsigned k = 0; k < 8; ++k) clut[k] = static_cast<std::uint16_t>(((k >> 2) & 1) * 30000 + ((k >> 1) & 1) * 20000 + (k & 1) * 10000);
    const std::uint16_t in[3] = {32768, 16384, 49152};   // first channel varies slowest
    std::uint16_t out = 0;
    ClutInterpolator({3, 1, 2, clut.data()}).pixel(in, &out);
    EXPECT_NEAR(out, 0.5 * 30000 + 0.25 * 20000 + 0.75 * 10000, 3);
}

TEST(Clut, EntryAddressing) {
    std::vector<std::uint16_t> clut(83521, 0);
    const std::uint16_t corner[4] = {16, 16, 16, 16};
    EXPECT_EQ(clutEntry({4, 1, 17, clut.data()}, corner) - clut.data(), 83520);
    const std::uint16_t outside[4] = {17, 0, 0, 0};
    EXPECT_EQ(clutEntry({4, 1, 17, clut.data()}, outside), nullptr);
    const std::uint16_t mid[3] = {1, 2, 3};
    std::vector<std::uint16_t> rgb(9 * 9 * 9 * 3);
    EXPECT_EQ(clutEntry({3, 3, 9, rgb.data()}, mid) - rgb.data(), (1 * 81 + 2 * 9 + 3) * 3);
}

TEST(MatrixPath, WhiteComesOutJustBelowTheWhitePointAndSumsSaturate) {
    ConversionSide side(SideDirection::Input);
    side.pcs = kXyzPcs;
    side.colorants = {{{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}}};
    side.whitePoint = {0.9505, 1.0, 1.0891};
    ASSERT_EQ(prepareMatrix(side), COLOUR_OK);
    for (auto& c : side.curves) c = gammaCurveTable(1.0, CurveDirection::Forward);
    std::uint16_t white[3] = {65535, 65535, 65535}, pcs[3] = {};
    ASSERT_EQ(deviceToPcs(side, white, pcs, 1), COLOUR_OK);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_LE(pcs[c], side.whiteXYZ16[c]);
        EXPECT_GE(pcs[c] + 4, side.whiteXYZ16[c]);
    }

    // A sum of exactly 2^33 gives 65535, not the 0 that 65536 would wrap to.
    side.colorantsFixed = {{{262144, 0, 0}, {0, 0, 0}, {-1, 0, 0}}};
    std::uint16_t half[3] = {32768, 0, 0};
    ASSERT_EQ(deviceToPcs(side, half, pcs, 1), COLOUR_OK);
    EXPECT_EQ(pcs[0], 65535);
    EXPECT_EQ(pcs[2], 0);   // negative sums give 0
}

TEST(MatrixPath, OutputInversionRoundTripsAndRefusesASingularMatrix) {
    ConversionSide in(SideDirection::Input), out(SideDirection::Output);
    ASSERT_EQ(prepareBuiltInSide(in, 17), COLOUR_OK);
    ASSERT_EQ(prepareBuiltInSide(out, 17), COLOUR_OK);
    std::uint16_t device[6] = {8000, 30000, 65000, 40000, 40000, 40000}, pcs[6], back[6];
    ASSERT_EQ(deviceToPcs(in, device, pcs, 2), COLOUR_OK);
    ASSERT_EQ(pcsToDevice(out, pcs, back, 2), COLOUR_OK);
    const std::uint16_t expected[6] = {8000, 30000, 65000, 40000, 40000, 40000};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], expected[i], 40) << i;

    Matrix3 zeroColumn = {{{0.5, 0.3, 0.0}, {0.2, 0.7, 0.0}, {0.01, 0.1, 0.0}}};
    EXPECT_FALSE(invertMatrix(zeroColumn));
    ConversionSide singular(SideDirection::Output);
    singular.colorants = {{{0.5, 0.3, 0.0}, {0.2, 0.7, 0.0}, {0.01, 0.1, 0.0}}};
    singular.whitePoint = {0.9642, 1.0, 0.8249};
    EXPECT_EQ(prepareMatrix(singular), COLOUR_SINGULAR_MATRIX);
}

TEST(LutPath, WhiteScalingOnBothSides) {
    // Input side: a CLUT X of 32768 becomes the white point's 31595.
    ConversionSide in = constantLutSide(SideDirection::Input, 32768, kXyzPcs);
    in.whiteXYZ16 = {31595, 32768, 27030};
    std::uint16_t device[3] = {0, 0, 0}, pcs[3] = {};
    ASSERT_EQ(deviceToPcs(in, device, pcs, 1), COLOUR_OK);
    EXPECT_EQ(pcs[0], 31595);
    EXPECT_EQ(pcs[1], 32768);

    // Output side: an X of 63190 over a white X of 31595 is 65536, limited to 65535 (not 0); a
    // CLUT that passes its first input through shows it.
    ConversionSide out = constantLutSide(SideDirection::Output, 0, kXyzPcs);
    out.whiteXYZ16 = {31595, 32768, 27030};
    for (unsigned e = 0; e < 8; ++e) out.lut.clut[e * 3] = (e >> 2) & 1 ? 65535 : 0;   // first input slowest
    std::uint16_t x[3] = {63190, 0, 0}, result[3] = {};
    ASSERT_EQ(pcsToDevice(out, x, result, 1), COLOUR_OK);
    EXPECT_GE(result[0], 65530);

    // A PCS the lut path cannot handle.
    in.pcs = static_cast<std::int32_t>(fourCC("Luv "));
    EXPECT_EQ(deviceToPcs(in, device, pcs, 1), COLOUR_BAD_STATE);
}

TEST(LutPath, LabSideScalesThroughXyz) {
    ConversionSide in = constantLutSide(SideDirection::Input, 0, kLabPcs);
    // Lab of white: (65280, 32768, 32768) everywhere.
    for (std::size_t i = 0; i < in.lut.clut.size(); i += 3) {
        in.lut.clut[i] = 65280;
        in.lut.clut[i + 1] = in.lut.clut[i + 2] = 32768;
    }
    in.whitePoint = {0.9642, 1.0, 0.8249};
    prepareWhiteAndBlack(in);
    std::uint16_t device[3] = {0, 0, 0}, pcs[3] = {};
    ASSERT_EQ(deviceToPcs(in, device, pcs, 1), COLOUR_OK);
    // The relative white goes to XYZ16, is scaled by the white point and comes back as Lab16
    // relative to a white of 1.
    Triple16 xyz = labToXyz16({65280, 32768, 32768});
    for (std::size_t c = 0; c < 3; ++c) xyz[c] = static_cast<std::uint16_t>((xyz[c] * in.whiteXYZ16[c]) >> 15);
    const Triple16 expected = xyzToLab16(xyz);
    EXPECT_EQ(std::vector<std::uint16_t>(pcs, pcs + 3), std::vector<std::uint16_t>(expected.begin(), expected.end()));
}

// The line loops of the two matrix paths give, for any factors, the integers of the per-pixel
// definitions: joined sums limited to 0 .. 0x3FFFFFF and shifted by 10; input sums limited to
// 0 .. 2^33 − 1 and shifted by 17, output sums limited to 0 .. 2^31 then ((s >> 16) × 131070) >> 16.
TEST(MatrixLines, AgreeWithThePerPixelDefinitions) {
    std::vector<std::uint16_t> ramp(65536), steep(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        ramp[v] = static_cast<std::uint16_t>(v);
        steep[v] = static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, v * 3));
    }
    const CurveTables in{ramp.data(), steep.data(), ramp.data()}, out{steep.data(), ramp.data(), steep.data()};
    std::vector<std::uint16_t> device(3 * 600);
    std::uint64_t state = 12345;
    for (auto& v : device) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<std::uint16_t>(state >> 48);
    }
    device[0] = device[1] = device[2] = 65535;
    device[3] = device[4] = device[5] = 0;
    using Factors = std::array<std::int32_t, 9>;
    const Factors joined[] = {
        {1100, -80, 4, -30, 990, 60, 2, -10, 1020},               // a usual pair of spaces
        {32767, 0, 0, 0, -32767, 0, 0, 0, 16000},                 // the largest 16-bit rows
        {16384, 16383, 0, -16384, -16383, 0, 0, 0, 0},
        {16384, 16384, 0, 1, 1, 1, 0, 0, 1},                      // a row past 2^15
        {33554431, -33554432, 7, 1 << 20, 0, 0, -5, -(1 << 24), 1 << 24},
    };
    auto pixelOf = [&](std::size_t p, const CurveTables& t) {
        return std::array<std::int64_t, 3>{t.r[device[3 * p]], t.g[device[3 * p + 1]], t.b[device[3 * p + 2]]};
    };
    for (std::size_t pixels : {std::size_t(1), std::size_t(7), std::size_t(9), std::size_t(600)}) {
        for (const Factors& f : joined) {
            std::vector<std::uint16_t> result(3 * pixels);
            joinedMatrixLine(f, in, out, device.data(), result.data(), pixels);
            for (std::size_t p = 0; p < pixels; ++p) {
                const auto v = pixelOf(p, in);
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::int64_t sum = f[3 * k] * v[0] + f[3 * k + 1] * v[1] + f[3 * k + 2] * v[2];
                    const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(sum, 0, 0x3FFFFFF) >> 10);
                    const std::uint16_t* table = k == 0 ? out.r : k == 1 ? out.g : out.b;
                    ASSERT_EQ(result[3 * p + k], table[index]) << "factors " << f[0] << ", pixel " << p << ", row " << k;
                }
            }
        }
        const FixedRows a = {{{52000, -7000, 3000}, {26000, 45000, -900}, {100, -2000, 71000}}};
        const FixedRows b = {{{190000, -90000, -30000}, {-60000, 120000, 2000}, {3000, -13000, 90000}}};
        std::vector<std::uint16_t> byHigh[3];
        for (std::size_t k = 0; k < 3; ++k) byHigh[k] = outputTableByHighBits(k == 1 ? ramp.data() : steep.data());
        std::vector<std::uint16_t> result(3 * pixels);
        matrixPairLine(a, in, b, {byHigh[0].data(), byHigh[1].data(), byHigh[2].data()}, device.data(), result.data(),
                       pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            const auto v = pixelOf(p, in);
            std::array<std::int64_t, 3> xyz{};
            for (std::size_t k = 0; k < 3; ++k)
                xyz[k] = std::clamp<std::int64_t>(a[k][0] * v[0] + a[k][1] * v[1] + a[k][2] * v[2], 0,
                                                  (std::int64_t(1) << 33) - 1) >> 17;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::int64_t s = std::clamp<std::int64_t>(b[k][0] * xyz[0] + b[k][1] * xyz[1] + b[k][2] * xyz[2],
                                                                0, std::int64_t(1) << 31);
                const std::uint16_t* table = k == 1 ? ramp.data() : steep.data();
                ASSERT_EQ(result[3 * p + k], table[((s >> 16) * 131070) >> 16]) << "pixel " << p << ", row " << k;
            }
        }
    }
}

TEST(PcsStep, AdaptationWithTheConeMatrices) {
    const std::array<double, 3> d50 = {0.9643, 1.0, 0.8251}, d65 = {0.9505, 1.0, 1.0891};
    ConversionSide in = matrixSide(SideDirection::Input, d50), out = matrixSide(SideDirection::Output, d50);
    PcsStep step;
    step.mode = 2;
    auto prepare = [&](const std::array<double, 3>& from, const std::array<double, 3>& to) {
        step.adaptation = adaptationMatrix(from, to);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) step.adaptationFixed[i][j] = doubleToFixed32(step.adaptation[i][j], sig::sf32);
    };

    // Identical whites still apply M2 x M1, which is not quite the identity.
    prepare(d50, d50);
    const std::uint16_t grey[3] = {32768, 32768, 32768};
    std::uint16_t result[3] = {};
    ASSERT_EQ(runPcsStep(step, in, out, grey, result, 1), COLOUR_OK);
    EXPECT_EQ(result[0], 32775);
    EXPECT_EQ(result[1], 32779);
    EXPECT_EQ(result[2], 32781);

    // D50 to D65 raises Z of a neutral by about a third.
    prepare(d50, d65);
    const std::uint16_t neutral[3] = {31598, 32768, 27037};
    ASSERT_EQ(runPcsStep(step, in, out, neutral, result, 1), COLOUR_OK);
    EXPECT_NEAR(double(result[2]) / neutral[2], 1.0891 / 0.8251, 0.01);
    EXPECT_NEAR(result[1], 32768, 200);

    // Mode 4 subtracts the output black point, limited at 0.
    prepare(d50, d50);
    step.mode = 4;
    out.blackXYZ16 = {100, 100, 100};
    const std::uint16_t dark[6] = {60, 60, 60, 32768, 32768, 32768};
    std::uint16_t darkOut[6] = {};
    ASSERT_EQ(runPcsStep(step, in, out, dark, darkOut, 2), COLOUR_OK);
    EXPECT_EQ(darkOut[0], 0);
    EXPECT_EQ(darkOut[3], 32775 - 100);

    // Modes 3 and 5 do not exist; a PCS other than XYZ and Lab fails modes 1, 2 and 4.
    for (std::int32_t mode : {3, 5, -1}) {
        step.mode = mode;
        EXPECT_EQ(runPcsStep(step, in, out, grey, result, 1), COLOUR_BAD_STATE) << mode;
    }
    step.mode = 2;
    in.pcs = static_cast<std::int32_t>(fourCC("Yxy "));
    EXPECT_EQ(runPcsStep(step, in, out, grey, result, 1), COLOUR_BAD_STATE);
}

TEST(PcsStep, CopyIgnoresTheEncodings) {
    ConversionSide in = matrixSide(SideDirection::Input, {0.9643, 1.0, 0.8251});
    ConversionSide out = matrixSide(SideDirection::Output, {0.9643, 1.0, 0.8251});
    in.pcs = kLabPcs;
    PcsStep step;
    const std::uint16_t lab[3] = {40000, 30000, 35000};
    std::uint16_t result[3] = {};
    ASSERT_EQ(runPcsStep(step, in, out, lab, result, 1), COLOUR_OK);
    EXPECT_EQ(std::vector<std::uint16_t>(result, result + 3), std::vector<std::uint16_t>(lab, lab + 3));
}

TEST(PcsStep, LabMapping) {
    const std::array<double, 3> d50 = {0.9643, 1.0, 0.8251};
    ConversionSide in = matrixSide(SideDirection::Input, d50), out = matrixSide(SideDirection::Output, d50);
    in.pcs = out.pcs = kLabPcs;

    // Identical whites: nothing shifts; L is kept and a, b change only by the LCh round trip.
    PcsStep step;
    step.mode = 1;
    step.lab = labMapping(in.whiteLab16, out.whiteLab16);
    EXPECT_EQ(step.lab.lightnessRatio, 65536u);
    EXPECT_EQ(step.lab.lightnessOffset, 0);
    EXPECT_EQ(step.lab.aShift, 0);
    EXPECT_EQ(step.lab.bShift, 0);
    EXPECT_EQ(step.lab.hueOffset % 65536, 0);
    const std::uint16_t lab[6] = {40000, 40000, 25000, 65280, 32768, 32768};
    std::uint16_t result[6] = {};
    ASSERT_EQ(runPcsStep(step, in, out, lab, result, 2), COLOUR_OK);
    EXPECT_EQ(result[0], 40000);
    EXPECT_NEAR(result[1], 40000, 40);
    EXPECT_NEAR(result[2], 25000, 40);
    EXPECT_EQ(result[3], 65280);

    // An output white with a lower a: the negative shift takes an input a of 10 below 0, which
    // is limited to 0 rather than wrapping to the top of the scale, before the hue rotation.
    out.whiteLab16 = {in.whiteLab16[0], 12768, in.whiteLab16[2]};
    step.lab = labMapping(in.whiteLab16, out.whiteLab16);
    EXPECT_LT(step.lab.aShift, 0);
    EXPECT_EQ(step.lab.bShift, 0);
    const std::uint16_t low[3] = {65280, 10, 32768};
    ASSERT_EQ(runPcsStep(step, in, out, low, result, 1), COLOUR_OK);
    const Triple16 lch = labToLch16({65280, 0, 32768});
    const Triple16 expected =
        lchToLab16({65280, lch[1], static_cast<std::uint16_t>((lch[2] + step.lab.hueOffset) & 0xFFFF)});
    EXPECT_EQ(result[1], expected[1]);
    EXPECT_EQ(result[2], expected[2]);
    EXPECT_LT(result[1], 32768);   // a* stays negative
}

TEST(BuiltInSpaces, RowsScaleToTheWhitePoint) {
    // AppleRGB as an output side: the X row is scaled by 0.9505 / 0.9642 before inversion.
    ConversionSide apple(SideDirection::Input);
    ASSERT_EQ(prepareBuiltInSide(apple, 18), COLOUR_OK);
    const double kx = 0.9505 / (0.4755 + 0.3397 + 0.149);
    const double kz = 1.0891 / (0.0184 + 0.1133 + 0.6931);
    EXPECT_DOUBLE_EQ(apple.colorants[0][0], 0.4755 * kx);
    EXPECT_DOUBLE_EQ(apple.colorants[2][2], 0.6931 * kz);
    EXPECT_EQ(apple.illuminant, 2);
    EXPECT_EQ(apple.whiteXYZ16[2], 35688);   // 1.0891 x 32768, rounded

    ConversionSide output(SideDirection::Output);
    ASSERT_EQ(prepareBuiltInSide(output, 18), COLOUR_OK);
    Matrix3 inverse = output.colorants;
    ASSERT_TRUE(invertMatrix(inverse));
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(inverse[i][j], apple.colorants[i][j], 1e-12);

    // Codes outside 17-26 are refused; sRGB uses its own transfer function.
    ConversionSide none(SideDirection::Input);
    EXPECT_EQ(prepareBuiltInSide(none, 16), COLOUR_BAD_STATE);
    EXPECT_EQ(prepareBuiltInSide(none, 27), COLOUR_BAD_STATE);
    ConversionSide srgb(SideDirection::Output);
    ASSERT_EQ(prepareBuiltInSide(srgb, 24), COLOUR_OK);
    EXPECT_EQ(srgb.curves[0].table, srgbCurveTable(CurveDirection::Inverse).table);
}
