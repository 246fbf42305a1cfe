// The program's identity record, in the layout of an image-acquisition identity: version,
// language and country, protocol, groups and the maker's, family's and product's names. Filled
// once at start-up from the string table; nothing else reads it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pexora::core {
class StringTable;
}

namespace pexora::app {

inline constexpr std::size_t kIdentityText = 34;   // each name: at most 33 bytes and a zero

struct AppIdentity {
    std::uint32_t id = 0;
    std::uint16_t versionMajor = 0;
    std::uint16_t versionMinor = 0;
    std::uint16_t language = 0;
    std::uint16_t country = 0;
    char versionInfo[kIdentityText] = {};
    std::uint16_t protocolMajor = 0;
    std::uint16_t protocolMinor = 0;
    std::uint32_t supportedGroups = 0;
    char manufacturer[kIdentityText] = {};
    char productFamily[kIdentityText] = {};
    char productName[kIdentityText] = {};
};

// The language and country code of the program's language tag (string 27): "JP" 68, "US" 13,
// "ES" 11, "DE" 6, "FR" 5; any other tag 68.
std::uint16_t LanguageCode(std::string_view tag);

AppIdentity InitIdentity(const core::StringTable& strings);

} // namespace pexora::app
