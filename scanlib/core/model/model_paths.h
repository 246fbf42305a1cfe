// Where the scanner library keeps its per-model files: the model's folder under the home folder
// named by the registry, its Prefs folder, and the scanner ICC profiles.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

// "PQ_Brindle" and so on; none for a model type without a folder.
std::optional<std::string_view> modelFolderName(std::int32_t modelType);

// The model's folder under the home folder, created when missing. Without a home folder in the
// registry (value missing or empty) the current folder "." is used, without a model folder.
// None for a model without a folder or a folder that cannot be created.
std::optional<std::filesystem::path> homeModelPath(std::int32_t modelType);
// homeModelPath/Prefs, created when missing.
std::optional<std::filesystem::path> prefsFolder(std::int32_t modelType);
// <profile code>N.icc for negative film, else ...P.icc; none for a model without a profile code.
std::optional<std::string> scannerProfileName(std::int32_t modelType, bool negative);
// homeModelPath/Profile/<profile code>N.icc for negative film, else ...P.icc.
std::optional<std::filesystem::path> scannerProfilePath(std::int32_t modelType, FilmModeCode filmType);

} // namespace pexora::scanlib
