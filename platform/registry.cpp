/*
 * Keeps registry-like keys and values in memory, reading them from and writing them to INI-style
 * text, and answers profile lookups from a second file of the same format. Text is split into
 * lines, section headers choose the current key, and value lines go through the same checked
 * setter that callers use. Key paths are brought to one spelling on the way in and on lookup, then
 * compared without regard to ASCII case. The stores are plain copies: changes reach the disk only
 * through a save, and each profile read loads its file anew.
 */
#include "platform/registry.h"

#include "platform/file_mapping.h"
#include "platform/user_folders.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pexora::platform {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged.
char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

// The result is a view into s, so the text behind s has to outlive it.
std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Long spellings of the root keys that callers may use in place of the short ones.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRootAliases{{
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},
}};

// A key path in one spelling: no surrounding blanks or backslashes, no empty components, the
// short root name. Case is kept (comparisons fold it).
std::string normalisePath(std::string_view path) {
    // For example, "\HKEY_LOCAL_MACHINE\\SOFTWARE\" becomes "HKLM\SOFTWARE". Running the result
    // through again changes nothing, which lets the methods below normalise a path that is already
    // normalised.
    std::string out;
    std::size_t pos = 0;
    path = trim(path);
    while (pos <= path.size()) {
        std::size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = trim(path.substr(pos, end - pos));
        if (!part.empty()) {
            if (out.empty()) {
                // Only the first component is a root name; a deeper component spelled like one
                // stays as it is.
                for (const auto& [longName, shortName] : kRootAliases)
                    if (equalsNoCase(part, longName)) part = shortName;
            } else {
                out += '\\';
            }
            out += part;
        }
        pos = end + 1;
    }
    return out;
}

// True when path lies below (not at) parent; parent and path are normalised.
bool isBelow(std::string_view path, std::string_view parent) {
    // An empty parent stands for the level above the roots, so every non-empty path is below it.
    if (parent.empty()) return !path.empty();
    // The backslash test keeps "HKLM\SOFTWARE" from counting as below "HKLM\SOFT". The size test
    // comes first so that the index stays inside path.
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           equalsNoCase(path.substr(0, parent.size()), parent);
}

std::optional<std::uint32_t> parseHex(std::string_view digits) {
    // Eight hex digits fill 32 bits exactly, so an accepted length cannot overflow.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // All characters must be used up: "12G" stops at the G and "0x10" at the x, and both are
    // refused.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// One "name=value" line; nullopt for a malformed line.
std::optional<std::pair<std::string, RegistryValue>> parseValueLine(std::string_view line) {
    std::string name;
    std::string_view rest;
    // The line must not be empty, or front() is undefined; parse() skips blank lines before
    // calling.
    if (line.front() == '"') {
        auto close = line.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        // A quoted name may contain '=' because the separator is looked for only after the closing
        // quote. Blanks inside the quotes are kept here, and set() then refuses a name that begins
        // or ends with one.
        name = line.substr(1, close - 1);
        rest = trim(line.substr(close + 1));
        if (rest.empty() || rest.front() != '=') return std::nullopt;
        rest = trim(rest.substr(1));
    } else {
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        name = trim(line.substr(0, eq));
        rest = trim(line.substr(eq + 1));
    }
    if (name.empty()) return std::nullopt;

    constexpr std::string_view dwordTag = "dword:";
    // Tested on the unquoted text, so "dword:1" in quotes remains a string. A bad number drops the
    // line instead of turning it into a string.
    if (rest.size() >= dwordTag.size() && equalsNoCase(rest.substr(0, dwordTag.size()), dwordTag)) {
        auto value = parseHex(trim(rest.substr(dwordTag.size())));
        if (!value) return std::nullopt;
        return std::pair{name, RegistryValue{*value}};
    }
    // A lone quote is both first and last character, so the length check is needed as well. Inner
    // quotes survive: "a"b" yields a"b.
    if (!rest.empty() && rest.front() == '"') {
        // The text between the first and the last quote, taken as it stands (backslashes in
        // device paths are not escapes).
        if (rest.size() < 2 || rest.back() != '"') return std::nullopt;
        return std::pair{name, RegistryValue{std::string(rest.substr(1, rest.size() - 2))}};
    }
    // Unquoted text is stored trimmed, and nothing after the '=' gives an empty string, not a
    // missing value.
    return std::pair{name, RegistryValue{std::string(rest)}};
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A variable that is set but empty counts as unset, so the callers fall back to their default
// location.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

} // namespace

// ---- KeyStore -------------------------------------------------------------------------------

KeyStore KeyStore::load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

KeyStore KeyStore::parse(std::string_view text) {
    KeyStore store;
    // Points into the store's key vector, which may move when a key is added. That is sound
    // because each header sets it again, and the set() call below finds the key already there and
    // adds none.
    Key* current = nullptr;
    std::size_t pos = 0;
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF"; // some editors put one first
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) pos = byteOrderMark.size();
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        // Advanced before any of the skips below, since a continue would otherwise read the same
        // line forever.
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A malformed section header drops the values under it rather than filing them
            // under the previous key.
            current = nullptr;
            // This also stops a line of just "[", so the substr below has at least two characters
            // to work with.
            if (line.back() != ']') continue;
            std::string path = normalisePath(line.substr(1, line.size() - 2));
            // A section that appears twice is merged into one key, under the spelling that came
            // first.
            if (!path.empty()) current = &store.findOrAdd(path);
            continue;
        }
        if (!current) continue;
        if (auto value = parseValueLine(line)) store.set(current->path, value->first, std::move(value->second));
    }
    return store;
}

