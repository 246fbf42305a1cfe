/*
 * Works out the user's folders from the environment on each call, without creating them or
 * checking that they exist.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pexora::platform {

namespace fs = std::filesystem;

namespace {

fs::path baseFolder(const char* variable, const fs::path& fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && *value && fs::path(value).is_absolute()) return value;
    // With HOME=/home/u and XDG_DATA_HOME=data, the relative value is dropped and the result is
    // /home/u/.local/share.
    return userHomeFolder() / fallbackUnderHome;
}

} // namespace

fs::path userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The returned path copies pw_dir, as later getpwuid calls may overwrite the record.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

fs::path userConfigFolder() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

fs::path userDataFolder() { return baseFolder("XDG_DATA_HOME", fs::path(".local") / "share"); }

} // namespace pexora::platform
