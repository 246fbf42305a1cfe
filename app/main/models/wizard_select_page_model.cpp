/*
 * Fills the wizard's setting from the entry chosen in a list. Entry 0 stands for the snapshot
 * taken in the constructor; the later entries are names of stored settings, and -1 means no
 * choice. Each change of the selection goes through Select, which also keeps the sheet's Next
 * button in step. Back, hidden on activation, returns when Next succeeds.
 */
#include "app/main/models/wizard_select_page_model.h"

#include "app/core/core_context.h"

namespace pexora::mainui {

WizardSelectPageModel::WizardSelectPageModel(core::CoreContext& context, CWizardSetting& setting)
    : context_(context), setting_(setting), snapshot_(setting) {}

void WizardSelectPageModel::OnSetActive(ui::WizardSheetModel& sheet) {
    sheet.ShowButton(ui::kWizardBackButton, false);
    entries_ = {context_.LoadString(kWizardNewSettingString)};
    for (std::string& name : ListWizardSettings(context_)) entries_.push_back(std::move(name));
    Select(0, sheet);
}

void WizardSelectPageModel::Select(int index, ui::WizardSheetModel& sheet) {
    selection_ = index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? index : -1;
    enableButtons(sheet);
}

void WizardSelectPageModel::Delete(ui::WizardSheetModel& sheet) {
    // Neither -1 nor entry 0 gets past this test, so the index below is valid and names a stored
    // setting.
    if (!DeleteEnabled()) return;
    // An entry whose file is still there stays, so that the list shows what is stored.
    if (!DeleteWizardSetting(context_, entries_[static_cast<std::size_t>(selection_)])) return;
    entries_.erase(entries_.begin() + selection_);
    Select(-1, sheet);
}

int WizardSelectPageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    if (selection_ < 0) return ui::kWizardStay;
    sheet.ShowButton(ui::kWizardBackButton, true);
    setting_.name = entries_[static_cast<std::size_t>(selection_)];
    if (selection_ == 0) {
        setting_.Assign(snapshot_);
    } else if (!LoadWizardSetting(context_, setting_.name, setting_)) {
        // A failed load leaves setting_ unchanged, which may still be an entry loaded on an
        // earlier visit, so the snapshot has to be assigned explicitly. The name stays, since
        // Assign does not copy it.
        setting_.Assign(snapshot_);
        context_.ShowMessage(kWizardSettingReadFailed);
    }
    return ui::kWizardStep;
}

void WizardSelectPageModel::enableButtons(ui::WizardSheetModel& sheet) const {
    sheet.EnableButton(ui::kWizardNextButton, selection_ >= 0);
}

} // namespace pexora::mainui
