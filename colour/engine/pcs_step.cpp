/*
 * Carries a line of PCS pixels from the input side's encoding and white to the output side's.
 * adaptationMatrix and labMapping derive parameters from the two whites, and runPcsStep picks the
 * path by mode and reads what the PcsStep holds. Adaptation works in XYZ and the Lab mapping in
 * Lab16, so each pixel is converted on entry or exit when a side's PCS differs. The per-pixel
 * arithmetic is integer, with 16 fractional bits in the factors.
 */
#include "colour/engine/pcs_step.h"

#include <algorithm>
#include <cmath>

#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

// Cone matrices of the adaptation; M2 is the inverse of M1 rounded to three decimals.
constexpr Matrix3 kM1 = {{{0.243, 3.237, -0.053}, {0.757, -2.237, -0.166}, {0.0, 0.0, 1.22}}};
constexpr Matrix3 kM2 = {{{0.747, 1.081, 0.18}, {0.253, -0.081, 0.0}, {0.0, 0.0, 0.82}}};

constexpr double kH1 = -1.0471973333333333;   // -pi / 3 with the library's pi
constexpr double kC1 = 50.0;

constexpr std::int32_t kXyz = static_cast<std::int32_t>(sig::XYZ);
constexpr std::int32_t kLab = static_cast<std::int32_t>(sig::Lab);

