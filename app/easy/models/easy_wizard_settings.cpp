/*
 * Copies the wizard's settings record to and from the preferences, and answers what its numbers
 * stand for: the job and caption of a purpose, the film types that count as monochrome and the
 * film behind an automatic type. The two copy functions mirror each other key for key, so a word
 * added to one needs its partner in the other. The purpose lookups give an empty text for a number
 * out of range instead of failing.
 */
#include "app/easy/models/easy_wizard_settings.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/prefs/preferences.h"

namespace pexora::easy {

namespace {

struct Purpose {
    std::string_view caption;
    std::string_view job;
    std::string_view internationalJob;   // when the language is not Japanese; empty: the same
};
// The row number is the purpose value kept in the preferences, so moving a row changes the meaning
// of choices already stored.
constexpr std::array<Purpose, kPurposeCount> kPurposes{{
    {"15型以下のモニタで見る", "640x480", ""},
    {"17型以上のモニタで見る", "1024x768", ""},
    {"A4用紙にプリントする", "A4Full", ""},
    {"レター用紙にプリントする", "LetterFull", ""},
    {"はがきにプリントする", "hagaki", "Photo4x6"},
    {"ホームページに貼る", "600x404", ""},
    {"文書に貼る", "A4Quarter", ""},
    {"電子メールに添付する", "A4Eighth", ""},
    {"最高解像度で保存する", "MaxSize", ""},
}};

} // namespace

int EasyWizardSettings::ChosenCount() const {
    return static_cast<int>(std::count_if(frameFlags.begin(), frameFlags.end(), [](std::int32_t f) { return f != 0; }));
}

void SettingsFromPreferences(const core::CPreferences& prefs, EasyWizardSettings& settings) {
    using namespace core::easypref;
    settings.filmFormat = prefs.Word(kWizardFilmFormat);
    settings.filmType = prefs.Word(kWizardFilmType);
    settings.doIndex = prefs.Word(kWizardIndexScan);
    settings.rotate180 = prefs.Word(core::PrefKey::kApsRotate180);
    // Access to the array is unchecked, so kWizardFrameCount must not exceed kWizardFrameFlags,
    // the array's size.
    for (int i = 0; i < kWizardFrameCount; ++i) settings.frameFlags[static_cast<std::size_t>(i)] = prefs.Word(kWizardFrames + i);
    settings.purpose = prefs.Word(kWizardPurpose);
    settings.ice = prefs.Word(core::PrefKey::kIceOn);
    settings.roc = prefs.Word(core::PrefKey::kRocOn);
    settings.gem = prefs.Word(core::PrefKey::kGemOn);
}

void SettingsToPreferences(const EasyWizardSettings& settings, core::CPreferences& prefs) {
    using namespace core::easypref;
    prefs.Word(kWizardFilmFormat) = settings.filmFormat;
    prefs.Word(kWizardFilmType) = settings.filmType;
    prefs.Word(kWizardIndexScan) = settings.doIndex;
    prefs.Word(core::PrefKey::kApsRotate180) = settings.rotate180;
    for (int i = 0; i < kWizardFrameCount; ++i) prefs.Word(kWizardFrames + i) = settings.frameFlags[static_cast<std::size_t>(i)];
    prefs.Word(kWizardPurpose) = settings.purpose;
    prefs.Word(core::PrefKey::kIceOn) = settings.ice;
    prefs.Word(core::PrefKey::kRocOn) = settings.roc;
    prefs.Word(core::PrefKey::kGemOn) = settings.gem;
}

// Compares only the code it is given; an automatic type has to go through EffectiveFilmType first.
bool IsMonochromeFilm(core::FilmTypeCode type) {
    return type == core::film::kMonoNegative || type == core::film::kMonoPositive || type == core::film::kMonoExtra;
}

core::FilmTypeCode EffectiveFilmType(core::CoreContext& context) {
    const core::FilmTypeCode type = context.GetCurrentFilmType();
    // Without a scanner the automatic type comes back unchanged.
    if (type != core::film::kAuto || !context.currentScanner) return type;
    return context.currentScanner->GetDetectedFilmType(true);
}

std::string_view PurposeJobName(std::int32_t purpose, std::string_view languageCode) {
    if (purpose < 0 || purpose >= kPurposeCount) return {};
    const Purpose& p = kPurposes[static_cast<std::size_t>(purpose)];
    // Purpose 4 gives hagaki for JP and Photo4x6 for any other code; purpose 3 has no second name
    // and gives LetterFull for both.
    if (languageCode != "JP" && !p.internationalJob.empty()) return p.internationalJob;
    return p.job;
}

std::string_view PurposeCaption(std::int32_t purpose) {
    if (purpose < 0 || purpose >= kPurposeCount) return {};
    return kPurposes[static_cast<std::size_t>(purpose)].caption;
}

} // namespace pexora::easy
