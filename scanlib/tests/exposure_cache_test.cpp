// Which exposure a job takes, and what it costs the device: the exposure caches of the model data
// take precedence as their table says, an analysis that fails leaves them as they were, and a job
// that asked for auto exposure but holds no measurement is exposed as a job without it. The
// library runs over the real device layer and transport, driving the simulated models 3, 8 and 9
// (a model joins by one row of kModels); a spy between library and device layer counts the
// device's actions.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "built_in_device_layer.h"
#include "final_scan.h"
#include "live_workers.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/exposure/exposure_record.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

// Every device action of the library, and the base scans among them by kind.
struct DeviceSpy {
    static inline std::int32_t (*forward)(std::int32_t, const ActionRequest*) noexcept = nullptr;
    static inline std::vector<ActionCode> actions;
    static inline std::vector<BaseScanParams> baseScans;
    static std::int32_t action(std::int32_t index, const ActionRequest* request) noexcept {
        actions.push_back(request->action);
        if (request->action == ACTION_BASE_SCAN) baseScans.push_back(*static_cast<const BaseScanParams*>(request->params));
        return forward(index, request);
    }
    static void clear() {
        actions.clear();
        baseScans.clear();
    }
    // The kinds of the base scans, in order: 2 colour image, 0 profile line, 1 level line.
    static std::vector<std::int32_t> kinds() {
        std::vector<std::int32_t> out;
        for (const BaseScanParams& p : baseScans) out.push_back(p.scanType == BASE_SCAN_FINAL ? -1 : p.scanKind);
        return out;
    }
};
constexpr std::int32_t kFinal = -1;  // the image pass of a final scan, in DeviceSpy::kinds()

struct Model {
    std::int32_t type;
    std::array<double, 3> defaultNegativeExposure;  // a colour negative's final scan without auto exposure
};
const Model kModels[] = {
    {3, {9.327486563140912, 20.209554220138642, 30.314331330207963}},
    {8, {7.059120149084093, 15.294760323015536, 22.942140484523303}},
    {9, {8.687784856066934, 18.823533854811693, 28.23530078221754}},
};

class ExposureCache : public testing::TestWithParam<Model> {
public:
    void SetUp() override { SetUp(""); }
    void SetUp(const std::string& extra) {
        fixtures::configureSimulatedScanner(home_, GetParam().type,
                                            "holder=strip&warmup=0&motion=0&pattern=scene&noise=0&dust=0" + extra);
        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        // Model 9 warms its lamp up when its session opens: its device layer runs on a manual clock.
        if (GetParam().type == 9) {
            if (!builtIn_) builtIn_.emplace();
            api = fixtures::BuiltInDeviceLayer::api();
        }
        DeviceSpy::forward = api.action;
        api.action = DeviceSpy::action;
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(api, library_));
        HostImageAbility sizes{};
        ASSERT_EQ(library_->getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
        prescan_ = sizes.prescanSize;
    }
    void TearDown() override { fixtures::closeSession(library_, sim_, ledger_); }
    StatusCode act(ActionCode action, void* params, ProgressRecorder& host) {
        DeviceSpy::clear();
        ActionRequest request{action, params, nullptr, 0};
        host.attachTo(request);
        return library_->action(0, &request);
    }
    // A job on frame 2 with auto exposure, 8-bit, small enough to run fast.
    ScanJobParams job(std::uint32_t options = SCAN_OPTION_AE_AREA) const {
        ScanJobParams p = fixtures::finalScan(0, 0, 64, 48, prescan_.resolution);
        p.options = options;
        p.bytesPerSample = 1;
        return p;
    }
    StatusCode run(ActionCode action, ScanJobParams p, ProgressRecorder& host) { return act(action, &p, host); }
    ModelData& data() { return library_->session(0)->modelData; }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn_;   // model 9's; outlives the library
    std::unique_ptr<ScannerLibrary> library_;
    ImageSize prescan_{};
};

