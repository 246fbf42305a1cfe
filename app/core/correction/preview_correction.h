// The correction engine on 24-bit bitmaps (previews, thumbnails, palette previews) and the
// automatic corrections that read a preview: mean luminance, levels from histograms, contrast and
// brightness from the luminance range, saturation from the chroma.
#pragma once

#include <cstdint>

#include "app/core/correction/correct_param.h"

namespace pexora::core {

class CDibBitmap;

// Result of the bitmap functions below that report one.
inline constexpr int kDibDone = 0;
inline constexpr int kDibSizesDiffer = -1;

// 0 when done; the bit count of a bitmap that is not 24 bits per pixel (source first); -1 when the
// two differ in size. Nothing changes unless 0.
int ApplyToneTableToDib(const CDibBitmap* source, CDibBitmap* target, const ToneTable& table, bool showLimits);
int ApplyBalanceToDib(const CDibBitmap* source, CDibBitmap* target, std::int32_t red, std::int32_t green, std::int32_t blue,
                      std::int32_t contrast, std::int32_t brightness, std::int32_t pivot, bool showLimits);
// False when either is not a 24-bit bitmap with pixels or their sizes differ.
bool ApplyHslToDib(const CDibBitmap* source, CDibBitmap* target, std::int32_t hue, std::int32_t saturation,
                   std::int32_t lightness, bool showLimits);
bool ApplySelectiveColorToDib(CDibBitmap* bitmap, const CCorrectParam& settings);
// The preview pipeline: tone table, then hue/saturation/lightness, then selective colour.
bool ApplyCorrectionToDib(bool colourFilm, int outputBits, const CDibBitmap* source, CDibBitmap* target, std::int32_t pivot,
                          const CCorrectParam& settings);

// 0..255; 0 for a missing, empty or not 24-bit bitmap.
std::int32_t MeanLuminance(const CDibBitmap* bitmap);
void AutoLevelsFromHistogram(bool colourFilm, const std::int32_t histRed[256], const std::int32_t histGreen[256],
                             const std::int32_t histBlue[256], LevelsSetting out[4], std::int32_t clipCount);
void AutoBrightnessContrast(const CDibBitmap* bitmap, std::int32_t pivot, CCorrectParam& settings);
void AutoSaturation(const CDibBitmap* bitmap, std::int32_t pivot, CCorrectParam& settings);

} // namespace pexora::core
