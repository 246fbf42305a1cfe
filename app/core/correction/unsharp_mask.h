// The unsharp mask: sharpens the luminance of a scanned image in place with a separable integer
// Gaussian blur, a soft threshold and shadow protection; a colour pixel takes its luminance change
// on every sample, so its colour stays and a pixel left alone keeps every level. The blur runs on
// two temporary planes in page-file mappings so that a full-resolution scan needs no extra heap
// copies.
#pragma once

#include <array>
#include <cstdint>

namespace pexora::core {

class CImageBuffer;

struct UnsharpParams {
    std::int32_t amount = 0;     // percent; below 1 nothing happens
    std::int32_t radius = 10;    // x 10
    std::int32_t threshold = 2;  // 8-bit levels
    std::int32_t shadow = 16;    // 8-bit level at or below which nothing is sharpened
};

struct BlurKernel {
    std::int32_t size = 0;  // odd, 3..11
    std::array<std::int32_t, 11> weights{};
    std::int64_t total = 0;
};
BlurKernel MakeBlurKernel(std::int32_t radius);

// False when the temporary planes or a row cannot be had (the image may then be partly
// sharpened) or the image is not valid.
bool UnsharpMask(const UnsharpParams& params, CImageBuffer* image);
// Copies the source into the target when they differ, then sharpens the target; false when the
// copy or the sharpening fails.
bool ApplySharpenToImage(CImageBuffer* source, CImageBuffer* target, std::int32_t amount, std::int32_t radius,
                         std::int32_t threshold, std::int32_t shadow);

} // namespace pexora::core
