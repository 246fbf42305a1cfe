// Conversions checked against independent engines on real profiles from Debian's
// icc-profiles-free and argyll packages: LittleCMS 2 for whole lines, Argyll's icclu for the
// input matrix path, and both for the profiles generated for the built-in spaces.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/qcmlpq.h"
#include "colour/tests/lcms_reference.h"
#include "colour/tests/profile_builder.h"

namespace fs = std::filesystem;

namespace {

using namespace colour_test::lcms;

const fs::path kArgyll = "/usr/share/color/argyll/ref";
const fs::path kFree = "/usr/share/color/icc";

std::string run(const std::string& command, const std::string& input = {}) {
    const fs::path in = colour_test::writeTemp("icclu-in.txt", colour_test::Bytes(input.begin(), input.end()));
    FILE* pipe = popen((command + " < '" + in.string() + "' 2>&1").c_str(), "r");
    std::string out;
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    pclose(pipe);
    return out;
}


// Pixels over the whole cube: a 17-step grid plus the corners' neighbours.
std::vector<std::uint16_t> testLine() {
    std::vector<std::uint16_t> line;
    for (unsigned r = 0; r <= 16; ++r)
        for (unsigned g = 0; g <= 16; ++g)
            for (unsigned b = 0; b <= 16; ++b)
                for (unsigned v : {r, g, b}) line.push_back(static_cast<std::uint16_t>(std::min(65535u, v * 4096)));
    return line;
}

// A 16-bit conversion of a line of `pixels` pixels between two profile files; the paths must
// outlive it.
ConversionInit iccInit(const std::string& in, const std::string& out, std::int32_t mode, std::size_t pixels) {
    ConversionInit init{};
    init.inKind = init.outKind = CONVERSION_KIND_ICC;
    init.inPath = in.c_str();
    init.outPath = out.c_str();
    init.mode = mode;
    init.bitsPerSample = 16;
    init.width = static_cast<std::int32_t>(pixels);
    return init;
}

std::vector<std::uint16_t> ours(const fs::path& in, const fs::path& out, std::int32_t mode, std::vector<std::uint16_t> line) {
    const std::string inPath = in.string(), outPath = out.string();
    ConversionInit init = iccInit(inPath, outPath, mode, line.size() / 3);
    std::vector<std::uint16_t> result(line.size());
    EXPECT_EQ(QCMInit(&init), COLOUR_OK) << in << " -> " << out;
    EXPECT_EQ(QCMExec(line.data(), result.data()), COLOUR_OK);
    QCMEnd();
    return result;
}

struct Pair {
    fs::path in, out;
};

// Pairs whose media white points agree, so that the relative rendering of LittleCMS and the
// copy of mode 0 mean the same thing.
const std::vector<Pair> kSameWhitePairs = {
    {kArgyll / "Rec709.icm", kArgyll / "DisplayP3.icm"},
    {kFree / "compatibleWithAdobeRGB1998.icc", kArgyll / "Rec2020.icm"},
    {kArgyll / "EBU3213_PAL.icm", kArgyll / "SMPTE_RP145_NTSC.icm"},
    {kArgyll / "ProPhoto.icm", kFree / "LStar-RGB.icc"},
    {kArgyll / "sRGB.icm", kArgyll / "Rec2020.icm"},
    {kArgyll / "sRGB.icm", kArgyll / "ClayRGB1998.icm"},
};


} // namespace

TEST(ConversionOracle, CopyModeAgreesWithLittleCms) {
    const std::vector<std::uint16_t> line = testLine();
    for (const Pair& p : kSameWhitePairs) {
        Profile in = open(p.in), out = open(p.out);
        ASSERT_TRUE(in && out) << p.in << " " << p.out;
        cmsHTRANSFORM t = cmsCreateTransform(in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr);
        std::vector<std::uint16_t> reference(line.size());
        cmsDoTransform(t, line.data(), reference.data(), static_cast<cmsUInt32Number>(line.size() / 3));
        cmsDeleteTransform(t);
        expectWithinTolerance(compare(line, ours(p.in, p.out, 0, line), reference), p.in.string() + " -> " + p.out.string());
    }
}

