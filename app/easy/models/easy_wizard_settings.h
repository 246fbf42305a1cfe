// What the easy program's wizard collects, one record shared by its six pages and its run, and
// how it is kept between runs in the easy preferences record. Also the fixed tables of the
// wizard: the purposes with their scan jobs and the film types that count as monochrome.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/film/film_codes.h"

namespace pexora::core {
class CoreContext;
class CPreferences;
} // namespace pexora::core

namespace pexora::easy {

inline constexpr int kWizardFrameFlags = 40;
inline constexpr int kPurposeCount = 9;

struct EasyWizardSettings {
    virtual ~EasyWizardSettings() = default;

    core::FilmFormatCode filmFormat = core::film::k35mm;
    core::FilmTypeCode filmType = core::film::kColourPositive;
    std::int32_t doIndex = 1;
    std::int32_t rotate180 = 0;
    std::array<std::int32_t, kWizardFrameFlags> frameFlags{1};
    std::int32_t purpose = 0;
    std::int32_t ice = 0;
    std::int32_t roc = 0;
    std::int32_t gem = 0;
    std::int32_t indexPending = 1;
    std::string formatText;
    std::string typeText;
    std::string purposeText;
    std::int32_t startIndex = 0;

    // The number of chosen frames, all 40 flags counted.
    int ChosenCount() const;
};

// The stored words of the wizard (film, index scan, turn, frames, purpose, ICE/ROC/GEM); the
// texts and the two index flags are not kept.
void SettingsFromPreferences(const core::CPreferences& prefs, EasyWizardSettings& settings);
void SettingsToPreferences(const EasyWizardSettings& settings, core::CPreferences& prefs);

// Film types for which the wizard offers no Digital ICE, ROC or GEM.
bool IsMonochromeFilm(core::FilmTypeCode type);
// The film type the scan will see: 'Auto' replaced by what the scanner detected.
core::FilmTypeCode EffectiveFilmType(core::CoreContext& context);

// The scan job of a purpose: its file title in the job category "Velto"; the postcard purpose
// names a Japanese or an international job by the string table's language code. Empty for a
// purpose outside 0-8.
std::string_view PurposeJobName(std::int32_t purpose, std::string_view languageCode);
// The caption of the purpose's radio button on the purpose page.
std::string_view PurposeCaption(std::int32_t purpose);

inline constexpr std::string_view kPurposeJobCategory = "Velto";

} // namespace pexora::easy
