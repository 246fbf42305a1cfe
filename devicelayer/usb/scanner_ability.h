// The ability record the USB driver core fills from INQUIRY for the USB scanner class: 142 bytes
// in host (little-endian) order at fixed offsets, read and written field by field.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace pexora::devicelayer::usb {

class ScannerAbility {
public:
    static constexpr std::size_t kSize = 142;
    // Offsets the calibration and scan set-up read.
    static constexpr std::size_t kCapabilities = 68, kCapabilities2 = 72, kMaxResolution = 88, kImageOptions = 100,
                                 kHalftonePatterns = 106, kAlignment = 108, kWhiteTarget = 126;

    void clear() { bytes_.fill(0); }
    std::uint8_t u8(std::size_t at) const { return bytes_.at(at); }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes_.at(at) | bytes_.at(at + 1) << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16;
    }
    void setU8(std::size_t at, std::uint8_t v) { bytes_.at(at) = v; }
    void setU16(std::size_t at, std::uint16_t v) {
        bytes_.at(at) = static_cast<std::uint8_t>(v);
        bytes_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    void setU32(std::size_t at, std::uint32_t v) {
        setU16(at, static_cast<std::uint16_t>(v));
        setU16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void setBytes(std::size_t at, std::span<const std::uint8_t> v) {
        if (at + v.size() > kSize) return;
        std::memcpy(bytes_.data() + at, v.data(), v.size());
    }
    std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
    std::span<std::uint8_t, kSize> bytes() { return bytes_; }

    friend bool operator==(const ScannerAbility&, const ScannerAbility&) = default;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

} // namespace pexora::devicelayer::usb