const KeyStore::Key* KeyStore::find(std::string_view keyPath) const {
    std::string path = normalisePath(keyPath);
    for (const Key& key : keys_)
        if (equalsNoCase(key.path, path)) return &key;
    return nullptr;
}

// The reference holds only until another key is added, as the vector may then reallocate. Both
// callers rule out an empty path beforehand.
KeyStore::Key& KeyStore::findOrAdd(std::string_view keyPath) {
    std::string path = normalisePath(keyPath);
    for (Key& key : keys_)
        if (equalsNoCase(key.path, path)) return key;
    keys_.push_back(Key{path, {}});
    return keys_.back();
}

// A key also exists when only something below it was stored: with the section [HKLM\A\B], "HKLM\A"
// is found here although find() has no entry for it.
bool KeyStore::hasKey(std::string_view keyPath) const {
    std::string path = normalisePath(keyPath);
    // Without this test an empty path would match any stored key, because isBelow() takes an empty
    // parent as the top.
    if (path.empty()) return false;
    for (const Key& key : keys_)
        if (equalsNoCase(key.path, path) || isBelow(key.path, path)) return true;
    return false;
}

std::optional<RegistryValue> KeyStore::value(std::string_view keyPath, std::string_view name) const {
    const Key* key = find(keyPath);
    if (!key) return std::nullopt;
    for (const auto& [valueName, value] : key->values)
        if (equalsNoCase(valueName, name)) return value;
    return std::nullopt;
}

// There is no conversion between the types: a value stored as a dword gives nullopt here, just as
// dword() does for the text "5". The profile reads rely on this to tell the two apart.
std::optional<std::string> KeyStore::string(std::string_view keyPath, std::string_view name) const {
    auto v = value(keyPath, name);
    if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
}

std::optional<std::uint32_t> KeyStore::dword(std::string_view keyPath, std::string_view name) const {
    auto v = value(keyPath, name);
    if (!v || !std::holds_alternative<std::uint32_t>(*v)) return std::nullopt;
    return std::get<std::uint32_t>(*v);
}

std::vector<std::string> KeyStore::subkeys(std::string_view keyPath) const {
    std::string parent = normalisePath(keyPath);
    std::vector<std::string> names;
    for (const Key& key : keys_) {
        if (!isBelow(key.path, parent)) continue;
        // For parent "HKLM\A" and key "HKLM\A\B\C" the rest is "B\C" and the child "B". The extra
        // 1 skips the backslash; an empty parent has none to skip, and the root names result.
        std::string_view rest = std::string_view(key.path).substr(parent.empty() ? 0 : parent.size() + 1);
        std::string_view child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        // Several keys can share a child, as [A\B\C] and [A\B\D] share B; it is listed once, in
        // its first spelling.
        for (const auto& name : names) seen = seen || equalsNoCase(name, child);
        if (!seen) names.emplace_back(child);
    }
    return names;
}

std::vector<std::string> KeyStore::valueNames(std::string_view keyPath) const {
    std::vector<std::string> names;
    // A key that exists only through its subkeys has no entry and therefore gives an empty list.
    if (const Key* key = find(keyPath))
        for (const auto& entry : key->values) names.push_back(entry.first);
    return names;
}

