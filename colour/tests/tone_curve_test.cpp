// Tone-curve tables and the resampling spline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/core/tone_curve.h"

using namespace pexora::colour;

namespace {

int maxDistanceFromIdentity(const CurveRecord& c) {
    int worst = 0;
    for (int v = 0; v < 65536; ++v) worst = std::max(worst, std::abs(int(c.table[std::size_t(v)]) - v));
    return worst;
}

std::vector<std::uint16_t> gammaSamples(std::size_t n, double gamma) {
    std::vector<std::uint16_t> e(n);
    for (std::size_t k = 0; k < n; ++k)
        e[k] = static_cast<std::uint16_t>(std::lround(std::pow(double(k) / double(n - 1), gamma) * 65535.0));
    return e;
}

} // namespace

TEST(Spline, InterpolatesAndHoldsTheEnds) {
    const std::vector<double> xs{0, 10, 20, 40}, ys{5, 15, 25, 45};
    Spline s;
    ASSERT_TRUE(s.init(xs, ys));
    EXPECT_DOUBLE_EQ(s(-3), 5);
    EXPECT_DOUBLE_EQ(s(100), 45);
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(s(xs[i]), ys[i]);
    EXPECT_NEAR(s(33), 38, 1e-12);   // linear data stays linear
    // Equal x values get a tiny interval width instead of a division by zero.
    Spline dup;
    ASSERT_TRUE(dup.init(std::vector<double>{0, 5, 5, 9}, std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(std::isfinite(dup(7)));
    EXPECT_FALSE(Spline().init({}, {}));
}

TEST(CurveTables, GammaAndSrgb) {
    EXPECT_EQ(maxDistanceFromIdentity(gammaCurveTable(1.0, CurveDirection::Forward)), 0);
    const CurveRecord g = gammaCurveTable(2.2, CurveDirection::Forward);
    EXPECT_EQ(g.count, 65536u);
    EXPECT_EQ(g.gamma, -1.0);
    EXPECT_EQ(g.table[32768], static_cast<std::uint16_t>(std::trunc(std::pow(32768 / 65535.0, 2.2) * 65535 + 0.5)));
    const CurveRecord gi = gammaCurveTable(2.2, CurveDirection::Inverse);
    EXPECT_NEAR(gi.table[g.table[40000]], 40000, 40);

    const CurveRecord in = srgbCurveTable(CurveDirection::Inverse);
    const CurveRecord fw = srgbCurveTable(CurveDirection::Forward);
    EXPECT_EQ(in.table[65535], 65535);
    EXPECT_EQ(in.table[0], 0);
    EXPECT_EQ(fw.table[65535], 65535);
    EXPECT_EQ(fw.table[0], 0);
    EXPECT_EQ(fw.table[1000], static_cast<std::uint16_t>(std::trunc(1000 / 65535.0 * 0.07739938080495357 * 65535 + 0.5)));
    for (int v = 2000; v < 65536; v += 997) EXPECT_NEAR(in.table[fw.table[std::size_t(v)]], v, 40) << v;
}

TEST(CurveTables, IccCurveKinds) {
    // 0 entries: identity; 1 entry: a u8Fixed8 gamma (0x0233 = 2.19921875).
    EXPECT_EQ(maxDistanceFromIdentity(iccCurveTable({}, CurveDirection::Inverse)), 0);
    const std::uint16_t gamma[] = {0x0233};
    EXPECT_EQ(iccCurveTable(gamma, CurveDirection::Forward).table,
              gammaCurveTable(563 / 256.0, CurveDirection::Forward).table);
    EXPECT_EQ(iccCurveTable(gamma, CurveDirection::Inverse).table,
              gammaCurveTable(563 / 256.0, CurveDirection::Inverse).table);
}

TEST(CurveTables, ResamplingForwardAndInverse) {
    std::vector<std::uint16_t> identity(256);
    for (std::size_t k = 0; k < 256; ++k) identity[k] = static_cast<std::uint16_t>(k * 257);
    EXPECT_LE(maxDistanceFromIdentity(forwardResampled(identity)), 1);
    EXPECT_LE(maxDistanceFromIdentity(inverseResampled(identity)), 1);

    // A sampled gamma curve and its inverse compose to (nearly) the identity away from black.
    const auto samples = gammaSamples(1024, 2.2);
    const CurveRecord fw = forwardResampled(samples);
    const CurveRecord inv = inverseResampled(samples);
    for (int v = 4000; v < 65536; v += 1009) EXPECT_NEAR(inv.table[fw.table[std::size_t(v)]], v, 64) << v;

    // A curve that starts flat: only its first zero is a point, so the inverse stays finite
    // and rising.
    std::vector<std::uint16_t> flat(64, 0);
    for (std::size_t k = 8; k < 64; ++k) flat[k] = static_cast<std::uint16_t>((k - 8) * 65535 / 55);
    const CurveRecord flatInv = inverseResampled(flat);
    EXPECT_EQ(flatInv.table[0], 0);
    EXPECT_EQ(flatInv.table[65535], 65535);
    for (std::size_t v = 1; v < 65536; ++v) ASSERT_GE(flatInv.table[v], flatInv.table[v - 1]) << v;
    EXPECT_NEAR(flatInv.table[32767], (8 + 27.5) * 65535 / 63, 200);
}

TEST(CurveTables, DegenerateCurvesStayDefined) {
    // An inverse of a curve that is 65535 throughout has one distinct point: a constant table.
    const std::vector<std::uint16_t> top(16, 65535);
    const CurveRecord c = inverseResampled(top);
    ASSERT_EQ(c.table.size(), 65536u);
    EXPECT_EQ(c.table[0], c.table[65535]);

    // A falling curve is inverted into a falling table.
    std::vector<std::uint16_t> falling(256);
    for (std::size_t k = 0; k < 256; ++k) falling[k] = static_cast<std::uint16_t>((255 - k) * 257);
    const CurveRecord inv = inverseResampled(falling);
    EXPECT_NEAR(inv.table[0], 65535, 1);
    EXPECT_NEAR(inv.table[65535], 0, 1);
    EXPECT_NEAR(inv.table[16384], 65535 - 16384, 2);
}
