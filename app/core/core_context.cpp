/*
 * Supplies the two program profiles and builds the context that runs on one of them. Each profile
 * is a function-local static, built on the first call and kept until exit. A context holds only
 * pointers to its profile and string table, so both must outlive it.
 */
#include "app/core/core_context.h"

#include "app/core/frames/frame_store.h"
#include "platform/module.h"

namespace pexora::core {

const ProgramProfile& MainProgramProfile() {
    static const ProgramProfile profile{
        .name = "Pexora Scan",
        .strings = &MainProgramStrings,
        .preferencesFileNameId = text::kPreferencesFileName,
        .fixedModelFolderNameId = 0,
        .fixedModelTable = nullptr,
        .preferences = &MainPreferencesLayout(),
        .smallPreviewScale = {1, 1},
        .scannerErrors = MainScannerErrorTable(),
        .frameRecord = {.exposure = true, .readable = true},
    };
    return profile;
}

const ProgramProfile& EasyProgramProfile() {
    static const ProgramProfile profile{
        .name = "Pexora Scan Easy",
        .strings = &EasyProgramStrings,
        .preferencesFileNameId = text::kEasyPreferencesFileName,
        .fixedModelFolderNameId = text::kEasyModelFolderName,
        .fixedModelTable = &EasyProgramModelTable(),
        .preferences = &EasyPreferencesLayout(),
        .smallPreviewScale = {6, 8},
        .scannerErrors = EasyScannerErrorTable(),
        .frameRecord = {.exposure = false, .readable = false},
    };
    return profile;
}

CoreContext::CoreContext(const ProgramProfile& profile) : CoreContext(profile, profile.strings()) {}

// Members are built in declaration order: the frame store receives *this before the row pool
// exists, so its constructor must not use the pool.
CoreContext::CoreContext(const ProgramProfile& profile, const StringTable& strings)
    : programFolder(platform::executableFolder()), profile_(&profile), strings_(&strings),
      preferences_(*profile.preferences), frames_(std::make_unique<CFrameStore>(*this)) {}

// Defined here because deleting the frame store through unique_ptr needs the complete CFrameStore,
// which the header only forward-declares.
CoreContext::~CoreContext() = default;

int CoreContext::ShowMessage(int stringId, int boxType) {
    return messages().Show({stringId, LoadString(stringId), boxType});
}

} // namespace pexora::core
