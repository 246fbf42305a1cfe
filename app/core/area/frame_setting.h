// The scan settings of one frame of the loaded holder: exposure and focus state, the scan
// position on the film, the scan area, the tone tables of the final scan, the origin of a cropped
// (zoom or focus) preview, the exposure adjustment and the auto-trim state. Stored as a 162-byte
// record inside the scan-info caches and the wizard settings files; the easy program, which has
// no exposure adjustment, stores 130 bytes without the four exposure values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/area/scan_area.h"
#include "platform/bytes.h"

namespace pexora::core {

class CScanner;

// Per-frame exposure correction in EV (-2.0 to +2.0, 0 = none).
struct CExposureAdjust {
    static constexpr std::size_t kImageSize = 48;
    double red = 0, green = 0, blue = 0, master = 0;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;   // passed to the scanner with the exposure values
    friend bool operator==(const CExposureAdjust&, const CExposureAdjust&) = default;

    // The 48-byte stored image; bytes 0-7 and 42-47 are written as zeros and ignored on reading.
    std::vector<std::uint8_t> Write() const;
    // False for fewer than 48 bytes or a value that is not finite; nothing changes then.
    bool Read(std::span<const std::uint8_t> image);
};

// Origin of a cropped preview in frame preview pixels (x along the preview's height).
struct PreviewOrigin {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const PreviewOrigin&, const PreviewOrigin&) = default;
};

// What a zoom or focus preview reports of itself.
struct PreviewImageInfo {
    PreviewOrigin origin;
    std::int32_t resolution = 0;
    std::int32_t width = 0, height = 0;
};

class CFrameSetting {
public:
    static constexpr std::size_t kBinarySize = 162;
    static constexpr std::size_t kBinarySizeWithoutExposure = 130;
    using ToneTables = std::array<std::uint8_t, 768>;

    // '35mm', without glass, 'MPos', frame -1.
    explicit CFrameSetting(CScanner& scanner);
    CFrameSetting(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type,
                  std::int16_t frameNumber);
    CFrameSetting(const CFrameSetting&) = default;
    CFrameSetting& operator=(const CFrameSetting&) = default;
    virtual ~CFrameSetting() = default;

    void Reset(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // The default area's preview geometry; a cropped preview's trimming mapped back into the frame.
    void ResetGeometry();
    // previewCropped where the model's tables allow cropped previews, else 0.
    std::int32_t IsPreviewCropped() const;
    void SetPreviewInfo(const PreviewImageInfo& info, bool halve);
    // The edit's request (with the auto-trim flag when on); kind 0 computes nothing and gives 0.
    std::int32_t SetGeometryRequest(std::int32_t editKind, bool rotated);
    void RecalcPosition();
    void ConvertCoordinates();

    // The binary form of the program's profile: with the exposure values or without them.
    std::size_t BinarySize() const;
    void Write(bytes::Writer& out) const;
    std::vector<std::uint8_t> Write() const;
    // False for a short record or an unusable area; the setting then stays as it was.
    bool Read(std::span<const std::uint8_t> data);

    std::int16_t frameNumber = -1;
    std::int32_t aeMode = 0;
    std::int32_t aeOption = 0;
    std::uint8_t exposureMeasured = 0;
    std::uint8_t focusMeasured = 0;
    std::uint8_t autoTrimMode = 0;
    std::uint8_t flag3 = 0;
    std::int16_t positionX = 0, positionY = 0;   // scan position on the film
    std::int16_t reserved16 = 0;
    CScanArea area;
    ToneTables toneTables{};
    std::int32_t previewCropped = 0;
    PreviewOrigin previewOrigin;   // origin of the cropped preview
    CExposureAdjust exposure;
    std::int32_t autoTrim = 0;

private:
    bool storesExposure() const;
    CScanner* scanner_;
};

} // namespace pexora::core
