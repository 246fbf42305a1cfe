// The custom wizard's Digital ICE/ROC/GEM page without its window: three switches and the GEM
// level, 0-100, as a slider and a number box that agree once the box is left. ICE can be chosen
// only on a model that has it; ROC not with linear 16-bit capture, though its check stays as it
// was (the run clears it). With ROC on, Next passes over the exposure page, which ROC replaces.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardIceTemplate = 3051;
inline constexpr int kWizardIceCheck = 2093;
inline constexpr int kWizardRocCheck = 2271;
inline constexpr int kWizardGemCheck = 2123;
inline constexpr int kWizardGemSlider = 2127;
inline constexpr int kWizardGemLevelBox = 2124;
inline constexpr std::int32_t kWizardGemLevelMaximum = 100;

class WizardIcePageModel : public ui::WizardPage {
public:
    WizardIcePageModel(core::CoreContext& context, CWizardSetting& setting);

    int TemplateId() const override { return kWizardIceTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    // Stores (a level outside 0-100 keeps the page); with ROC on the exposure page is passed over.
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    void SetIce(bool on);
    void SetRoc(bool on) { roc_ = on; }
    void SetGem(bool on);
    // The slider's position goes into the box.
    void SliderMoved(std::int32_t position);
    // What is typed into the box; the slider follows when the box is left with a level it can show.
    void SetLevelText(std::string text) { levelText_ = std::move(text); }
    void LevelBoxLeft();

    bool Ice() const { return ice_; }
    bool Roc() const { return roc_; }
    bool Gem() const { return gem_; }
    std::int32_t SliderPosition() const { return level_; }
    const std::string& LevelText() const { return levelText_; }
    bool IceEnabled() const;
    bool RocEnabled() const;

private:
    void refresh();
    bool store();

    core::CoreContext& context_;
    CWizardSetting& setting_;
    bool ice_ = false, roc_ = false, gem_ = false;
    std::int32_t level_ = 0;
    std::string levelText_ = "0";
};

} // namespace pexora::mainui
