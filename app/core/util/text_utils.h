// Small text, number and path helpers of the programs. Texts and paths are UTF-8; a byte of a
// multi-byte character is never an ASCII byte, so searching for separators bytewise is safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pexora::core {

// The pieces between delimiter characters; empty pieces in the middle are kept, an empty last
// piece is dropped.
std::vector<std::string> SplitString(std::string_view text, char delimiter);

// Two significant digits with one decimal for the exposure values the programs show
// (−0.7 → "-0.7", 0 → "0.0", 2 → "2.0"). Magnitudes below 0.1 show as "0.0"; from 10 on the two
// digits are padded with zeros before the point ("12.0", "120.0").
std::string FormatDecimal(double value);

// Limits to −2 … 2 (not a number counts as −2) and truncates toward zero to tenths; a value that
// is a tenth stays that tenth.
double ClampExposureValue(double value);

// The text as valid UTF-8: every byte that does not belong to a well-formed character becomes
// U+FFFD. Valid text comes back unchanged, so the result is stable under a second pass.
std::string ValidUtf8(std::string_view text);

// True when the name holds any of \ / : , * ? " < > |
bool HasInvalidNameChars(std::string_view name);

// The part after the last separator ('/' or '\'), without its extension unless asked.
std::string GetFileTitle(std::string_view path, bool withExtension);
// The text after the last '.' when that dot stands after the last separator, with the dot when
// asked; empty when there is none.
std::string GetFileExtension(std::string_view path, bool withDot);

// Titles (names without extension) of the plain files in the folder whose extension equals
// extension ignoring ASCII case, sorted by name. A missing folder is created when asked and
// gives none.
std::vector<std::string> ListFilesWithExtension(const std::filesystem::path& folder, std::string_view extension,
                                                bool createFolder);

} // namespace pexora::core
