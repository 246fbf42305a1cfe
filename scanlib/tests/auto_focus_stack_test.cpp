// Auto focus and the focus check over the real device layer (model 9's built in, its waits on a
// manual clock) and transport, driving the simulated scanners, whose frames each have a true
// focus: the job's focus lands on it, the strips' focus positions in the simulator's log follow
// the sweeps of each format, the frame's focus is cached, and cancels and failing strips leave the
// optics home and every host block given back. The cases are tables over the model (a model joins
// by one row of kModels).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "built_in_device_layer.h"
#include "final_scan.h"
#include "live_workers.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/focus/auto_focus.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::FocusCheckRecorder;
using pexora::test::ProgressRecorder;

// Every device action of the library, its base scans and the lines each focus strip delivered.
struct DeviceSpy {
    static inline std::int32_t (*forward)(std::int32_t, const ActionRequest*) noexcept = nullptr;
    static inline std::vector<ActionCode> actions;
    static inline std::vector<BaseScanParams> baseScans;
    static inline std::vector<std::int32_t> results;  // of every action, in order
    static inline std::vector<int> stripLines;        // lines delivered by each focus strip
    struct Passed {
        ActionCallback callback;
        intptr_t user;
        int lines;
    };
    static std::int32_t countLines(std::int32_t status, void* info, intptr_t user) {
        auto& passed = *reinterpret_cast<Passed*>(user);
        if (status == 0 && info && static_cast<const ProgressInfo*>(info)->hasData) ++passed.lines;
        return passed.callback(status, info, passed.user);
    }
    static std::int32_t action(std::int32_t index, const ActionRequest* request) noexcept {
        actions.push_back(request->action);
        std::int32_t result = 0;
        if (request->action == ACTION_BASE_SCAN) {
            const auto& p = *static_cast<const BaseScanParams*>(request->params);
            baseScans.push_back(p);
            if (p.scanType == BASE_SCAN_FOCUS_STRIP && request->callback) {
                Passed passed{request->callback, request->user, 0};
                ActionRequest counted = *request;
                counted.callback = countLines;
                counted.user = reinterpret_cast<intptr_t>(&passed);
                result = forward(index, &counted);
                stripLines.push_back(passed.lines);
                results.push_back(result);
                return result;
            }
        }
        result = forward(index, request);
        results.push_back(result);
        return result;
    }
    static void clear() {
        actions.clear();
        baseScans.clear();
        results.clear();
        stripLines.clear();
    }
    static std::vector<BaseScanParams> strips() {
        std::vector<BaseScanParams> out;
        for (const BaseScanParams& p : baseScans)
            if (p.scanType == BASE_SCAN_FOCUS_STRIP) out.push_back(p);
        return out;
    }
    static std::optional<BaseScanParams> finalPass() {
        for (const BaseScanParams& p : baseScans)
            if (p.scanType == BASE_SCAN_FINAL) return p;
        return std::nullopt;
    }
};

// A frame that auto focus runs on: its holder and format, and a true focus set for it.
struct FocusFrame {
    const char* holder;
    FilmFormatBit format;
    int truth;
};
struct Model {
    std::int32_t type;
    std::vector<FocusFrame> frames;  // the first is a 35 mm strip frame
    bool continuousRun;              // the USB model: the strips of one auto focus run as one device
                                     // scan, and its log shows the optics' moves, not windows
    const char* twentiethStripFails; // a fault on the command that sets the 20th strip's focus
};
const Model kModels[] = {
    {3, {{"strip", FILM_FORMAT_35MM, 37}, {"medium", FILM_FORMAT_UNIVERSAL_A, 58}}, false, "SET_WINDOW#20 -> sense=lamp-overcurrent"},
    {8, {{"strip", FILM_FORMAT_35MM, -64}, {"medium", FILM_FORMAT_6X7, -123}}, false, "SET_WINDOW#20 -> sense=lamp-overcurrent"},
    {9, {{"strip", FILM_FORMAT_35MM, 71}}, true, "SEND 0x88#20 -> sense=lamp-overcurrent"},
};

