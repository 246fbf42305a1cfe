// Independent oracles: every ICC profile Debian ships in icc-profiles-free and argyll reads the
// same through our library as through LittleCMS 2, and profiles we create are accepted by
// Argyll's iccdump and by LittleCMS with the same values.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/qcmlpq.h"
#include "colour/tests/profile_builder.h"

using namespace colour_test;
namespace fs = std::filesystem;

namespace {

// Opens the same profile file through the library under test and through LittleCMS, then compares
// the header and the tags for which the library has a getter. The paths come from the installed
// packages or from two profiles built here, one with the library's setters and one byte by byte;
// the first of these also goes through iccdump. The library keeps one current profile for the
// whole process, so compareWithLcms opens its path before calling getters and opens it again when
// a refused tag has closed it. A failing ASSERT leaves only the function it stands in, so a helper
// can stop early while its caller goes on.
struct CommandResult {
    int status = -1;
    std::string output;
};

// The command goes through the shell with stderr merged into stdout, so error texts end up in
// output as well. If the pipe cannot be opened, status stays -1 and output stays empty.
CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
    // with code 0. The loop above has read to the end by then, so the command is not left blocked
    // on a full pipe.
    r.status = pclose(pipe);
    return r;
}

// The status of dpkg is not looked at: a missing package only makes the list shorter, and the
// caller's minimum count catches that. The lower-case copy serves the suffix test alone; the path
// is returned as listed, because file names are case-sensitive.
std::vector<std::string> debianProfiles() {
    const CommandResult r = run("dpkg -L argyll icc-profiles-free");
    std::vector<std::string> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 0x7F can give, hence the cast to unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.size() > 4 && (lower.ends_with(".icc") || lower.ends_with(".icm"))) out.push_back(line);
    }
    return out;
}

using LcmsProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

// Returns the type signature in the first four bytes of the tag data, most significant byte first,
// so 'm' 'f' 't' '1' gives 0x6D667431. The first call has no buffer and only asks for the size. A
// tag under four bytes gives 0, which equals none of the types compared later.
std::uint32_t rawTagType(cmsHPROFILE h, cmsTagSignature sig) {
    const cmsInt32Number size = cmsReadRawTag(h, sig, nullptr, 0);
    if (size < 4) return 0;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(size));
    cmsReadRawTag(h, sig, raw.data(), static_cast<cmsUInt32Number>(size));
    return std::uint32_t(raw[0]) << 24 | std::uint32_t(raw[1]) << 16 | std::uint32_t(raw[2]) << 8 | raw[3];
}

// Copies the 16-bit table LittleCMS holds for a curve. For a sampled curve these are the stored
// entries, so they can be compared one to one.
std::vector<std::uint16_t> curveTable(const cmsToneCurve* c) {
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(c);
    const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(c);
    return std::vector<std::uint16_t>(t, t + n);
}

// 8-bit lut values: we widen v to v << 8, LittleCMS to v x 257.
std::vector<std::uint16_t> asOurs(std::vector<std::uint16_t> lcms, bool lut8) {
    // Clearing the low byte turns their widening into ours: 0x12 is 0x1212 there and 0x1200 here.
    // For 16-bit luts the values must match untouched.
    if (lut8)
        for (auto& v : lcms) v = static_cast<std::uint16_t>(v & 0xFF00);
    return lcms;
}

