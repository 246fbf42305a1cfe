// The custom wizard's first page without its window: "新規" and the stored settings in a list,
// the one to start from chosen there. "新規" starts from the setting as it was when the sheet was
// built; a stored one is read from its file. The page has no Back; its delete button removes a
// stored setting, and its entry goes only when the file is gone.
#pragma once

#include <string>
#include <vector>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardSelectTemplate = 2065;
inline constexpr int kWizardSettingList = 2175;
inline constexpr int kWizardDeleteButton = 2387;
inline constexpr int kWizardNewSettingString = 2359;   // "新規"
inline constexpr int kWizardSettingReadFailed = 9095;

class WizardSelectPageModel : public ui::WizardPage {
public:
    // Keeps a copy of the setting as it is now, for "新規".
    WizardSelectPageModel(core::CoreContext& context, CWizardSetting& setting);

    int TemplateId() const override { return kWizardSelectTemplate; }
    // Lists "新規" and the stored settings again, "新規" chosen; hides the sheet's Back.
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    // Starts from the chosen entry: "新規" from the copy, a stored setting from its file. A file
    // that cannot be read is reported and the copy is taken instead.
    int OnWizardNext(ui::WizardSheetModel& sheet) override;

    // The entry chosen in the list; -1 for none.
    void Select(int index, ui::WizardSheetModel& sheet);
    // Removes the chosen stored setting; nothing is chosen afterwards.
    void Delete(ui::WizardSheetModel& sheet);

    const std::vector<std::string>& Entries() const { return entries_; }
    int Selection() const { return selection_; }
    bool DeleteEnabled() const { return selection_ > 0; }

private:
    void enableButtons(ui::WizardSheetModel& sheet) const;

    core::CoreContext& context_;
    CWizardSetting& setting_;
    CWizardSetting snapshot_;
    std::vector<std::string> entries_;
    int selection_ = -1;
};

} // namespace pexora::mainui
