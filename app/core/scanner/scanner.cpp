/*
 * Converts preview coordinates to and from the size of small previews, by a factor of two for
 * scanner type 8 and by the profile's fraction otherwise. Both directions truncate, so a round
 * trip can lose a pixel: at 6/8, 101 becomes 75 and returns as 100.
 */
#include "app/core/scanner/scanner.h"

#include "app/core/core_context.h"

namespace pexora::core {

namespace {
constexpr std::int32_t kHalfSizePreviewType = 8;
}

std::int32_t ToGuiScale(const CoreContext& context, std::int32_t value) {
    if (context.modelConfig.ScannerType == kHalfSizePreviewType) return value / 2;
    const GuiScale scale = context.profile().smallPreviewScale;
    // Widened to 64 bits so that the product cannot overflow before the division.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * scale.numerator / scale.denominator);
}

std::int32_t FromGuiScale(const CoreContext& context, std::int32_t value) {
    if (context.modelConfig.ScannerType == kHalfSizePreviewType) return value * 2;
    const GuiScale scale = context.profile().smallPreviewScale;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * scale.denominator / scale.numerator);
}

std::int32_t CScanner::FromGuiScale(std::int32_t value) const {
    return core::FromGuiScale(context_, value);
}

} // namespace pexora::core
