/*
 * Splits texts, formats and limits numbers, repairs UTF-8 and takes paths apart, without any state
 * between calls. ListFilesWithExtension builds on GetFileExtension and GetFileTitle, and ValidUtf8
 * on a check that judges one character at a time. Paths are plain text to these helpers, with both
 * slashes taken as separators on every platform.
 */
#include "app/core/util/text_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pexora::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInvalidNameChars = "\\/:,*?\"<>|";

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

} // namespace

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == delimiter) {
            // A moved-from string has no defined content, so clear has to follow before the next
            // piece is gathered. "a,,b," gives "a", "" and "b".
            pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string FormatDecimal(double value) {
    if (!std::isfinite(value)) return "0.0";
    // Two significant digits, rounded, and the position of the decimal point after them.
    char buffer[32];
    // The text has the form d.de+XX: the digits sit at 0 and 2 and the signed exponent starts at
    // 4. 12 prints as 1.2e+01, so the digits are "12" and point is 2.
    std::snprintf(buffer, sizeof buffer, "%.1e", std::fabs(value));
    const std::string digits{buffer[0], buffer[2]};
    const int point = std::atoi(buffer + 4) + 1;
    std::string out = value < 0 ? "-" : "";
    // This comes after the sign is chosen but returns without it, so -0.04 shows as "0.0" and not
    // as "-0.0".
    if (digits == "00" || point < 0) return "0.0";
    // Below 1 the second digit is cut off, not rounded: 0.79 has the digits "79" and shows as
    // "0.7".
    if (point == 0) return out + "0." + digits[0];
    if (point == 1) return out + digits[0] + "." + digits[1];
    std::string whole = digits;
    // 120 has the digits "12" and point 3, so one zero is appended before ".0".
    whole.resize(static_cast<std::size_t>(point), '0');
    return out + whole + ".0";
}

double ClampExposureValue(double value) {
    // Written as a negated comparison because each ordered comparison with not-a-number is false;
    // value < -2.0 would let it through.
    if (!(value >= -2.0)) value = -2.0;
    if (value > 2.0) value = 2.0;
    // A tenth is stored a little off (0.3 lies just below 0.3), so a product within rounding
    // distance of a whole number counts as that number before truncating; dividing by 10 then
    // gives the nearest double to the tenth.
    double scaled = value * 10.0;
    if (const double whole = std::round(scaled); std::fabs(scaled - whole) < 1e-9) scaled = whole;
    // -1.29 is scaled to -12.9, cut to -12 and returned as -1.2.
    return std::trunc(scaled) / 10.0;
}

namespace {

// The length of the well-formed character at the start of s, 0 when it is not one.
std::size_t wellFormedLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The first byte is read without a length check, so s must not be empty; the loop in ValidUtf8
    // ensures that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t code;
    // C0 and C1 could only start overlong forms of ASCII, and bytes above F4 would lead past
    // U+10FFFF. Together with stray continuation bytes they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Two-byte forms need no test here, since a lead of at least C2 already means a code of 0x80
    // or more. E0 80 80 passes the bit pattern but decodes to 0 and is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = wellFormedLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a broken one is still
            // found. A cut-off E2 82 therefore gives two replacement characters, and the result
            // can outgrow the reserved size.
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

bool HasInvalidNameChars(std::string_view name) { return name.find_first_of(kInvalidNameChars) != std::string_view::npos; }

std::string GetFileTitle(std::string_view path, bool withExtension) {
    const std::size_t sep = lastSeparator(path);
    std::string_view title = sep == std::string_view::npos ? path : path.substr(sep + 1);
    if (!withExtension) {
        // Only the last extension goes: "a.tar.gz" becomes "a.tar", and a name whose only dot
        // comes first becomes empty.
        if (const std::size_t dot = title.rfind('.'); dot != std::string_view::npos) title = title.substr(0, dot);
    }
    return std::string(title);
}

std::string GetFileExtension(std::string_view path, bool withDot) {
    const std::size_t dot = path.rfind('.');
    const std::size_t sep = lastSeparator(path);
    // In "a.b/c" the last dot belongs to the folder, so the file has no extension.
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
    return std::string(path.substr(withDot ? dot : dot + 1));
}

std::vector<std::string> ListFilesWithExtension(const fs::path& folder, std::string_view extension, bool createFolder) {
    std::vector<std::string> titles;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // An error here is dropped: a folder that cannot be made gives the same empty list as one
        // just created.
        if (createFolder) fs::create_directories(folder, ec);
        return titles;
    }
    // With an error code a folder that cannot be opened yields the end iterator, so the loop does
    // not run and the list stays empty.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string ext = GetFileExtension(name, false);
        // GetFileExtension returns an empty text for a name without a dot, which would equal an
        // empty extension asked for; the search for the dot keeps such names out.
        if (name.find('.') == std::string::npos || !equalsIgnoringCase(ext, extension)) continue;
        titles.push_back(GetFileTitle(name, false));
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

} // namespace pexora::core
