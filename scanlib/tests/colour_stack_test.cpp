// Colour matching end to end: lib/libQFSLib.so loaded by name and driven through its exports,
// over the real device layer, transport and simulated scanners, with the real colour library and
// the scanner profiles the set-up command writes. Each colour-matched image equals LittleCMS 2
// applied to the samples the stage receives: the ramp film as the same job delivers it without
// colour matching, through the film's pre-tables for a negative and the preview gains for a
// preview. The models run as a table (a model joins by one row).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "colour/qcmlpq.h"
#include "colour/tests/lcms_reference.h"
#include "final_scan.h"
#include "qfs_lib_exports.h"
#include "qfs_stack_test.h"
#include "pexora/sim_control.h"
#include "pexora/sim_sensor.h"
#include "platform/module.h"
#include "scanlib/core/model/model_paths.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"
#include "tools/setup/scanner_profiles.h"

namespace pexora::scanlib {
namespace {

namespace fs = std::filesystem;
namespace lcms = colour_test::lcms;
using pexora::test::ProgressRecorder;

const fs::path kMonitorProfile = "/usr/share/color/icc/sRGB.icc";


struct Model {
    std::int32_t type;
};
const Model kModels[] = {{8}, {9}};

// Ramp rows 2731 units apart, so that a window of 24 lines spans the whole 16-bit range.
constexpr const char* kRampFilm = "holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0&rampstep=2731";

class ColourStack : public fixtures::QfsStackTest<::testing::TestWithParam<Model>> {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(home_, GetParam().type, kRampFilm);
        std::string error;
        ASSERT_TRUE(setup::installScannerProfiles(home_.home(), error)) << error;
        if (GetParam().type != 9) {
            ASSERT_NO_FATAL_FAILURE(fixtures::openQfsSession(lib_, sizes_, opened_));
            return;
        }
        // Model 9's driver built in with the library, so that its lamp check and settling pauses
        // pass on a manual clock; the colour library is the linked one, as in the loaded library.
        inProcess_.emplace(fixtures::BuiltInDeviceLayer::apiWithLinkedColour());
        fixtures::InProcessQfsLib::bind(lib_);
        ASSERT_NO_FATAL_FAILURE(fixtures::openBoundQfsSession(lib_, sizes_, opened_));
    }

    fs::path modelProfile(bool negative) const {
        const char* folder = GetParam().type == 8 ? "PQ_BrindlePRO" : "PQ_Kestrel2";
        return home_.home() / folder / "Profile" /
               ("TVNP000" + std::to_string(GetParam().type) + (negative ? "N.icc" : "P.icc"));
    }
};

std::vector<std::uint16_t> samples16(const ProgressRecorder::Image& image) {
    std::vector<std::uint16_t> out(image.bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint16_t>(image.bytes[2 * i] | (image.bytes[2 * i + 1] << 8));
    return out;
}

// The profile the colour library generates for a built-in space, written to a file.
fs::path generatedProfile(const fs::path& scannerProfile, std::int32_t space, const fs::path& folder) {
    const std::string in = scannerProfile.string();
    ConversionInit init{};
    init.inKind = CONVERSION_KIND_ICC;
    init.inPath = in.c_str();
    init.outKind = space;
    init.mode = PCS_MODE_XYZ_ADAPTATION;
    init.bitsPerSample = 16;
    init.width = 1;
    EXPECT_EQ(QCMInit(&init), COLOUR_OK);
    std::int32_t size = 0;
    void* bytes = nullptr;
    EXPECT_EQ(QCMGetOutIccProfile(&size, &bytes, nullptr), COLOUR_OK);
    const fs::path file = folder / ("space" + std::to_string(space) + ".icc");
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(bytes), size);
    QCMEnd();
    return file;
}

// iccdump reads the profile at its most detailed level without a complaint.
void expectIccdumpAccepts(const fs::path& profile) {
    const auto run = pexora::testing::runCommand("iccdump -v 3 '" + profile.string() + "' 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("arning"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Version      = 2."), std::string::npos) << run.out;
}

