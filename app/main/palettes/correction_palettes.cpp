#include "app/main/palettes/correction_palettes.h"

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"

namespace pexora::app {

CorrectionPalettes::CorrectionPalettes(core::CoreContext& context, mainui::PaletteOwner& owner, QWidget* window)
    : hsl_(owner), selective_(owner), unsharp_(owner), group_(owner.Frames()),
      hslWindow_(new CHSLPalette(context, hsl_, window)),
      selectiveWindow_(new CColorChangePalette(context, selective_, window)),
      unsharpWindow_(new CSharpenPalette(context, unsharp_, window)) {
    // The page's order: hue/saturation/lightness before selective colour and unsharp mask.
    group_.Add(hsl_);
    group_.Add(selective_);
    group_.Add(unsharp_);
}

CorrectionPalettes::~CorrectionPalettes() {
    group_.Stop();
    // The windows go before the models they show.
    delete hslWindow_.data();
    delete selectiveWindow_.data();
    delete unsharpWindow_.data();
}

void CorrectionPalettes::SetImages(const mainui::PaletteImages& images) {
    hsl_.SetImages(images);
    selective_.SetImages(images);
    unsharp_.SetImages(images);
}

CPaletteWindow* CorrectionPalettes::Window(int dialogId) {
    switch (dialogId) {
    case mainui::kHslTemplate: return hslWindow_.data();
    case mainui::kSelectiveColourTemplate: return selectiveWindow_.data();
    case mainui::kUnsharpTemplate: return unsharpWindow_.data();
    default: return nullptr;
    }
}

// The tone-curve and balance palettes plug in here.
void CorrectionPalettes::AutoToneCurve() {}
void CorrectionPalettes::AutoColorBalance() {}
void CorrectionPalettes::ApplyEyedropper(int /*requester*/, int /*command*/, std::uint32_t /*colour*/) {}

} // namespace pexora::app