// Walks the stages LittleCMS built for the tag and checks each against the matching part of our
// record. The pipeline belongs to the open LittleCMS profile and must not be freed here. A CLUT or
// matrix is compared when the pipeline has such a stage; the two curve sets are required, since
// the tables are compared by their order.
void compareLut(cmsHPROFILE h, cmsTagSignature sig, const IccLutRecord& ours, bool lut8) {
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(h, sig));
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(cmsPipelineInputChannels(pipeline), ours.inChannels);
    EXPECT_EQ(cmsPipelineOutputChannels(pipeline), ours.outChannels);
    std::vector<cmsStage*> curveSets;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(pipeline); s; s = cmsStageNext(s)) {
        switch (cmsStageType(s)) {
        case cmsSigCurveSetElemType: curveSets.push_back(s); break;
        case cmsSigCLutElemType: {
            const auto* d = static_cast<const _cmsStageCLutData*>(cmsStageData(s));
            ASSERT_FALSE(d->HasFloatValues);
            // The CLUT holds one value per output channel at each grid node, so its size is
            // outputs x grid^inputs: 3 outputs, 3 inputs and 3 grid points give 3 x 27 = 81.
            std::size_t clutValues = ours.outChannels;
            for (int i = 0; i < ours.inChannels; ++i) clutValues *= ours.gridPoints;
            ASSERT_EQ(d->nEntries, clutValues);
            EXPECT_EQ(asOurs(std::vector<std::uint16_t>(d->Tab.T, d->Tab.T + d->nEntries), lut8),
                      std::vector<std::uint16_t>(ours.clut, ours.clut + clutValues));
            break;
        }
        case cmsSigMatrixElemType: {
            const auto* d = static_cast<const _cmsStageMatrixData*>(cmsStageData(s));
            // Our record keeps the matrix as 16.16 fixed point, so 0x10000 has to equal 1.0 on
            // their side.
            for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(d->Double[i], ours.matrix[i] / 65536.0) << i;
            break;
        }
        default: break;
        }
    }
    ASSERT_EQ(curveSets.size(), 2u);
    // Our tables lie channel after channel in one array: with 256 entries, channel 1 covers values
    // 256 to 511. Each such slice is compared with one LittleCMS curve.
    auto tables = [&](cmsStage* s, int channels, int entries, const std::uint16_t* data) {
        const auto* d = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(s));
        ASSERT_EQ(d->nCurves, static_cast<cmsUInt32Number>(channels));
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(asOurs(curveTable(d->TheCurves[c]), lut8),
                      std::vector<std::uint16_t>(data + c * entries, data + (c + 1) * entries)) << "channel " << c;
    };
    tables(curveSets[0], ours.inChannels, ours.inEntries, ours.inTables);
    tables(curveSets[1], ours.outChannels, ours.outEntries, ours.outTables);
}