// Mode 2 adapts between different whites with the library's own cone matrices and joins both
// sides and the adaptation into one matrix of 1/1024 steps. The reference takes device to XYZ
// and XYZ to device from LittleCMS and, in between, that joined matrix: colorant rows scaled
// to the white points, the cone adaptation, and the 1/1024 steps.
TEST(ConversionOracle, AdaptationModeAgreesWithAComposedReference) {
    const std::vector<Pair> pairs = {
        {kArgyll / "sRGB.icm", kArgyll / "ProPhoto.icm"},
        {kArgyll / "Rec2020.icm", kArgyll / "ProPhoto.icm"},
        {kFree / "compatibleWithAdobeRGB1998.icc", kArgyll / "ClayRGB1998.icm"},
        {kArgyll / "DisplayP3.icm", kFree / "LStar-RGB.icc"},
    };
    const std::vector<std::uint16_t> line = testLine();
    for (const Pair& p : pairs) {
        Profile in = open(p.in), out = open(p.out);
        ASSERT_TRUE(in && out);
        std::vector<std::uint16_t> reference;
        ASSERT_NO_FATAL_FAILURE(matrixAdaptationReference(in.get(), out.get(), line, reference));
        expectWithinTolerance(compare(line, ours(p.in, p.out, 2, line), reference), p.in.string() + " -> " + p.out.string());
    }
}

// A real lut profile: Argyll's colprof makes a CMYK printer profile (Lab PCS, A2B0 and B2A0
// luts) from the FOGRA39 measurements that icc-profiles-free ships.
const fs::path& printerProfile() {
    static const fs::path path = [] {
        const fs::path dir = colour_test::tempDir() / "colprof";
        fs::create_directories(dir);
        fs::copy_file(kFree / "FOGRA39L.ti3", dir / "FOGRA39L.ti3", fs::copy_options::overwrite_existing);
        const std::string out =
            run("cd '" + dir.string() + "' && colprof -ql -D 'Test printer' -O printer.icc FOGRA39L");
        EXPECT_TRUE(fs::exists(dir / "printer.icc")) << out;
        return dir / "printer.icc";
    }();
    return path;
}

std::array<double, 3> mediaWhite(cmsHPROFILE h) {
    const auto* w = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    return {w->X, w->Y, w->Z};
}

std::array<double, 3> colorantRows(cmsHPROFILE h) {
    std::array<double, 3> rows{};
    for (cmsTagSignature s : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* c = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, s));
        rows[0] += c->X;
        rows[1] += c->Y;
        rows[2] += c->Z;
    }
    return rows;
}

constexpr std::array<double, 3> kD50 = {0.9642, 1.0, 0.8249};

// The luts of a quickly made profile are coarse (a 4-D CLUT of 5 grid points): our n-linear
// interpolation, which truncates at every weight, and LittleCMS's tetrahedral one part by more
// there than on the matrix pairs, and the truncation makes ours darker by about 50 units on
// average. Wrong white scaling, channel order or corner weights part by thousands.
constexpr int kLutMedian = 64;
constexpr int kLutMax = 1024;

