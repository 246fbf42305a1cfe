#include "app/core/image/image_types.h"

#include <array>

namespace pexora::core {
namespace {

// Index = type code; row 0 stands for every code outside 1-18.
constexpr std::array<ImageTypeInfo, 19> kTypes{{
    {},
    {1, 1, 0, 2, 1, 2},       // 1 indexed, 1 bit
    {1, 2, 0, 4, 4, 16},      // 2 indexed, 2 bits
    {1, 3, 0, 8, 4, 16},      // 3
    {1, 4, 0, 16, 4, 16},     // 4
    {1, 5, 0, 32, 8, 256},    // 5
    {1, 6, 0, 64, 8, 256},    // 6
    {1, 7, 0, 128, 8, 256},   // 7
    {1, 8, 1, 256, 8, 256},   // 8 indexed, 8 bits
    {3, 5, 1, 0, 16, 0},      // 9 5-5-5, blue first
    {1, 16, 2, 0, 8, 256},    // 10 grey, 16 bits
    {3, 8, 3, 0, 24, 0},      // 11 B, G, R
    {3, 8, 3, 0, 24, 0},      // 12
    {3, 16, 6, 0, 24, 0},     // 13 B, G, R, 16 bits
    {1, 8, 1, 0, 8, 256},     // 14 grey, 8 bits
    {3, 5, 1, 0, 16, 0},      // 15 5-5-5, red first
    {3, 8, 3, 0, 24, 0},      // 16 R, G, B
    {3, 8, 3, 0, 24, 0},      // 17
    {3, 16, 6, 0, 24, 0},     // 18 R, G, B, 16 bits
}};

} // namespace

const ImageTypeInfo& ImageTypeRow(std::int32_t type) {
    return type >= 1 && type <= 18 ? kTypes[static_cast<std::size_t>(type)] : kTypes[0];
}

bool ImageTypeIsColor(std::int32_t type) { return type == 9 || type == 11 || type == 12 || type == 13; }

} // namespace pexora::core