// The film's pre-tables of a colour negative without auto exposure: its default curves.
std::vector<std::uint16_t> throughNegativePreTables(std::vector<std::uint16_t> samples, std::int32_t modelType) {
    ToneCurveBuilder curves;
    std::vector<std::vector<std::uint16_t>> tables(3, std::vector<std::uint16_t>(65536));
    for (int c = 0; c < 3; ++c)
        curves.defaultColourNegativeCurve(ChannelTable{tables[static_cast<std::size_t>(c)].data(), TABLE_SIZE_65536, 4},
                                          modelType, c);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = tables[i % 3][samples[i]];
    return samples;
}

struct Output {
    const char* name;
    std::int32_t colorSpace;     // 0 with the monitor profile
};
const Output kOutputs[] = {{"AdobeRGB1998, generated", 17}, {"monitor profile", 0}};

// A final scan of the ramp film, positive and negative, into a built-in space and into the
// monitor's profile, at 16 bits: LittleCMS on the samples the stage receives gives the same.
TEST_P(ColourStack, AColourMatchedFinalScanEqualsLittleCmsOnTheStagesSamples) {
    for (const bool negative : {false, true}) {
        expectIccdumpAccepts(modelProfile(negative));
        ScanJobParams raw = fixtures::finalScan(100, 200, 64, 24, sizes_.fullSize.resolution);
        raw.filmType = negative ? FILM_MODE_COLOUR_NEGATIVE : FILM_MODE_COLOUR_POSITIVE;
        // A positive is exposed by 5/3 of its base with colour matching and by 10/7 without: the
        // raw scan makes up the difference with its exposure values, so that the device (which on
        // the USB model gains the samples itself) delivers what the colour-matched job receives.
        if (!negative)
            for (int c = 0; c < 3; ++c) raw.exposure[c] = std::log2(1.6666666666666667 / 1.4285714285714286);
        ProgressRecorder rawHost;
        ASSERT_EQ(act(ACTION_SCAN, &raw, rawHost), STATUS_OK);
        std::vector<std::uint16_t> input = samples16(rawHost.image());
        if (negative) input = throughNegativePreTables(input, GetParam().type);
        // The ramp spans the range (in fewer steps on the USB model, whose samples carry 12 bits).
        ASSERT_GT(std::set<std::uint16_t>(input.begin(), input.end()).size(), 300u) << "the ramp spans the range";

        for (const Output& o : kOutputs) {
            SCOPED_TRACE(std::string(negative ? "negative, " : "positive, ") + o.name);
            const fs::path outProfile =
                o.colorSpace ? generatedProfile(modelProfile(negative), o.colorSpace, home_.root()) : kMonitorProfile;
            if (o.colorSpace) expectIccdumpAccepts(outProfile);
            const std::string monitor = kMonitorProfile.string();
            ScanJobParams p = raw;
            p.exposure[0] = p.exposure[1] = p.exposure[2] = 0;
            p.options = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES;
            p.colorSpace = o.colorSpace;
            p.monitorProfile = monitor.c_str();
            ProgressRecorder host;
            ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
            const auto image = host.image();
            ASSERT_EQ(image.bytesPerSample, 2);
            ASSERT_EQ(image.bytes.size(), input.size() * 2);

            lcms::Profile in = lcms::open(modelProfile(negative)), out = lcms::open(outProfile);
            ASSERT_TRUE(in && out);
            std::vector<std::uint16_t> reference;
            ASSERT_NO_FATAL_FAILURE(lcms::matrixAdaptationReference(in.get(), out.get(), input, reference));
            lcms::expectWithinTolerance(lcms::compare(input, samples16(image), reference), o.name);
        }
    }
}

