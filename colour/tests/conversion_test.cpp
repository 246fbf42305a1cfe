// The conversion exports of libQCMLPQ.so: the life of the one conversion, the preparation of
// its sides from profiles and built-in spaces, the line, and the refusals that keep callers'
// lines and the arithmetic safe.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "colour/qcmlpq.h"
#include "colour/tests/profile_builder.h"

using namespace colour_test;

namespace {

constexpr std::int32_t kXyz = 0x58595A20;
constexpr std::int32_t kLab = 0x4C616220;

std::uint32_t fixed(double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0)); }

Bytes xyz(double x, double y, double z) {
    return be({fourCC("XYZ "), 0, fixed(x), fixed(y), fixed(z)});
}

struct MatrixProfile {
    std::uint32_t deviceClass = fourCC("mntr");
    std::array<double, 3> white = {0.9505, 1.0, 1.0891};
    std::array<std::array<double, 3>, 3> columns = {{{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}}};
    std::uint32_t pcs = fourCC("XYZ ");
    std::uint32_t omit = 0;   // a tag to leave out
    std::vector<RawTag> extra;

    Bytes build() const {
        ProfileBuilder b;
        b.deviceClass = deviceClass;
        b.pcs = pcs;
        const std::uint32_t colorantTags[3] = {fourCC("rXYZ"), fourCC("gXYZ"), fourCC("bXYZ")};
        for (int c = 0; c < 3; ++c) b.tags.push_back({colorantTags[c], xyz(columns[c][0], columns[c][1], columns[c][2])});
        b.tags.push_back({fourCC("wtpt"), xyz(white[0], white[1], white[2])});
        for (const char* t : {"rTRC", "gTRC", "bTRC"}) b.tags.push_back({code(t), curveTag({0x0233})});
        for (const RawTag& t : extra) b.tags.push_back(t);
        std::erase_if(b.tags, [&](const RawTag& t) { return t.signature == omit; });
        return b.build();
    }
};

// An 'mft2' lut with identity two-entry curves; value(entry, channel) fills the CLUT.
Bytes lut16(unsigned in, unsigned out, unsigned grid, const std::function<std::uint16_t(std::size_t, unsigned)>& value) {
    pexora::bytes::Writer w(pexora::bytes::Endian::Big);
    lutHead(w, true, in, out, grid);
    w.u16(2);
    w.u16(2);
    for (unsigned c = 0; c < in; ++c) {
        w.u16(0);
        w.u16(65535);
    }
    std::size_t entries = 1;
    for (unsigned i = 0; i < in; ++i) entries *= grid;
    for (std::size_t e = 0; e < entries; ++e)
        for (unsigned o = 0; o < out; ++o) w.u16(value(e, o));
    for (unsigned c = 0; c < out; ++c) {
        w.u16(0);
        w.u16(65535);
    }
    return w.take();
}

Bytes printerProfile(std::uint32_t lutSig, Bytes lut, std::uint32_t pcs = fourCC("Lab "),
                     std::array<double, 3> white = {0.9642, 1.0, 0.8249}) {
    ProfileBuilder b;
    b.deviceClass = fourCC("prtr");
    b.colourSpace = fourCC("CMYK");
    b.pcs = pcs;
    b.tags.push_back({fourCC("wtpt"), xyz(white[0], white[1], white[2])});
    b.tags.push_back({lutSig, std::move(lut)});
    return b.build();
}

std::string file(const std::string& name, const Bytes& bytes) { return writeTemp(name, bytes).string(); }

ConversionInit request(std::int32_t inKind, std::int32_t outKind, const char* inPath = nullptr, const char* outPath = nullptr,
                       std::int32_t mode = 0, std::int32_t width = 2) {
    ConversionInit init{};
    init.inKind = inKind;
    init.outKind = outKind;
    init.inPath = inPath;
    init.outPath = outPath;
    init.mode = mode;
    init.bitsPerSample = 16;
    init.width = width;
    return init;
}

void expectNoConversion() {
    EXPECT_EQ(QCMInputPCS(), 0);
    EXPECT_EQ(QCMOutputPCS(), 0);
}

// Every test starts and leaves without a conversion.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override { QCMEnd(); }
    void TearDown() override { QCMEnd(); }
};

std::vector<std::uint16_t> convert(const ConversionInit& init, std::vector<std::uint16_t> line, std::size_t outSamples) {
    std::vector<std::uint16_t> out(outSamples, 0xDEAD);
    EXPECT_EQ(QCMInit(&init), COLOUR_OK);
    EXPECT_EQ(QCMExec(line.data(), out.data()), COLOUR_OK);
    QCMEnd();
    return out;
}

} // namespace