constexpr int kHolderPositions = 12;

class AutoFocusStack : public testing::TestWithParam<Model> {
public:
    void TearDown() override { fixtures::closeSession(library_, sim_, ledger_); }

    // A session on the model with the given holder; every frame's true focus is `truth`.
    void start(const std::string& holder, int truth) {
        fixtures::configureSimulatedScanner(home_, GetParam().type,
                                            "holder=" + holder + "&warmup=0&motion=0&pattern=focus&noise=0&dust=0");
        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        if (GetParam().type == 9) {
            // Model 9's driver built in, so that its lamp check and settling pauses pass on a
            // manual clock.
            if (!builtIn_) builtIn_.emplace();
            api = fixtures::BuiltInDeviceLayer::api();
        }
        DeviceSpy::forward = api.action;
        api.action = DeviceSpy::action;
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(api, library_));
        ASSERT_TRUE(control_) << control_.error();
        for (int position = 0; position < kHolderPositions; ++position)
            ASSERT_TRUE(control_.worldEvent(fixtures::kDevicePath, "best-focus=" + std::to_string(position) + ":" +
                                                                       std::to_string(truth)));
        truth_ = truth;
    }
    // A small final scan of frame 1 of the format with a focus point in the frame.
    ScanJobParams job(FilmFormatBit format, std::uint32_t options = SCAN_OPTION_FOCUS_POINT) {
        HostImageAbility sizes{};
        EXPECT_EQ(library_->getImageAbility(0, format, &sizes), 0);
        ScanJobParams p = fixtures::finalScan(0, 0, 64, 8, static_cast<std::int16_t>(sizes.prescanSize.resolution));
        p.filmFormat = format;
        p.frameNumber = 1;
        p.options = options;
        p.bytesPerSample = 1;
        p.focusX = sizes.fullSize.width / 3;
        p.focusY = sizes.fullSize.height / 2;
        return p;
    }
    StatusCode act(ActionCode action, ScanJobParams& p, pexora::test::ActionCallbackRecorder* host) {
        DeviceSpy::clear();
        const auto focuses = windowFocuses();
        logStart_ = focuses.size();
        opticsBefore_ = focuses.empty() ? 0 : focuses.back();
        const std::string log = control_.log(fixtures::kDevicePath);
        logLinesStart_ = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
        ActionRequest request{action, &p, nullptr, 0};
        if (host) host->attachTo(request);
        // As a host does, the action is asked again while the device sets itself up after a
        // holder change (the USB model takes a few polls).
        StatusCode result = library_->action(0, &request);
        for (int tries = 0; result == STATUS_SETTING_UP && tries < 50; ++tries) result = library_->action(0, &request);
        return result;
    }
    // The focus of every window the device was given since the last act, as its log shows; on
    // the USB model, every position the optics were sent to (a magnitude, bit 15 set for +).
    std::vector<int> windowFocuses() const {
        std::vector<int> out;
        std::istringstream log(control_.log(fixtures::kDevicePath));
        for (std::string line; std::getline(log, line);) {
            if (line.find("SET_WINDOW") != std::string::npos) {
                const auto at = line.find("focus ");
                if (at != std::string::npos) out.push_back(std::stoi(line.substr(at + 6)));
            } else if (line.find("[2A 00 88") != std::string::npos && line.find("data [") != std::string::npos) {
                const auto at = line.find("data [") + 6;
                const int word = std::stoi(line.substr(at, 2), nullptr, 16) << 8 | std::stoi(line.substr(at + 3, 2), nullptr, 16);
                out.push_back(word & 0x8000 ? word & 0x7FFF : -word);
            }
        }
        return out;
    }
    // The scan starts (SCAN commands of the USB model) the device saw since the last act.
    long scanStarts() const {
        long n = 0;
        std::istringstream log(control_.log(fixtures::kDevicePath));
        std::size_t index = 0;
        for (std::string line; std::getline(log, line); ++index)
            if (index >= logLinesStart_ && line.find("[1B") != std::string::npos) ++n;
        return n;
    }
    std::vector<int> windowsOfAct() const {
        auto all = windowFocuses();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(logStart_, all.size())), all.end()};
    }
    ModelData& data() { return library_->session(0)->modelData; }
    // What the device's log shows of a run of strip positions: every window on the SCSI models,
    // the moves of the optics on the USB model (a position equal to the last sends nothing).
    std::vector<int> seenInLog(const std::vector<int>& positions) const {
        if (!GetParam().continuousRun) return positions;
        std::vector<int> moves;
        int at = opticsBefore_;
        for (const int p : positions)
            if (p != at) moves.push_back(at = p);
        return moves;
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    sim::SimControl control_;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn_;   // model 9's; outlives the library
    std::unique_ptr<ScannerLibrary> library_;
    int truth_ = 0;
    std::size_t logStart_ = 0;
    std::size_t logLinesStart_ = 0;
    int opticsBefore_ = 0;  // the focus last sent before the act
};

