/*
 * Shows the same page in two modes chosen by one flag, done_, which picks the texts and the Cancel
 * caption. OnSetActive takes Next over from the sheet: it drops the button's help text, keeps its
 * caption and relabels it. OnWizardBack returns to the normal mode and gives Next its caption and
 * help text back before the sheet steps away.
 */
#include "app/main/models/wizard_finish_page_model.h"

#include "app/core/core_context.h"
#include "app/qt/controls/help_text_table.h"

namespace pexora::mainui {

namespace {

// The texts of the normal and of the done mode.
struct ModeTexts {
    int group;
    int text;
    int cancelCaption;
};
constexpr ModeTexts kNormalTexts{9221, 9222, 9215};   // "設定完了", …, "キャンセル"
constexpr ModeTexts kDoneTexts{9219, 9220, 9217};     // "スキャン完了", …, "終了"
constexpr int kRunCaption = 9216;                     // "実行"
constexpr int kNextHelpText = 2540;                   // "次の画面に進みます"

} // namespace

WizardFinishPageModel::WizardFinishPageModel(core::CoreContext& context, CWizardSetting& setting,
                                             qt::HelpTextTable* helpTexts)
    : context_(context), setting_(setting), helpTexts_(helpTexts) {}

void WizardFinishPageModel::OnSetActive(ui::WizardSheetModel& sheet) {
    if (helpTexts_) helpTexts_->RemoveText(ui::kWizardNextButton);
    // Kept once only: if the page is activated again without a Back in between, Next may already
    // read kRunCaption, and Back would then restore the wrong caption.
    if (!nextCaptionKept_) {
        nextCaption_ = sheet.Button(ui::kWizardNextButton).caption;
        nextCaptionKept_ = true;
    }
    applyMode(sheet);
}

int WizardFinishPageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    // The sheet has been ended here, so the page answers stay; no page follows this one.
    sheet.EndSheet(ui::kWizardOk);
    return ui::kWizardStay;
}

int WizardFinishPageModel::OnWizardBack(ui::WizardSheetModel& sheet) {
    done_ = false;
    applyMode(sheet);
    // applyMode has just set Next to kRunCaption, so the kept caption must be put back after it.
    sheet.SetButtonCaption(ui::kWizardNextButton, nextCaption_);
    if (helpTexts_) helpTexts_->AddText(ui::kWizardNextButton, context_.LoadString(kNextHelpText));
    return ui::kWizardStep;
}

bool WizardFinishPageModel::Save() { return SaveWizardSettingReported(context_, setting_.name, setting_); }

std::string WizardFinishPageModel::GroupCaption() const {
    return context_.LoadString((done_ ? kDoneTexts : kNormalTexts).group);
}

std::string WizardFinishPageModel::Text() const { return context_.LoadString((done_ ? kDoneTexts : kNormalTexts).text); }

void WizardFinishPageModel::applyMode(ui::WizardSheetModel& sheet) const {
    sheet.SetButtonCaption(ui::kWizardCancelButton, context_.LoadString((done_ ? kDoneTexts : kNormalTexts).cancelCaption));
    sheet.SetButtonCaption(ui::kWizardNextButton, context_.LoadString(kRunCaption));
}

} // namespace pexora::mainui