bool KeyStore::set(std::string_view keyPath, std::string_view name, RegistryValue value) {
    // Refuse what the file format could not give back: a line break anywhere, a bracket in a
    // key path, a quote in a value name.
    std::string path = normalisePath(keyPath);
    // All checks come before findOrAdd(), so a refused call leaves no empty key behind.
    if (path.empty() || name.empty() || hasLineBreak(path) || hasLineBreak(name) ||
        path.find_first_of("[]") != std::string::npos || name.find('"') != std::string_view::npos ||
        trim(name).size() != name.size())
        return false;
    if (auto* text = std::get_if<std::string>(&value); text && hasLineBreak(*text)) return false;

    Key& key = findOrAdd(path);
    for (auto& entry : key.values) {
        if (equalsNoCase(entry.first, name)) {
            entry.second = std::move(value); // a later line for the same name wins
            return true;
        }
    }
    key.values.emplace_back(std::string(name), std::move(value));
    return true;
}

// Values are written in the form parse() reads back. Names are always quoted, so one that starts
// with ';' or contains '=' is not mistaken for a comment or cut short.
std::string KeyStore::serialise() const {
    std::string out;
    for (const Key& key : keys_) {
        if (!out.empty()) out += '\n';
        out += '[' + key.path + "]\n";
        for (const auto& [name, value] : key.values) {
            out += '"' + name + "\"=";
            if (const auto* text = std::get_if<std::string>(&value)) {
                out += '"' + *text + "\"\n";
            } else {
                // Eight hex digits and the terminating NUL; the value 1 is written as
                // dword:00000001.
                std::array<char, 9> hex{};
                std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(std::get<std::uint32_t>(value)));
                out += "dword:" + std::string(hex.data()) + '\n';
            }
        }
    }
    return out;
}

bool KeyStore::save(const fs::path& file) const {
    std::error_code ec;
    // A bare file name has no parent path, and there is then no folder to create.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    return writeFileAtomically(file, std::string_view(serialise()));
}

// ---- locations and profile reads -------------------------------------------------------------

fs::path registryFile() {
    if (auto file = environment("PEXORA_REGISTRY")) return *file;
    return userConfigFolder() / "PexoraScan" / "registry.ini";
}

fs::path winIniFile() {
    if (auto file = environment("PEXORA_WININI")) return *file;
    return userConfigFolder() / "PexoraScan" / "win.ini";
}

// Each call reads the file again and returns a separate store, so a change made to one result is
// not seen in another.
KeyStore openRegistry() { return KeyStore::load(registryFile()); }

int getProfileInt(std::string_view section, std::string_view key, int defaultValue) {
    KeyStore profile = KeyStore::load(winIniFile());
    // A dword is reinterpreted as signed: ffffffff gives -1.
    if (auto number = profile.dword(section, key)) return static_cast<int>(*number);
    auto text = profile.string(section, key);
    if (!text) return defaultValue;
    // Like the C conversion: leading blanks, one optional sign, then the leading digits; no
    // digit right after the sign is no number. Values beyond the range saturate.
    std::string_view s = trim(*text);
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (negative || s.front() == '+')) s.remove_prefix(1);
    // "12abc" goes on and gives 12, while "-", "+ 5" and "abc" give the default.
    if (s.empty() || s.front() < '0' || s.front() > '9') return defaultValue;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
    // The negative side reaches one further, so "-2147483648" is accepted exactly.
    const unsigned long long limit = negative ? 2147483648ull : 2147483647ull;
    // The error code has to be tested too, since from_chars leaves magnitude at 0 when the digits
    // overflow even 64 bits. "3000000000" fits there but exceeds the limit and gives INT32_MAX.
    if (ec == std::errc::result_out_of_range || magnitude > limit) return negative ? INT32_MIN : INT32_MAX;
    // Negated in 64 bits, because 2147483648 does not fit in a 32-bit int before the sign is
    // applied.
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int>(value);
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue) {
    KeyStore profile = KeyStore::load(winIniFile());
    // A stored empty string is returned as such; the default is only for a value that is missing.
    if (auto text = profile.string(section, key)) return *text;
    // A dword is given in decimal, so dword:00000010 reads as "16".
    if (auto number = profile.dword(section, key)) return std::to_string(*number);
    return std::string(defaultValue);
}

} // namespace pexora::platform