// The exposure caches' precedence, each case from a fresh model data file.
TEST_P(ExposureCache, TheCachesTakePrecedenceAsTheirTableSays) {
    struct Case {
        const char* name;
        std::function<void(ExposureCache&)> before;  // jobs that fill the caches first
        ActionCode action;
        std::function<void(ScanJobParams&)> adjust;
        std::vector<std::int32_t> baseScans;        // what the job asks of the device
    };
    const auto measurePrescan = [](ExposureCache& t) {
        ProgressRecorder host;
        ScanJobParams p = t.job();
        ASSERT_EQ(t.run(ACTION_PRESCAN, p, host), STATUS_OK);
        ASSERT_EQ(DeviceSpy::kinds(), (std::vector<std::int32_t>{SCAN_KIND_COLOUR, SCAN_KIND_REFERENCE_LINE, SCAN_KIND_REFERENCE_LEVELS}));
    };
    const Case cases[] = {
        {"aeMode 1 with an empty film record: a final scan runs no pass", nullptr, ACTION_SCAN,
         [](ScanJobParams& p) { p.aeMode = 1; }, {kFinal}},
        {"aeMode 1: a prescan reads its image but no readout", measurePrescan, ACTION_PRESCAN,
         [](ScanJobParams& p) { p.aeMode = 1; }, {SCAN_KIND_COLOUR}},
        {"aeMode 1 with an empty film record: a prescan still reads its image", nullptr, ACTION_PRESCAN,
         [](ScanJobParams& p) { p.aeMode = 1; }, {SCAN_KIND_COLOUR}},
        {"aeMode2 reuses the frame record for an unchanged window", measurePrescan, ACTION_SCAN,
         [](ScanJobParams& p) { p.aeMode2 = 1; }, {kFinal}},
        {"aeMode2 measures again for another window", measurePrescan, ACTION_SCAN,
         [](ScanJobParams& p) {
             p.aeMode2 = 1;
             p.aeMode3 = 1;
             p.aeRect[0] = 10, p.aeRect[1] = 10, p.aeRect[2] = 40, p.aeRect[3] = 40;
         },
         {SCAN_KIND_COLOUR, SCAN_KIND_REFERENCE_LINE, SCAN_KIND_REFERENCE_LEVELS, kFinal}},
        {"aeMode2 measures again without a frame record", nullptr, ACTION_SCAN, [](ScanJobParams& p) { p.aeMode2 = 1; },
         {SCAN_KIND_COLOUR, SCAN_KIND_REFERENCE_LINE, SCAN_KIND_REFERENCE_LEVELS, kFinal}},
        {"no cache asked: a final scan measures", measurePrescan, ACTION_SCAN, nullptr,
         {SCAN_KIND_COLOUR, SCAN_KIND_REFERENCE_LINE, SCAN_KIND_REFERENCE_LEVELS, kFinal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearModelData(data());
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before(*this));
        }
        ScanJobParams p = job();
        if (c.adjust) c.adjust(p);
        ProgressRecorder host;
        ASSERT_EQ(run(c.action, p, host), STATUS_OK);
        EXPECT_EQ(DeviceSpy::kinds(), c.baseScans);
        EXPECT_EQ(host.image().lines, c.action == ACTION_PRESCAN ? prescan_.height : 48);
    }
}

// A preview repeated with keepCache 1 comes from the raw preview file: no device action at all,
// and the same image.
TEST_P(ExposureCache, ARepeatedPreviewComesFromThePreviewFileWithoutTheDevice) {
    ScanJobParams p = job();
    p.isPreview = 1;
    ProgressRecorder first;
    ASSERT_EQ(run(ACTION_SCAN, p, first), STATUS_OK);
    EXPECT_FALSE(DeviceSpy::baseScans.empty());
    p.keepCache = 1;
    ProgressRecorder again;
    ASSERT_EQ(run(ACTION_SCAN, p, again), STATUS_OK);
    EXPECT_TRUE(DeviceSpy::actions.empty()) << DeviceSpy::actions.size() << " device actions";
    EXPECT_EQ(again.image().bytes, first.image().bytes);
    EXPECT_EQ(again.image().bytesPerSample, 1);
}

