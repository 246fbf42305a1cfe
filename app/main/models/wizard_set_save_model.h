// The wizard-settings save dialog without its window: the name under which the wizard's current
// setting is to be stored, at most 27 characters. OK refuses a name with a character that file
// names cannot hold and asks before a stored setting is replaced; the caller writes the file.
#pragma once

#include <string>
#include <string_view>

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardSaveTemplate = 3055;
inline constexpr int kWizardSaveNameEdit = 2103;
inline constexpr int kWizardSaveWindowSlot = 13;
inline constexpr int kWizardNameCharacters = 27;
inline constexpr int kWizardNameRefused = 9020;
inline constexpr int kWizardOverwriteQuestion = 9114;

class WizardSetSaveModel {
public:
    // The name starts as the caller's, which takes the entered one when OK closes the dialog.
    WizardSetSaveModel(core::CoreContext& context, std::string& callerName);

    const std::string& Name() const { return name_; }
    // A typed name, cut after its 27th character.
    void SetName(std::string_view text);
    bool OkEnabled() const { return !name_.empty(); }

    // True when the dialog closes: the name passed the character check and, for a stored
    // setting of that name, the question to replace it was answered OK.
    bool Ok();

private:
    core::CoreContext& context_;
    std::string& callerName_;
    std::string name_;
};

} // namespace pexora::mainui
