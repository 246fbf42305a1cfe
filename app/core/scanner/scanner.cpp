#include "app/core/scanner/scanner.h"

#include "app/core/core_context.h"

namespace pexora::core {

namespace {
constexpr std::int32_t kHalfSizePreviewType = 8;
}

std::int32_t ToGuiScale(const CoreContext& context, std::int32_t value) {
    return context.modelConfig.ScannerType == kHalfSizePreviewType ? value / 2 : value;
}

std::int32_t FromGuiScale(const CoreContext& context, std::int32_t value) {
    return context.modelConfig.ScannerType == kHalfSizePreviewType ? value * 2 : value;
}

std::int32_t CScanner::FromGuiScale(std::int32_t value) const {
    return core::FromGuiScale(context_, value);
}

} // namespace pexora::core
