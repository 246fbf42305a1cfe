/*
 * Converts lines of 16-bit samples through a prepared side and computes the numbers that
 * preparation needs. A matrix side looks each sample up in a curve and applies a fixed-point
 * matrix, in the reverse order for output; a lut side runs curves, table and curves, with a
 * white-point scaling at its PCS end. When a side has both, the lut is used. prepareMatrix() must
 * have run before a matrix side is evaluated or joined. The fast path and the matrix pair take two
 * matrix sides at once and skip the PCS line between them.
 */
#include "colour/engine/conversion_side.h"

#include <algorithm>
#include <cmath>

#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"
#include "colour/engine/clut.h"
#include "colour/engine/matrix_lines.h"

namespace pexora::colour {
namespace {

std::uint16_t clamp16(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

// The limits of the two matrix sums, written as a clamp before the shift so that they compile
// without branches: the top of each clamp range shifts to 65535 exactly.
inline std::uint16_t deviceToPcsLimit(std::int64_t s) {
    // The shift of 17 removes the 16 fraction bits of the matrix and halves the result, because
    // 1.0 is 65535 as a device sample but 32768 in XYZ16. A factor of 1.0 at full input gives
    // 65536 * 65535 >> 17 = 32767.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(s, 0, (std::int64_t(1) << 33) - 1) >> 17);
}
inline std::uint16_t pcsToDeviceLimit(std::int64_t s) {
    // Here 1.0 is 65536 * 32768 = 2^31, the top of the clamp. It shifts to 32768, and 32768 *
    // 131070 >> 16 gives 65535, the full device sample.
    s = std::clamp<std::int64_t>(s, 0, std::int64_t(1) << 31);
    return static_cast<std::uint16_t>(((s >> 16) * 131070) >> 16);
}

// One pixel through an input matrix side to XYZ16.
inline void inputMatrixPixel(const MatrixFixed& f, const std::uint16_t* r, const std::uint16_t* g,
                             const std::uint16_t* b, const std::uint16_t* device, std::int64_t xyz[3]) {
    // The samples index the tables directly without a range check, so each curve table needs 65536
    // entries.
    const std::int64_t rr = r[device[0]], gg = g[device[1]], bb = b[device[2]];
    for (std::size_t row = 0; row < 3; ++row)
        xyz[row] = deviceToPcsLimit(f[row][0] * rr + f[row][1] * gg + f[row][2] * bb);
}

// One XYZ16 pixel through an output matrix side to device samples.
inline void outputMatrixPixel(const MatrixFixed& f, const std::uint16_t* r, const std::uint16_t* g,
                              const std::uint16_t* b, const std::int64_t xyz[3], std::uint16_t* device) {
    std::uint16_t linear[3];
    for (std::size_t row = 0; row < 3; ++row)
        linear[row] = pcsToDeviceLimit(f[row][0] * xyz[0] + f[row][1] * xyz[1] + f[row][2] * xyz[2]);
    device[0] = r[linear[0]];
    device[1] = g[linear[1]];
    device[2] = b[linear[2]];
}

// The white scaling of a lut side: PCS values relative to the white point become values of the
// white point's own scale (input side), or back (output side). Lab goes through XYZ16.
template <typename Scale>
ColourStatus scaleByWhite(std::int32_t pcs, std::uint16_t* line, std::size_t pixels, unsigned stride, Scale scale) {
    if (pcs == static_cast<std::int32_t>(sig::XYZ)) {
        for (std::size_t p = 0; p < pixels; ++p, line += stride)
            for (std::size_t c = 0; c < 3; ++c) line[c] = scale(line[c], c);
        return COLOUR_OK;
    }
    // Scaling by the white point is linear in XYZ but not in Lab, hence the conversion there and
    // back for each pixel.
    if (pcs == static_cast<std::int32_t>(sig::Lab)) {
        for (std::size_t p = 0; p < pixels; ++p, line += stride) {
            Triple16 xyz = labToXyz16({line[0], line[1], line[2]});
            for (std::size_t c = 0; c < 3; ++c) xyz[c] = scale(xyz[c], c);
            const Triple16 lab = xyzToLab16(xyz);
            std::copy(lab.begin(), lab.end(), line);
        }
        return COLOUR_OK;
    }
    // pcsToDevice() relies on this refusal, as it does not check the PCS of a lut side itself.
    return COLOUR_BAD_STATE;
}

void applyCurves(const std::vector<CurveRecord>& curves, std::uint16_t* line, std::size_t pixels) {
    // The number of curves is also the stride, so it must equal the samples per pixel of the line.
    const std::size_t n = curves.size();
    for (std::size_t p = 0; p < pixels; ++p, line += n)
        for (std::size_t c = 0; c < n; ++c) line[c] = curves[c].table[line[c]];
}

} // namespace

// The product applies b first and a second; buildFastPath() depends on that order.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

void interpolateLine(const LutTag& lut, const std::uint16_t* in, std::uint16_t* out, std::size_t pixels) {
    const ClutInterpolator clut({lut.inChannels, lut.outChannels, lut.gridPoints, lut.clut.data()});
    // The two lines advance by different amounts: a lut from 4 to 3 channels steps 4 samples in
    // and 3 out.
    for (std::size_t p = 0; p < pixels; ++p, in += lut.inChannels, out += lut.outChannels) clut.pixel(in, out);
}

// Both points are encoded as XYZ even when the side's PCS is Lab, because the white scaling works
// in XYZ16. The Lab values derive from the rounded XYZ16 ones, so those come first.
void prepareWhiteAndBlack(ConversionSide& side) {
    for (std::size_t c = 0; c < 3; ++c) {
        side.whiteXYZ16[c] = pcsToFixed16(side.whitePoint[c], sig::XYZ);
        side.blackXYZ16[c] = pcsToFixed16(side.blackPoint[c], sig::XYZ);
    }
    side.whiteLab16 = xyzToLab16(side.whiteXYZ16);
    side.blackLab16 = xyzToLab16(side.blackXYZ16);
}

// Being positive is not enough: with 1.0 at 32768, a component of 0.00001 is about 0.33 and
// becomes 0, which pcsToDevice() would then divide by.
bool whitePointUsable(const std::array<double, 3>& white) {
    return std::all_of(white.begin(), white.end(),
                       [](double v) { return std::isfinite(v) && v > 0.0 && pcsToFixed16(v, sig::XYZ) > 0; });
}

bool invertMatrix(Matrix3& m) {
    // Reduces the matrix next to an identity; the right half ends up as the inverse. m is written
    // at the very end, so a failure leaves it unchanged.
    double aug[3][6] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) aug[i][j] = m[i][j];
        aug[i][3 + i] = 1.0;
    }
    for (std::size_t j = 0; j < 3; ++j) {
        const double pivot = aug[j][j];
        // Written as a negated comparison so that a NaN pivot is refused too.
        if (!(std::fabs(pivot) >= 1e-6)) return false;
        for (std::size_t k = j + 1; k < 6; ++k) aug[j][k] /= pivot;
        aug[j][j] = 1.0;
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == j) continue;
            // Saved first, because the loop below changes aug[i][j] on its first pass.
            const double f = aug[i][j];
            for (std::size_t k = j; k < 6; ++k) aug[i][k] -= f * aug[j][k];
        }
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) m[i][j] = aug[i][3 + j];
    return true;
}

