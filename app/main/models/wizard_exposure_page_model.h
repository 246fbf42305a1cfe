// The custom wizard's exposure page without its window: master, red, green and blue in EV from
// -2.0 to +2.0, each as a slider in tenths and a box. Only colour film has red, green and blue;
// on other film they are 0 and cannot be chosen. Back passes over the Digital ICE/ROC/GEM page
// where it has nothing to offer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardExposureTemplate = 2427;
inline constexpr int kWizardExposureLoadButton = 2594;
inline constexpr int kWizardExposureResetButton = 2591;
inline constexpr std::int32_t kWizardExposureSteps = 20;   // tenths of an EV either way

enum WizardExposureChannel : int { kExposureMaster, kExposureRed, kExposureGreen, kExposureBlue };
inline constexpr int kWizardExposureChannels = 4;

// The controls of each channel.
struct WizardExposureControls {
    int slider;
    int box;
    int label;   // 0: none
};
inline constexpr WizardExposureControls kWizardExposureControls[kWizardExposureChannels] = {
    {2593, 2598, 0}, {2590, 2589, 2601}, {2320, 2587, 2602}, {2586, 2588, 2603}};

class WizardExposurePageModel : public ui::WizardPage {
public:
    WizardExposurePageModel(core::CoreContext& context, CWizardSetting& setting);

    int TemplateId() const override { return kWizardExposureTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // A slider moved to a position in tenths.
    void SliderMoved(int channel, std::int32_t position);
    // What is typed into a box; every box is read when one is left.
    void SetBoxText(int channel, std::string text);
    void BoxLeft();
    void Reset();
    // Values read from a named exposure setting take the place of the page's.
    void Load(const core::CExposureAdjust& loaded);

    double Value(int channel) const { return values_[static_cast<std::size_t>(channel)]; }
    const std::string& BoxText(int channel) const { return texts_[static_cast<std::size_t>(channel)]; }
    std::int32_t SliderPosition(int channel) const;
    bool ChannelEnabled(int channel) const { return channel == kExposureMaster || colour_; }

private:
    void refresh();
    void store();

    core::CoreContext& context_;
    CWizardSetting& setting_;
    bool colour_ = true;
    std::array<double, kWizardExposureChannels> values_{};
    std::array<std::string, kWizardExposureChannels> texts_;
};

} // namespace pexora::mainui
