// Codecs of the ICC version 2 tag types the library reads and writes: curveType ('curv'),
// XYZType ('XYZ '), textType ('text'), textDescriptionType ('desc'), lut8Type ('mft1', read
// only) and lut16Type ('mft2'). Readers check the type signature and that every count and table
// fits inside the tag; a tag that does not is unsupported (16).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pexora/colour_records.h"

namespace pexora::colour {

using TagBytes = std::span<const std::uint8_t>;

// ICC limits for the channels of a lut tag.
inline constexpr unsigned kMaxLutChannels = 15;
inline constexpr unsigned kMinLutEntries = 2;
inline constexpr unsigned kMaxLutEntries = 4096;

struct CurveTag {
    std::uint32_t count = 0;               // 1: entries[0] is a u8Fixed8 gamma
    std::vector<std::uint16_t> entries;
};

// A lut tag with its tables widened to 16 bits, in host order.
struct LutTag {
    std::uint8_t inChannels = 0;
    std::uint8_t outChannels = 0;
    std::uint8_t gridPoints = 0;
    std::uint16_t inEntries = 0;
    std::uint16_t outEntries = 0;
    std::array<std::int32_t, 9> matrix{};  // s15Fixed16
    std::vector<std::uint16_t> inTables;   // inChannels x inEntries
    std::vector<std::uint16_t> clut;       // gridPoints^inChannels x outChannels
    std::vector<std::uint16_t> outTables;  // outChannels x outEntries
};

ColourStatus readCurveTag(TagBytes tag, CurveTag& out);
ColourStatus readXyzTag(TagBytes tag, std::array<std::int32_t, 3>& out);
ColourStatus readTextTag(TagBytes tag, std::string& out);
ColourStatus readDescriptionTag(TagBytes tag, std::string& out);
// The text of a tag of either text type; profiles in use store 'cprt' and 'desc' in both.
ColourStatus readAnyTextTag(TagBytes tag, std::string& out);
// lut16 always; lut8 too when allowLut8 (its 8-bit values v become v << 8).
ColourStatus readLutTag(TagBytes tag, bool allowLut8, LutTag& out);

std::vector<std::uint8_t> writeCurveTag(std::span<const std::uint16_t> entries);
std::vector<std::uint8_t> writeXyzTag(const std::array<double, 3>& xyz);
std::vector<std::uint8_t> writeTextTag(const std::string& text);
std::vector<std::uint8_t> writeDescriptionTag(const std::string& text);
// The record's matrix entries are whole numbers. 1 for a record whose counts break the ICC
// limits or whose tables are missing.
ColourStatus writeLutTag(const IccLutRecord& lut, std::vector<std::uint8_t>& out);

// Number of CLUT entries (grid^channels) times values, or 0 when it exceeds limit.
std::uint64_t clutValueCount(unsigned grid, unsigned inChannels, unsigned outChannels, std::uint64_t limit);

} // namespace pexora::colour
