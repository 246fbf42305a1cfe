// The user's folders by the base-directory convention: settings under $XDG_CONFIG_HOME
// (~/.config), data under $XDG_DATA_HOME (~/.local/share). A relative or empty setting is ignored.
#pragma once

#include <filesystem>

namespace pexora::platform {

// $HOME, else the account's home folder, else ".".
std::filesystem::path userHomeFolder();
std::filesystem::path userConfigFolder();
std::filesystem::path userDataFolder();

} // namespace pexora::platform