// Lut sides hold PCS values relative to their media white; the matrix side's rows are scaled to
// its own white. In mode 2 the path between them is the cone adaptation of the two whites, which
// the reference takes from the same definition around LittleCMS's lut evaluation.
TEST(ConversionOracle, PrinterLutsAgreeWithAComposedReference) {
    const fs::path printer = printerProfile();
    const fs::path monitor = kArgyll / "sRGB.icm";
    Profile lutProfile = open(printer), matrixProfile = open(monitor);
    ASSERT_TRUE(lutProfile && matrixProfile);
    const auto paper = mediaWhite(lutProfile.get());
    const auto screen = mediaWhite(matrixProfile.get());
    const auto rows = colorantRows(matrixProfile.get());

    // CMYK in through A2B0, RGB out.
    {
        std::vector<std::uint16_t> cmyk;
        for (unsigned c = 0; c <= 8; ++c)
            for (unsigned m = 0; m <= 8; ++m)
                for (unsigned y = 0; y <= 8; ++y)
                    for (unsigned k = 0; k <= 4; ++k)
                        for (unsigned v : {c * 8192, m * 8192, y * 8192, k * 16384})
                            cmyk.push_back(static_cast<std::uint16_t>(std::min(65535u, v)));
        const std::size_t pixels = cmyk.size() / 4;
        const std::string in = printer.string(), out = monitor.string();
        ConversionInit init = iccInit(in, out, PCS_MODE_XYZ_ADAPTATION, pixels);
        ASSERT_EQ(QCMInit(&init), COLOUR_OK);
        EXPECT_EQ(QCMInputChannels(), 4);
        std::vector<std::uint16_t> input = cmyk, ours(pixels * 3);
        ASSERT_EQ(QCMExec(input.data(), ours.data()), COLOUR_OK);
        QCMEnd();

        const Matrix adapt = coneAdaptation(paper, screen);
        std::vector<std::uint16_t> reference;
        ASSERT_NO_FATAL_FAILURE(composedReference(
            lutProfile.get(), TYPE_CMYK_16, matrixProfile.get(), TYPE_RGB_16, cmyk,
            [&](const std::array<double, 3>& x) {
                std::array<double, 3> v{};
                for (int c = 0; c < 3; ++c) v[c] = x[c] / kD50[c] * paper[c];
                v = applied(adapt, v);
                for (int c = 0; c < 3; ++c) v[c] = v[c] * rows[c] / screen[c];
                return v;
            },
            reference));
        Differences d = compare(reference, ours, reference);
        std::printf("%s -> %s: median %d, max %d\n", printer.c_str(), monitor.c_str(), d.median(),
                    std::max({d.maxBright, d.maxAny, d.maxAtBlack}));
        EXPECT_LE(d.median(), kLutMedian);
        EXPECT_LE(std::max({d.maxBright, d.maxAny, d.maxAtBlack}), kLutMax);
    }

    // RGB in, CMYK out through B2A0.
    {
        const std::vector<std::uint16_t> rgb = testLine();
        const std::size_t pixels = rgb.size() / 3;
        const std::string in = monitor.string(), out = printer.string();
        ConversionInit init = iccInit(in, out, PCS_MODE_XYZ_ADAPTATION, pixels);
        ASSERT_EQ(QCMInit(&init), COLOUR_OK);
        EXPECT_EQ(QCMOutputChannels(), 4);
        std::vector<std::uint16_t> input = rgb, ours(pixels * 4);
        ASSERT_EQ(QCMExec(input.data(), ours.data()), COLOUR_OK);
        QCMEnd();

        const Matrix adapt = coneAdaptation(screen, paper);
        std::vector<std::uint16_t> reference;
        ASSERT_NO_FATAL_FAILURE(composedReference(
            matrixProfile.get(), TYPE_RGB_16, lutProfile.get(), TYPE_CMYK_16, rgb,
            [&](const std::array<double, 3>& x) {
                std::array<double, 3> v{};
                for (int c = 0; c < 3; ++c) v[c] = x[c] * screen[c] / rows[c];
                v = applied(adapt, v);
                for (int c = 0; c < 3; ++c) v[c] = v[c] / paper[c] * kD50[c];
                return v;
            },
            reference));
        Differences d;
        for (std::size_t i = 0; i < ours.size(); ++i) d.all.push_back(std::abs(int(ours[i]) - int(reference[i])));
        d.maxAny = *std::max_element(d.all.begin(), d.all.end());
        std::printf("%s -> %s: median %d, max %d\n", monitor.c_str(), printer.c_str(), d.median(), d.maxAny);
        EXPECT_LE(d.median(), kLutMedian);
        EXPECT_LE(d.maxAny, kLutMax);
    }
}

