// The tonal part of a correction carried as one ToneTable: built from a correction record
// (balance, contrast and brightness about a pivot, then levels and curves), composed with its
// master channel, and applied to 24-bit bitmaps and to 8- and 16-bit image buffers. Also the
// level mappings with which the tone-curve control fills the record's tables.
#pragma once

#include <cstdint>

#include "app/core/correction/correct_param.h"

namespace pexora::core {

class CImageBuffer;
class CDibBitmap;

// Marks a level that would be clipped, in a table composed with limits shown.
inline constexpr std::int32_t kToneOutOfRange = static_cast<std::int32_t>(0x80000000u);

// The 401 balance and contrast factors (x 256), built once: trunc(tan(i x pi / 800) x 256),
// entry 400 = 65536.
const std::array<std::int32_t, 401>& ContrastFactorTable();
void BuildContrastTable();
std::int32_t BalanceFactor(std::int32_t balance);   // -100..100
std::int32_t ContrastFactor(std::int32_t contrast); // -100..100

void InitToneTable(ToneTable& table);
void SetIdentityToneTable(ToneTable& table);
void SetIdentityTables3(ToneTable& table);
void CopyToneTable(ToneTable& destination, const ToneTable& source);
ToneTable& CopyToneTableTo(ToneTable& destination, const ToneTable& source);
void ClampToneTable(ToneTable& table);
void SetDefaultLevels4(LevelsSetting* levels);
void SetDefaultLevels3(LevelsSetting* levels);
void ResetLevels(LevelsSetting* levels);

void BuildBalanceTable(ToneTable& out, std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t contrast,
                       std::int32_t brightness, std::int32_t pivot);
void ComposeToneTable(ToneTable& table, bool showLimits);
void BuildToneTable(bool colourFilm, ToneTable& out, std::int32_t pivot, const CCorrectParam& settings);

// Applies the table to a buffer of codes 10, 11, 13, 14, 16 and 18 (others stay as they are),
// composing the table in place first. False when the buffers differ in size or depth or a row
// cannot be reached.
bool ApplyToneTableToImage(CImageBuffer* source, CImageBuffer* target, ToneTable& table);

// A 16-bit value through a 256-entry channel, interpolating between entries; past entry 255 the
// slope of the last step continues, limited to 0..65535.
std::uint16_t LookupTable16(std::uint16_t value, const std::array<std::int32_t, 256>& channel);

// Level mappings of one channel's LevelsSetting (gamma below 1 counts as 1).
std::int32_t LevelsCurve(std::int32_t v, const LevelsSetting& levels);
std::int32_t LevelsCurveInverse(std::int32_t v, const LevelsSetting& levels);
std::int32_t OutputLevel(std::int32_t v, const LevelsSetting& levels);
std::int32_t OutputLevelInverse(std::int32_t v, const LevelsSetting& levels);

} // namespace pexora::core
