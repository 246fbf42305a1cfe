/*
 * Refuses a name with invalid characters before exists is called, and asks about overwriting only
 * when exists reports the name as taken.
 */
#include "app/main/models/job_names.h"

#include "app/core/core_context.h"
#include "app/core/util/text_utils.h"

namespace pexora::mainui {

bool ConfirmJobName(core::CoreContext& context, std::string_view name, const std::function<bool()>& exists) {
    if (core::HasInvalidNameChars(name)) {
        context.ShowMessage(kInvalidJobNameMessage);
        return false;
    }
    return !exists() || context.ShowMessage(kOverwriteJobQuestion, core::kBoxOkCancel) == core::kAnswerOk;
}

} // namespace pexora::mainui
