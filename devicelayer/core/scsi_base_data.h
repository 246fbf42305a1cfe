// Reading the SCSI models' base-data block (128,788 bytes, little-endian): the per-channel base
// values of the two optical paths, the reference rows, the calibration-curve tables and the
// maximum exposure percentages.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pexora::devicelayer {

namespace scsi_base {
inline constexpr std::size_t kBaseValues35 = 0;
inline constexpr std::size_t kBaseValuesMedium = 8;
inline constexpr std::size_t kReferenceRow35 = 16;
inline constexpr std::size_t kReferenceRowMedium = 64'016;
inline constexpr std::size_t kReferenceRowBytes = 64'000;
inline constexpr std::size_t kCurveTables = 128'016;
inline constexpr std::size_t kMaxPercent = 128'784;
} // namespace scsi_base

// Every read is checked against the block; a field the block does not hold reads as zero.
class ScsiBaseDataView {
public:
    explicit ScsiBaseDataView(std::span<const std::uint8_t> block) : block_(block) {}

    std::array<std::uint16_t, 4> BaseValues(bool mediumFormatPath) const;
    std::uint8_t CurveEntry(int channel, int index) const;
    std::uint8_t MaxPercent(int channel) const;

private:
    std::uint8_t byteAt(std::size_t offset) const { return offset < block_.size() ? block_[offset] : 0; }
    std::span<const std::uint8_t> block_;
};

} // namespace pexora::devicelayer
