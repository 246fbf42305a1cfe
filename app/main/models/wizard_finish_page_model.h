// The custom wizard's last page without its window. In its normal mode the settings are complete:
// "実行" closes the sheet to run them and "保存" stores them; in its done mode a run has just
// ended: "実行" runs again on the next film and Cancel reads "終了". Back leaves the done mode.
// While the page is shown the help line has no text of its own for Next, which reads "実行".
#pragma once

#include <string>

#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::qt {
class HelpTextTable;
}

namespace pexora::mainui {

inline constexpr int kWizardFinishTemplate = 3054;
inline constexpr int kWizardFinishGroup = 2395;
inline constexpr int kWizardFinishText = 2026;
inline constexpr int kWizardSaveButton = 2394;

class WizardFinishPageModel : public ui::WizardPage {
public:
    // helpTexts may be null (no help line).
    WizardFinishPageModel(core::CoreContext& context, CWizardSetting& setting, qt::HelpTextTable* helpTexts);

    int TemplateId() const override { return kWizardFinishTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    // Ends the sheet with kWizardOk: the caller runs the setting.
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    // Back to editing: normal mode, Next with the caption it had before this page.
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    void SetDone(bool done) { done_ = done; }
    bool Done() const { return done_; }

    // Stores the setting under the name it holds (as the save dialog left it); a failed write is
    // reported and keeps what was stored before.
    bool Save();
    CWizardSetting& Setting() { return setting_; }

    // What the page shows in its current mode.
    std::string GroupCaption() const;
    std::string Text() const;
    bool SaveShown() const { return !done_; }

private:
    void applyMode(ui::WizardSheetModel& sheet) const;

    core::CoreContext& context_;
    CWizardSetting& setting_;
    qt::HelpTextTable* helpTexts_;
    bool done_ = false;
    bool nextCaptionKept_ = false;
    std::string nextCaption_;
};

} // namespace pexora::mainui
