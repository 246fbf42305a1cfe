/*
 * Owns the six palette models, creates a window for each and passes the page's calls on to them.
 * The models share one owner and one group, which handles their refreshes and pending writes.
 * Images go to all the models, the film's colour to three of them, and eyedropper traffic runs
 * between the page and the tone model alone.
 */
#include "app/main/palettes/correction_palettes.h"

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"

namespace pexora::app {

// Members are built in declaration order, so each model exists before the window that takes a
// reference to it.
CorrectionPalettes::CorrectionPalettes(core::CoreContext& context, mainui::PaletteOwner& owner, QWidget* window)
    : tone_(owner), hsl_(owner), balance_(owner), variation_(owner), selective_(owner), unsharp_(owner),
      group_(owner.Frames()), toneWindow_(new CLUTPalette(context, tone_, window)),
      hslWindow_(new CHSLPalette(context, hsl_, window)),
      balanceWindow_(new CRGBPalette(context, balance_, window)),
      variationWindow_(new CVarPalette(context, variation_, window)),
      selectiveWindow_(new CColorChangePalette(context, selective_, window)),
      unsharpWindow_(new CSharpenPalette(context, unsharp_, window)) {
    // The page's order.
    group_.Add(tone_);
    group_.Add(hsl_);
    group_.Add(balance_);
    group_.Add(variation_);
    group_.Add(selective_);
    group_.Add(unsharp_);
}

CorrectionPalettes::~CorrectionPalettes() {
    // Pending edits are written and polling ends while the models and windows still exist.
    group_.Stop();
    // The windows go before the models they show.
    delete toneWindow_.data();
    // A QPointer turns null if the main window has already destroyed its child, and deleting null
    // does nothing.
    delete hslWindow_.data();
    delete balanceWindow_.data();
    delete variationWindow_.data();
    delete selectiveWindow_.data();
    delete unsharpWindow_.data();
}

void CorrectionPalettes::SetImages(const mainui::PaletteImages& images) {
    tone_.SetImages(images);
    hsl_.SetImages(images);
    balance_.SetImages(images);
    variation_.SetImages(images);
    selective_.SetImages(images);
    unsharp_.SetImages(images);
}

void CorrectionPalettes::AdaptToFilm(bool colourFilm) {
    tone_.AdaptToFilm(colourFilm);
    balance_.AdaptToFilm(colourFilm);
    variation_.AdaptToFilm(colourFilm);
}

void CorrectionPalettes::AutoToneCurve() { tone_.AutoLevels(true); }

void CorrectionPalettes::AutoColorBalance() {
    balance_.AutoSetup();
    // The wizard's run goes on at once: the zeroed balance is written now, not at the next poll.
    balance_.WritePending();
}

// An id outside the six templates gives null, so callers must check the result.
CPaletteWindow* CorrectionPalettes::Window(int dialogId) {
    switch (dialogId) {
    case mainui::kToneTemplate: return toneWindow_.data();
    case mainui::kHslTemplate: return hslWindow_.data();
    case mainui::kBalanceTemplate: return balanceWindow_.data();
    case mainui::kVariationTemplate: return variationWindow_.data();
    case mainui::kSelectiveColourTemplate: return selectiveWindow_.data();
    case mainui::kUnsharpTemplate: return unsharpWindow_.data();
    default: return nullptr;
    }
}

void CorrectionPalettes::SetOnEyedropperMode(std::function<void(int command, int requester)> mode) {
    // The tone model reports just a command; the wrapper adds the tone template's id as requester,
    // which ApplyEyedropper compares later. An empty callback is ignored.
    tone_.SetOnEyedropperMode([mode = std::move(mode)](int command) {
        if (mode) mode(command, mainui::kToneTemplate);
    });
}

void CorrectionPalettes::ApplyEyedropper(int requester, int command, std::uint32_t colour) {
    // Only the tone palette arms the page's eyedroppers.
    if (requester == mainui::kToneTemplate) tone_.ApplyEyedropper(command, colour, true);
}

} // namespace pexora::app
