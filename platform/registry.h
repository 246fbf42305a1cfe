// The read-only registry stand-in and the WIN.INI stand-in: INI-style files whose sections are
// key paths and whose values are strings or dwords.
//
// File format (UTF-8):
//   [HKLM\SOFTWARE\TAVENOR\PexoraScan]
//   "HomePath"="/home/user/.local/share/PexoraScan"
//   PlatformVersion=5.1
//   "CheckFirmVersion"=dword:00000001
//   "\\.\Scanner0"="sim:model8"
// A section is a key path, compared case-insensitively (HKEY_LOCAL_MACHINE may stand for HKLM).
// A value is a string (quotes optional; quoted text stands as it is, without escapes) or a dword
// of at most eight hex digits. A line beginning with ; or # is a comment, blank lines are ignored
// and a malformed line is skipped.
// Value names are compared case-insensitively as well. Subkeys exist implicitly: a section
// [A\B\C] makes C a subkey of A\B.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pexora::platform {

using RegistryValue = std::variant<std::string, std::uint32_t>;

// A parsed file of keys and values. Missing or unreadable files give an empty store.
class KeyStore {
public:
    static KeyStore load(const std::filesystem::path& file);
    static KeyStore parse(std::string_view text);

    bool hasKey(std::string_view keyPath) const;
    std::optional<RegistryValue> value(std::string_view keyPath, std::string_view name) const;
    std::optional<std::string> string(std::string_view keyPath, std::string_view name) const;
    std::optional<std::uint32_t> dword(std::string_view keyPath, std::string_view name) const;
    // Names of the direct subkeys of keyPath, in the order they first appear in the file.
    std::vector<std::string> subkeys(std::string_view keyPath) const;
    // Names of the values of keyPath, in file order.
    std::vector<std::string> valueNames(std::string_view keyPath) const;

    // Writing, for the set-up command and tests. A later value of the same name replaces the
    // earlier one. Refused (false, store unchanged) when the file could not give it back: a line
    // break anywhere, a bracket in the key path, a quote or surrounding blanks in the value name.
    bool set(std::string_view keyPath, std::string_view name, RegistryValue value);
    std::string serialise() const;
    // Atomically replaces the file (temporary file in the same folder, then rename).
    bool save(const std::filesystem::path& file) const;

private:
    struct Key {
        std::string path;                                     // as first spelled
        std::vector<std::pair<std::string, RegistryValue>> values;
    };
    const Key* find(std::string_view keyPath) const;
    Key& findOrAdd(std::string_view keyPath);
    std::vector<Key> keys_;
};

// The key under which the configured devices are listed: value name = device path, value = endpoint.
inline constexpr std::string_view kDevicesKey = "HKLM\\SOFTWARE\\TAVENOR\\PexoraScan\\Devices";

// Where the registry stand-in lives: $PEXORA_REGISTRY, else $XDG_CONFIG_HOME/PexoraScan/registry.ini
// (XDG_CONFIG_HOME defaulting to ~/.config).
std::filesystem::path registryFile();
// Where the WIN.INI stand-in lives: $PEXORA_WININI, else $XDG_CONFIG_HOME/PexoraScan/win.ini.
std::filesystem::path winIniFile();

// The registry as the libraries see it: loaded from registryFile() when asked.
KeyStore openRegistry();

// WIN.INI profile reads with the Windows meaning (default when the section or key is missing
// or the value is not a number).
int getProfileInt(std::string_view section, std::string_view key, int defaultValue);
std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue);

// The key under which this system keeps its configuration.
inline constexpr std::string_view kProductKey = "HKLM\\SOFTWARE\\TAVENOR\\PexoraScan";

} // namespace pexora::platform
