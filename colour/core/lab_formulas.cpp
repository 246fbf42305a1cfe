/*
 * Converts colours between XYZ, Lab and LCh in two parallel sets, one on doubles and one on 16-bit
 * integers. Both use a cube root above a small threshold and a straight line below it, and each
 * inverse must switch branches where its forward form does. The integer set works in 16.16 fixed
 * point and takes cube roots and sines from tables built on first use; labToLch16 is the exception
 * and goes through doubles.
 */
#include "colour/core/lab_formulas.h"

#include <algorithm>
#include <cmath>

#include "colour/core/fixed_point.h"
#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

// buildSines truncates its products, so more digits here can shift table entries by one as well as
// change the hues.
constexpr double kPi = 3.141592;
constexpr double kHalfPi = 1.570796;
constexpr double kSixteenOver116 = 0.13793103448275862;

// The branches meet at the threshold: both give about 0.2069 for t = 0.008856. Zero and negative t
// take the line.
double labF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + kSixteenOver116; }

// Cube-root table built in exact integer arithmetic: T[i] is the integer t nearest to
// 1024 x cbrt(i), i.e. (2t-1)^3 <= 8 x 1024^3 x i < (2t+1)^3, so it is the same on every machine.
std::array<std::uint16_t, 65536> buildCubeRoots() {
    std::array<std::uint16_t, 65536> t{};
    for (std::int64_t i = 0; i < 65536; ++i) {
        const std::int64_t target = 8LL * 1024 * 1024 * 1024 * i;
        auto cube = [](std::int64_t v) { return v * v * v; };
        // The floating-point root is only a first guess; the loops below settle the exact integer.
        // For i = 8 the guess 2048 already fits, and the largest entry, 41285, fits 16 bits.
        std::int64_t r = std::llround(1024.0 * std::cbrt(static_cast<double>(i)));
        while (r > 0 && cube(2 * r - 1) > target) --r;
        while (cube(2 * r + 1) <= target) ++r;
        t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(r);
    }
    return t;
}

std::array<std::int16_t, 65536> buildSines() {
    std::array<std::int16_t, 65536> s{};
    for (int i = 0; i < 65536; ++i) {
        // Truncation is towards zero, so one eighth of a turn gives 23170 from 23170.47. The clamp
        // keeps both peaks at the same size, as +32768 does not fit.
        double v = std::trunc(32768.0 * std::sin(2.0 * kPi * i / 65536.0));
        v = std::clamp(v, -32767.0, 32767.0);
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
    }
    // The table's two shoulders around the peak are held at the maximum.
    for (int i = 16291; i <= 16302; ++i) s[static_cast<std::size_t>(i)] = 32767;
    // Both runs lie 82 to 93 steps from the peak at 16384, where the formula truncates to 32766;
    // nearer steps already give 32767.
    for (int i = 16466; i <= 16477; ++i) s[static_cast<std::size_t>(i)] = 32767;
    return s;
}

std::uint16_t clamp16(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

// Lab companding in 16.16 fixed point of an XYZ16 component.
std::int64_t fixedF(std::int64_t v) {
    const auto& T = cubeRootTable();
    // 1.0 is 32768 on input and 65536 on output. Because cbrt(32768) is 32, T[32768] is 32768 and
    // doubling it gives exactly 65536. The offset 9037 must match the one cubeOrLinear subtracts.
    return v > 290 ? 2 * std::int64_t(T[static_cast<std::size_t>(v)]) : ((v * 510328) >> 15) + 9037;
}

std::int64_t cubeOrLinear(std::int64_t f) {
    // Shifting after each product keeps 16.16 and leaves room in 64 bits. The result has 1.0 =
    // 65536, so callers halve it to get XYZ16; it is negative for f below 9037, which they clamp
    // to 0.
    if (f > 13559) return (((f * f) >> 16) * f) >> 16;
    return ((f - 9037) * 8388) >> 16;
}

// Hue of a, b per the double form.
double hue(double a, double b) {
    // A vanishing a is handled before the division. atan covers only half a turn, so negative a is
    // moved by kPi towards the sign of b: a = -1, b = 1 gives -0.785 + 3.142 = 2.356.
    if (std::fabs(a) < 1e-7) {
        if (std::fabs(b) < 1e-7) return 0.0;
        return b > 0.0 ? kHalfPi : -kHalfPi;
    }
    double h = std::atan(b / a);
    if (a < 0.0) h += b > 0.0 ? kPi : -kPi;
    return h;
}

} // namespace

const std::array<std::uint16_t, 65536>& cubeRootTable() {
    // The static is initialised once, even with concurrent first calls, and the reference stays
    // valid afterwards.
    static const auto table = buildCubeRoots();
    return table;
}

const std::array<std::int16_t, 65536>& sineTable() {
    static const auto table = buildSines();
    return table;
}

