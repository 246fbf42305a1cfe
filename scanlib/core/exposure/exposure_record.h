// The result of one exposure analysis, as the exposure caches of the per-model data file keep it
// (120 bytes, little-endian), and the way an image or a line is handed to the measuring routines.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pexora::scanlib {

struct ChannelLevel {
    std::uint16_t bandLevel = 0;    // monochrome negative: mid-band level on a 10-bit scale
    std::uint16_t offsetLevel = 0;  // the level line's mean on a 10-bit scale
    std::uint16_t unused[2] = {0, 0};
    bool operator==(const ChannelLevel&) const = default;
};

// What the colour-negative curve reads of one channel.
struct ToneRecord {
    std::uint16_t level = 0;      // reference level of the factor-corrected negative, 8-bit scale
    std::uint16_t target = 0;     // output level (0..255 before gamma) that level maps to
    std::uint16_t highlight = 0;  // the negative's level of the scene highlights
    std::uint16_t top = 0;        // output level for highlight
    std::int16_t shift = 0;       // grey-balance shift against green
    std::uint8_t mode = 0;        // how the curve uses highlight and top: 0, 1, 3 or 4
    std::uint8_t unused[5] = {0, 0, 0, 0, 0};
    double strength = 0.0;        // confidence of the colour analysis, 0..1
    bool operator==(const ToneRecord&) const = default;
};

struct ExposureRecord {
    std::array<double, 3> factors{};
    std::array<ChannelLevel, 3> levels{};
    std::array<ToneRecord, 3> tones{};

    // A record whose first factor is 0.0 holds no measurement.
    bool empty() const { return factors[0] == 0.0; }
    bool operator==(const ExposureRecord&) const = default;
};

inline constexpr std::size_t kExposureRecordBytes = 120;

// The window a frame exposure record was measured in, in pixels of the first pass's image.
struct ExposureWindow {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ExposureWindow&) const = default;
};

void writeExposureRecord(const ExposureRecord& record, std::span<std::uint8_t, kExposureRecordBytes> out);
ExposureRecord readExposureRecord(std::span<const std::uint8_t, kExposureRecordBytes> in);
void writeExposureWindow(const ExposureWindow& window, std::span<std::uint8_t, 16> out);
ExposureWindow readExposureWindow(std::span<const std::uint8_t, 16> in);

// One channel of an image or a line: 8- or 16-bit samples (16-bit little-endian).
struct ChannelView {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;        // samples per line
    std::uint32_t lines = 0;
    std::uint8_t bytesPerSample = 2;
    std::int32_t pixelStride = 0;   // bytes to the next sample of the line
    std::int32_t lineStride = 0;    // bytes to the next line

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = data + static_cast<std::ptrdiff_t>(y) * lineStride + static_cast<std::ptrdiff_t>(x) * pixelStride;
        return bytesPerSample == 1 ? p[0] : static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    }
};

} // namespace pexora::scanlib