TEST_F(Conversion, LifeOfTheOneConversion) {
    EXPECT_EQ(QCMVersion(), 0x01030101);
    const Bytes monitor = MatrixProfile{}.build();
    const std::string path = file("monitor.icc", monitor);

    // A side of kind 1 without a path waits for its bytes; a line before them ends it.
    ConversionInit waiting = request(1, 24);
    ASSERT_EQ(QCMInit(&waiting), COLOUR_OK);
    EXPECT_EQ(QCMInputPCS(), -1);
    EXPECT_EQ(QCMOutputPCS(), kXyz);
    std::uint16_t line[6] = {1000, 20000, 40000, 65535, 0, 30000}, out[6] = {};
    EXPECT_EQ(QCMExec(line, out), COLOUR_BAD_STATE);
    expectNoConversion();

    // Bytes whose header size differs from the size given end it.
    ASSERT_EQ(QCMInit(&waiting), COLOUR_OK);
    EXPECT_EQ(QCMSetInIccProfile(static_cast<std::uint32_t>(monitor.size() - 4), monitor.data()), COLOUR_BAD_STATE);
    expectNoConversion();

    // The right bytes prepare the side, and the line equals that of the same profile by path.
    ASSERT_EQ(QCMInit(&waiting), COLOUR_OK);
    ASSERT_EQ(QCMSetInIccProfile(static_cast<std::uint32_t>(monitor.size()), monitor.data()), COLOUR_OK);
    EXPECT_EQ(QCMInputPCS(), kXyz);
    EXPECT_EQ(QCMWidth(), 2);
    std::vector<std::uint16_t> viaBytes(6);
    std::vector<std::uint16_t> input(line, line + 6);
    ASSERT_EQ(QCMExec(input.data(), viaBytes.data()), COLOUR_OK);
    // A second start while one is ready ends it.
    EXPECT_EQ(QCMInit(&waiting), COLOUR_BAD_STATE);
    expectNoConversion();
    EXPECT_EQ(convert(request(1, 24, path.c_str()), std::vector<std::uint16_t>(line, line + 6), 6), viaBytes);
}

TEST_F(Conversion, KindsAndSampleWidths) {
    struct Case {
        std::int32_t inKind, outKind;
        ColourStatus status;
    };
    for (const Case& c : {Case{0, 24, 1}, Case{16, 24, 1}, Case{27, 24, 1}, Case{24, 2, 1}, Case{24, 27, 1}, Case{17, 26, 0}}) {
        ConversionInit init = request(c.inKind, c.outKind);
        EXPECT_EQ(QCMInit(&init), c.status) << c.inKind << " -> " << c.outKind;
        if (c.status != COLOUR_OK) expectNoConversion();
        QCMEnd();
    }

    // 12-bit samples: scaled up in place, converted, scaled back into 0..0x0FFF.
    ConversionInit twelve = request(24, 17);
    twelve.bitsPerSample = 12;
    std::vector<std::uint16_t> line = {0x0FFF, 0x0800, 0x0001, 0x0FFF, 0x0FFF, 0x0FFF};
    std::vector<std::uint16_t> out(6);
    ASSERT_EQ(QCMInit(&twelve), COLOUR_OK);
    ASSERT_EQ(QCMExec(line.data(), out.data()), COLOUR_OK);
    EXPECT_EQ(line[0], 0xFFF0);
    QCMEnd();
    const std::vector<std::uint16_t> full = convert(request(24, 17), line, 6);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_LE(out[i], 0x0FFF);
        EXPECT_EQ(out[i], full[i] >> 4);
    }

    for (std::uint8_t bits : {0, 17}) {
        ConversionInit bad = request(24, 24);
        bad.bitsPerSample = bits;
        ASSERT_EQ(QCMInit(&bad), COLOUR_OK);
        EXPECT_EQ(QCMExec(line.data(), out.data()), COLOUR_BAD_STATE) << int(bits);
        expectNoConversion();
    }

    // Code 26 converts exactly as code 17.
    const std::vector<std::uint16_t> ramp = {0, 1000, 20000, 40000, 50000, 65535};
    EXPECT_EQ(convert(request(26, 24, nullptr, nullptr, 2), ramp, 6), convert(request(17, 24, nullptr, nullptr, 2), ramp, 6));
}

