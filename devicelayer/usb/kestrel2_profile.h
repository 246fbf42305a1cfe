// The model profile of the USB scanner class: what differs per model (formats, sizes, buffers,
// directions) and the shading arithmetic of a pass (infrared tables, reference planes, the
// shading rows of a window and the host correction of a colour+infrared line).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devicelayer/core/profiles/model_profile.h"
#include "pexora/device_records.h"

namespace pexora::devicelayer::usb {

// Where the parts of the 150,008-byte base data lie (byte offsets) and the width of its rows.
namespace basedata {
inline constexpr std::size_t kReferenceValues = 0, kDarkPlanes = 8, kGainPlanes = 24'008, kInfraredTables = 48'008,
                             kInfraredTableStride = 6'000, kDarkWork = 102'008, kGainWork = 126'008;
inline constexpr std::uint32_t kRowPixels = 2688;
inline constexpr std::uint32_t kApsFirstPixel = 552, kApsPixels = 2136;
} // namespace basedata

inline constexpr std::uint16_t kUnityGain = 0x4000;

// The correction rows of one colour+infrared pass: four planes (red, green, blue, infrared) of
// `pixels` entries each.
struct ShadingRecord {
    std::uint16_t* gainRows = nullptr;
    std::uint16_t* darkRows = nullptr;
    double crosstalk = 0.0;
    std::int32_t pixels = 0;
};

// Little-endian 16-bit words of the base data.
std::uint16_t BaseWord(std::span<const std::uint8_t> base, std::size_t at);
void PutBaseWord(std::span<std::uint8_t> base, std::size_t at, std::uint16_t v);
// The four reference values (red, green, blue, infrared) at the head of the base data.
std::array<std::uint16_t, 4> ReferenceValues(std::span<const std::uint8_t> base);

class UsbModelProfile : public ScannerProfile {
public:
    virtual BufferSizes GetBufferSizes() const = 0;
    virtual std::int16_t FramePosition(std::int32_t frame, HolderKind holder) const = 0;
    virtual std::int32_t ReservedValue() const = 0;
    virtual std::uint8_t GetChannelCount() const = 0;
    virtual ReferenceGeometry GetReferenceGeometry() const = 0;
    virtual std::int32_t ScanDirection(const BaseScanParams& p, HolderKind holder, std::int32_t state) const = 0;
    virtual std::int32_t NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const = 0;
    virtual bool LinesFollowDirection() const = 0;
    virtual bool ReservedFlag() const = 0;
    // The infrared table of one focus step from a calibration gain row (four samples per pixel).
    virtual void ComputeInfraredTable(std::span<const std::uint16_t> gainRow, const std::array<std::uint16_t, 4>& v,
                                      std::span<std::uint16_t> out) const = 0;
    // Splits the dark row (and the gain row, when given) into planes of the base data.
    virtual void StoreReferencePlanes(const std::uint16_t* gainRow, std::span<const std::uint16_t> darkRow,
                                      std::span<std::uint8_t> base) const = 0;
    virtual void PrepareShading(const BaseScanParams& p, std::span<const std::uint8_t> base, ShadingRecord& record,
                                std::span<std::uint16_t> work) const = 0;
    virtual void CorrectLine(std::span<std::uint16_t> line, const ShadingRecord& record) const = 0;
    virtual void GetExtInfo(std::span<const std::uint8_t> base, ScannerExtInfo* out) const = 0;
    virtual void PrepareShadingRows(const BaseScanParams& p, std::uint16_t* gainRows, std::uint16_t* darkRows,
                                    std::span<const std::uint8_t> base, std::span<std::uint16_t> work) const = 0;
};

class Kestrel2Profile final : public UsbModelProfile {
public:
    std::uint32_t GetFilmFormats() const override;
    std::int32_t GetImageAbility(std::uint32_t format, ImageAbility* out) const override;
    BufferSizes GetBufferSizes() const override;
    std::int16_t FramePosition(std::int32_t frame, HolderKind) const override { return static_cast<std::int16_t>(frame); }
    std::string_view GetModelFolder() const override { return "PQ_Kestrel2"; }
    std::int32_t ReservedValue() const override { return 1; }
    std::uint8_t GetChannelCount() const override { return 4; }
    ReferenceGeometry GetReferenceGeometry() const override { return {2, 2688, 0}; }
    std::int32_t ScanDirection(const BaseScanParams& p, HolderKind holder, std::int32_t state) const override;
    std::int32_t NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const override;
    bool LinesFollowDirection() const override { return false; }
    bool ReservedFlag() const override { return true; }
    void ComputeInfraredTable(std::span<const std::uint16_t> gainRow, const std::array<std::uint16_t, 4>& v,
                              std::span<std::uint16_t> out) const override;
    void StoreReferencePlanes(const std::uint16_t* gainRow, std::span<const std::uint16_t> darkRow,
                              std::span<std::uint8_t> base) const override;
    void PrepareShading(const BaseScanParams& p, std::span<const std::uint8_t> base, ShadingRecord& record,
                        std::span<std::uint16_t> work) const override;
    void CorrectLine(std::span<std::uint16_t> line, const ShadingRecord& record) const override;
    void GetExtInfo(std::span<const std::uint8_t> base, ScannerExtInfo* out) const override;
    void PrepareShadingRows(const BaseScanParams& p, std::uint16_t* gainRows, std::uint16_t* darkRows,
                            std::span<const std::uint8_t> base, std::span<std::uint16_t> work) const override;
};

// The calibration focus step (0-8) whose infrared table serves a focus position.
int FocusStepIndex(std::int32_t focus);
// Averages runs of n source values into each destination value.
void AverageRuns(const std::uint16_t* src, std::uint16_t* dst, std::size_t count, std::size_t n);
// Resamples four channel rows of m entries each to p entries each.
void ResampleRow(const std::uint16_t* src, std::size_t m, std::size_t p, std::uint16_t* dst);

} // namespace pexora::devicelayer::usb
