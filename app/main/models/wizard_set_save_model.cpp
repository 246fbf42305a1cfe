/*
 * Checks a name in steps, from empty through forbidden characters to already stored, and hands it
 * to the caller's string only when all have passed. Until then the caller's string is untouched,
 * so a cancelled dialog changes nothing.
 */
#include "app/main/models/wizard_set_save_model.h"

#include "app/core/core_context.h"
#include "app/core/util/text_utils.h"
#include "app/main/models/wizard_setting.h"
#include "platform/utf8.h"

namespace pexora::mainui {

WizardSetSaveModel::WizardSetSaveModel(core::CoreContext& context, std::string& callerName)
    : context_(context), callerName_(callerName) {
    SetName(callerName);
}

void WizardSetSaveModel::SetName(std::string_view text) {
    name_ = std::string(utf8::firstCharacters(text, kWizardNameCharacters));
}

bool WizardSetSaveModel::Ok() {
    if (name_.empty()) return false;
    if (core::HasInvalidNameChars(name_)) {
        context_.ShowMessage(kWizardNameRefused);
        return false;
    }
    // The question is asked only when a setting of that name exists.
    if (WizardSettingExists(context_, name_) &&
        context_.ShowMessage(kWizardOverwriteQuestion, core::kBoxOkCancel) != core::kAnswerOk)
        return false;
    callerName_ = name_;
    return true;
}

} // namespace pexora::mainui
