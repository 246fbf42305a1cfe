// The size record of one scan: the trimmed part of the preview, the input resolution, the pixel
// counts, the output resolution and printed size in a unit, the magnification, the lock flags and
// the auto-exposure rectangle. The geometry calculator works in place on its ScanGeometry part;
// the binary form (104 bytes) lives inside the scan-info caches and the wizard settings files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/film/film_codes.h"
#include "platform/bytes.h"

namespace pexora::core {

class CScanner;
class CoreContext;

// Request codes of the geometry calculator (low 12 bits of ScanGeometry::request).
namespace geo {
inline constexpr std::uint16_t kRecalcAll = 1;
inline constexpr std::uint16_t kInputRes = 2;
inline constexpr std::uint16_t kOutputRes = 4;
inline constexpr std::uint16_t kMagnification = 8;
inline constexpr std::uint16_t kInputW = 16;
inline constexpr std::uint16_t kInputH = 32;
inline constexpr std::uint16_t kOutputW = 64;
inline constexpr std::uint16_t kOutputH = 128;
inline constexpr std::uint16_t kTrimW = 256;
inline constexpr std::uint16_t kTrimH = 512;
inline constexpr std::uint16_t kTrimWH = 768;
inline constexpr std::uint16_t kPreviewScale = 0x400;
inline constexpr std::uint16_t kCodeMask = 0x0FFF;
inline constexpr std::uint16_t kAutoTrim = 0x1000;
} // namespace geo

// Units of the sizes; the calculator's unit factors are indexed by them.
namespace unit {
inline constexpr std::int16_t kPixel = 1;
inline constexpr std::int16_t kMillimetre = 2;
inline constexpr std::int16_t kCentimetre = 3;
inline constexpr std::int16_t kInch = 4;
inline constexpr std::int16_t kPica = 5;
inline constexpr std::int16_t kPoint = 6;
} // namespace unit

// The part of the area the geometry calculator reads and writes.
struct ScanGeometry {
    std::int32_t modelType = 0;
    std::uint8_t inputLock = 0;
    std::uint8_t outputLock = 0;
    std::uint8_t smallPreview = 0;
    std::uint8_t swapAxes = 1;   // 1: the scanner's x axis runs along the preview's height
    std::int32_t filmFormatBit = 0;
    std::int32_t filmModeCode = 0;
    std::uint32_t xLength = 0;
    std::uint32_t yLength = 0;
    std::uint16_t request = 0;
    std::int16_t unit = unit::kPixel;
    std::uint16_t inputRes = 0;
    std::uint16_t outputRes = 300;
    std::uint16_t times = 0;
    std::uint16_t guiWidth = 0, guiHeight = 0, guiResolution = 0;
    std::uint16_t trimmingSizeW = 0, trimmingSizeH = 0;
    std::uint16_t trimLeft = 0, trimTop = 0;
    double inputSizeW = 0, inputSizeH = 0;
    double outputSizeW = 0, outputSizeH = 0;
    double areaWidthMm = 0, areaHeightMm = 0;
    std::int32_t dataSize = 0;
    friend bool operator==(const ScanGeometry&, const ScanGeometry&) = default;
};

// A rectangle with exclusive right and bottom edges.
struct AreaRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const AreaRect&, const AreaRect&) = default;
};

class CScanArea : public ScanGeometry {
public:
    static constexpr std::size_t kBinarySize = 104;

    CScanArea() = default;
    // modelType from the scanner, then Reset.
    CScanArea(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);

    // Unknown film types leave filmModeCode as it is.
    void SetFilmCodes(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    FilmFormatCode GetFilmFormat() const;
    std::int32_t GetGlassFlag() const;
    FilmTypeCode GetFilmType() const;
    // Film codes, then the scanner's default area of the format.
    void ApplyFilm(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // ApplyFilm, then the auto-exposure rectangle becomes the trimming rectangle.
    void Reset(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // The size fields of a stored job; the preview geometry, the format bit and the auto-exposure
    // rectangle stay, the millimetre sizes become 0.
    void ApplyJobSettings(const CScanArea& job);

    void SetSwapAxes(std::uint8_t flag) { swapAxes = flag; }
    AreaRect GetTrimRect() const;
    void SetTrimRect(const AreaRect& rect);
    AreaRect GetAeRect() const;
    void SetAeRect(const AreaRect& rect);

    // Turns a size-panel edit kind into a request code (the auto-trim flag cleared) and sets
    // swapAxes; rotated: the frame is shown turned by 90 or 270 degrees.
    void SetRequest(std::int32_t editKind, bool rotated);
    // The geometry calculator on this record; its status.
    std::int16_t Calc();
    // The preview-rescale step alone.
    void CalcDirect();

    // "4.3MB", "256B" ...; scanner answers 'Auto' for the colour test.
    std::string GetDataSizeText(std::int32_t bitsPerSample, FilmTypeDetector* scanner) const;

    // The 104-byte binary form (modelType is not stored).
    void Write(bytes::Writer& out) const;
    std::vector<std::uint8_t> Write() const;
    // False for a short record or one whose values would break the calculator; the record then
    // stays as it was.
    bool Read(bytes::Reader& in);
    bool Read(std::span<const std::uint8_t> data);

    // The text job file: the job's name (UTF-8) under the context's language, then the size
    // settings. reducedScale: the trimming values are held at the reduced preview scale and are
    // stored at full scale. False when the stream fails.
    bool WriteJob(std::ostream& file, std::string_view name, bool reducedScale, const CoreContext& context) const;
    // Reads a whole job file into this area and the name. False, with the area unchanged, for a
    // file that cannot be read whole or whose settings the area cannot work with.
    bool ReadJob(std::istream& file, std::string& name, bool reducedScale, const CoreContext& context);
    // Later <ScanSetting> blocks override earlier ones; unknown elements are skipped.
    void ParseScanSettingBlock(std::string_view text);
    void ParseScanSettings(std::string_view block);

    // The stored values are ones the calculator can work with (no resolution it would divide by
    // zero with, finite sizes).
    bool HasUsableValues() const;

    std::int16_t aeLeft = 0, aeTop = 0, aeWidth = 0, aeHeight = 0;
    friend bool operator==(const CScanArea&, const CScanArea&) = default;
};

} // namespace pexora::core
