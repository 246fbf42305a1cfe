#include "app/core/util/record_fields.h"

#include <algorithm>
#include <array>

#include "app/core/util/text_utils.h"
#include "platform/utf8.h"

namespace pexora::core {

void SwapBytes32(std::uint32_t* value) {
    const std::uint32_t v = *value;
    *value = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

bool CBigEndianInt32Field::Read(bytes::Reader& in) {
    std::array<std::uint8_t, kSize> b{};
    if (!in.raw(b)) return false;
    value = static_cast<std::int32_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                      (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
    return true;
}

void CBigEndianInt32Field::Write(bytes::Writer& out) const {
    const auto v = static_cast<std::uint32_t>(value);
    const std::array<std::uint8_t, kSize> b{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.raw(b);
}

namespace {

// The text without a multi-byte character whose bytes do not all lie inside it: a lead byte at
// the end with fewer continuation bytes after it than it announces. Other bytes that are no
// UTF-8 are left for ValidUtf8.
std::string_view WithoutBrokenTail(std::string_view s) {
    std::size_t start = s.size();
    while (start > 0 && s.size() - start < 3 && utf8::isContinuation(static_cast<unsigned char>(s[start - 1]))) --start;
    if (start == 0) return s;
    const auto lead = static_cast<unsigned char>(s[start - 1]);
    const std::size_t have = s.size() - (start - 1);
    const std::size_t need = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    return need != 0 && have < need ? s.substr(0, start - 1) : s;
}

} // namespace

CCountedStringField::CCountedStringField(std::int16_t maximumBytes, std::string_view initial)
    : text(initial), maximum(std::clamp<std::int16_t>(maximumBytes, 0, kLargestMaximum)) {}

std::string_view CCountedStringField::StoredText() const {
    return utf8::cutToBytes(text, static_cast<std::size_t>(maximum));
}

bool CCountedStringField::Read(bytes::Reader& in) {
    if (!in.has(FieldSize())) {
        in.skip(FieldSize());   // marks the reader failed
        return false;
    }
    const std::uint8_t length = in.u8();
    const auto body = in.raw(static_cast<std::size_t>(maximum));
    if (length != 0) {
        const std::size_t n = std::min<std::size_t>(length, body.size());
        // Valid UTF-8 that the field can hold as it is, so that saving and loading again keeps it.
        const std::string valid = ValidUtf8(WithoutBrokenTail({reinterpret_cast<const char*>(body.data()), n}));
        text.assign(utf8::cutToBytes(valid, static_cast<std::size_t>(maximum)));
    }
    return true;
}

void CCountedStringField::Write(bytes::Writer& out) const {
    const std::string_view stored = StoredText();
    out.u8(static_cast<std::uint8_t>(stored.size()));
    out.fixedString(stored, static_cast<std::size_t>(maximum));
}

} // namespace pexora::core