// Reads every tag our library knows through both readers and compares them.
void compareWithLcms(const std::string& path) {
    SCOPED_TRACE(path);
    LcmsProfile lcms(cmsOpenProfileFromFile(path.c_str(), "r"), &cmsCloseProfile);
    ASSERT_NE(lcms.get(), nullptr);
    cmsHPROFILE h = lcms.get();
    ASSERT_EQ(QICCInit(path.c_str()), 0);

    IccHeaderRecord hdr{};
    ASSERT_EQ(QICCGetHeader(&hdr), 0);
    EXPECT_EQ(hdr.profileSize, fs::file_size(path));
    // LittleCMS keeps only the major, minor and bug-fix digits of the version field.
    EXPECT_EQ(hdr.version & 0xFFFF0000u, cmsGetEncodedICCversion(h) & 0xFFFF0000u);
    EXPECT_EQ(hdr.deviceClass, static_cast<std::uint32_t>(cmsGetDeviceClass(h)));
    EXPECT_EQ(hdr.colourSpace, static_cast<std::uint32_t>(cmsGetColorSpace(h)));
    EXPECT_EQ(hdr.pcs, static_cast<std::uint32_t>(cmsGetPCS(h)));
    EXPECT_EQ(hdr.renderingIntent, cmsGetHeaderRenderingIntent(h));
    EXPECT_EQ(hdr.flags, cmsGetHeaderFlags(h));
    EXPECT_EQ(hdr.manufacturer, cmsGetHeaderManufacturer(h));
    EXPECT_EQ(hdr.model, cmsGetHeaderModel(h));
    EXPECT_EQ(hdr.creator, cmsGetHeaderCreator(h));
    cmsUInt64Number attributes = 0;
    cmsGetHeaderAttributes(h, &attributes);
    // The header stores the attributes as two 32-bit halves. The high one is widened before the
    // shift, because shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((std::uint64_t(hdr.attributesHigh) << 32) | hdr.attributesLow, attributes);
    struct tm date {};
    if (cmsGetHeaderCreationDateTime(h, &date)) {
        // struct tm counts years from 1900 and months from 0, while the profile header holds the
        // calendar values.
        EXPECT_EQ(hdr.year, date.tm_year + 1900);
        EXPECT_EQ(hdr.month, date.tm_mon + 1);
        EXPECT_EQ(hdr.day, date.tm_mday);
        EXPECT_EQ(hdr.hours, date.tm_hour);
        EXPECT_EQ(hdr.minutes, date.tm_min);
        EXPECT_EQ(hdr.seconds, date.tm_sec);
    }
    std::uint32_t cls = 0;
    EXPECT_EQ(QICCDeviceClass(&cls), 0);

    const cmsInt32Number count = cmsGetTagCount(h);
    for (cmsInt32Number i = 0; i < count; ++i) {
        const cmsTagSignature sig = cmsGetTagSignature(h, static_cast<cmsUInt32Number>(i));
        const std::uint32_t type = rawTagType(h, sig);
        const char name[5] = {char(sig >> 24), char(sig >> 16), char(sig >> 8), char(sig), 0};
        SCOPED_TRACE(name);
        // Each case that has a getter replaces this value, so the check after the switch sees the
        // getter's own answer. Tags without a getter skip that check through continue.
        int status = -1;
        bool lut8 = type == fourCC("mft1");
        switch (static_cast<std::uint32_t>(sig)) {
        case fourCC("rTRC"): case fourCC("gTRC"): case fourCC("bTRC"): {
            std::uint32_t n = 0;
            const std::uint16_t* e = nullptr;
            status = sig == cmsSigRedTRCTag ? QICCRedTRC(&n, &e) : sig == cmsSigGreenTRCTag ? QICCGreenTRC(&n, &e)
                                                                                            : QICCBlueTRC(&n, &e);
            // The getter has already run, so leaving the switch here still submits its status to
            // the check below; only the comparison of values is skipped.
            if (type != fourCC("curv")) break;
            ASSERT_EQ(status, 0);
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, sig));
            ASSERT_NE(curve, nullptr);
            // A count of 0 means the identity curve and a count of 1 a single gamma in 8.8 fixed
            // point. LittleCMS represents both as parametric type 1, a plain power: 0x0233 is 563
            // / 256 = 2.19921875.
            if (n <= 1) {
                EXPECT_EQ(cmsGetToneCurveParametricType(curve), 1);
                EXPECT_DOUBLE_EQ(cmsGetToneCurveParams(curve)[0], n == 0 ? 1.0 : e[0] / 256.0);
            } else {
                EXPECT_EQ(curveTable(curve), std::vector<std::uint16_t>(e, e + n));
            }
            break;
        }
        case fourCC("rXYZ"): case fourCC("gXYZ"): case fourCC("bXYZ"): case fourCC("wtpt"): case fourCC("bkpt"): {
            double xyz[3];
            switch (static_cast<std::uint32_t>(sig)) {
            case fourCC("rXYZ"): status = QICCRedColorant(xyz); break;
            case fourCC("gXYZ"): status = QICCGreenColorant(xyz); break;
            case fourCC("bXYZ"): status = QICCBlueColorant(xyz); break;
            case fourCC("wtpt"): status = QICCMediaWhitePoint(xyz); break;
            default: status = QICCMediaBlackPoint(xyz); break;
            }
            if (type != fourCC("XYZ ")) break;
            ASSERT_EQ(status, 0);
            const auto* v = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sig));
            ASSERT_NE(v, nullptr);
            EXPECT_DOUBLE_EQ(xyz[0], v->X);
            EXPECT_DOUBLE_EQ(xyz[1], v->Y);
            EXPECT_DOUBLE_EQ(xyz[2], v->Z);
            break;
        }
        case fourCC("cprt"): case fourCC("desc"): {
            const char* text = nullptr;
            status = sig == cmsSigCopyrightTag ? QICCCopyright(&text) : QICCProfileDescription(&text);
            if (type != fourCC("text") && type != fourCC("desc")) break;
            ASSERT_EQ(status, 0);
            const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(h, sig));
            ASSERT_NE(mlu, nullptr);
            // The call without a buffer returns the needed size including the terminating zero.
            // The string is filled at that size and then cut at its first zero, so that the
            // comparison sees the text alone.
            std::string theirs(cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, nullptr, 0), '\0');
            cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, theirs.data(), static_cast<cmsUInt32Number>(theirs.size()));
            theirs.resize(std::strlen(theirs.c_str()));
            EXPECT_EQ(std::string(text), theirs);
            break;
        }
        case fourCC("A2B0"): case fourCC("A2B1"): case fourCC("A2B2"): case fourCC("B2A0"): case fourCC("B2A1"):
        case fourCC("B2A2"): case fourCC("gamt"): {
            IccLutRecord lut{};
            const std::uint32_t s = sig;
            status = s == fourCC("A2B0") ? QICCAToB0(&lut) : s == fourCC("A2B1") ? QICCAToB1(&lut)
                   : s == fourCC("A2B2") ? QICCAToB2(&lut) : s == fourCC("B2A0") ? QICCBToA0(&lut)
                   : s == fourCC("B2A1") ? QICCBToA1(&lut) : s == fourCC("B2A2") ? QICCBToA2(&lut) : QICCGamut(&lut);
            // An 8-bit gamut lut is left out because our getter accepts only the 16-bit type for
            // that tag.
            const bool readable = type == fourCC("mft2") || (type == fourCC("mft1") && s != fourCC("gamt"));
            if (!readable) break;
            ASSERT_EQ(status, 0);
            compareLut(h, sig, lut, lut8);
            break;
        }
        default:
            continue;   // a tag the library has no access to
        }
        if (status != 0) {
            // Only a tag of a type we do not read may be refused, and it is refused as unsupported.
            EXPECT_EQ(status, 16) << "type " << std::hex << type;
            // A refusal closes the current profile, so without reopening it the remaining tags of
            // this file would fail as well.
            ASSERT_EQ(QICCInit(path.c_str()), 0);
        }
    }
    EXPECT_EQ(QICCEnd(), 0);
}

} // namespace

