// A tone table of 256 entries (values 0..255) as the scanner library looks it up with 16-bit
// samples, for tests that build what a scan with tone tables must hold from a 16-bit scan made
// without them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pexora::testing {

// 65536 entries of 16 bits, linear between the 256 entries, each scaled by 257: a 16-bit sample
// looked up here and its high byte kept is what the library writes for an 8-bit scan.
std::vector<std::uint16_t> WidenToneChannel(const std::array<std::int32_t, 256>& channel);

} // namespace pexora::testing
