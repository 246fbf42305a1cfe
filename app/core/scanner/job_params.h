// How a scan job's parameters are filled from a frame's settings, the current film and the
// preferences: one small builder per group of options, shared by the scan actions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pexora/scanlib_records.h"

namespace pexora::core {

class CPreferences;
class CFrameSetting;

namespace job {
// Colour-space codes of the output-space list (preference word 13); other indexes send 0.
std::int32_t ColorSpaceCode(std::int32_t outputSpaceIndex);
// Sample count for preference word 10: 2, 4, 8, 16 for 1-4, else 1.
std::uint8_t SampleCount(std::int32_t multiSampleWord);

void InitJobParams(ScanJobParams& p);
void SetJobToneTables(ScanJobParams& p, std::uint8_t* tables);
void SetJobExposure(ScanJobParams& p, const CFrameSetting& frame);
void SetJobMultiSample(ScanJobParams& p, const CPreferences& prefs);
void SetJobIce(ScanJobParams& p, const CPreferences& prefs);
void SetJobRoc(ScanJobParams& p, const CPreferences& prefs);
void SetJobGem(ScanJobParams& p, const CPreferences& prefs, std::int32_t scanPurpose);
// profilePath holds the text the parameters point at while the job runs.
void SetJobColorMatching(ScanJobParams& p, const CPreferences& prefs, std::string& profilePath);
// Preference word 8 is 0 or 1 (not 16-bit linear).
bool UsesToneTables(const CPreferences& prefs);
} // namespace job

} // namespace pexora::core
