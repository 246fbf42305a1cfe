// The two measures of a focus strip (one line of red, green and blue samples): the exposure
// factor that brings the strip's brightest sample to half scale, and a detail measure that grows
// with the fine structure in the line. Both are pure and keep no state.
#pragma once

#include <array>
#include <cstdint>

#include "scanlib/core/exposure/exposure_record.h"

namespace pexora::scanlib {

inline constexpr double kFocusGainLimit = 7.0;

// 0 and gain set; -1 (gain untouched) when any view has no data.
std::int32_t focusStripGain(const std::array<ChannelView, 3>& views, double* gain);

// 0 and measure set; -1 (measure untouched) when any view has no data.
std::int32_t measureChannelActivity(const std::array<ChannelView, 3>& views, std::uint32_t* measure);

// The three views of a strip of interleaved 1-byte red, green, blue pixels.
std::array<ChannelView, 3> stripViews(const std::uint8_t* strip, std::uint32_t pixels);

} // namespace pexora::scanlib
