// A correction job (.icj): short data leaves the record as it was; a whole image is limited to
// what the palettes offer (curves of at most 127 sound points, balance to lightness within their
// ranges, levels and tables within 0..255, the unsharp mask and the selective-colour inks within
// the palettes'), writes back to an image that reads as the same record, and the whole engine
// takes it: the preview pipeline, hue/saturation/lightness, selective colour and the unsharp mask
// on 8- and 16-bit pictures.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/core/correction/correct_param.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/fuzz/fuzz_check.h"
#include "app/core/image/image_buffer.h"
#include "app/core/imaging/dib_bitmap.h"

using namespace pexora::core;

namespace {

bool within(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

void limited(const CCorrectParam& p) {
    for (const auto& curve : p.curves) FUZZ_EXPECT(within(curve.count, 0, 127));
    for (const std::int32_t v : {p.balanceRed, p.balanceGreen, p.balanceBlue, p.contrast, p.brightness, p.saturation, p.lightness})
        FUZZ_EXPECT(within(v, -100, 100));
    FUZZ_EXPECT(within(p.hue, -180, 180));
    for (const auto& l : p.levels)
        for (const std::int32_t v : {l.inputBlack, l.inputWhite, l.outputBlack, l.outputWhite}) FUZZ_EXPECT(within(v, 0, 255));
    for (const auto* table : {&p.toneTable, &p.curveTable})
        for (const auto& channel : *table)
            for (const std::int32_t v : channel) FUZZ_EXPECT(within(v, 0, 255));
    FUZZ_EXPECT(within(p.usmAmount, 0, 500) && within(p.usmRadius, 0, 50) && within(p.usmThreshold, 0, 255) &&
                within(p.usmShadow, 0, 255));
    for (const auto& inks : p.selectiveColor)
        for (const std::int32_t v : {inks.cyan, inks.magenta, inks.yellow, inks.black}) FUZZ_EXPECT(within(v, -100, 100));
}

void applied(const CCorrectParam& p) {
    CDibBitmap preview;
    FUZZ_EXPECT(preview.Create({7, 5}, 24));
    for (std::size_t i = 0; i < 5 * preview.GetRowBytes(); ++i) preview.GetBits()[i] = static_cast<std::uint8_t>(i * 37);
    CDibBitmap corrected;
    ApplyCorrectionToDib(true, 8, &preview, &corrected, 128, p);
    for (const std::int32_t type : {imagetype::kRgb8, imagetype::kBgr16}) {
        CImageBuffer image;
        FUZZ_EXPECT(image.Create(ImageStorage::Heap, {6, 5}, type, false));
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::uint32_t i = 0; i < image.GetRowBytes(); ++i) image.GetRow(y)[i] = static_cast<std::uint8_t>(y * 53 + i * 29);
        FUZZ_EXPECT(ApplyHslToImage(&image, &image, p.hue, p.saturation, p.lightness, true));
        FUZZ_EXPECT(ApplySelectiveColorToImage(&image, p));
        FUZZ_EXPECT(UnsharpMask({p.usmAmount, p.usmRadius, p.usmThreshold, p.usmShadow}, &image));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CCorrectParam p;
    const auto defaults = p.ToBytes();
    const bool read = p.Read(std::span(data, size));
    FUZZ_EXPECT(read == (size >= kCorrectParamBytes));
    if (!read) {
        FUZZ_EXPECT(p.ToBytes() == defaults);
        return 0;
    }
    limited(p);
    const auto written = p.ToBytes();
    FUZZ_EXPECT(written.size() == kCorrectParamBytes);
    CCorrectParam again;
    FUZZ_EXPECT(again.Read(written));
    FUZZ_EXPECT(again == p);
    applied(p);
    return 0;
}