// The strips the log shows for a sweep of the format that peaks at truth: the calibration strip
// at 0, then the sweep itself; none for model 3's format 256 beyond its single sweep, which is
// checked by its shape.
std::vector<int> expectedSweep(const FocusFrame& f, int found) {
    const int direction = f.format == FILM_FORMAT_35MM ? -1 : 1;
    std::vector<int> e{0, -250 * direction};
    for (int c = -200; c <= 200; c += 10) e.push_back(direction * c);
    const int coarse = static_cast<int>(std::lround(f.truth / 10.0)) * 10;
    const FineWindow w = fineWindow(static_cast<std::int16_t>(coarse));
    e.push_back(direction > 0 ? w.lo - 50 : w.hi + 50);
    for (int i = w.lo; i < w.hi; ++i) e.push_back(direction > 0 ? i : w.hi + w.lo - i);
    e.push_back(found - direction * 50);
    e.push_back(found);
    return e;
}

bool containsRun(const std::vector<int>& all, const std::vector<int>& run) {
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

// A final scan with the focus option lands within one position of the frame's true focus, and
// the strips follow the sweep of the format; the report's figures are printed.
TEST_P(AutoFocusStack, AFinalScanLandsOnTheTrueFocusOfTheFrame) {
    for (const FocusFrame& f : GetParam().frames) {
        SCOPED_TRACE(f.holder + std::string(" format ") + std::to_string(f.format));
        ASSERT_NO_FATAL_FAILURE(start(f.holder, f.truth));
        ScanJobParams p = job(f.format);
        ProgressRecorder host;
        const std::size_t logBefore = control_.log(fixtures::kDevicePath).size();
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_EQ(act(ACTION_SCAN, p, &host), STATUS_OK);
        const auto elapsed = std::chrono::steady_clock::now() - begun;
        const auto finalPass = DeviceSpy::finalPass();
        ASSERT_TRUE(finalPass);
        const int found = finalPass->focusPosition;
        EXPECT_LE(std::abs(found - f.truth), 1) << "found " << found;
        const auto windows = windowsOfAct();
        const auto strips = DeviceSpy::strips();
        if (GetParam().type == 3 && f.format == FILM_FORMAT_UNIVERSAL_A) {
            // One sweep from +200 downwards in single steps, without pre-positioning, that stops
            // twenty strips past a clear peak.
            std::vector<int> sweep{0};
            for (int i = 200; i >= found - 20; --i) sweep.push_back(i);
            EXPECT_TRUE(containsRun(windows, sweep)) << "sweep ends at " << strips.back().focusPosition;
            EXPECT_EQ(strips.size(), sweep.size());
            EXPECT_LT(strips.size(), 402u) << "at most 401 strips after the calibration strip";
        } else {
            const auto sweep = expectedSweep(f, found);
            EXPECT_TRUE(containsRun(windows, seenInLog(sweep)));
            EXPECT_EQ(strips.size(), sweep.size());
        }
        // The strips come from the library at the focus point, at the measuring resolution.
        for (const BaseScanParams& b : strips) {
            EXPECT_EQ(b.pixelsPerLine, 256);
            EXPECT_EQ(b.lineCount, 1);
        }
        // A device that runs the strips as one scan starts it once after an averaged first line,
        // which it delivers twice (both fit the strip buffer), and ends it at Home before the
        // image pass; the others set a window for each strip (their log shows each one above).
        ASSERT_EQ(DeviceSpy::stripLines.size(), strips.size());
        EXPECT_EQ(DeviceSpy::stripLines.front(), GetParam().continuousRun ? 2 : 1);
        EXPECT_TRUE(std::all_of(DeviceSpy::stripLines.begin() + 1, DeviceSpy::stripLines.end(), [](int n) { return n == 1; }));
        if (GetParam().continuousRun) {
            EXPECT_EQ(scanStarts(), 3) << "the averaged line, the run of strips and the image pass";
        }
        const auto lastStrip = std::find_if(DeviceSpy::baseScans.rbegin(), DeviceSpy::baseScans.rend(),
                                            [](const BaseScanParams& b) { return b.scanType == BASE_SCAN_FOCUS_STRIP; });
        ASSERT_NE(lastStrip, DeviceSpy::baseScans.rend());
        {
            // The device action right after the last strip's base scan takes the optics home.
            std::size_t scans = 0, at = 0;
            const auto stripIndex = static_cast<std::size_t>(DeviceSpy::baseScans.rend() - lastStrip);  // 1-based
            for (; at < DeviceSpy::actions.size(); ++at)
                if (DeviceSpy::actions[at] == ACTION_BASE_SCAN && ++scans == stripIndex) break;
            ASSERT_LT(at + 1, DeviceSpy::actions.size());
            EXPECT_EQ(DeviceSpy::actions[at + 1], ACTION_HOME) << "the run ends at Home";
        }
        EXPECT_EQ(cachedFocus(data(), p), std::optional<std::int16_t>(static_cast<std::int16_t>(found)));
        const std::string log = control_.log(fixtures::kDevicePath);
        std::cout << "[ figures  ] model " << GetParam().type << " " << f.holder << " format " << f.format << ": "
                  << strips.size() << " strips, "
                  << std::count(log.begin() + static_cast<std::ptrdiff_t>(std::min(logBefore, log.size())), log.end(), '\n')
                  << " device commands for the whole job, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms here\n";
        fixtures::closeSession(library_, sim_, ledger_);
    }
}

// The found position is cached per frame: focusMode 1 reuses it without a strip, focusMode 0
// sweeps again, and a holder change drops it.
TEST_P(AutoFocusStack, TheFoundPositionIsCachedUntilTheHolderChanges) {
    const FocusFrame& f = GetParam().frames.front();
    ASSERT_NO_FATAL_FAILURE(start(f.holder, f.truth));
    ScanJobParams p = job(f.format);
    ProgressRecorder first;
    ASSERT_EQ(act(ACTION_SCAN, p, &first), STATUS_OK);
    const auto found = cachedFocus(data(), p);
    ASSERT_TRUE(found);
    struct Step {
        const char* name;
        std::uint8_t focusMode;
        bool holderChange;
        bool sweeps;
    };
    const Step steps[] = {
        {"focusMode 1 reuses the cache", 1, false, false},
        {"focusMode 0 sweeps again", 0, false, true},
        {"focusMode 1 after a holder change sweeps", 1, true, true},
        {"and caches again", 1, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.holderChange) {
            ASSERT_TRUE(control_.worldEvent(fixtures::kDevicePath, std::string("holder=") + f.holder));
        }
        p.focusMode = step.focusMode;
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_SCAN, p, &host), STATUS_OK);
        EXPECT_EQ(DeviceSpy::strips().empty(), !step.sweeps) << DeviceSpy::strips().size() << " strips";
        ASSERT_TRUE(DeviceSpy::finalPass());
        EXPECT_EQ(DeviceSpy::finalPass()->focusPosition, *found);
    }
}

