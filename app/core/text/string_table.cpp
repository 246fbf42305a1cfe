/*
 * Turns the text of a string table into a map from id to text and looks texts up in it. parse()
 * walks the source line by line and decodes each text through unescape(), and one bad line never
 * stops the rest. The two program tables are built on the first call and pass no error list, so
 * bad lines in them go unreported. FormatText() works on any pattern and touches no table.
 */
#include "app/core/text/string_table.h"

#include <charconv>

#include "resources/resource_data.h"

namespace pexora::core {

namespace {

bool unescape(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // Moves on to the escape letter; a backslash that ends the text has none, so the whole
        // text is refused.
        if (++i == in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

StringTable StringTable::parse(std::string_view source, std::vector<std::string>* errors) {
    StringTable table;
    auto report = [errors](int lineNumber, std::string_view why) {
        if (errors) errors->push_back("line " + std::to_string(lineNumber) + ": " + std::string(why));
    };
    int lineNumber = 0;
    while (!source.empty()) {
        const std::size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        // A last line without a newline leaves source empty, which ends the loop after that line
        // is handled.
        source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        const std::size_t tab = line.find('\t');
        int id = 0;
        const auto idText = line.substr(0, tab);
        const auto [idEnd, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        std::string text;
        // The tab is tested separately because a bare "12" would parse as an id. "12a" before the
        // tab stops at the a and is refused. For a repeated id, emplace() keeps the first text.
        if (tab == std::string_view::npos || ec != std::errc{} || idEnd != idText.data() + idText.size()) {
            report(lineNumber, "expected an id, a tab and the text");
        } else if (!unescape(line.substr(tab + 1), text)) {
            report(lineNumber, "unknown escape");
        } else if (!table.strings_.emplace(id, std::move(text)).second) {
            report(lineNumber, "id " + std::to_string(id) + " given twice");
        }
    }
    return table;
}

std::string StringTable::Load(int id) const {
    auto it = strings_.find(id);
    return it == strings_.end() ? std::string{} : it->second;
}

const StringTable& MainProgramStrings() {
    static const StringTable table = StringTable::parse(resources::PexoraScanStringSource());
    return table;
}

const StringTable& EasyProgramStrings() {
    static const StringTable table = StringTable::parse(resources::PexoraScanEasyStringSource());
    return table;
}

std::string FormatText(std::string_view pattern, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The bounds check lets a % at the very end be copied as ordinary text.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += value;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace pexora::core
