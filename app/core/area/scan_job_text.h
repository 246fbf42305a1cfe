// The text form of a scan job: a tag syntax of one name element per language and one element per
// size setting. The reader is lenient: text between elements, unknown elements, missing keys and
// malformed numbers never make it fail.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace pexora::core {

class CoreContext;

// The job name stored in a file, for the context's language; empty when the file cannot be read
// whole or holds no name for that language.
std::string ReadJobName(std::istream& file, const CoreContext& context);

// Parsing helpers shared by both readers. Positions are byte offsets; -1 means "not found".
// Every "<!--" goes with the text up to and including the next "-->"; a "<!--" without an end
// loses its "<!" only.
std::string StripJobComments(std::string text);
// The text from the position up to and including the next '>', trimmed; the position after it.
std::string ReadJobTag(std::string_view text, std::ptrdiff_t& position);
// "<X>" → "</X>"; "<!--" → "-->".
std::string MakeClosingTag(std::string_view openingTag);
// The trimmed content up to the closing tag; nested tags other than the closing one are kept.
// The position moves past the closing tag (-1 when the text ends first).
std::string ReadJobElementText(std::string_view text, std::ptrdiff_t& position, std::string_view closingTag);
// The content of the first <JobName> element; empty without one.
std::string ExtractJobName(std::string_view text);
// The content of the language element for the language code ("JP", "US" ...) inside a
// <JobName> content; empty for another language or a missing element.
std::string SelectJobNameForLanguage(std::string_view jobNameContent, std::string_view languageCode);
// The element name of a language code; empty for an unknown code.
std::string_view JobLanguageTag(std::string_view languageCode);

} // namespace pexora::core