ColourStatus prepareMatrix(ConversionSide& side) {
    for (std::size_t row = 0; row < 3; ++row) {
        auto& r = side.colorants[row];
        // With a row of 0.4, 0.3, 0.1 and a white component of 0.96, the factor is 0.96 / 0.8 =
        // 1.2 and the row becomes 0.48, 0.36, 0.12, which sums to 0.96.
        const double sum = r[0] + r[1] + r[2];
        // A row that sums to zero cannot reach the white point; it stays zero rather than NaN.
        const double k = sum != 0.0 ? side.whitePoint[row] / sum : 0.0;
        for (double& e : r) e *= k;
    }
    // Inverting after the scaling makes the output matrix take the white point to (1, 1, 1). A row
    // left at zero makes the matrix singular, so an output side is refused where an input side is
    // not.
    if (side.direction == SideDirection::Output && !invertMatrix(side.colorants)) return COLOUR_SINGULAR_MATRIX;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) side.colorantsFixed[i][j] = doubleToFixed32(side.colorants[i][j], sig::sf32);
    prepareWhiteAndBlack(side);
    side.hasMatrix = true;
    return COLOUR_OK;
}

ColourStatus deviceToPcs(const ConversionSide& side, std::uint16_t* device, std::uint16_t* pcs, std::size_t pixels) {
    if (!side.hasLut()) {
        const std::uint16_t* r = side.curves[0].table.data();
        const std::uint16_t* g = side.curves[1].table.data();
        const std::uint16_t* b = side.curves[2].table.data();
        for (std::size_t p = 0; p < pixels; ++p, device += 3, pcs += 3) {
            std::int64_t xyz[3];
            inputMatrixPixel(side.colorantsFixed, r, g, b, device, xyz);
            for (std::size_t c = 0; c < 3; ++c) pcs[c] = static_cast<std::uint16_t>(xyz[c]);
        }
        return COLOUR_OK;
    }
    // Checked up front, before the curves overwrite the caller's device line.
    if (side.pcs != static_cast<std::int32_t>(sig::XYZ) && side.pcs != static_cast<std::int32_t>(sig::Lab))
        return COLOUR_BAD_STATE;
    applyCurves(side.lutInputCurves, device, pixels);
    interpolateLine(side.lut, device, pcs, pixels);
    applyCurves(side.lutOutputCurves, pcs, pixels);
    // A lut value of 32768, meaning 1.0, becomes the white point's own value. With a white
    // component of 31595, 16384 becomes 15797. A white above 1.0 can push the product past 16
    // bits, hence the clamp.
    return scaleByWhite(side.pcs, pcs, pixels, side.pcsChannels, [&](std::uint16_t v, std::size_t c) {
        return clamp16((std::int64_t(v) * side.whiteXYZ16[c]) >> 15);
    });
}

