// A core context as the program sets it up at start-up: the registry reader on the product key,
// a program folder of the test's own, and the connected model type.
#pragma once

#include <filesystem>

#include "app/core/core_context.h"
#include "app/core/util/registry_reader.h"

namespace pexora::core::fixtures {

inline void prepareContext(CoreContext& context, const std::filesystem::path& programFolder, std::int32_t modelType) {
    context.programFolder = programFolder;
    SetRegistryRoot(context, kLocalMachineRoot);
    SetRegistryBaseKey(context, text::kRegistryBaseKey);
    context.currentModelType = modelType;
}

} // namespace pexora::core::fixtures