TEST_F(Conversion, ProfilesTheSidesRefuse) {
    struct Case {
        const char* name;
        Bytes profile;
        bool output;
        ColourStatus status;
    };
    std::vector<Case> cases;
    for (const char* cls : {"link", "spac", "abst", "nmcl"}) {
        MatrixProfile p;
        p.deviceClass = code(cls);
        cases.push_back({cls, p.build(), false, COLOUR_UNSUPPORTED});
    }
    MatrixProfile noRed;
    noRed.deviceClass = fourCC("scnr");
    noRed.omit = fourCC("rXYZ");
    cases.push_back({"scnr without rXYZ", noRed.build(), false, COLOUR_TAG_ABSENT});
    MatrixProfile noCurve;
    noCurve.omit = fourCC("gTRC");
    cases.push_back({"mntr without gTRC", noCurve.build(), false, COLOUR_TAG_ABSENT});
    cases.push_back({"prtr without B2A0", printerProfile(fourCC("A2B0"), lut16(4, 3, 2, [](auto, auto) { return 0; })), true,
                     COLOUR_TAG_ABSENT});
    MatrixProfile zeroColumn;
    zeroColumn.columns[2] = {0, 0, 0};
    cases.push_back({"output with a zero colorant", zeroColumn.build(), true, COLOUR_SINGULAR_MATRIX});
    MatrixProfile hsv;
    hsv.pcs = fourCC("HSV ");
    cases.push_back({"a PCS the library does not know", hsv.build(), false, COLOUR_READ_FAILED});

    for (const Case& c : cases) {
        const std::string path = file("refused.icc", c.profile);
        ConversionInit init = c.output ? request(24, 1, nullptr, path.c_str()) : request(1, 24, path.c_str());
        EXPECT_EQ(QCMInit(&init), c.status) << c.name;
        if (c.status != COLOUR_OK) expectNoConversion();
        QCMEnd();
    }

    // A known PCS the steps cannot handle is accepted, and fails the first line that needs it.
    MatrixProfile luv;
    luv.pcs = fourCC("Luv ");
    const std::string luvPath = file("luv.icc", luv.build());
    ConversionInit adapt = request(1, 24, luvPath.c_str(), nullptr, 2);
    ASSERT_EQ(QCMInit(&adapt), COLOUR_OK);
    std::uint16_t line[6] = {}, out[6] = {};
    EXPECT_EQ(QCMExec(line, out), COLOUR_BAD_STATE);
    expectNoConversion();

    ConversionInit missing = request(1, 24, "/nonexistent/profile.icc");
    EXPECT_EQ(QCMInit(&missing), COLOUR_OPEN_FAILED);
    const Bytes whole = MatrixProfile{}.build();
    const std::string truncated = file("truncated.icc", Bytes(whole.begin(), whole.begin() + 200));
    ConversionInit shortFile = request(1, 24, truncated.c_str());
    EXPECT_EQ(QCMInit(&shortFile), COLOUR_READ_FAILED);
    expectNoConversion();
}

TEST_F(Conversion, ProfileImagesOfTheSides) {
    const Bytes monitor = MatrixProfile{}.build();
    const std::string path = file("monitor-out.icc", monitor);
    ConversionInit init = request(20, 1, nullptr, path.c_str());
    ASSERT_EQ(QCMInit(&init), COLOUR_OK);
    std::int32_t size = 0;
    void* image = nullptr;
    ASSERT_EQ(QCMGetOutIccProfile(&size, &image, nullptr), COLOUR_OK);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(image), static_cast<std::uint8_t*>(image) + size), monitor);

    // The input side's profile is generated for its built-in space, with the caller's texts.
    const GeneratedProfileText text{0x1234, "Film scan space", "Our copyright"};
    ASSERT_EQ(QCMGetInIccProfile(&size, &image, &text), COLOUR_OK);
    const Bytes generated(static_cast<std::uint8_t*>(image), static_cast<std::uint8_t*>(image) + size);
    ASSERT_EQ(QICCSetIccProfile(static_cast<std::uint32_t>(size), generated.data()), COLOUR_OK);
    const char* description = nullptr;
    ASSERT_EQ(QICCProfileDescription(&description), COLOUR_OK);
    EXPECT_STREQ(description, "Film scan space");
    IccHeaderRecord header{};
    ASSERT_EQ(QICCGetHeader(&header), COLOUR_OK);
    EXPECT_EQ(header.model, 0x1234u);
    QICCEnd();
    // The conversion is still there: the bytes were kept for it.
    EXPECT_EQ(QCMOutputPCS(), kXyz);
    QCMEnd();

    // A text LUT side has no profile to give.
    const std::string lut = writeTemp("any.txt", Bytes{'x'}).string();
    ConversionInit textSide = request(2, 24, lut.c_str());
    QCMInit(&textSide);
    EXPECT_EQ(QCMGetInIccProfile(&size, &image, nullptr), COLOUR_BAD_STATE);
    expectNoConversion();
}