ColourStatus pcsToDevice(const ConversionSide& side, std::uint16_t* pcs, std::uint16_t* device, std::size_t pixels) {
    if (!side.hasLut()) {
        const std::uint16_t* r = side.curves[0].table.data();
        const std::uint16_t* g = side.curves[1].table.data();
        const std::uint16_t* b = side.curves[2].table.data();
        for (std::size_t p = 0; p < pixels; ++p, pcs += 3, device += 3) {
            const std::int64_t xyz[3] = {pcs[0], pcs[1], pcs[2]};
            outputMatrixPixel(side.colorantsFixed, r, g, b, xyz, device);
        }
        return COLOUR_OK;
    }
    // The white point's components are nonzero: a side whose white is not is refused when it is
    // prepared.
    const ColourStatus s = scaleByWhite(side.pcs, pcs, pixels, side.pcsChannels, [&](std::uint16_t v, std::size_t c) {
        // The inverse of the input scaling: a value equal to the white component gives 32768.
        // Multiplying before dividing keeps the precision.
        return clamp16((std::int64_t(v) * 32768) / side.whiteXYZ16[c]);
    });
    if (s != COLOUR_OK) return s;
    // The lut's input is the PCS on this side, so its input curves work on the PCS line and its
    // output curves on the device line.
    applyCurves(side.lutInputCurves, pcs, pixels);
    interpolateLine(side.lut, pcs, device, pixels);
    applyCurves(side.lutOutputCurves, device, pixels);
    return COLOUR_OK;
}

FastPath buildFastPath(const ConversionSide& in, const Matrix3& adaptation, const ConversionSide& out) {
    FastPath path;
    // Read from right to left: input colorants, adaptation, then the output matrix, which
    // prepareMatrix() has already inverted.
    path.joined = multiply(multiply(out.colorants, adaptation), in.colorants);
    // Dropping 6 of the 16 fraction bits leaves 10: 1.5 is 98304 in s15Fixed16 and becomes 1536.
    // The factors are stored row by row.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            path.factors[i * 3 + j] = doubleToFixed32(path.joined[i][j], sig::sf32) >> 6;
    return path;
}

namespace {
// These point into the side's own curves, so they are fetched for each line and must not be kept
// beyond a change to the side.
CurveTables tablesOf(const ConversionSide& side) {
    return {side.curves[0].table.data(), side.curves[1].table.data(), side.curves[2].table.data()};
}
} // namespace

void runFastPath(const FastPath& path, const ConversionSide& in, const ConversionSide& out,
                 const std::uint16_t* device, std::uint16_t* result, std::size_t pixels) {
    joinedMatrixLine(path.factors, tablesOf(in), tablesOf(out), device, result, pixels);
}

// Holds a rearranged copy of the output curves, so it has to be rebuilt if those curves change.
MatrixPair buildMatrixPair(const ConversionSide& out) {
    MatrixPair pair;
    for (std::size_t c = 0; c < 3; ++c) pair.outputByHighBits[c] = outputTableByHighBits(out.curves[c].table.data());
    return pair;
}

void runMatrixPair(const MatrixPair& pair, const ConversionSide& in, const ConversionSide& out,
                   const std::uint16_t* device, std::uint16_t* result, std::size_t pixels) {
    const CurveTables outByHigh{pair.outputByHighBits[0].data(), pair.outputByHighBits[1].data(),
                                pair.outputByHighBits[2].data()};
    // Both fixed-point matrices are passed separately and not multiplied together as in the fast
    // path, which is how the result can match the two-step route exactly.
    matrixPairLine(in.colorantsFixed, tablesOf(in), out.colorantsFixed, outByHigh, device, result, pixels);
}

} // namespace pexora::colour
