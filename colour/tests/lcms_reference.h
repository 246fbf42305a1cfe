// LittleCMS 2 as the colour conversion's reference: profiles and transforms held by RAII, the
// library's cone adaptation between two whites, a reference composed around LittleCMS's device to
// XYZ and XYZ to device steps, and the comparison with its tolerances. Test-only; no deliverable
// links LittleCMS.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace colour_test::lcms {

namespace fs = std::filesystem;

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
inline Profile open(const fs::path& p) { return Profile(cmsOpenProfileFromFile(p.c_str(), "r"), &cmsCloseProfile); }

using Matrix = std::array<std::array<double, 3>, 3>;

inline Matrix multiplied(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

inline std::array<double, 3> applied(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The library's cone adaptation from one white to another.
inline Matrix coneAdaptation(const std::array<double, 3>& from, const std::array<double, 3>& to) {
    const Matrix m1 = {{{0.243, 3.237, -0.053}, {0.757, -2.237, -0.166}, {0.0, 0.0, 1.22}}};
    const Matrix m2 = {{{0.747, 1.081, 0.18}, {0.253, -0.081, 0.0}, {0.0, 0.0, 0.82}}};
    const auto cin = applied(m1, from), cout = applied(m1, to);
    Matrix d{};
    for (int i = 0; i < 3; ++i) d[i][i] = cout[i] / cin[i];
    return multiplied(multiplied(m2, d), m1);
}

using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// A reference composed around LittleCMS: the input through its profile to relative XYZ, each
// pixel's XYZ mapped by `step`, and the result through the output profile.
inline void composedReference(cmsHPROFILE in, cmsUInt32Number inFormat, cmsHPROFILE out, cmsUInt32Number outFormat,
                       const std::vector<std::uint16_t>& input,
                       const std::function<std::array<double, 3>(const std::array<double, 3>&)>& step,
                       std::vector<std::uint16_t>& reference) {
    const std::size_t pixels = input.size() / T_CHANNELS(inFormat);
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    Profile xyz(cmsCreateXYZProfile(), &cmsCloseProfile);
    Transform toXyz(cmsCreateTransform(in, inFormat, xyz.get(), TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, flags),
                    &cmsDeleteTransform);
    Transform fromXyz(cmsCreateTransform(xyz.get(), TYPE_XYZ_DBL, out, outFormat, INTENT_RELATIVE_COLORIMETRIC, flags),
                      &cmsDeleteTransform);
    ASSERT_TRUE(toXyz && fromXyz);
    std::vector<double> x(pixels * 3);
    cmsDoTransform(toXyz.get(), input.data(), x.data(), static_cast<cmsUInt32Number>(pixels));
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto v = step({x[i * 3], x[i * 3 + 1], x[i * 3 + 2]});
        std::copy(v.begin(), v.end(), x.begin() + static_cast<std::ptrdiff_t>(i * 3));
    }
    reference.assign(pixels * T_CHANNELS(outFormat), 0);
    cmsDoTransform(fromXyz.get(), x.data(), reference.data(), static_cast<cmsUInt32Number>(pixels));
}

// The 16-bit PCS holds XYZ in steps of 1/32768, so a channel whose linear value is within a
// step or two of zero lands on 0 or on the first steps of a steep inverse curve (a gamma of 2.2
// maps one linear step to about 420): there, and where a colour outside the output gamut is
// clipped, the two engines are compared only in the median.
inline Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// The colorants as stored (columns red, green, blue) and the media white.
inline void colorants(cmsHPROFILE h, Matrix& c, std::array<double, 3>& white) {
    int col = 0;
    for (cmsTagSignature s : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* v = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, s));
        c[0][col] = v->X;
        c[1][col] = v->Y;
        c[2][col] = v->Z;
        ++col;
    }
    const auto* w = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    white = {w->X, w->Y, w->Z};
}

inline Matrix scaledToWhite(Matrix c, const std::array<double, 3>& white) {
    for (int r = 0; r < 3; ++r) {
        const double k = white[r] / (c[r][0] + c[r][1] + c[r][2]);
        for (double& e : c[r]) e *= k;
    }
    return c;
}

// Mode 2 between two matrix profiles adapts between their whites with the library's own cone
// matrices and joins both sides and the adaptation into one matrix of 1/1024 steps. The
// reference takes device to XYZ and XYZ to device from LittleCMS and, in between, that joined
// matrix: colorant rows scaled to the white points, the cone adaptation, and the 1/1024 steps.
inline void matrixAdaptationReference(cmsHPROFILE in, cmsHPROFILE out, const std::vector<std::uint16_t>& input,
                                      std::vector<std::uint16_t>& reference) {
    Matrix inColorants{}, outColorants{};
    std::array<double, 3> inWhite{}, outWhite{};
    colorants(in, inColorants, inWhite);
    colorants(out, outColorants, outWhite);
    const Matrix adapt = coneAdaptation(inWhite, outWhite);
    Matrix joined = multiplied(multiplied(inverse(scaledToWhite(outColorants, outWhite)), adapt),
                               scaledToWhite(inColorants, inWhite));
    for (auto& row : joined)
        for (double& e : row) e = static_cast<double>(static_cast<std::int32_t>(e * 65536.0) >> 6) / 1024.0;
    // Relative XYZ in, linear RGB through the joined matrix, relative XYZ out.
    const Matrix toXyzMatrix = multiplied(multiplied(outColorants, joined), inverse(inColorants));
    composedReference(in, TYPE_RGB_16, out, TYPE_RGB_16, input, [&](const auto& v) { return applied(toXyzMatrix, v); },
                      reference);
}

constexpr int kNearBlack = 1000;

struct Differences {
    std::vector<int> all;
    int maxBright = 0;      // where every input channel is at least 5 %
    int maxAny = 0;         // everywhere but at the black clip
    int maxAtBlack = 0;     // where either result is near black
    int median() {
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
        return all[all.size() / 2];
    }
};

inline Differences compare(const std::vector<std::uint16_t>& input, const std::vector<std::uint16_t>& ours,
                    const std::vector<std::uint16_t>& reference) {
    Differences d;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const int diff = std::abs(int(ours[i]) - int(reference[i]));
        d.all.push_back(diff);
        if (std::min(ours[i], reference[i]) < kNearBlack) d.maxAtBlack = std::max(d.maxAtBlack, diff);
        else d.maxAny = std::max(d.maxAny, diff);
        const std::size_t p = i / 3 * 3;
        if (input[p] >= 3277 && input[p + 1] >= 3277 && input[p + 2] >= 3277) d.maxBright = std::max(d.maxBright, diff);
    }
    return d;
}

inline void expectWithinTolerance(Differences d, const std::string& what) {
    std::printf("%s: median %d, max where every channel >= 5%% %d, max elsewhere %d, max near black %d\n", what.c_str(),
                d.median(), d.maxBright, d.maxAny, d.maxAtBlack);
    EXPECT_LE(d.median(), 32) << what;
    EXPECT_LE(d.maxBright, 128) << what;
    EXPECT_LE(d.maxAny, 256) << what;
}

} // namespace colour_test::lcms
