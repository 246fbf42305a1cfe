// The colour part of the correction engine: a hue/chroma/luminance form computed through shared
// tables (it carries hue/saturation/lightness and the unsharp mask), and selective colour on RGB
// values. Plain functions over rows of pixels; 8-bit rows of bitmaps are blue, green, red.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/core/correction/correct_param.h"

namespace pexora::core {

class CImageBuffer;

// The shared tables, built once on first use (thread-safe) and kept for the process.
struct LumaChromaTables {
    static constexpr int kDrCount = 358, kDbCount = 454;  // dr -179..178, db -227..226
    std::uint8_t hue[kDrCount][kDbCount];
    std::uint8_t chroma[kDrCount][kDbCount];
    std::int16_t cosine[256][256];  // [hue][chroma]
    std::int16_t sine[256][256];
    std::int16_t green[256][256];
};
const LumaChromaTables& BuildLumaChromaTables();

std::size_t RowBytes24(std::int32_t width);
std::size_t RowBytes48(std::int32_t width);

struct PixelBlockSize {
    std::int32_t cx = 0, cy = 0;
};

// Converts rows of blue, green, red pixels to hue, chroma, luminance and back, in place or not.
class CLumaChromaConverter {
public:
    CLumaChromaConverter() { BuildLumaChromaTables(); }
    void ToLumaChroma8(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const;
    void FromLumaChroma8(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const;
    void ToLumaChroma16(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const;
    void FromLumaChroma16(const std::uint8_t* source, std::uint8_t* target, PixelBlockSize size) const;
};
const CLumaChromaConverter& GetLumaChromaConverter();

// One pixel each way (8 bits: byte 0 blue / hue, 1 green / chroma, 2 red / luminance; 16 bits the
// same with samples).
void ToLumaChromaPixel8(const std::uint8_t* bgr, std::uint8_t* hky);
// The luminance alone, as the forward conversion gives it.
std::int32_t LuminanceOfPixel8(const std::uint8_t* bgr);
std::int32_t LuminanceOfPixel16(const std::uint16_t* bgr);
void FromLumaChromaPixel8(const std::uint8_t* hky, std::uint8_t* bgr);
void ToLumaChromaPixel16(const std::uint16_t* bgr, std::uint16_t* hky);
void FromLumaChromaPixel16(const std::uint16_t* hky, std::uint16_t* bgr);

// Hue/saturation/lightness over one row; offsets count bytes (8 bits) or samples (16 bits). The
// pixel is rebuilt from its new hue, chroma and luminance, and what the rounded hue and chroma
// could not carry of its colour goes along, scaled with the chroma: a pixel the correction leaves
// alone keeps its colour exactly, and a small change moves it a little, the right way.
void ApplyHslToRow8(const std::uint8_t* source, std::uint8_t* target, std::size_t byteCount, int redOffset,
                    int greenOffset, int blueOffset, std::int32_t hue, std::int32_t saturation, std::int32_t lightness,
                    bool showLimits);
void ApplyHslToRow16(const std::uint8_t* source, std::uint8_t* target, std::size_t byteCount, int redOffset,
                     int greenOffset, int blueOffset, std::int32_t hue, std::int32_t saturation, std::int32_t lightness,
                     bool showLimits);
// Nothing unless channels is 3 and a value is nonzero; 8 or 16 bits by bitsPerChannel; no limits.
void ApplyHslToRow(const std::uint8_t* source, std::uint8_t* target, int channels, int bitsPerChannel, int redOffset,
                   int greenOffset, int blueOffset, std::size_t byteCount, std::int32_t hue, std::int32_t saturation,
                   std::int32_t lightness);
// Codes 11, 13 (blue first) and 16, 18 (red first); other codes stay as they are. False when the
// buffers differ in size or depth or a row cannot be reached.
bool ApplyHslToImage(CImageBuffer* source, CImageBuffer* target, std::int32_t hue, std::int32_t saturation,
                     std::int32_t lightness, bool showLimits);

// Selective colour in place on rows of 8- or 16-bit pixels, red first or blue first.
void ApplySelectiveColor(std::uint8_t* pixels, bool rgbOrder, std::int32_t width, std::int32_t height,
                         int bitsPerSample, std::size_t stride, const CCorrectParam& settings);
// Every row of a colour buffer in its own channel order; false for a buffer without three
// channels or a row that cannot be reached.
bool ApplySelectiveColorToImage(CImageBuffer* image, const CCorrectParam& settings);

} // namespace pexora::core