// The input matrix path of profiles whose white is D50, where relative XYZ is the path's XYZ.
TEST(ConversionOracle, InputMatrixPathAgreesWithIcclu) {
    const std::vector<std::array<std::uint16_t, 3>> pixels = {
        {65535, 65535, 65535}, {0, 0, 0}, {32768, 16384, 8192}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535},
        {1000, 50000, 20000}, {60000, 60000, 3000}, {12000, 12000, 12000}, {40000, 45000, 50000}};
    for (const fs::path& profile : {kArgyll / "ProPhoto.icm", kFree / "LStar-RGB.icc"}) {
        std::ostringstream input;
        std::vector<std::uint16_t> line;
        for (const auto& p : pixels) {
            input << p[0] / 65535.0 << " " << p[1] / 65535.0 << " " << p[2] / 65535.0 << "\n";
            line.insert(line.end(), p.begin(), p.end());
        }
        std::istringstream lu(run("icclu -v0 -ff -ir -px '" + profile.string() + "'", input.str()));

        ConversionInit init{};
        init.inKind = CONVERSION_KIND_ICC;
        const std::string path = profile.string();
        init.inPath = path.c_str();
        init.outKind = RGB_SPACE_SRGB;
        init.bitsPerSample = 16;
        init.width = static_cast<std::int32_t>(pixels.size());
        ASSERT_EQ(QCMInit(&init), COLOUR_OK);
        std::vector<std::uint16_t> pcs(line.size());
        ASSERT_EQ(QCMDevice2PCS(line.data(), pcs.data()), COLOUR_OK);
        QCMEnd();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            double x, y, z;
            ASSERT_TRUE(lu >> x >> y >> z) << "icclu gave no XYZ for " << profile;
            EXPECT_NEAR(pcs[i * 3], x * 32768, 8) << profile << " pixel " << i;
            EXPECT_NEAR(pcs[i * 3 + 1], y * 32768, 8) << profile << " pixel " << i;
            EXPECT_NEAR(pcs[i * 3 + 2], z * 32768, 8) << profile << " pixel " << i;
        }
    }
}

TEST(GeneratedProfiles, EveryBuiltInSpaceIsAValidMonitorProfile) {
    struct Space {
        std::int32_t code;
        double gamma;
        std::array<double, 3> white;
        std::array<double, 3> red;   // X, Y, Z of the red primary
    };
    const std::vector<Space> spaces = {
        {17, 2.2, {0.9505, 1, 1.0891}, {0.6097, 0.3111, 0.0195}}, {18, 1.8, {0.9505, 1, 1.0891}, {0.4755, 0.2552, 0.0184}},
        {19, 2.2, {1, 1, 1}, {0.4869, 0.1747, -0.0013}},          {20, 1.8, {0.9643, 1, 0.8251}, {0.5032, 0.2716, 0.024}},
        {21, 2.2, {0.9807, 1, 1.1818}, {0.6344, 0.311, -0.0012}}, {22, 2.2, {0.9505, 1, 1.0891}, {0.4552, 0.2323, 0.0145}},
        {23, 2.2, {0.9505, 1, 1.0891}, {0.4163, 0.2217, 0.0136}}, {24, 2.2, {0.9505, 1, 1.0891}, {0.4361, 0.2225, 0.0139}},
        {25, 2.2, {0.9643, 1, 0.8251}, {0.7165, 0.2587, 0.0}},    {26, 2.2, {0.9505, 1, 1.0891}, {0.6097, 0.3111, 0.0195}},
    };
    for (const Space& s : spaces) {
        ConversionInit init{};
        init.inKind = s.code;
        init.outKind = RGB_SPACE_SRGB;
        init.bitsPerSample = 16;
        init.width = 1;
        ASSERT_EQ(QCMInit(&init), COLOUR_OK) << s.code;
        std::int32_t size = 0;
        void* image = nullptr;
        ASSERT_EQ(QCMGetInIccProfile(&size, &image, nullptr), COLOUR_OK);
        const colour_test::Bytes bytes(static_cast<std::uint8_t*>(image), static_cast<std::uint8_t*>(image) + size);
        QCMEnd();
        const fs::path path = colour_test::writeTemp("space-" + std::to_string(s.code) + ".icc", bytes);

        const std::string dump = run("iccdump -v 3 '" + path.string() + "'");
        EXPECT_EQ(dump.find("Warning"), std::string::npos) << s.code << "\n" << dump;
        EXPECT_EQ(dump.find("rror"), std::string::npos) << s.code << "\n" << dump;
        EXPECT_NE(dump.find("Display"), std::string::npos) << s.code;

        Profile h = open(path);
        ASSERT_TRUE(h) << s.code;
        EXPECT_EQ(cmsGetDeviceClass(h.get()), cmsSigDisplayClass);
        EXPECT_EQ(cmsGetColorSpace(h.get()), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(h.get()), cmsSigXYZData);
        const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(h.get(), cmsSigMediaWhitePointTag));
        ASSERT_NE(white, nullptr);
        EXPECT_NEAR(white->X, s.white[0], 1.0 / 65536);
        EXPECT_NEAR(white->Z, s.white[2], 1.0 / 65536);
        const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(h.get(), cmsSigRedColorantTag));
        ASSERT_NE(red, nullptr);
        EXPECT_NEAR(red->X, s.red[0], 1.0 / 65536);
        EXPECT_NEAR(red->Y, s.red[1], 1.0 / 65536);
        EXPECT_NEAR(red->Z, s.red[2], 1.0 / 65536);
        for (cmsTagSignature t : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h.get(), t));
            ASSERT_NE(curve, nullptr);
            EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), s.gamma, 0.01) << s.code;
        }
        char text[128] = {};
        cmsGetProfileInfoASCII(h.get(), cmsInfoDescription, "en", "US", text, sizeof text);
        EXPECT_NE(std::string(text).find("(Tavenor Co.,Ltd.)"), std::string::npos) << text;
    }
}