// An analysis that fails (a monochrome positive cannot be measured) ends the job with 1 and leaves
// every exposure cache as it was.
TEST_P(ExposureCache, AFailedAnalysisLeavesTheCachesAsTheyWere) {
    ProgressRecorder measure;
    ASSERT_EQ(run(ACTION_PRESCAN, job(), measure), STATUS_OK);
    const auto frames = data().frameExposureRecords;
    const auto films = data().filmExposureRecords;
    ScanJobParams p = job();
    p.filmType = FILM_MODE_MONO_POSITIVE;
    ProgressRecorder host;
    EXPECT_EQ(run(ACTION_SCAN, p, host), STATUS_FAILED);
    EXPECT_TRUE(data().frameExposureRecords == frames);
    EXPECT_TRUE(data().filmExposureRecords == films);
    EXPECT_EQ(DeviceSpy::actions.back(), ACTION_HOME) << "the job went home";
}

// Asking for auto exposure without getting a measurement (aeMode 1 over an empty film record)
// exposes a colour negative as a job without auto exposure, not four to six times too short.
TEST_P(ExposureCache, AutoExposureWithoutAMeasurementTakesTheDefaultExposure) {
    for (const std::uint32_t options : {0u, unsigned{SCAN_OPTION_AE_AREA}}) {
        ScanJobParams p = job(options);
        p.filmType = FILM_MODE_COLOUR_NEGATIVE;
        p.aeMode = 1;
        ProgressRecorder host;
        ASSERT_EQ(run(ACTION_SCAN, p, host), STATUS_OK);
        ASSERT_EQ(DeviceSpy::kinds(), std::vector<std::int32_t>{kFinal});
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(DeviceSpy::baseScans.back().exposure[c], GetParam().defaultNegativeExposure[static_cast<std::size_t>(c)], 1e-9)
                << "options " << options << " channel " << c;
    }
}

// The exposure records of prescans of the simulated films, reviewed once and kept in
// data/exposure_records.txt: the analysis and the passes behind it are fenced against change.
// A record prints as: factors | bandLevel offsetLevel per channel | per channel level target
// highlight top shift mode strength.
std::string describe(const ExposureRecord& r) {
    std::ostringstream s;
    s.precision(12);
    for (double f : r.factors) s << f << ' ';
    s << '|';
    for (const ChannelLevel& l : r.levels) s << ' ' << l.bandLevel << ' ' << l.offsetLevel;
    s << " |";
    for (const ToneRecord& t : r.tones)
        s << ' ' << t.level << ' ' << t.target << ' ' << t.highlight << ' ' << t.top << ' ' << t.shift << ' ' << int{t.mode} << ' '
          << t.strength;
    return s.str();
}

TEST_P(ExposureCache, PrescanExposureRecordsMatchTheReviewedOnes) {
    std::map<std::string, std::string> golden;
    {
        std::ifstream in(SCANLIB_TEST_DATA_DIR "/exposure_records.txt");
        ASSERT_TRUE(in) << "golden records missing";
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') golden[line.substr(0, line.find(':'))] = line.substr(line.find(':') + 2);
    }
    struct Stock {
        const char* name;
        FilmModeCode film;
    };
    for (const Stock stock : {Stock{"slide", FILM_MODE_COLOUR_POSITIVE}, Stock{"colourneg", FILM_MODE_COLOUR_NEGATIVE},
                              Stock{"mononeg", FILM_MODE_MONO_NEGATIVE}}) {
        TearDown();
        SetUp(std::string("&stock=") + stock.name);
        ScanJobParams p = job();
        p.filmType = stock.film;
        ProgressRecorder host;
        ASSERT_EQ(run(ACTION_PRESCAN, p, host), STATUS_OK);
        const auto slot = frameSlotIndex(p.filmFormat, p.filmType, p.frameNumber);
        const auto& bytes = data().frameExposureRecords[static_cast<std::size_t>(*slot)];
        const ExposureRecord r = readExposureRecord(std::span<const std::uint8_t, kExposureRecordBytes>(bytes.data(), kExposureRecordBytes));
        const std::string key = "model" + std::to_string(GetParam().type) + " " + stock.name;
        EXPECT_EQ(describe(r), golden[key]) << key << ": " << describe(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ExposureCache, testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });

} // namespace
} // namespace pexora::scanlib