// A lut on either side must have three channels on its PCS side, so that no caller's
// three-sample PCS line is overrun; the counts are known before the first line.
TEST_F(Conversion, LutsWithoutThreePcsChannelsAreRefused) {
    const auto flat = [](std::size_t, unsigned) -> std::uint16_t { return 30000; };
    const std::string fourPcsIn = file("a2b-4.icc", printerProfile(fourCC("A2B0"), lut16(3, 4, 2, flat)));
    ConversionInit in = request(1, 24, fourPcsIn.c_str());
    EXPECT_EQ(QCMInit(&in), COLOUR_UNSUPPORTED);
    expectNoConversion();
    const std::string fourPcsOut = file("b2a-4.icc", printerProfile(fourCC("B2A0"), lut16(4, 4, 2, flat)));
    ConversionInit out = request(24, 1, nullptr, fourPcsOut.c_str());
    EXPECT_EQ(QCMInit(&out), COLOUR_UNSUPPORTED);
    expectNoConversion();

    // A CMYK printer output: three PCS channels in, four device samples out per pixel.
    const std::string cmyk = file("b2a-cmyk.icc", printerProfile(fourCC("B2A0"), lut16(3, 4, 3, [](std::size_t e, unsigned o) {
                                                                      return static_cast<std::uint16_t>(e * 1000 + o);
                                                                  })));
    ConversionInit toCmyk = request(24, 1, nullptr, cmyk.c_str(), 0, 3);
    ASSERT_EQ(QCMInit(&toCmyk), COLOUR_OK);
    EXPECT_EQ(QCMOutputChannels(), 4);
    EXPECT_EQ(QCMOutputPCSChannels(), 3);
    EXPECT_EQ(QCMInputChannels(), 3);
    EXPECT_EQ(QCMOutputPCS(), kLab);
    std::vector<std::uint16_t> rgb = {0, 0, 0, 65535, 65535, 65535, 30000, 20000, 10000};
    std::vector<std::uint16_t> device(4 * 3 + 1, 0xBEEF);
    ASSERT_EQ(QCMExec(rgb.data(), device.data()), COLOUR_OK);
    EXPECT_EQ(device.back(), 0xBEEF);   // nothing written past the line
    EXPECT_EQ(device[3] % 1000, 3);     // the fourth channel of the first pixel
}

// The joined matrix of mode 2 takes the matrices of both sides, also of a side that holds a lut
// besides; the other modes convert such a side through its lut.
TEST_F(Conversion, JoinedMatrixTakesTheMatricesOfBothSides) {
    MatrixProfile scanner;
    scanner.deviceClass = fourCC("scnr");
    const std::vector<std::uint16_t> line = {0, 0, 0, 65535, 65535, 65535, 30000, 20000, 10000};
    const std::string plain = file("scanner-plain.icc", scanner.build());
    const std::vector<std::uint16_t> matrixOut = convert(request(1, 24, plain.c_str(), nullptr, 2), line, 9);
    EXPECT_LT(matrixOut[0], 100);
    EXPECT_GT(matrixOut[3], 65000);

    // The same profile with a lut whose CLUT is constant: mode 2 gives the matrix result unchanged,
    // mode 0 the lut's one colour.
    scanner.extra.push_back({fourCC("A2B0"), lut16(3, 3, 2, [](std::size_t, unsigned) { return 20000; })});
    const std::string both = file("scanner-lut.icc", scanner.build());
    EXPECT_EQ(convert(request(1, 24, both.c_str(), nullptr, 2), line, 9), matrixOut);
    const std::vector<std::uint16_t> lutOut = convert(request(1, 24, both.c_str(), nullptr, 0), line, 9);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(lutOut[c], lutOut[c + 3], 8) << c;

    // A printer output with an XYZ PCS has no matrix at all; mode 2 goes through its lut.
    const std::string xyzPrinter =
        file("b2a-xyz.icc", printerProfile(fourCC("B2A0"), lut16(3, 4, 2, [](std::size_t, unsigned o) {
                                                return static_cast<std::uint16_t>(1000 * (o + 1));
                                            }), fourCC("XYZ ")));
    std::vector<std::uint16_t> device(8);
    std::vector<std::uint16_t> rgb = line;
    ConversionInit toPrinter = request(24, 1, nullptr, xyzPrinter.c_str(), 2);
    ASSERT_EQ(QCMInit(&toPrinter), COLOUR_OK);
    ASSERT_EQ(QCMExec(rgb.data(), device.data()), COLOUR_OK);
    for (std::size_t i = 0; i < device.size(); ++i) EXPECT_NEAR(device[i], 1000 * (i % 4 + 1), 10) << i;
}