std::uint16_t clamp16(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

std::array<double, 3> apply(const Matrix3& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

bool pcsHandled(std::int32_t pcs) { return pcs == kXyz || pcs == kLab; }

ColourStatus adapt(const PcsStep& step, const ConversionSide& in, const ConversionSide& out, const std::uint16_t* source,
                   std::uint16_t* target, std::size_t pixels) {
    // Checked before the loop, so an unsupported PCS leaves the target unwritten.
    if (!pcsHandled(in.pcs) || !pcsHandled(out.pcs)) return COLOUR_BAD_STATE;
    const auto& a = step.adaptationFixed;
    for (std::size_t p = 0; p < pixels; ++p, source += 3, target += 3) {
        Triple16 xyz{source[0], source[1], source[2]};
        if (in.pcs == kLab) xyz = labToXyz16(xyz);
        Triple16 adapted{};
        for (std::size_t row = 0; row < 3; ++row) {
            const std::int64_t s = a[row][0] * std::int64_t(xyz[0]) + a[row][1] * std::int64_t(xyz[1]) +
                                   a[row][2] * std::int64_t(xyz[2]);
            // The limit is tested before narrowing: 0xFFFF0000 is 65535 << 16. A lone factor of
            // 0x18000 turns 40000 into 60000, while 50000 would give 75000 and stops at 65535.
            adapted[row] = s > 0xFFFF0000LL ? 65535 : s < 0 ? 0 : static_cast<std::uint16_t>(s >> 16);
        }
        if (out.pcs == kLab) adapted = xyzToLab16(adapted);
        std::copy(adapted.begin(), adapted.end(), target);
    }
    return COLOUR_OK;
}

ColourStatus mapLab(const LabMapping& m, const ConversionSide& in, const ConversionSide& out, const std::uint16_t* source,
                    std::uint16_t* target, std::size_t pixels) {
    if (!pcsHandled(in.pcs) || !pcsHandled(out.pcs)) return COLOUR_BAD_STATE;
    const std::uint32_t outL = out.whiteLab16[0];
    for (std::size_t p = 0; p < pixels; ++p, source += in.pcsChannels, target += out.pcsChannels) {
        Triple16 lab{source[0], source[1], source[2]};
        if (in.pcs == kXyz) lab = xyzToLab16(lab);
        const std::uint16_t l = clamp16(((std::int64_t(lab[0]) * m.lightnessRatio) >> 16) + m.lightnessOffset);
        // The lightness as a 16.16 fraction of the output white's, which must be nonzero. It fades
        // the a and b shifts towards black: with outL 50000, an l of 25000 gives 32768, half the
        // shift.
        const std::int64_t e = (std::uint32_t(l) << 16) / outL;
        const std::uint16_t a = clamp16(lab[1] + ((m.aShift * e) >> 16));
        const std::uint16_t b = clamp16(lab[2] + ((m.bShift * e) >> 16));
        Triple16 lch = labToLch16({l, a, b});
        // The mask wraps the hue round the turn in both directions: 65000 + 1000 becomes 464, and
        // 100 − 200 becomes 65436.
        lch[2] = static_cast<std::uint16_t>((std::int64_t(lch[2]) + m.hueOffset) & 0xFFFF);
        Triple16 mapped = lchToLab16({l, lch[1], lch[2]});
        if (out.pcs == kXyz) mapped = labToXyz16(mapped);
        std::copy(mapped.begin(), mapped.end(), target);
    }
    return COLOUR_OK;
}

} // namespace

Matrix3 adaptationMatrix(const std::array<double, 3>& inWhite, const std::array<double, 3>& outWhite) {
    const auto cin = apply(kM1, inWhite);
    const auto cout = apply(kM1, outWhite);
    Matrix3 d{};
    for (std::size_t i = 0; i < 3; ++i) d[i][i] = cout[i] / cin[i];
    // Applied to a column vector from right to left: into cone space, scaled by the white ratios,
    // and back to XYZ.
    return multiply(multiply(kM2, d), kM1);
}

LabMapping labMapping(const Xyz16& in, const Xyz16& out) {
    LabMapping m;
    // The products are 64-bit and the shift rounds down, so differences of 1000 and −1000 give 699
    // and −700.
    m.aShift = static_cast<std::int32_t>((45875 * (std::int64_t(out[1]) - in[1])) >> 16);
    m.bShift = static_cast<std::int32_t>((45875 * (std::int64_t(out[2]) - in[2])) >> 16);
    m.lightnessRatio = (std::uint32_t(out[0]) << 16) / in[0];
    // Makes up for the truncated ratio so that white lands exactly on white. For 60000 to 50000
    // the ratio is 54613, which alone yields 49999, so the offset is 1.
    m.lightnessOffset = static_cast<std::int32_t>(out[0] - ((std::uint64_t(in[0]) * m.lightnessRatio) >> 16));
    const double a2 = kC1 * std::cos(kH1) + fixed16ToDouble(m.aShift, sig::sf16);
    const double b2 = kC1 * std::sin(kH1) + fixed16ToDouble(m.bShift, sig::sf16);
    const double hue = labToLch({50.0, a2, b2})[2];
    // Turns the reference colour, chroma 50 at hue kH1, back to its own hue after the shifts have
    // moved it.
    m.hueOffset = radToFixed16(kH1 - hue);
    return m;
}

ColourStatus runPcsStep(const PcsStep& step, const ConversionSide& in, const ConversionSide& out,
                        const std::uint16_t* source, std::uint16_t* target, std::size_t pixels) {
    switch (step.mode) {
    case 0:
        // No PCS check here: the values pass unchanged, and the target needs room for the input
        // side's channel count.
        std::copy_n(source, pixels * in.pcsChannels, target);
        return COLOUR_OK;
    case 1:
        return mapLab(step.lab, in, out, source, target, pixels);
    case 2:
        return adapt(step, in, out, source, target, pixels);
    case 4: {
        if (ColourStatus s = adapt(step, in, out, source, target, pixels); s != COLOUR_OK) return s;
        for (std::size_t p = 0; p < pixels; ++p, target += 3)
            for (std::size_t c = 0; c < 3; ++c)
                target[c] = static_cast<std::uint16_t>(std::max(0, int(target[c]) - int(out.blackXYZ16[c])));
        return COLOUR_OK;
    }
    default:
        return COLOUR_BAD_STATE;
    }
}

} // namespace pexora::colour
