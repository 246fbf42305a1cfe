/*
 * Translates preferences and frame settings into the parameter record of a scan job. InitJobParams
 * must run first, because it clears the option bits that the other builders then add one by one. A
 * builder whose preference is off returns without touching the record, so its value fields keep
 * what they held and its option bit stays unset. The record points into buffers of the caller for
 * tone tables and the monitor profile.
 */
#include "app/core/scanner/job_params.h"

#include <utility>

#include "app/core/area/frame_setting.h"
#include "app/core/prefs/preferences.h"

namespace pexora::core::job {

namespace {
constexpr std::array<std::int32_t, 9> kColorSpaces{24, 18, 23, 22, 20, 17, 25, 21, 19};
constexpr std::array<std::uint8_t, 4> kSampleCounts{2, 4, 8, 16};
} // namespace

std::int32_t ColorSpaceCode(std::int32_t index) {
    // Index 2 gives 23; -1 and 9 are outside the table and give 0.
    return index >= 0 && index < static_cast<std::int32_t>(kColorSpaces.size()) ? kColorSpaces[static_cast<std::size_t>(index)] : 0;
}

std::uint8_t SampleCount(std::int32_t word) {
    // The words count from 1, so word 3 reads entry 2 and gives 8 samples; word 0 gives 1.
    return word >= 1 && word <= 4 ? kSampleCounts[static_cast<std::size_t>(word - 1)] : 1;
}

void InitJobParams(ScanJobParams& p) {
    p.options = 0;
    p.focusX = p.focusY = 0;
    p.focusMode = 1;
    p.aeMode = 0;
    p.aeMode2 = 1;
    p.aeMode3 = 0;
    for (auto& table : p.toneTables) table = {};
}

void SetJobToneTables(ScanJobParams& p, std::uint8_t* tables) {
    p.options |= SCAN_OPTION_TONE_TABLES;
    // The buffer holds three tables of 256 bytes in a row, at offsets 0, 256 and 512. They are
    // pointed at, not copied, so it must outlive the job. With a null buffer the option is still
    // set and the pointers are null.
    for (int i = 0; i < 3; ++i) p.toneTables[i].table = tables ? tables + 256 * i : nullptr;
}

void SetJobExposure(ScanJobParams& p, const CFrameSetting& frame) {
    p.exposure[0] = frame.exposure.red;
    p.exposure[1] = frame.exposure.green;
    p.exposure[2] = frame.exposure.blue;
    p.exposure[3] = frame.exposure.master;
    p.keepCache = frame.exposure.flag2;
}

void SetJobMultiSample(ScanJobParams& p, const CPreferences& prefs) {
    const std::int32_t word = prefs.Word(pref::kMultiSample);
    if (!word) return;
    p.options |= SCAN_OPTION_MULTI_SAMPLE;
    p.sampleCount = SampleCount(word);
}

void SetJobIce(ScanJobParams& p, const CPreferences& prefs) {
    const std::int32_t word = prefs.Word(pref::kIceOn);
    if (!word) return;
    p.options |= SCAN_OPTION_ICE;
    // Only word 1 gives level 10; any other non-zero word turns the option on with level 0.
    p.iceLevel = word == 1 ? 10 : 0;
}

void SetJobRoc(ScanJobParams& p, const CPreferences& prefs) {
    if (!prefs.Word(pref::kRocOn)) return;
    p.options |= SCAN_OPTION_ROC;
    p.rocLevel = 50;
}

void SetJobGem(ScanJobParams& p, const CPreferences& prefs, std::int32_t scanPurpose) {
    if (!prefs.Word(pref::kGemOn)) return;
    p.options |= SCAN_OPTION_GEM;
    p.gemLevel = prefs.Word(pref::kGemLevel);
    p.gemCheckArea = scanPurpose == 1 ? 1 : 0;
}

void SetJobColorMatching(ScanJobParams& p, const CPreferences& prefs, std::string& profilePath) {
    if (!prefs.Word(pref::kColorMatching)) return;
    p.options |= SCAN_OPTION_COLOR_MATCHING;
    p.colorSpace = ColorSpaceCode(prefs.Word(pref::kOutputColourSpace));
    profilePath = prefs.MonitorProfilePath();
    // Null when the preference is off or no path is set. The pointer is into the caller's string,
    // so changing that string afterwards would invalidate it.
    p.monitorProfile = prefs.Word(pref::kUseMonitorProfile) && !profilePath.empty() ? profilePath.c_str() : nullptr;
}

bool UsesToneTables(const CPreferences& prefs) {
    const std::int32_t word = prefs.Word(pref::kCaptureMode);
    return word == 0 || word == 1;
}

} // namespace pexora::core::job
