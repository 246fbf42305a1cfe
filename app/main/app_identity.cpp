/*
 * Builds the identity record by value: the numbers are set in code, the texts are copied from the
 * string table into fixed-size fields, and the table's language tag is turned into one code.
 */
#include "app/main/app_identity.h"

#include "app/core/text/string_table.h"
#include "platform/utf8.h"

namespace pexora::app {
namespace {

struct Language {
    std::string_view tag;
    std::uint16_t code;
};
// Tags are compared exactly, so "us" in small letters matches no row and gets kOtherLanguage.
constexpr Language kLanguages[] = {{"JP", 68}, {"US", 13}, {"ES", 11}, {"DE", 6}, {"FR", 5}};
constexpr std::uint16_t kOtherLanguage = 68;

// String ids of the identity's texts.
constexpr int kManufacturer = 0;     // "Tavenor"
constexpr int kProductFamily = 1;    // "TWAIN"
constexpr int kProductName = 2;      // "Pexora Scan 1.0"
constexpr int kVersionInfo = 3;      // "Version 1.0 2001.1.1"

// Taking the array by reference lets only fields of exactly kIdentityText bytes compile.
void Load(const core::StringTable& strings, int id, char (&field)[kIdentityText]) {
    utf8::copyToField(strings.Load(id), field, kIdentityText);
}

} // namespace

std::uint16_t LanguageCode(std::string_view tag) {
    for (const Language& language : kLanguages)
        if (language.tag == tag) return language.code;
    return kOtherLanguage;
}

AppIdentity InitIdentity(const core::StringTable& strings) {
    AppIdentity identity;
    identity.versionMajor = 1;
    identity.versionMinor = 603;
    // One lookup fills both members: the tag "DE" gives language 6 and country 6.
    identity.language = identity.country = LanguageCode(strings.Load(core::text::kLanguageCode));
    Load(strings, kVersionInfo, identity.versionInfo);
    identity.protocolMajor = 1;
    identity.protocolMinor = 6;
    identity.supportedGroups = 3;
    Load(strings, kManufacturer, identity.manufacturer);
    Load(strings, kProductFamily, identity.productFamily);
    Load(strings, kProductName, identity.productName);
    return identity;
}

} // namespace pexora::app