// The images a preview action delivers, by frame.
std::map<int, ProgressRecorder::Image> imagesByFrame(const ProgressRecorder& host) {
    std::map<int, ProgressRecorder::Image> frames;
    for (const auto& call : host.calls()) {
        if (!call.record.hasData) continue;
        auto& image = frames[call.record.frameNumber];
        image.pixelsPerLine = call.record.pixelsPerLine;
        image.lines = call.record.lineCount;
        image.channels = call.record.channels;
        image.bytesPerSample = call.record.bytesPerSample;
        image.bytes.resize(static_cast<std::size_t>(call.record.firstLine + call.record.lineCount) *
                           static_cast<std::size_t>(call.record.pixelsPerLine) * call.record.channels *
                           call.record.bytesPerSample);
        std::copy(call.lines.begin(), call.lines.end(),
                  image.bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(call.record.firstLine) *
                                                                     call.record.pixelsPerLine * call.record.channels *
                                                                     call.record.bytesPerSample));
    }
    return frames;
}

// A preview gains its samples by its exposure values before the conversion and arrives as 8
// bits: each byte is the high byte of LittleCMS's result on the gained samples through the
// negative's pre-tables, within one step away from black. (A negative film: its device exposure
// does not depend on colour matching, and a preview pass leaves to the software what its
// exposure cap cuts off, so a positive's raw reference would be exposed differently.) The
// prescan runs through the line worker, the index scan gives every frame its thumbnail.
TEST_P(ColourStack, ColourMatchedPreviewsApplyTheirGainsFirstAndArriveAsEightBits) {
    const fs::path outProfile = generatedProfile(modelProfile(true), 17, home_.root());
    lcms::Profile in = lcms::open(modelProfile(true)), out = lcms::open(outProfile);
    ASSERT_TRUE(in && out);
    const double exposure[4] = {0.5, -0.5, 0.25, 3.0};
    const ChannelGains gains = computeExposureGains(GetParam().type, FILM_MODE_COLOUR_NEGATIVE, exposure, false);
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_INDEX_SCAN}) {
        SCOPED_TRACE(action == ACTION_PRESCAN ? "prescan" : "index scan");
        ScanJobParams raw = fixtures::finalScan(0, 0, 0, 0, 0);
        raw.filmType = FILM_MODE_COLOUR_NEGATIVE;
        raw.isPreview = 1;
        std::copy(std::begin(exposure), std::end(exposure), raw.exposure);
        ScanJobParams p = raw;
        p.options = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES;
        p.colorSpace = 17;
        p.bytesPerSample = 1;
        ProgressRecorder rawHost, host;
        ASSERT_EQ(act(action, &raw, rawHost), STATUS_OK);
        ASSERT_EQ(act(action, &p, host), STATUS_OK);
        const auto rawFrames = imagesByFrame(rawHost);
        const auto frames = imagesByFrame(host);
        ASSERT_EQ(frames.size(), action == ACTION_INDEX_SCAN ? 6u : 1u);
        for (const auto& [frame, image] : frames) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            ASSERT_EQ(image.bytesPerSample, 1);
            std::vector<std::uint16_t> input = samples16(rawFrames.at(frame));
            ASSERT_EQ(image.bytes.size(), input.size());
            for (std::size_t i = 0; i < input.size(); ++i) {
                const double v = std::trunc(input[i] * gains[i % 3] + 0.5);
                input[i] = static_cast<std::uint16_t>(std::min(v, 65535.0));
            }
            input = throughNegativePreTables(input, GetParam().type);
            std::vector<std::uint16_t> reference;
            ASSERT_NO_FATAL_FAILURE(lcms::matrixAdaptationReference(in.get(), out.get(), input, reference));
            int worst = 0;
            for (std::size_t i = 0; i < reference.size(); ++i)
                if (reference[i] >= lcms::kNearBlack) worst = std::max(worst, std::abs(image.bytes[i] - (reference[i] >> 8)));
            EXPECT_LE(worst, 1);
        }
    }
}

// The kept prescan is the prescan: the same bytes whichever way they came.
TEST_P(ColourStack, AKeptColourMatchedPrescanRepeatsThePrescan) {
    ScanJobParams p = fixtures::finalScan(0, 0, 0, 0, 0);
    p.isPreview = 1;
    p.exposure[0] = 0.5;
    p.options = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES;
    p.colorSpace = 17;
    p.bytesPerSample = 1;
    ProgressRecorder scanned, kept;
    ASSERT_EQ(act(ACTION_PRESCAN, &p, scanned), STATUS_OK);
    // Image data is READ data type 0 on every model (the USB model also reads its state so).
    constexpr const char* kImageRead = " READ [28 00 00 ";
    const std::string before = sim_.log(fixtures::kDevicePath);
    ASSERT_NE(before.find(kImageRead), std::string::npos) << "the first prescan read the device";
    p.keepCache = 1;
    ASSERT_EQ(act(ACTION_PRESCAN, &p, kept), STATUS_OK);
    EXPECT_EQ(sim_.log(fixtures::kDevicePath).find(kImageRead, before.size()), std::string::npos) << "no image read";
    EXPECT_EQ(kept.image().bytes, scanned.image().bytes);
}

