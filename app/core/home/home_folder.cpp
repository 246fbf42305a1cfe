/*
 * Turns the configured home path into the folders the programs use, checking the disk at each call
 * and keeping no state. The home and model lookups both start from the normalised registry value
 * and fall back to the program folder when it is empty or the folder is not there; subfolders are
 * then built on the model folder.
 */
#include "app/core/home/home_folder.h"

#include <system_error>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/util/registry_reader.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kHomePathValue = "HomePath";

// With the error code given, a path that cannot be examined counts as missing instead of throwing.
bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}
} // namespace

fs::path ConfiguredHomePath(const CoreContext& context) {
    fs::path home = fs::path(ReadRegistryString(context, 0, kHomePathValue)).lexically_normal();
    // One spelling: "/data/home/" is the folder "/data/home".
    if (!home.has_filename() && home.has_relative_path()) home = home.parent_path();
    return home;
}

fs::path GetProgramFolder(const CoreContext& context) { return context.programFolder; }

fs::path GetHomeFolder(const CoreContext& context) {
    const fs::path home = ConfiguredHomePath(context);
    if (!home.empty() && entryExists(home)) return home;
    return GetProgramFolder(context);
}

fs::path GetModelFolder(const CoreContext& context) {
    const fs::path home = ConfiguredHomePath(context);
    if (home.empty()) return GetProgramFolder(context);
    const std::string name = ModelNameString(context);
    const fs::path model = home / name;
    if (entryExists(model)) return model;
    return GetProgramFolder(context);
}

fs::path ModelSubfolder(const CoreContext& context, std::string_view backslashedPath) {
    fs::path folder = GetModelFolder(context);
    // Empty parts, as from a leading or doubled backslash, are skipped. The resulting folder is
    // neither checked nor created here.
    for (const std::string& part : SplitString(backslashedPath, '\\'))
        if (!part.empty()) folder /= part;
    return folder;
}

void MakeHomeFolder(const CoreContext& context) {
    const fs::path home = ConfiguredHomePath(context);
    std::error_code ec;
    // Makes the last level only: for "/data/home", "/data" must already exist.
    if (!home.empty() && !entryExists(home)) fs::create_directory(home, ec);
}

} // namespace pexora::core