// The focus check: the host moves the focus strip by strip and sees each strip's measure, one
// call at a time; the frame's cache then holds the host's position and the optics are home.
TEST_P(AutoFocusStack, TheFocusCheckLetsTheHostFocusByHand) {
    const FocusFrame& f = GetParam().frames.front();
    ASSERT_NO_FATAL_FAILURE(start(f.holder, f.truth));
    const auto t = static_cast<std::int16_t>(f.truth);
    struct Case {
        const char* name;
        std::vector<std::int16_t> sliders;
        std::uint64_t acceptAt, cancelAt;
        StatusCode result;
        std::vector<int> strips;              // the check's strips after its calibration strip
        std::optional<std::int16_t> cached;   // the frame's cache afterwards
    };
    const Case cases[] = {
        {"the host moves and accepts", {-80, t, t}, 4, 0, STATUS_OK, {0, -80, t, t}, t},
        {"done in the first call keeps the position left in the record", {}, 1, 0, STATUS_OK, {0}, 0},
        {"a cancel returns home with 8", {t}, 0, 2, STATUS_CANCELLED, {0, t}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropFrameCaches(data());
        ScanJobParams p = job(f.format, 0);
        FocusCheckRecorder host;
        host.setSliderPositions(c.sliders);
        if (c.acceptAt) host.acceptAtCall(c.acceptAt);
        if (c.cancelAt) host.cancelAtCall(c.cancelAt);
        const auto outstanding = ledger_.outstanding().size();
        EXPECT_EQ(act(ACTION_FOCUS_CHECK, p, &host), c.result);
        EXPECT_TRUE(host.faults().empty()) << host.faults().front();
        EXPECT_EQ(ledger_.outstanding().size(), outstanding) << "the focus buffer is given back";
        std::vector<int> strips;
        for (const BaseScanParams& b : DeviceSpy::strips()) strips.push_back(b.focusPosition);
        ASSERT_FALSE(strips.empty());
        EXPECT_EQ(std::vector<int>(strips.begin() + 1, strips.end()), c.strips);
        EXPECT_TRUE(containsRun(windowsOfAct(), seenInLog(strips))) << "as the device saw them";
        const auto calls = host.calls();
        ASSERT_EQ(calls.size(), c.strips.size()) << "one call per strip";
        if (c.result == STATUS_OK && calls.size() > 2) {
            // The strip at the true focus shows the most detail.
            EXPECT_EQ(host.largestMeasure(), calls[2].measure);
            EXPECT_GT(calls[2].measure, calls[1].measure);
        }
        EXPECT_EQ(DeviceSpy::actions.back(), ACTION_HOME) << "the optics are home";
        EXPECT_EQ(cachedFocus(data(), p), c.cached);
    }
}

// Where the check's strip lies, and the job check's refusals.
TEST_P(AutoFocusStack, TheFocusCheckStripAndItsRefusals) {
    const FocusFrame& f = GetParam().frames.front();
    ASSERT_NO_FATAL_FAILURE(start(f.holder, f.truth));
    {
        // The programs' record: the film codes, the frame and the point, nothing else.
        ScanJobParams p{};
        p.filmFormat = f.format;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = 1;
        p.cropX = 50, p.cropY = 10;
        FocusCheckRecorder host;
        host.acceptAtCall(1);
        ASSERT_EQ(act(ACTION_FOCUS_CHECK, p, &host), STATUS_OK);
        for (const BaseScanParams& b : DeviceSpy::strips()) {
            EXPECT_EQ(b.windowX, 0) << "a strip centred on x = 50 is kept inside the frame";
            EXPECT_EQ(b.windowY, 10);
        }
    }
    struct Refusal {
        const char* name;
        std::function<void(ScanJobParams&)> adjust;
        const char* holder;  // a holder put in first
        StatusCode result;
        bool withHost = true;
    };
    const Refusal refusals[] = {
        {"a frame beyond the holder", [](ScanJobParams& p) { p.frameNumber = 99; }, nullptr, STATUS_NO_FRAME},
        {"a format the holder does not take", [](ScanJobParams& p) { p.filmFormat = FILM_FORMAT_APS; }, nullptr,
         STATUS_HOLDER_MISMATCH},
        {"no callback to answer the strips", nullptr, nullptr, STATUS_BAD_PARAMETER, false},
        {"no holder", nullptr, "none", STATUS_NO_HOLDER},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        if (r.holder) {
            ASSERT_TRUE(control_.worldEvent(fixtures::kDevicePath, std::string("holder=") + r.holder));
        }
        ScanJobParams p = job(f.format, 0);
        if (r.adjust) r.adjust(p);
        FocusCheckRecorder host;
        EXPECT_EQ(act(ACTION_FOCUS_CHECK, p, r.withHost ? &host : nullptr), r.result);
        EXPECT_TRUE(DeviceSpy::strips().empty());
        EXPECT_TRUE(host.calls().empty());
    }
}

// A cancel at the focus report, and a strip that fails: the job ends with 8 or the strip's code,
// every job buffer given back, the optics home after a failed auto focus, the cache untouched.
TEST_P(AutoFocusStack, ACancelOrAFailingStripEndsTheJob) {
    const FocusFrame& f = GetParam().frames.front();
    ASSERT_NO_FATAL_FAILURE(start(f.holder, f.truth));
    const auto outstanding = ledger_.outstanding().size();
    {
        ScanJobParams p = job(f.format);
        ProgressRecorder host;
        host.cancelAtCall(2);  // the frame-advance report, then the focus report
        EXPECT_EQ(act(ACTION_SCAN, p, &host), STATUS_CANCELLED);
        const auto calls = host.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls.back().record.phase, PHASE_FOCUS);
        EXPECT_TRUE(DeviceSpy::strips().empty());
        EXPECT_EQ(ledger_.outstanding().size(), outstanding);
    }
    {
        ScanJobParams p = job(f.format);
        ASSERT_TRUE(control_.injectFault(fixtures::kDevicePath, GetParam().twentiethStripFails));
        ProgressRecorder host;
        const StatusCode result = act(ACTION_SCAN, p, &host);
        EXPECT_NE(result, STATUS_OK);
        EXPECT_NE(result, STATUS_CANCELLED);
        const auto strips = DeviceSpy::strips();
        ASSERT_FALSE(strips.empty());
        EXPECT_LT(strips.size(), 96u) << "the sweep stopped at the failing strip";
        EXPECT_FALSE(DeviceSpy::finalPass()) << "no image pass after a failed focus";
        // The last base scan failed with the job's code, and the optics went home after it.
        std::int32_t lastScanResult = 0;
        for (std::size_t i = 0; i < DeviceSpy::actions.size(); ++i)
            if (DeviceSpy::actions[i] == ACTION_BASE_SCAN) lastScanResult = DeviceSpy::results[i];
        EXPECT_EQ(result, lastScanResult);
        EXPECT_EQ(DeviceSpy::actions.back(), ACTION_HOME);
        EXPECT_FALSE(cachedFocus(data(), p));
        EXPECT_EQ(ledger_.outstanding().size(), outstanding);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AutoFocusStack, testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });

} // namespace
} // namespace pexora::scanlib
