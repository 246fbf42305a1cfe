/*
 * Maps a scanner model to its folder name and profile code through one table and builds the paths
 * that depend on them. The home path comes from the registry, and the Prefs and profile paths
 * build on it. Asking for a path can create the model and Prefs folders, and a model outside the
 * table yields an empty optional everywhere.
 */
#include "scanlib/core/model/model_paths.h"

#include <array>
#include <string>
#include <system_error>

#include "platform/registry.h"
#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {

namespace {

struct ModelFiles {
    std::int32_t modelType;
    std::string_view folder;
    std::string_view profileCode;
};

constexpr std::array<ModelFiles, 5> kModelFiles{{
    {3, "PQ_Brindle", "TVNP0003"},
    {5, "PQ_Orvale", "TVNP0005"},
    {6, "PQ_Kestrel", "TVNP0006"},
    {8, "PQ_BrindlePRO", "TVNP0008"},
    {9, "PQ_Kestrel2", "TVNP0009"},
}};

// The pointer refers to the constant table, so it and the string views taken from it stay valid
// for the whole run.
const ModelFiles* filesOf(std::int32_t modelType) {
    for (const auto& entry : kModelFiles)
        if (entry.modelType == modelType) return &entry;
    return nullptr;
}

// Makes one level only, so the parent must already exist. The second check accepts a folder that
// another process created in between and refuses a plain file of that name. Errors come back as
// false, not as exceptions.
bool ensureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directory(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

} // namespace

std::optional<std::string_view> modelFolderName(std::int32_t modelType) {
    if (const ModelFiles* files = filesOf(modelType)) return files->folder;
    return std::nullopt;
}

std::optional<std::filesystem::path> homeModelPath(std::int32_t modelType) {
    const auto folder = modelFolderName(modelType);
    if (!folder) return std::nullopt;
    const auto home = platform::openRegistry().string(platform::kProductKey, "HomePath");
    // Without a HomePath the result is the current directory itself: no model folder is appended
    // or created, so Prefs then lies directly below it.
    if (!home || home->empty()) return std::filesystem::path(".");
    std::filesystem::path path = std::filesystem::path(*home) / *folder;
    if (!ensureFolder(path)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> prefsFolder(std::int32_t modelType) {
    auto home = homeModelPath(modelType);
    if (!home) return std::nullopt;
    std::filesystem::path path = *home / "Prefs";
    if (!ensureFolder(path)) return std::nullopt;
    return path;
}

// Model 3 gives "TVNP0003N.icc" for negative film and "TVNP0003P.icc" otherwise.
std::optional<std::string> scannerProfileName(std::int32_t modelType, bool negative) {
    const ModelFiles* files = filesOf(modelType);
    if (!files) return std::nullopt;
    std::string name(files->profileCode);
    name += negative ? "N.icc" : "P.icc";
    return name;
}

// Neither the Profile folder nor the file is checked or created, so a returned path may point to
// nothing. The name is looked up first, and an unlisted model returns before the registry is
// opened.
std::optional<std::filesystem::path> scannerProfilePath(std::int32_t modelType, FilmModeCode filmType) {
    auto name = scannerProfileName(modelType, isNegativeFilm(filmType));
    if (!name) return std::nullopt;
    auto home = homeModelPath(modelType);
    if (!home) return std::nullopt;
    return *home / "Profile" / *name;
}

} // namespace pexora::scanlib
