// Colour-space formulas, PCS encodings and fixed-point forms.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"

using namespace pexora::colour;

// L is stored in steps of 1/652.8 (100 gives 65280), a and b as (v + 128) × 256, XYZ in steps of
// 1/32768 and C in steps of 1/256. Values past either end are limited, so an XYZ of 2.0 gives
// 65535 rather than wrapping. Hue wraps instead: −0.1 is 1043 steps below a full turn, 64493.
TEST(PcsEncoding, BoundaryValues) {
    struct Case { double value; std::uint32_t selector; std::uint16_t expected; };
    const Case cases[] = {
        {100.0, sig::L, 65280}, {100.5, sig::L, 65535}, {-0.01, sig::L, 0}, {0.0, sig::L, 0},
        {-128.0, sig::ab, 0}, {0.0, sig::ab, 32768}, {127.997, sig::ab, 65535}, {127.99, sig::ab, 65533},
        {1.0, sig::XYZ, 32768}, {2.0, sig::XYZ, 65535}, {1.5, sig::XYZ, 49152}, {-0.5, sig::XYZ, 0},
        {0.9642, sig::XYZ, 31595},
        {10.5, sig::C, 2688}, {256.0, sig::C, 65535},
        {-0.1, sig::H, 64493}, {0.0, sig::H, 0},
        {1.0, fourCC("Luv "), 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pcsToFixed16(c.value, c.selector), c.expected) << c.value << " " << std::hex << c.selector;

    EXPECT_DOUBLE_EQ(fixed16ToPcs(65280, sig::L), 100.0);
    EXPECT_DOUBLE_EQ(fixed16ToPcs(0, sig::ab), -128.0);
    EXPECT_DOUBLE_EQ(fixed16ToPcs(32768, sig::XYZ), 1.0);
    EXPECT_DOUBLE_EQ(fixed16ToPcs(512, sig::C), 2.0);
    EXPECT_DOUBLE_EQ(fixed16ToPcs(16384, sig::H), 16384 * 0.000095873779296875);
    // An unknown selector decodes to −999, while in the other direction it encodes to 65535.
    EXPECT_DOUBLE_EQ(fixed16ToPcs(1, fourCC("Yxy ")), -999.0);
}

// A turn is 65536 steps of 0.000095873779296875, which makes 6.283184. An angle of zero comes back
// as 65536, so the result needs more than 16 bits; pcsToFixed16 gives 0 for the same hue.
TEST(PcsEncoding, HueAngles) {
    EXPECT_EQ(radToFixed16(-0.1), 64493);
    EXPECT_EQ(radToFixed16(0.0), 65536);
    EXPECT_EQ(radToFixed16(1.570796), 16384);
    EXPECT_EQ(radToFixed16(3.141592 + 6.283184), 32768);   // whole turns are removed
    EXPECT_EQ(radToFixed16(std::nan("")), 65536);           // never undefined
    EXPECT_DOUBLE_EQ(fixed16ToRad(32768), 32768 * 0.000095873779296875);
}

// The expected values fix the scale of each form: sf16 and uf16 have 8 fraction bits (2.2 × 256 =
// 563.2, stored as 563), sf15 has 15, sf32 and uf32 have 16, and sf31 has 31. Input out of range
// stops at the form's nearest limit.
TEST(FixedPoint, FormsAndLimits) {
    EXPECT_EQ(doubleToFixed32(0.75, sig::sf31), 0x60000000);
    EXPECT_DOUBLE_EQ(fixed32ToDouble(0x60000000, sig::sf31), 0.75);
    EXPECT_EQ(doubleToFixed16(2.2, sig::sf16), 563);
    EXPECT_EQ(doubleToFixed16(-1.5, sig::sf16), 0xFE80);
    EXPECT_EQ(doubleToFixed16(-1.0, sig::sf15), 0x8000);
    EXPECT_EQ(doubleToFixed16(0.99997, sig::sf15), 0x7FFF);
    EXPECT_EQ(doubleToFixed16(-1.01, sig::sf15), 0x8000);
    EXPECT_EQ(doubleToFixed16(300.0, sig::uf16), 0xFFFF);
    EXPECT_EQ(doubleToFixed16(-3.0, sig::uf16), 0);
    EXPECT_EQ(doubleToFixed16(1.0, sig::sf32), 0xFFFF);       // a 32-bit form asked of the 16-bit export
    EXPECT_EQ(doubleToFixed32(0.964188, sig::sf32), 0x0000F6D5);
    EXPECT_EQ(doubleToFixed32(-0.5, sig::sf32), static_cast<std::int32_t>(0xFFFF8000));
    EXPECT_EQ(doubleToFixed32(40000.0, sig::sf32), 0x7FFFFFFF);
    EXPECT_EQ(doubleToFixed32(-40000.0, sig::sf32), static_cast<std::int32_t>(0x80000000));
    EXPECT_EQ(static_cast<std::uint32_t>(doubleToFixed32(65535.5, sig::uf32)), 0xFFFF8000u);
    EXPECT_EQ(doubleToFixed32(-1.0, sig::uf32), 0);
    EXPECT_EQ(doubleToFixed32(-1.0, sig::sf31), static_cast<std::int32_t>(0x80000000));
    // A 16-bit form asked of the 32-bit export gives −1, the counterpart of 0xFFFF above.
    EXPECT_EQ(doubleToFixed32(1.0, sig::uf16), -1);
    EXPECT_DOUBLE_EQ(fixed16ToDouble(0x12FE80, sig::sf16), -1.5);  // only the low 16 bits count
    EXPECT_DOUBLE_EQ(fixed16ToDouble(0x8000, sig::sf15), -1.0);
    EXPECT_DOUBLE_EQ(fixed16ToDouble(0xFFFF, sig::uf16), 255.99609375);
    // The −1.0 for an unsupported form is also a valid value, as the sf15 case of 0x8000 shows, so
    // a caller cannot detect the error from the result alone.
    EXPECT_DOUBLE_EQ(fixed16ToDouble(1, sig::sf32), -1.0);
    EXPECT_DOUBLE_EQ(fixed32ToDouble(-1, sig::uf32), 65535.9999847412109375);
    EXPECT_DOUBLE_EQ(fixed32ToDouble(0x10000, fourCC("abcd")), -1.0);
}

// Hue is the arctangent of b / a with a half turn added or subtracted when a is negative, and
// fixed quarter turns when a is 0. With b exactly 0 and a negative, the result is the negative
// half turn. The half turn is the short constant 3.141592, so expectations written with full pi
// would fail.
TEST(LabFormulas, DoubleExamples) {
    Triple lch = labToLch({50, -10, 0});
    EXPECT_DOUBLE_EQ(lch[2], -3.141592);
    EXPECT_DOUBLE_EQ(lch[1], 10.0);
    EXPECT_DOUBLE_EQ(labToLch({50, 0, 5})[2], 1.570796);
    EXPECT_DOUBLE_EQ(labToLch({50, 0, -5})[2], -1.570796);
    EXPECT_DOUBLE_EQ(labToLch({50, 0, 0})[2], 0.0);
    EXPECT_NEAR(labToLch({50, -3, 3})[2], std::atan(-1.0) + 3.141592, 1e-15);

    Triple white = xyzToLab({1, 1, 1});
    EXPECT_NEAR(white[0], 100.0, 1e-12);
    EXPECT_NEAR(white[1], 0.0, 1e-12);
    // Below the linear threshold L is 903.29 Y.
    EXPECT_DOUBLE_EQ(xyzToLab({0.005, 0.005, 0.005})[0], 903.29 * 0.005);

    // Round trips through Lab stay close over the whole range.
    for (double x : {0.001, 0.05, 0.2, 0.5, 0.9}) {
        for (double y : {0.001, 0.05, 0.3, 1.0}) {
            Triple back = labToXyz(xyzToLab({x, y, 0.4}));
            EXPECT_NEAR(back[0], x, 2e-4);
            EXPECT_NEAR(back[1], y, 2e-4);
            EXPECT_NEAR(back[2], 0.4, 2e-4);
        }
    }
    // A positive a with a negative b, a quadrant the examples above leave out.
    Triple lab = lchToLab(labToLch({60, 20, -35}));
    EXPECT_NEAR(lab[1], 20, 1e-5);
    EXPECT_NEAR(lab[2], -35, 1e-5);
}

// Integer arithmetic loses a step or two even at white: L comes out as 65279 rather than 65280,
// and XYZ as 32766 rather than 32768.
TEST(LabFormulas, SixteenBitExamples) {
    EXPECT_EQ(xyzToLab16({32768, 32768, 32768}), (Triple16{65279, 32768, 32768}));
    EXPECT_EQ(xyzToLab16({0, 0, 0}), (Triple16{0, 32768, 32768}));
    EXPECT_EQ(labToXyz16({65280, 32768, 32768}), (Triple16{32766, 32766, 32766}));
    EXPECT_EQ(labToLch16({40000, 32768, 32768}), (Triple16{40000, 0, 0}));
    // Extremes are limited, never wrapped.
    Triple16 lab = xyzToLab16({65535, 0, 65535});
    // X near 2 with Y at 0 puts a* near 561, far past the 127.996 the encoding can hold.
    EXPECT_EQ(lab[1], 65535);
    EXPECT_EQ(labToXyz16({65535, 32768, 32768})[1], 33097);  // L 100.39 is above white
    // With L at 0 and b near 128, the Z term is about 0.138 − 0.64, which is negative and is
    // limited to 0.
    EXPECT_EQ(labToXyz16({0, 0, 65535})[2], 0);
}

// The integer forms follow the double forms within a few units of the 16-bit encodings.
TEST(LabFormulas, SixteenBitFormsTrackDoubleForms) {
    int worstLab = 0, worstXyz = 0, worstLch = 0, worstLchBack = 0;
    // The operands are widened to int so that the difference keeps its sign until abs.
    auto diff = [](std::uint16_t a, std::uint16_t b) { return std::abs(int(a) - int(b)); };
    // The strides are odd, so the low bits of the samples vary instead of repeating one pattern.
    for (int x = 0; x <= 65535; x += 1543) {
        for (int y = 0; y <= 65535; y += 1291) {
            for (int z = 0; z <= 65535; z += 2053) {
                const Triple16 xyz16{std::uint16_t(x), std::uint16_t(y), std::uint16_t(z)};
                const Triple16 lab16 = xyzToLab16(xyz16);
                const Triple lab = xyzToLab({x / 32768.0, y / 32768.0, z / 32768.0});
                // Beyond this range both forms run into the limits of the a and b encoding, and
                // clipped values would say nothing about accuracy.
                if (lab[1] < -127 || lab[1] > 127 || lab[2] < -127 || lab[2] > 127) continue;
                worstLab = std::max({worstLab, diff(lab16[0], pcsToFixed16(lab[0], sig::L)),
                                     diff(lab16[1], pcsToFixed16(lab[1], sig::ab)),
                                     diff(lab16[2], pcsToFixed16(lab[2], sig::ab))});
            }
        }
    }
    for (int L = 0; L <= 65280; L += 1021) {
        // 8192 to 57344 is −96 to 96 in a and b, so chroma stays below 136 and never reaches its
        // limit of 256.
        for (int a = 8192; a <= 57344; a += 1999) {
            for (int b = 8192; b <= 57344; b += 2111) {
                const Triple16 lab16{std::uint16_t(L), std::uint16_t(a), std::uint16_t(b)};
                const Triple lab{fixed16ToPcs(lab16[0], sig::L), fixed16ToPcs(lab16[1], sig::ab),
                                 fixed16ToPcs(lab16[2], sig::ab)};
                const Triple xyz = labToXyz(lab);
                // Leaves out X and Z that the 16-bit encoding would clip. Y needs no test because
                // L stops at 100, which keeps Y at or below 1.
                if (xyz[0] >= 1.99 || xyz[2] >= 1.99 || xyz[0] < 0 || xyz[2] < 0) continue;
                const Triple16 xyz16 = labToXyz16(lab16);
                for (int i = 0; i < 3; ++i)
                    worstXyz = std::max(worstXyz, diff(xyz16[std::size_t(i)], pcsToFixed16(xyz[std::size_t(i)], sig::XYZ)));

                const Triple16 lch16 = labToLch16(lab16);
                const Triple lch = labToLch(lab);
                worstLch = std::max(worstLch, diff(lch16[1], pcsToFixed16(lch[1], sig::C)));
                const int hueDiff = diff(lch16[2], pcsToFixed16(lch[2], sig::H));
                // Hue is circular: 65535 and 1 differ by 65534 as numbers but by 2 steps on the
                // circle. Chroma of 1 or less is skipped because a single step of a or b there
                // swings the hue widely.
                if (lch[1] > 1.0) worstLch = std::max(worstLch, std::min(hueDiff, 65536 - hueDiff));
                const Triple16 back = lchToLab16(lch16);
                worstLchBack = std::max({worstLchBack, diff(back[1], lab16[1]), diff(back[2], lab16[2])});
            }
        }
    }
    // The largest gaps sit on the linear segment near zero, where the integer form uses the
    // shortened constant 0.1379 (9037 / 65536) for 16/116.
    EXPECT_LE(worstLab, 5);
    EXPECT_LE(worstXyz, 6);
    EXPECT_LE(worstLch, 1);
    // One hue step at a chroma of 135 moves the colour by about 0.013, or 3.3 units of a or b, so
    // rounding the hue alone can cost nearly two units.
    EXPECT_LE(worstLchBack, 3);
}

TEST(LabFormulas, ConstantTables) {
    // The table holds 1024 times the cube root of its index. As 32 × 1024 = 32768, an XYZ of 1.0
    // maps to a root of 1.0 in the same encoding.
    const auto& T = cubeRootTable();
    EXPECT_EQ(T[65535], 41285);
    EXPECT_EQ(T[32768], 32768);
    for (std::size_t i = 0; i < T.size(); ++i)
        ASSERT_EQ(T[i], std::llround(1024.0L * std::cbrt(static_cast<long double>(i)))) << i;

    const auto& S = sineTable();
    EXPECT_EQ(S[0], 0);
    EXPECT_EQ(S[16384], 32767);
    EXPECT_EQ(S[49152], -32767);
    for (std::size_t i = 0; i < S.size(); ++i) {
        // In these two runs, 82 to 93 entries either side of the peak at 16384, the truncated
        // formula gives 32766 but the table holds 32767. The trough at 49152 has no such runs, so
        // the table is not exactly antisymmetric.
        const bool held = (i >= 16291 && i <= 16302) || (i >= 16466 && i <= 16477);
        long double v = std::trunc(32768.0L * std::sin(2.0L * 3.141592L * static_cast<long double>(i) / 65536.0L));
        // The limit matters at the peaks, where a scale of 32768 could give a value one past the
        // 16-bit signed maximum.
        v = std::clamp(v, -32767.0L, 32767.0L);
        ASSERT_EQ(S[i], held ? 32767 : static_cast<int>(v)) << i;
    }
}