Triple xyzToLab(const Triple& xyz) {
    const double fx = labF(xyz[0]), fy = labF(xyz[1]), fz = labF(xyz[2]);
    const double L = xyz[1] > 0.008856 ? 116.0 * std::cbrt(xyz[1]) - 16.0 : 903.29 * xyz[1];
    return {L, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Triple labToXyz(const Triple& lab) {
    const double L = lab[0];
    // Below L = 8 the line is undone first: L / 903.29 is Y, and 7.787 Y + 16/116 is its f value.
    // fx and fz are offsets from fy, so it is needed even though Y is computed directly from L.
    const double fy = L > 8.0 ? (L + 16.0) * 0.008620689655172414
                              : L * 0.0011070641765103123 * 7.787 + kSixteenOver116;
    const double fx = fy + lab[1] * 0.002;
    const double fz = fy - lab[2] * 0.005;
    auto inverse = [](double f) {
        return f > 0.2069 ? f * f * f : (f - kSixteenOver116) * 0.1284191601386927;
    };
    double Y;
    if (L > 8.0) {
        const double c = (L + 16.0) * 0.008620689655172414;
        Y = c * c * c;
    } else {
        Y = L * 0.0011070641765103123;
    }
    return {inverse(fx), Y, inverse(fz)};
}

Triple lchToLab(const Triple& lch) {
    return {lch[0], lch[1] * std::cos(lch[2]), lch[1] * std::sin(lch[2])};
}

Triple labToLch(const Triple& lab) {
    return {lab[0], std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]), hue(lab[1], lab[2])};
}

Triple16 xyzToLab16(const Triple16& xyz) {
    const auto& T = cubeRootTable();
    const std::int64_t X = xyz[0], Y = xyz[1], Z = xyz[2];
    // Lf is L in 16.16, with 7602176 = 116 x 65536 and 1048576 = 16 x 65536. White, Y = 32768,
    // gives 6553600, which is 100.0, and then 65279 after truncation. Y well above white would
    // pass 65535, hence the cap.
    const std::int64_t Lf = Y > 290 ? ((std::int64_t(T[xyz[1]]) * 7602176) >> 15) - 1048576
                                    : (Y * 59198013) >> 15;
    const std::int64_t L16 = std::min<std::int64_t>((Lf * 42781900) >> 32, 65535);
    const std::int64_t fx = fixedF(X), fy = fixedF(Y), fz = fixedF(Z);
    auto opponent = [](std::int64_t diff, std::int64_t scale) {
        // Adds 128 and keeps 8 fraction bits, so 0 is stored as 32768 and 10 as 35328; values
        // outside the range are clamped.
        return clamp16(((((diff * scale) >> 16) + 8388608) * 16777216) >> 32);
    };
    return {static_cast<std::uint16_t>(L16), opponent(fx - fy, 32768000), opponent(fy - fz, 13107200)};
}

Triple16 labToXyz16(const Triple16& lab) {
    const std::int64_t L16 = lab[0];
    const std::int64_t Lf = (L16 * 25700) >> 8;
    const bool cubic = L16 > 5222;
    // 144631 / 2^24 is 1/116 and 5222 is L = 8. For L16 = 65280, Lf is 6553500, fy 65535 and y
    // 65533, so Y16 is 32766: each shift rounds down.
    const std::int64_t fy = cubic ? ((Lf + 1048576) * 144631) >> 24 : ((Lf * 144631) >> 24) + 9037;
    const std::int64_t y = cubic ? (((fy * fy) >> 16) * fy) >> 16 : (Lf * 18573) >> 24;
    const std::int64_t Y16 = std::min<std::int64_t>((y * 32768) >> 16, 65535);

    const std::int64_t af = std::int64_t(lab[1]) * 256 - 8388608;
    const std::int64_t fx = fy + ((af * 33554) >> 24);
    const std::int64_t X16 = clamp16((cubeOrLinear(fx) * 32768) >> 16);

    const std::int64_t bf = std::int64_t(lab[2]) * 256 - 8388608;
    const std::int64_t fz = fy - ((bf * 83886) >> 24);
    const std::int64_t Z16 = fz < 0 ? 0 : clamp16((cubeOrLinear(fz) * 32768) >> 16);
    return {static_cast<std::uint16_t>(X16), static_cast<std::uint16_t>(Y16), static_cast<std::uint16_t>(Z16)};
}

Triple16 lchToLab16(const Triple16& lch) {
    const auto& S = sineTable();
    const std::int64_t C16 = lch[1];
    const std::size_t H16 = lch[2];
    auto axis = [&](std::int64_t sine) {
        const std::int64_t t = (C16 * sine) >> 7;
        return clamp16(((t + 8388608) * 16777216) >> 32);
    };
    // The cosine is the sine a quarter turn ahead, with the index wrapped. For C16 = 2560 and H16
    // = 0, a is 35327 and b is 32768, the stored zero.
    return {lch[0], axis(S[(H16 + 16384) % 65536]), axis(S[H16])};
}

Triple16 labToLch16(const Triple16& lab) {
    const double a = fixed16ToPcs(lab[1], sig::ab);
    const double b = fixed16ToPcs(lab[2], sig::ab);
    const std::uint16_t C16 = pcsToFixed16(std::sqrt(a * a + b * b), sig::C);
    std::uint16_t H16 = 0;
    // A grey keeps hue 0 without a conversion. For a colour on the positive a axis the cast turns
    // 65536 into 0, so both cases agree.
    if (!(std::fabs(a) < 1e-7 && std::fabs(b) < 1e-7))
        H16 = static_cast<std::uint16_t>(radToFixed16(hue(a, b)));
    return {lab[0], C16, H16};
}

} // namespace pexora::colour