TEST(GeneratedProfiles, LayoutOfTheColorMatchProfile) {
    ConversionInit init{};
    init.inKind = RGB_SPACE_COLORMATCH_RGB;
    init.outKind = RGB_SPACE_SRGB;
    init.bitsPerSample = 16;
    init.width = 1;
    ASSERT_EQ(QCMInit(&init), COLOUR_OK);
    std::int32_t size = 0;
    void* image = nullptr;
    ASSERT_EQ(QCMGetInIccProfile(&size, &image, nullptr), COLOUR_OK);
    const colour_test::Bytes bytes(static_cast<std::uint8_t*>(image), static_cast<std::uint8_t*>(image) + size);
    QCMEnd();

    ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(bytes.size()), bytes.data()), COLOUR_OK);
    IccHeaderRecord h{};
    ASSERT_EQ(QICCGetHeader(&h), COLOUR_OK);
    EXPECT_EQ(h.deviceClass, 0x6D6E7472u);   // 'mntr'
    EXPECT_EQ(h.platform, 0x4D534654u);      // 'MSFT'
    EXPECT_EQ(h.cmmType, 0x57696E20u);       // 'Win '
    EXPECT_EQ(h.version, 0x02200000u);
    EXPECT_EQ(h.model, 0u);
    const char* description = nullptr;
    ASSERT_EQ(QICCProfileDescription(&description), COLOUR_OK);
    EXPECT_STREQ(description, "ColorMatchRGB (Tavenor Co.,Ltd.)");
    std::uint32_t count = 0;
    const std::uint16_t* entries = nullptr;
    ASSERT_EQ(QICCRedTRC(&count, &entries), COLOUR_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0], 0x01CC);
    QICCEnd();

    // Nine tags from offset 240 in the order they were set, each on a 4-byte boundary; the
    // 'desc' tag holds the ASCII count 33 and 'wtpt' is D50.
    pexora::bytes::Reader r(bytes, pexora::bytes::Endian::Big);
    r.seek(128);
    ASSERT_EQ(r.u32(), 9u);
    const char* order[9] = {"cprt", "desc", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "wtpt"};
    std::uint32_t expectedOffset = 240;
    for (const char* sig : order) {
        const std::uint32_t s = r.u32(), offset = r.u32(), length = r.u32();
        EXPECT_EQ(s, colour_test::code(sig)) << sig;
        EXPECT_EQ(offset, expectedOffset) << sig;
        if (std::string(sig) == "desc") {
            EXPECT_EQ(length, 32u + 91u);
            pexora::bytes::Reader d(bytes, pexora::bytes::Endian::Big);
            d.seek(offset + 8);
            EXPECT_EQ(d.u32(), 33u);
        }
        if (std::string(sig) == "wtpt") {
            pexora::bytes::Reader d(bytes, pexora::bytes::Endian::Big);
            d.seek(offset + 8);
            EXPECT_EQ(d.i32(), static_cast<std::int32_t>(0.9643 * 65536));
            EXPECT_EQ(d.i32(), 65536);
            EXPECT_EQ(d.i32(), static_cast<std::int32_t>(0.8251 * 65536));
        }
        expectedOffset += (length + 3) & ~3u;
    }
    EXPECT_EQ(expectedOffset, bytes.size());
}

