/*
 * Converts a scan area's size settings and job name to tagged text and back. Writing builds the
 * whole text in memory and hands it to the stream in one go. Reading loads the whole stream,
 * strips comments first, then walks the text tag by tag with a byte position that turns to -1 when
 * the text runs out and so ends the loops. Settings found on the way go through a key table into a
 * copy of the area, and the area itself changes once that copy has passed HasUsableValues.
 */
#include "app/core/area/scan_job_text.h"

#include <array>
#include <charconv>
#include <istream>
#include <limits>
#include <ostream>

#include "app/core/area/scan_area.h"
#include "app/core/core_context.h"
#include "app/core/scanner/scanner.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {

namespace {

// The header is itself a comment, so StripJobComments removes it before parsing and the reader
// does not check it.
constexpr std::string_view kHeader = "<!-- QFSJOB Win Version 1.0 -->";
constexpr std::string_view kJobNameTag = "<JobName>";
constexpr std::string_view kScanSettingTag = "<ScanSetting>";

struct LanguageTag {
    std::string_view code;
    std::string_view tag;
};
// The tags keep their angle brackets so that they compare directly with the tokens of ReadJobTag
// and can go straight to MakeClosingTag.
constexpr std::array<LanguageTag, 5> kLanguageTags{{
    {"JP", "<Japanese>"}, {"US", "<English>"}, {"FR", "<Francais>"}, {"DE", "<Deutsch>"}, {"ES", "<Espanol>"},
}};

// Unit names by unit number 1-6.
constexpr std::array<std::string_view, 6> kUnitNames{"pixel", "mm", "cm", "inch", "pica", "point"};

// Returns a view into the caller's text, which must outlive the result. Text of blanks alone gives
// an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Decimal integer with an optional sign, stopping at the first non-digit; nothing gives 0.
// Never depends on the locale.
std::int64_t parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Checked before the multiplication, so value is at most 2147483647 there and the product
        // fits in 64 bits. "99999999999" stops after ten digits with 9999999999.
        if (value > std::numeric_limits<std::int32_t>::max()) break;  // beyond every field already
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Decimal floating point, stopping at the first character that cannot continue it; nothing
// gives 0. Never depends on the locale.
double parseDecimal(std::string_view text) {
    text = trimmed(text);
    // from_chars takes a leading minus but not a plus, so the plus has to go first.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double value = 0;
    // "12.5mm" stops at the m and gives 12.5. A number beyond the range of double, such as
    // "1e999", counts as an error and gives 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
    return value;
}

std::string formatDecimal(double value) {
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // makes 313 characters, so to_chars cannot run out of room. 25.4 becomes "25.40".
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2).ptr;
    return std::string(buffer.data(), end);
}

template <typename Field>
Field narrowed(std::int64_t value) {
    // An unsigned field takes the value modulo its range: for 16 bits, 70000 becomes 4464 and -1
    // becomes 65535.
    return static_cast<Field>(value);
}

// One size setting of the file: its key and how its content lands in the area.
struct SettingKey {
    std::string_view key;
    void (*apply)(CScanArea&, std::string_view);
};

// Locked is the default: anything but the exact text "OFF", including empty content or "off",
// gives 1.
std::uint8_t lockValue(std::string_view content) { return content == "OFF" ? 0 : 1; }