// A white point is divided by (lut sides, the Lab mapping); one with a zero or negative
// component is refused when the conversion is prepared.
TEST_F(Conversion, WhitePointsThatAreNotPositiveAreRefused) {
    for (const std::array<double, 3>& white :
         {std::array<double, 3>{0.0, 1.0, 0.8249}, std::array<double, 3>{0.9642, -1.0, 0.8249}, std::array<double, 3>{0.9642, 1.0, 0.00001}}) {
        MatrixProfile monitor;
        monitor.white = white;
        const std::string path = file("white.icc", monitor.build());
        ConversionInit init = request(24, 1, nullptr, path.c_str(), 1);
        EXPECT_EQ(QCMInit(&init), COLOUR_UNSUPPORTED) << white[0] << " " << white[1] << " " << white[2];
        expectNoConversion();

        const std::string printer =
            file("white-prtr.icc", printerProfile(fourCC("B2A0"), lut16(3, 3, 2, [](auto, auto) { return 0; }), fourCC("XYZ "), white));
        ConversionInit toPrinter = request(24, 1, nullptr, printer.c_str());
        EXPECT_EQ(QCMInit(&toPrinter), COLOUR_UNSUPPORTED);
        expectNoConversion();
    }
}

TEST_F(Conversion, SideStepsAndLookUps) {
    // The side steps alone: device to PCS on the input side, PCS to device on the output side.
    ConversionInit init = request(24, 24, nullptr, nullptr, 0, 1);
    ASSERT_EQ(QCMInit(&init), COLOUR_OK);
    std::uint16_t white[3] = {65535, 65535, 65535}, pcs[3] = {}, back[3] = {};
    ASSERT_EQ(QCMDevice2PCS(white, pcs), COLOUR_OK);
    EXPECT_NEAR(pcs[0], 31145, 4);   // D65 X as XYZ16
    ASSERT_EQ(QCMPCS2Device(pcs, back), COLOUR_OK);
    for (std::uint16_t v : back) EXPECT_GT(v, 65500);
    // The input side has no lut to interpolate.
    EXPECT_EQ(QCMGetInputLut(white, pcs), COLOUR_BAD_STATE);
    expectNoConversion();

    // One pixel through a caller's lut, and one of its grid entries.
    std::vector<std::uint16_t> clut(17 * 17 * 17 * 3);
    for (std::size_t i = 0; i < clut.size(); ++i) clut[i] = static_cast<std::uint16_t>(i);
    IccLutRecord lut{};
    lut.inChannels = lut.outChannels = 3;
    lut.gridPoints = 17;
    lut.clut = clut.data();
    const std::uint16_t grid[3] = {1, 2, 3};
    EXPECT_EQ(QCMGetCLUTdata(&lut, grid) - clut.data(), (289 + 2 * 17 + 3) * 3);
    const std::uint16_t onGrid[3] = {4096, 8192, 12288};
    std::uint16_t result[3] = {};
    ASSERT_EQ(QCMInterpolate(onGrid, result, &lut), COLOUR_OK);
    EXPECT_EQ(result[0], (289 + 2 * 17 + 3) * 3);
    lut.gridPoints = 1;
    EXPECT_EQ(QCMInterpolate(onGrid, result, &lut), COLOUR_BAD_STATE);

    // The exported spline.
    const double xs[3] = {0, 10, 20}, ys[3] = {5, 15, 40};
    ASSERT_EQ(QCMSpline_init(xs, ys, 3), COLOUR_OK);
    EXPECT_DOUBLE_EQ(QCMSpline(-1, xs, ys, 3), 5);
    EXPECT_DOUBLE_EQ(QCMSpline(25, xs, ys, 3), 40);
    EXPECT_DOUBLE_EQ(QCMSpline(10, xs, ys, 3), 15);
    EXPECT_EQ(QCMSpline_end(), COLOUR_OK);
}