TEST(DebianProfiles, ReadTheSameAsLittleCms) {
    const auto profiles = debianProfiles();
    // Guards against passing on an empty list, which would compare nothing.
    ASSERT_GE(profiles.size(), 10u) << "the icc-profiles-free and argyll packages must be installed";
    for (const std::string& path : profiles) compareWithLcms(path);
}

TEST(CreatedProfiles, AcceptedByIccdumpAndLittleCms) {
    const fs::path path = tempDir() / "created.icc";
    const IccCreateRecord rec{fourCC("mntr"), fourCC("MSFT"), 7, fourCC("RGB "), fourCC("XYZ ")};
    // The path is only remembered at this point; the setters collect the tags and QICCEnd writes
    // the file.
    ASSERT_EQ(QICCCreate(path.c_str(), &rec), 0);
    ASSERT_EQ(QICCSetProfileDescription("Test monitor"), 0);
    ASSERT_EQ(QICCSetCopyright("No copyright"), 0);
    // Values are cut, not rounded, to 16.16 steps: 0.9505 x 65536 = 62291.97 is stored as 62291,
    // and iccdump prints that as 0.95048523.
    const double white[3] = {0.9505, 1.0, 1.0891}, black[3] = {0.0012, 0.00125, 0.001};
    ASSERT_EQ(QICCSetMediaWhitePoint(white), 0);
    ASSERT_EQ(QICCSetMediaBlackPoint(black), 0);
    const double r[3] = {0.4361, 0.2225, 0.0139}, g[3] = {0.3851, 0.7169, 0.0971}, b[3] = {0.1431, 0.0606, 0.7141};
    ASSERT_EQ(QICCSetRedColorant(r), 0);
    ASSERT_EQ(QICCSetGreenColorant(g), 0);
    ASSERT_EQ(QICCSetBlueColorant(b), 0);
    const std::uint16_t gamma = 0x0233;
    std::vector<std::uint16_t> table(1024);
    // Scaled so that the ends are exact: entry 0 is 0, entry 1 is 64 and entry 1023 is 65535.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i * 65535 / 1023);
    // The three channels cover the three forms of a curve tag: one gamma value, a sampled table
    // and the empty identity curve.
    ASSERT_EQ(QICCSetRedTRC(1, &gamma), 0);
    ASSERT_EQ(QICCSetGreenTRC(static_cast<std::uint32_t>(table.size()), table.data()), 0);
    ASSERT_EQ(QICCSetBlueTRC(0, nullptr), 0);
    // Three channels of two entries, and 3^3 = 27 grid nodes of three values. The alternating 0
    // and 65535 make every channel's table a straight line.
    std::vector<std::uint16_t> inT(3 * 2), outT(3 * 2), clut(27 * 3), gOut(2);
    for (std::size_t i = 0; i < inT.size(); ++i) inT[i] = outT[i] = i % 2 ? 65535 : 0;
    for (std::size_t i = 0; i < clut.size(); ++i) clut[i] = static_cast<std::uint16_t>((i * 2731) % 65536);
    gOut = {0, 65535};
    IccLutRecord lut{3, 3, 2, 2, 3, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, inT.data(), outT.data(), clut.data()};
    ASSERT_EQ(QICCSetAToB0(&lut), 0);
    ASSERT_EQ(QICCSetBToA0(&lut), 0);
    std::vector<std::uint16_t> gClut(27, 0);
    IccLutRecord gamut{3, 1, 2, 2, 3, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, inT.data(), gOut.data(), gClut.data()};
    ASSERT_EQ(QICCSetGamut(&gamut), 0);
    ASSERT_EQ(QICCEnd(), 0);

    const CommandResult dump = run("iccdump -v 3 '" + path.string() + "'");
    ASSERT_EQ(dump.status, 0) << dump.output;
    for (const char* expected : {"Version      = 2.2.0", "Device Class = Display", "Color Space  = RGB",
                                 "Conn. Space  = XYZ", "Platform     = Microsoft", "Dev. Mnfctr. = 'TVNR'",
                                 "Creator      = 'TVNR'", "Illuminant   = 0.96418762, 1.00000000, 0.82487488",
                                 "Test monitor", "No copyright", "0.95048523, 1.00000000, 1.08909607",
                                 "No. elements = 1024", "Curve is gamma of 2.19921875"})
        EXPECT_NE(dump.output.find(expected), std::string::npos) << expected << "\n" << dump.output;
    // The first letter is left off so that both "Error" and "error" match.
    for (const char* problem : {"rror", "arning", "nknown"})
        EXPECT_EQ(dump.output.find(problem), std::string::npos) << problem << "\n" << dump.output;

    compareWithLcms(path.string());
    // LittleCMS can also build a transform from it.
    LcmsProfile profile(cmsOpenProfileFromFile(path.c_str(), "r"), &cmsCloseProfile);
    LcmsProfile lab(cmsCreateLab4Profile(nullptr), &cmsCloseProfile);
    // Unlike the two profiles, the transform has no owning pointer and has to be deleted by hand.
    cmsHTRANSFORM t = cmsCreateTransform(profile.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    EXPECT_NE(t, nullptr);
    if (t) cmsDeleteTransform(t);
}

// No shipped profile holds an 8-bit lut; a hand-made one reads as LittleCMS reads it, with our
// widening of v to v << 8.
TEST(CreatedProfiles, Lut8ReadsAsLittleCms) {
    ProfileBuilder b;
    b.deviceClass = fourCC("scnr");
    // The count 2 covers 'A' and its terminating zero; the last two bytes of the word lie outside
    // the text.
    b.tags = {{fourCC("desc"), be({fourCC("desc"), 0, 2, 0x41000000})},
              {fourCC("wtpt"), xyzTag(0xF6D6, 0x10000, 0xD32D)},
              {fourCC("A2B0"), lutTag(false, 3, 3, 3)}};
    const auto path = writeTemp("lut8.icc", b.build());
    compareWithLcms(path.string());
}
