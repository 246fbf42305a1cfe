// The custom wizard's preferences page without its window: the part of the wizard's own copy of
// the preferences a run of it uses. What the film cannot use is disabled: auto exposure only on
// colour positives, the negative exposure choice only on negatives, colour matching with its
// colour space and monitor profile only on colour film ('Auto' counts as the film the scanner
// detects); multi-sampling not on scanner type 7, the APS turn not on type 8. With colour
// matching on the monitor profile, a profile must be chosen before Next.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/film/film_codes.h"
#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
class CScanner;
}

namespace pexora::mainui {

inline constexpr int kWizardPrefTemplate = 3050;
inline constexpr int kWizardAutoExposureCheck = 2059;
inline constexpr int kWizardNegativeAutoRadio = 2605;
inline constexpr int kWizardNegativeManualRadio = 2550;
inline constexpr int kWizardNegativeLabel = 2606;
inline constexpr int kWizardAutoFocusCheck = 2005;
inline constexpr int kWizardCaptureModeCombo = 2286;
inline constexpr int kWizardMultiSampleCombo = 2205;
inline constexpr int kWizardMultiSampleLabel = 2584;
inline constexpr int kWizardColorMatchingCheck = 2047;
inline constexpr int kWizardColorMatchingGroup = 2392;
inline constexpr int kWizardColourSpaceLabel = 2083;
inline constexpr int kWizardColourSpaceCombo = 2053;
inline constexpr int kWizardMonitorProfileCheck = 2361;
inline constexpr int kWizardProfileLabel = 2148;
inline constexpr int kWizardProfileButton = 2218;
inline constexpr int kWizardApsRotateCheck = 2201;
inline constexpr int kWizardApsGroup = 2583;
inline constexpr int kWizardProfileFilter = 9011;
inline constexpr int kWizardNoProfile = 9119;

class WizardPrefPageModel : public ui::WizardPage {
public:
    WizardPrefPageModel(core::CoreContext& context, core::CScanner& scanner, CWizardSetting& setting);

    int TemplateId() const override { return kWizardPrefTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The profile button: an open dialog until a profile the scanner accepts is chosen, or Cancel.
    void ChooseProfile();

    // The values, as the page shows them.
    bool autoExposurePositive = false;
    bool negativeManual = false;
    bool autoFocus = false;
    std::int32_t captureMode = 0;
    std::int32_t multiSample = 0;
    bool colorMatching = false;
    std::int32_t colourSpace = 0;
    bool useMonitorProfile = false;
    bool apsRotate = false;
    const std::string& ProfilePath() const { return profilePath_; }
    // The profile's file title without its extension; empty without a profile.
    std::string ProfileLabel() const;

    bool AutoExposureEnabled() const { return filmType_ == core::film::kColourPositive; }
    bool NegativeExposureEnabled() const;
    bool MultiSampleEnabled() const;
    bool ColorMatchingEnabled() const { return colour_; }
    bool ColourSpaceEnabled() const { return colour_ && colorMatching; }
    bool MonitorProfileEnabled() const { return colour_ && colorMatching; }
    bool ProfileChoiceEnabled() const { return colour_ && colorMatching && useMonitorProfile; }
    bool ApsRotateEnabled() const;

private:
    void store();

    core::CoreContext& context_;
    core::CScanner& scanner_;
    CWizardSetting& setting_;
    core::FilmTypeCode filmType_ = core::film::kAuto;
    bool colour_ = false;
    std::string profilePath_;
};

} // namespace pexora::mainui