namespace {

// Every 3-channel matrix profile of the two packages.
std::vector<fs::path> matrixProfiles() {
    std::vector<fs::path> all;
    for (const char* name : {"ACES_P3.icm", "ClayRGB1998.icm", "DisplayP3.icm", "EBU3213_PAL.icm", "ProPhoto.icm",
                             "ProPhotoLin.icm", "Rec2020.icm", "Rec709.icm", "SMPTE431_P3.icm",
                             "SMPTE_RP145_NTSC.icm", "sRGB.icm"})
        all.push_back(kArgyll / name);
    for (const char* name : {"CineonLog_M.icc", "LStar-RGB.icc", "compatibleWithAdobeRGB1998.icc", "sRGB.icc"})
        all.push_back(kFree / name);
    return all;
}

// Pixels over the whole range: the ends and their neighbours, then a fixed pseudo-random run.
std::vector<std::uint16_t> digestLine() {
    std::vector<std::uint16_t> line;
    for (unsigned v : {0u, 1u, 2u, 255u, 256u, 32767u, 32768u, 65533u, 65534u, 65535u})
        for (unsigned w : {0u, 1u, 32768u, 65535u}) line.insert(line.end(), {std::uint16_t(v), std::uint16_t(w), std::uint16_t(v)});
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    while (line.size() < 3 * 3000) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        line.push_back(static_cast<std::uint16_t>(state >> 48));
    }
    return line;
}

std::uint64_t fnv1a(std::uint64_t hash, const std::vector<std::uint16_t>& values) {
    for (std::uint16_t v : values)
        for (std::uint8_t byte : {std::uint8_t(v), std::uint8_t(v >> 8)}) hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

} // namespace

// Any faster evaluation of the matrix sides and of the joined matrix must keep every output
// sample as it was: one digest per PCS mode over thirty ordered pairs of matrix profiles (each
// profile into two others).
TEST(ConversionDigest, MatrixProfilePairsKeepTheirOutput) {
    const std::vector<fs::path> profiles = matrixProfiles();
    for (const fs::path& p : profiles) ASSERT_TRUE(fs::exists(p)) << p;
    const std::vector<std::uint16_t> line = digestLine();
    const std::vector<std::pair<std::int32_t, std::uint64_t>> expected = {
        {PCS_MODE_COPY, 0x42edade59236b7bbull},
        {PCS_MODE_LAB_MAPPING, 0x70447d6ab14bb995ull},
        {PCS_MODE_XYZ_ADAPTATION, 0x4168838431e0255dull},
        {PCS_MODE_XYZ_ADAPTATION_BLACK, 0x332f6a2ec27fadull}};
    for (const auto& [mode, digest] : expected) {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::size_t i = 0; i < profiles.size(); ++i)
            for (std::size_t step : {1u, 6u})
                hash = fnv1a(hash, ours(profiles[i], profiles[(i + step) % profiles.size()], mode, line));
        EXPECT_EQ(hash, digest) << "mode " << mode << std::hex << " digest 0x" << hash;
    }
}

// A pixel converts alike wherever it stands in a line: lines of odd lengths, and lines longer
// than one round of the line loops, give the samples of the long digest line.
TEST(ConversionDigest, LineLengthDoesNotChangeAPixel) {
    const std::vector<std::uint16_t> line = digestLine();
    const fs::path in = kArgyll / "sRGB.icm", out = kArgyll / "ProPhoto.icm";
    for (std::int32_t mode : {PCS_MODE_COPY, PCS_MODE_XYZ_ADAPTATION}) {
        const std::vector<std::uint16_t> whole = ours(in, out, mode, line);
        for (std::size_t pixels : {std::size_t(1), std::size_t(3), std::size_t(257), std::size_t(513)}) {
            const std::vector<std::uint16_t> part(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(3 * pixels));
            const std::vector<std::uint16_t> converted = ours(in, out, mode, part);
            EXPECT_TRUE(std::equal(converted.begin(), converted.end(), whole.begin())) << "mode " << mode << ", " << pixels;
        }
    }
}