using ColourSwitchedOff = ColourStack;

// colorSpace 16 switches colour matching off whatever the options say; a missing scanner profile
// ends the job with the library's open failure, every buffer back with the host. The scans keep
// 16 bits: an 8-bit final scan with the colour-matching option is reduced by the library, one
// without it by the device where the model can (model 9), and the two roads round apart.
TEST_P(ColourSwitchedOff, ByColorSpace16ConvertsNothingAndAMissingProfileEndsTheJob) {
    const std::string monitor = kMonitorProfile.string();
    ScanJobParams p = fixtures::finalScan(100, 200, 32, 8, sizes_.fullSize.resolution);
    p.options = SCAN_OPTION_TONE_TABLES;
    p.bytesPerSample = 2;
    ProgressRecorder plain, off;
    ASSERT_EQ(act(ACTION_SCAN, &p, plain), STATUS_OK);
    p.options |= SCAN_OPTION_COLOR_MATCHING;
    p.monitorProfile = monitor.c_str();
    ASSERT_EQ(act(ACTION_SCAN, &p, off), STATUS_OK);
    EXPECT_EQ(off.image().bytes, plain.image().bytes);

    fs::remove(modelProfile(false));
    p.colorSpace = 0;
    ProgressRecorder missing;
    EXPECT_EQ(act(ACTION_SCAN, &p, missing), STATUS_PROFILE_OPEN_FAILED);
    for (const auto& call : missing.calls()) EXPECT_FALSE(call.record.hasData);
}

// The scanner profiles describe the simulated sensor: each colorant has its filter's
// chromaticity, and the three add up to the white.
TEST(ScannerProfiles, CarryTheSimulatedSensorsPrimaries) {
    fixtures::TestHome home;
    std::string error;
    ASSERT_TRUE(setup::installScannerProfiles(home.home(), error)) << error;
    for (const sim::SensorPrimaries& sensor : sim::kSensorPrimaries)
        for (const char* film : {"P.icc", "N.icc"}) {
            const fs::path file = home.home() / std::string(*modelFolderName(sensor.modelType)) / "Profile" /
                                  ("TVNP000" + std::to_string(sensor.modelType) + film);
            SCOPED_TRACE(file.string());
            lcms::Profile profile = lcms::open(file);
            ASSERT_TRUE(profile);
            lcms::Matrix colorants{};
            std::array<double, 3> white{};
            lcms::colorants(profile.get(), colorants, white);
            const sim::Chromaticity expected[] = {sensor.red, sensor.green, sensor.blue};
            for (int c = 0; c < 3; ++c) {
                const double sum = colorants[0][c] + colorants[1][c] + colorants[2][c];
                EXPECT_NEAR(colorants[0][c] / sum, expected[c].x, 1e-4) << "colorant " << c;
                EXPECT_NEAR(colorants[1][c] / sum, expected[c].y, 1e-4) << "colorant " << c;
            }
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(colorants[r][0] + colorants[r][1] + colorants[r][2], white[r], 1e-4) << "row " << r;
            EXPECT_NEAR(white[0] / (white[0] + white[1] + white[2]), sensor.white.x, 1e-4);
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), cmsSigRedTRCTag));
            ASSERT_TRUE(curve);
            EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), sensor.gamma, 0.01);
        }
}

INSTANTIATE_TEST_SUITE_P(Models, ColourStack, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });
INSTANTIATE_TEST_SUITE_P(Models, ColourSwitchedOff, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });

} // namespace
} // namespace pexora::scanlib
