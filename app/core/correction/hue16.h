// The hue of the 16-bit hue/chroma/luminance conversion: the angle of the colour differences
// (dr, db) in 65536 steps a turn, one at a time through the library's arc tangent, or many at a
// time with the same numbers several times as fast (the dearest step of 16-bit hue, saturation
// and lightness).
#pragma once

#include <cstdint>
#include <span>

namespace pexora::core {

// trunc(a x 10430.219195825477), where a = atan2(dr, db), plus 6.283185307 when negative.
std::int32_t Hue16(double dr, double db);

// The processor's vector lanes the bulk hue works in: the widest it has, or two or four doubles
// (tests run each of them).
enum class HueLanes { Widest, Two, Four };

// hues[i] = Hue16(dr[i], db[i]) for the shortest of the three spans. False, with nothing
// written, when the processor cannot work in the lanes asked for.
bool Hues16(std::span<const double> dr, std::span<const double> db, std::span<std::int32_t> hues,
            HueLanes lanes = HueLanes::Widest);

} // namespace pexora::core
