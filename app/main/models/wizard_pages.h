// The custom wizard's pages in their order on the sheet, and when the Digital ICE/ROC/GEM page
// has anything to offer: colour film other than 'CExt', on a scanner type other than 7 and 3.
// The pages around it skip it otherwise.
#pragma once

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

class CWizardSetting;

enum WizardPageIndex : int {
    kWizardSelectPageIndex = 0,
    kWizardFilmPageIndex,
    kWizardPrefPageIndex,
    kWizardScanPageIndex,
    kWizardIcePageIndex,
    kWizardExposurePageIndex,
    kWizardCorrectPageIndex,
    kWizardFinishPageIndex,
};

bool IcePageApplies(const core::CoreContext& context, const CWizardSetting& setting);

} // namespace pexora::mainui
