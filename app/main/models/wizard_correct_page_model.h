// The custom wizard's image-correction page without its window: no correction, a stored
// correction job, or the automatic corrections (tone curve and levels, brightness, contrast and
// colour balance, and on colour film hue, saturation and lightness). A job that is no longer
// stored is forgotten. Back passes over the exposure page while ROC does its work.
#pragma once

#include <string>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardCorrectTemplate = 3053;
inline constexpr int kWizardNoCorrectionRadio = 2390;
inline constexpr int kWizardCorrectionJobRadio = 2391;
inline constexpr int kWizardAutomaticRadio = 2393;
inline constexpr int kWizardJobButton = 2299;
inline constexpr int kWizardJobLabel = 2169;
inline constexpr int kWizardAutoToneCheck = 2038;
inline constexpr int kWizardAutoBalanceCheck = 2042;
inline constexpr int kWizardAutoHslCheck = 2046;
inline constexpr int kWizardNoJobString = 9218;       // "未設定"
inline constexpr int kWizardNoJobChosen = 9212;

class WizardCorrectPageModel : public ui::WizardPage {
public:
    WizardCorrectPageModel(core::CoreContext& context, CWizardSetting& setting);

    int TemplateId() const override { return kWizardCorrectTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The values, as the page shows them.
    std::int32_t mode = kNoCorrection;
    bool autoToneCurve = true;
    bool autoColorBalance = true;
    bool autoHsl = true;
    void SetJobName(std::string name) { jobName_ = std::move(name); }
    const std::string& JobName() const { return jobName_; }
    // The job's name, or "未設定".
    std::string JobLabel() const;

    bool JobEnabled() const { return mode == kCorrectionJob; }
    bool AutomaticEnabled() const { return mode == kAutomaticCorrection; }
    bool AutoHslEnabled() const;

private:
    void store();

    core::CoreContext& context_;
    CWizardSetting& setting_;
    std::string jobName_;
};

} // namespace pexora::mainui
