// Four-character codes of ICC profiles and of the library's fixed-point and PCS selectors.
#pragma once

#include <cstdint>

namespace pexora::colour {

// Packs four characters into a 32-bit code, the first in the top byte, and uses it to name the
// constants for profile fields, tags, tag types and number formats. The array parameter takes
// exactly four characters and the terminator, so shorter codes are padded with spaces and a
// literal of another length does not compile. Padding and case are part of the value: "XYZ "
// without its space would be another code.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    // The cast to uint8_t comes first because char may be signed: a byte above 127 would otherwise
    // spread its sign over the higher bytes. "curv" gives 0x63757276.
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

namespace sig {
// PCS encodings
inline constexpr std::uint32_t L = fourCC("L   ");
inline constexpr std::uint32_t ab = fourCC("ab  ");
inline constexpr std::uint32_t XYZ = fourCC("XYZ ");   // also the XYZ PCS
inline constexpr std::uint32_t Lab = fourCC("Lab ");   // the Lab PCS
inline constexpr std::uint32_t C = fourCC("C   ");
inline constexpr std::uint32_t H = fourCC("H   ");
// fixed-point forms
inline constexpr std::uint32_t sf15 = fourCC("sf15");
// Selector passed to doubleToFixed16 when a built-in space's gamma is turned into a curve entry.
inline constexpr std::uint32_t sf16 = fourCC("sf16");
inline constexpr std::uint32_t uf16 = fourCC("uf16");
inline constexpr std::uint32_t sf31 = fourCC("sf31");
inline constexpr std::uint32_t sf32 = fourCC("sf32");
inline constexpr std::uint32_t uf32 = fourCC("uf32");
// profile header
inline constexpr std::uint32_t acsp = fourCC("acsp");
inline constexpr std::uint32_t msft = fourCC("MSFT");
inline constexpr std::uint32_t win = fourCC("Win ");
inline constexpr std::uint32_t appl = fourCC("appl");
inline constexpr std::uint32_t tvnr = fourCC("TVNR");
inline constexpr std::uint32_t scnr = fourCC("scnr");
// Device class given to the profiles that generateBuiltInProfile creates, together with MSFT.
inline constexpr std::uint32_t mntr = fourCC("mntr");
inline constexpr std::uint32_t prtr = fourCC("prtr");
inline constexpr std::uint32_t link = fourCC("link");
inline constexpr std::uint32_t spac = fourCC("spac");
inline constexpr std::uint32_t abst = fourCC("abst");
inline constexpr std::uint32_t nmcl = fourCC("nmcl");
// tags
inline constexpr std::uint32_t rTRC = fourCC("rTRC");
// A generated profile stores the same one-entry gamma under all three curve tags.
inline constexpr std::uint32_t gTRC = fourCC("gTRC");
inline constexpr std::uint32_t bTRC = fourCC("bTRC");
inline constexpr std::uint32_t rXYZ = fourCC("rXYZ");
inline constexpr std::uint32_t gXYZ = fourCC("gXYZ");
inline constexpr std::uint32_t bXYZ = fourCC("bXYZ");
inline constexpr std::uint32_t wtpt = fourCC("wtpt");
inline constexpr std::uint32_t bkpt = fourCC("bkpt");
inline constexpr std::uint32_t cprt = fourCC("cprt");
inline constexpr std::uint32_t desc = fourCC("desc");
inline constexpr std::uint32_t A2B0 = fourCC("A2B0");
inline constexpr std::uint32_t A2B1 = fourCC("A2B1");
inline constexpr std::uint32_t A2B2 = fourCC("A2B2");
inline constexpr std::uint32_t B2A0 = fourCC("B2A0");
inline constexpr std::uint32_t B2A1 = fourCC("B2A1");
inline constexpr std::uint32_t B2A2 = fourCC("B2A2");
inline constexpr std::uint32_t gamt = fourCC("gamt");
// tag types
inline constexpr std::uint32_t curv = fourCC("curv");
inline constexpr std::uint32_t text = fourCC("text");
inline constexpr std::uint32_t mft1 = fourCC("mft1");
inline constexpr std::uint32_t mft2 = fourCC("mft2");
} // namespace sig

} // namespace pexora::colour
