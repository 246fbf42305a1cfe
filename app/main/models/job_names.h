// What the dialogs that name or rename a stored job share: the longest name, the messages, and
// the check on OK that refuses names a file could not carry and asks before overwriting.
#pragma once

#include <functional>
#include <string_view>

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kJobNameMaxChars = 27;

enum JobMessage : int {
    kInvalidJobNameMessage = 9003,   // the name holds a character a file name cannot
    kRenameFailedMessage = 9008,
    kRenameTakenMessage = 9009,
    kCloseCaption = 9010,            // Cancel after a job was renamed or deleted: "閉じる"
    kWriteFailedMessage = 9096,
    kOverwriteJobQuestion = 9111,
};

// OK of a naming dialog: a name with a character of HasInvalidNameChars is refused with 9003; a
// name that `exists` says is taken is overwritten only when the user answers OK to 9111. False
// keeps the dialog open.
bool ConfirmJobName(core::CoreContext& context, std::string_view name, const std::function<bool()>& exists);

} // namespace pexora::mainui
