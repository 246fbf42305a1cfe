// A program's string table: UTF-8 texts keyed by id, read from the table's text form (one line
// per string: id, tab, text with \n, \t and \\ escapes; # starts a comment line).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pexora::core {

class StringTable {
public:
    // Malformed lines (no id, no tab, an unknown escape, an id given twice) are skipped and
    // described in errors when asked.
    static StringTable parse(std::string_view source, std::vector<std::string>* errors = nullptr);

    // The text of id; empty when the table has none.
    std::string Load(int id) const;
    bool has(int id) const { return strings_.count(id) != 0; }
    std::size_t size() const { return strings_.size(); }

    // For tests that need a variant of a table.
    void set(int id, std::string text) { strings_[id] = std::move(text); }
    void erase(int id) { strings_.erase(id); }

private:
    std::map<int, std::string> strings_;
};

// The main program's table, parsed once.
const StringTable& MainProgramStrings();
// The easy program's table, parsed once.
const StringTable& EasyProgramStrings();

// Ids of the strings the core itself reads.
namespace text {
inline constexpr int kRegistryBaseKey = 10;
inline constexpr int kLanguageCode = 27;
inline constexpr int kPreferencesFileName = 206;
inline constexpr int kEasyPreferencesFileName = 10000;  // the easy program's table only
inline constexpr int kEasyModelFolderName = 10001;      // the easy program's table only
inline constexpr int kSettingsFolder = 9223;      // the settings folder inside Prefs: "Standard", "Velto"
inline constexpr int kPrefsFolder = 9198;
inline constexpr int kOutOfMemory = 9075;           // "メモリが不足しています"
inline constexpr int kApplicationTitle = 57344;
inline constexpr int kFileNotFound = 61001;       // %s = the path
inline constexpr int kNoApplication = 61002;
inline constexpr int kCannotOpen = 61003;         // %s = the path
inline constexpr int kApplicationNotFound = 61004; // %s = the program
inline constexpr int kIndexSaving = 61005;        // the index-save dialog's status line
} // namespace text

// Replaces each "%s" of a string-table text by value (no other conversions, so a value holding
// a % is shown as it is).
std::string FormatText(std::string_view pattern, std::string_view value);

} // namespace pexora::core
