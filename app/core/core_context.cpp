#include "app/core/core_context.h"

#include "app/core/frames/frame_store.h"
#include "platform/module.h"

namespace pexora::core {

const ProgramProfile& MainProgramProfile() {
    static const ProgramProfile profile{"Pexora Scan", text::kPreferencesFileName, 0, nullptr};
    return profile;
}

const ProgramProfile& EasyProgramProfile() {
    // Its own string table names preference.dat as 10000 and its model folder as 10001.
    static const ProgramProfile profile{"Pexora Scan Easy", 10000, 10001, &EasyProgramModelTable()};
    return profile;
}

CoreContext::CoreContext(const ProgramProfile& profile, const StringTable& strings)
    : programFolder(platform::executableFolder()), profile_(&profile), strings_(&strings),
      frames_(std::make_unique<CFrameStore>(*this)) {}

CoreContext::~CoreContext() = default;

int CoreContext::ShowMessage(int stringId, int boxType) {
    return messages().Show({stringId, LoadString(stringId), boxType});
}

} // namespace pexora::core
