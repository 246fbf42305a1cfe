// The custom wizard's scan page without its window: automatic trimming, inside or outside the
// frame border, and the chosen frame's resolution and size, which the size panel edits in place.
// Where the Digital ICE/ROC/GEM page has nothing to offer, Next clears its three switches and
// passes over it.
#pragma once

#include <cstdint>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
class CFilmFrame;
} // namespace pexora::core

namespace pexora::mainui {

inline constexpr int kWizardScanTemplate = 3052;
inline constexpr int kWizardAutoTrimCheck = 2037;
inline constexpr int kWizardTrimInsideRadio = 2546;
inline constexpr int kWizardTrimOutsideRadio = 2547;
inline constexpr int kWizardSizePanelPlace = 2389;   // hidden; the size panel lies over it

class WizardScanPageModel : public ui::WizardPage {
public:
    WizardScanPageModel(core::CoreContext& context, CWizardSetting& setting);

    int TemplateId() const override { return kWizardScanTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The values, as the page shows them.
    bool autoTrim = false;
    std::int32_t trimSide = 0;   // 0 inside the frame border, 1 outside
    bool TrimSideEnabled() const { return autoTrim; }

    // What the size panel is given: the bits per channel of the setting's capture mode, and the
    // frame whose scan settings it edits.
    std::int32_t DataSizeBits() const;
    core::CFilmFrame* Frame() const { return setting_.ChosenFrame(); }

private:
    void store();

    core::CoreContext& context_;
    CWizardSetting& setting_;
};

} // namespace pexora::mainui