// Keys match exactly and in any file order. A key added here also needs its element in
// CScanArea::WriteJob, or saved jobs lose the value.
const std::array<SettingKey, 16> kSettingKeys{{
    {"inputLock", [](CScanArea& a, std::string_view v) { a.inputLock = lockValue(v); }},
    {"outputLock", [](CScanArea& a, std::string_view v) { a.outputLock = lockValue(v); }},
    {"inputRes", [](CScanArea& a, std::string_view v) { a.inputRes = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"outputRes", [](CScanArea& a, std::string_view v) { a.outputRes = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"times", [](CScanArea& a, std::string_view v) { a.times = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"unit",
     [](CScanArea& a, std::string_view v) {
         // The stored unit is the table index plus one, so "cm" at index 2 gives 3. An unknown
         // name leaves the area's unit as it was.
         for (std::size_t i = 0; i < kUnitNames.size(); ++i)
             if (v == kUnitNames[i]) a.unit = static_cast<std::int16_t>(i + 1);
     }},
    {"inputSizeW", [](CScanArea& a, std::string_view v) { a.inputSizeW = parseDecimal(v); }},
    {"inputSizeH", [](CScanArea& a, std::string_view v) { a.inputSizeH = parseDecimal(v); }},
    {"outputSizeW", [](CScanArea& a, std::string_view v) { a.outputSizeW = parseDecimal(v); }},
    {"outputSizeH", [](CScanArea& a, std::string_view v) { a.outputSizeH = parseDecimal(v); }},
    {"trimmingSizeW", [](CScanArea& a, std::string_view v) { a.trimmingSizeW = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"trimmingSizeH", [](CScanArea& a, std::string_view v) { a.trimmingSizeH = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"GUIxOffset", [](CScanArea& a, std::string_view v) { a.trimTop = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"GUIyOffset", [](CScanArea& a, std::string_view v) { a.trimLeft = narrowed<std::uint16_t>(parseInteger(v)); }},
    {"xLength", [](CScanArea& a, std::string_view v) { a.xLength = narrowed<std::uint32_t>(parseInteger(v)); }},
    {"yLength", [](CScanArea& a, std::string_view v) { a.yLength = narrowed<std::uint32_t>(parseInteger(v)); }},
}};

// Reads a whole stream; false when fewer bytes arrive than its length.
bool readWhole(std::istream& file, std::string& text) {
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    // tellg gives -1 for a stream that has failed. An empty stream has length 0 and succeeds with
    // empty text.
    if (length < 0) return false;
    file.seekg(0, std::ios::beg);
    text.assign(static_cast<std::size_t>(length), '\0');
    file.read(text.data(), length);
    return file.gcount() == length;
}

std::string languageCode(const CoreContext& context) { return context.LoadString(text::kLanguageCode); }

// Must cover the same characters as the blanks in trimmed; a blank missing here would be written
// plain at the end of a name and trimmed away on reading.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The job name as element content: the tag characters and '&' as entities, and blanks at either
// end (which the reader trims) as character references, so that any name reads back as written.
std::string escapedName(std::string_view name) {
    // The range from first to last is the name without its outer blanks. A name of blanks alone
    // leaves it empty, so each character becomes a reference. " A&B " is written as
    // "&#32;A&amp;B&#32;".
    std::size_t first = 0, last = name.size();
    while (first < last && isBlank(name[first])) ++first;
    while (last > first && isBlank(name[last - 1])) --last;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i < first || i >= last) out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The name as written: the entities back to their characters (an '&' that starts none stays);
// valid UTF-8 whatever the file held.
std::string unescapedName(std::string_view content) {
    std::string out;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '&') {
            // Without a semicolon the entity stays empty, matches nothing below, and the '&' is
            // copied as plain text.
            const auto end = content.find(';', i);
            const std::string_view entity = end == std::string_view::npos ? std::string_view{} : content.substr(i, end - i + 1);
            char decoded = 0;
            if (entity == "&amp;") decoded = '&';
            else if (entity == "&lt;") decoded = '<';
            else if (entity == "&gt;") decoded = '>';
            else if (entity.size() > 3 && entity[1] == '#') {
                // Cuts off the leading "&#" and the final semicolon: "&#32;" has five characters,
                // so two remain and give 32.
                const int code = static_cast<int>(parseInteger(entity.substr(2, entity.size() - 3)));
                // Blanks are the sole characters the writer stores as references, so "&#65;" stays
                // as literal text. The range test comes before the cast to char.
                if (code > 0 && code < 0x80 && isBlank(static_cast<char>(code))) decoded = static_cast<char>(code);
            }
            if (decoded != 0) {
                out += decoded;
                // The loop's own increment then steps past the semicolon. Decoded characters are
                // not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
                i = end;
                continue;
            }
        }
        out += content[i];
    }
    return ValidUtf8(out);
}

// The job name of an already stripped text.
std::string jobNameOf(std::string_view text, const CoreContext& context) {
    return unescapedName(SelectJobNameForLanguage(ExtractJobName(text), languageCode(context)));
}

// The position of the first element, -1 without one.
std::ptrdiff_t firstTag(std::string_view text) {
    const auto at = text.find('<');
    return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

// The content of the first element with the tag, or nothing.
bool findElement(std::string_view text, std::string_view tag, std::string& content) {
    for (std::ptrdiff_t position = firstTag(text); position >= 0;) {
        // The search is flat: each tag is tested in turn, whatever element it sits in, until one
        // equals the wanted tag.
        const std::string token = ReadJobTag(text, position);
        if (position < 0) break;
        if (token == tag) {
            // An element that is never closed still counts as found; its content is then the rest
            // of the text.
            content = ReadJobElementText(text, position, MakeClosingTag(tag));
            return true;
        }
    }
    return false;
}

} // namespace

std::string StripJobComments(std::string text) {
    for (;;) {
        const auto start = text.find("<!--");
        if (start == std::string::npos) return text;
        // Searching from start + 4 keeps the dashes of the opening mark from serving as the end
        // mark. In "a<!--b-->c" start is 1 and end is 6, so eight characters go and "ac" remains.
        const auto end = text.find("-->", start + 4);
        // Removing "<!" breaks the opening mark, so the next pass cannot find it again and the
        // loop ends.
        if (end == std::string::npos) text.erase(start, 2);
        else text.erase(start, end + 3 - start);
    }
}

std::string ReadJobTag(std::string_view text, std::ptrdiff_t& position) {
    if (position < 0 || static_cast<std::size_t>(position) > text.size()) {
        position = -1;
        return {};
    }
    const auto close = text.find('>', static_cast<std::size_t>(position));
    if (close == std::string_view::npos) {
        position = -1;
        return {};
    }
    // Starts at the position, not at a '<'. Blanks in front of the tag are trimmed, but other text
    // there becomes part of the token, which then equals no known tag.
    std::string tag(trimmed(text.substr(static_cast<std::size_t>(position), close + 1 - static_cast<std::size_t>(position))));
    position = static_cast<std::ptrdiff_t>(close + 1);
    return tag;
}

std::string MakeClosingTag(std::string_view openingTag) {
    if (openingTag == "<!--") return "-->";
    // Keeps the insertion at index 1 below from throwing on an empty string.
    if (openingTag.empty()) return "/";
    std::string closing(openingTag);
    closing.insert(1, "/");
    return closing;
}

std::string ReadJobElementText(std::string_view text, std::ptrdiff_t& position, std::string_view closingTag) {
    std::string content;
    while (position >= 0 && static_cast<std::size_t>(position) <= text.size()) {
        const auto open = text.find('<', static_cast<std::size_t>(position));
        if (open == std::string_view::npos) {
            position = -1;
            break;
        }
        content.append(text.substr(static_cast<std::size_t>(position), open - static_cast<std::size_t>(position)));
        position = static_cast<std::ptrdiff_t>(open);
        const std::string tag = ReadJobTag(text, position);
        // A '<' without a later '>' ends the element; the text before it is kept, the broken tag
        // is dropped.
        if (position < 0) break;
        // Nesting is not counted: the first matching closing tag ends the element, even when an
        // element of the same name was opened inside.
        if (tag == closingTag) return std::string(trimmed(content));
        content += tag;
    }
    position = -1;
    return std::string(trimmed(content));
}

std::string_view JobLanguageTag(std::string_view languageCode) {
    for (const LanguageTag& language : kLanguageTags)
        if (language.code == languageCode) return language.tag;
    return {};
}

std::string ExtractJobName(std::string_view text) {
    std::string content;
    findElement(text, kJobNameTag, content);
    return content;
}

std::string SelectJobNameForLanguage(std::string_view jobNameContent, std::string_view languageCode) {
    const std::string_view tag = JobLanguageTag(languageCode);
    std::string name;
    // There is no fallback to another language: a job named under "<English>" alone reads as
    // nameless when the language code is "FR".
    if (!tag.empty()) findElement(jobNameContent, tag, name);
    return name;
}

std::string ReadJobName(std::istream& file, const CoreContext& context) {
    std::string text;
    if (!readWhole(file, text)) return {};
    return jobNameOf(StripJobComments(std::move(text)), context);
}

void CScanArea::ParseScanSettingBlock(std::string_view text) {
    for (std::ptrdiff_t position = firstTag(text); position >= 0;) {
        const std::string token = ReadJobTag(text, position);
        if (position < 0) break;
        // Every block is applied in text order, so a later one overrides an earlier one. A job
        // name cannot open a block, since the writer stores its angle brackets as entities.
        if (token == kScanSettingTag) ParseScanSettings(ReadJobElementText(text, position, MakeClosingTag(kScanSettingTag)));
    }
}

void CScanArea::ParseScanSettings(std::string_view block) {
    for (std::ptrdiff_t position = firstTag(block); position >= 0;) {
        const std::string tag = ReadJobTag(block, position);
        if (position < 0) break;
        // Consumes the whole element, known or not, so tags nested in it are not taken for
        // settings. Without a closing tag it takes the rest of the block, and the settings after
        // it keep their earlier values.
        const std::string content = ReadJobElementText(block, position, MakeClosingTag(tag));
        // Keeps size() - 2 below from wrapping around when the token is a lone '>'.
        if (tag.size() < 2) continue;
        const std::string_view key = std::string_view(tag).substr(1, tag.size() - 2);
        // A key that appears twice is applied twice, so the last value stays. Unknown keys fall
        // through without effect.
        for (const SettingKey& setting : kSettingKeys)
            if (setting.key == key) setting.apply(*this, content);
    }
}

bool CScanArea::WriteJob(std::ostream& file, std::string_view name, bool reducedScale, const CoreContext& context) const {
    std::string out;
    const auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    // The value is written without escaping, which suits the numbers and fixed words passed here;
    // free text needs escapedName.
    const auto element = [&out](std::string_view tag, std::string_view value) {
        out += '<';
        out += tag;
        out += '>';
        out += value;
        out += MakeClosingTag(std::string("<") + std::string(tag) + ">");
        out += '\n';
    };
    // The counterpart of the ToGuiScale step in ReadJob: a job must be read with the same
    // reducedScale it was written with, or its trim values change scale.
    const auto trim = [&](std::uint16_t value) {
        return std::to_string(reducedScale ? FromGuiScale(context, value) : std::int32_t{value});
    };

    line(kHeader);
    line(kJobNameTag);
    // Stores the name for the current language alone. With a language code outside the table the
    // name element stays empty, and the job reads back without a name.
    if (const std::string_view tag = JobLanguageTag(languageCode(context)); !tag.empty()) {
        out += tag;
        out += escapedName(name);
        line(MakeClosingTag(tag));
    }
    line(MakeClosingTag(kJobNameTag));
    line(kScanSettingTag);
    element("inputLock", inputLock ? "ON" : "OFF");
    element("outputLock", outputLock ? "ON" : "OFF");
    element("inputRes", std::to_string(inputRes));
    element("outputRes", std::to_string(outputRes));
    element("times", std::to_string(times));
    // A unit outside 1-6 has no name and would index past the table, so its element is left out
    // and a reader keeps the unit it had.
    if (unit >= 1 && unit <= static_cast<std::int16_t>(kUnitNames.size()))
        element("unit", kUnitNames[static_cast<std::size_t>(unit - 1)]);
    element("inputSizeW", formatDecimal(inputSizeW));
    element("inputSizeH", formatDecimal(inputSizeH));
    element("outputSizeW", formatDecimal(outputSizeW));
    element("outputSizeH", formatDecimal(outputSizeH));
    element("trimmingSizeW", trim(trimmingSizeW));
    element("trimmingSizeH", trim(trimmingSizeH));
    // The x offset carries trimTop and the y offset trimLeft, the same pairing as in kSettingKeys;
    // changing one side alone would swap them.
    element("GUIxOffset", trim(trimTop));
    element("GUIyOffset", trim(trimLeft));
    element("xLength", std::to_string(xLength));
    element("yLength", std::to_string(yLength));
    line(MakeClosingTag(kScanSettingTag));

    try {
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Pushes buffered bytes out now, so that a write failure shows in the stream state
        // returned below. A stream set to throw ends up as false too.
        file.flush();
    } catch (const std::exception&) {
        return false;
    }
    return static_cast<bool>(file);
}

bool CScanArea::ReadJob(std::istream& file, std::string& name, bool reducedScale, const CoreContext& context) {
    std::string text;
    if (!readWhole(file, text)) return false;
    text = StripJobComments(std::move(text));
    // Works on a copy: settings missing from the file keep the area's current values, and a
    // refused job leaves area and name untouched.
    CScanArea read = *this;
    read.ParseScanSettingBlock(text);
    if (reducedScale) {
        read.trimLeft = static_cast<std::uint16_t>(ToGuiScale(context, read.trimLeft));
        read.trimTop = static_cast<std::uint16_t>(ToGuiScale(context, read.trimTop));
        read.trimmingSizeW = static_cast<std::uint16_t>(ToGuiScale(context, read.trimmingSizeW));
        read.trimmingSizeH = static_cast<std::uint16_t>(ToGuiScale(context, read.trimmingSizeH));
    }
    // Values the calculator cannot work with never reach the area.
    if (!read.HasUsableValues()) return false;
    *this = read;
    // Set after the values are accepted. The name may be empty and the read still succeeds.
    name = jobNameOf(text, context);
    return true;
}

} // namespace pexora::core
