/*
 * Renders the variation thumbnails and turns a click on one into an edit of the working
 * correction. One table holds the variations in units of the step; RenderVariations and Click both
 * multiply it by the step, so a picture previews the edit its click makes. The lookups check mode
 * and index first, because the tables are padded to nine entries. Mode, step, limit display and
 * film kind belong to the palette, not to the correction, and changed values reach the view
 * through ValuesChanged and the render callback.
 */
#include "app/main/models/palettes/variation_palette_model.h"

#include <algorithm>

#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

// The palette's single field, hence index 0 in the ShowValue calls. Its range starts at 1, so a
// step never reduces a variation to nothing.
constexpr std::array<SliderField, 1> kFields{{
    {kVariationStepEdit, kVariationStepSlider, 1, 20, 5, 1, 1, 20},
}};

// Thumbnails in use, indexed by VariationMode. Places past the count hold an empty variation that
// is not marked current, which ValidIndex keeps out of reach.
constexpr std::array<int, 3> kCounts{7, 9, 3};

// The flag, not the zeros, is what makes Click leave the correction alone.
constexpr Variation kCurrent{0, 0, 0, 0, 0, 0, true};

// In steps; a hexagon around "current" in the balance mode, a grid in brightness/contrast.
constexpr std::array<std::array<Variation, kVariationMaxThumbnails>, 3> kVariations{{
    {{{0, 1, 0, 0, 0, 0}, {0, 0, -1, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}, kCurrent, {1, 0, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0}, {0, -1, 0, 0, 0, 0}, {}, {}}},
    {{{0, 0, 0, -1, -1, 0}, {0, 0, 0, 0, -1, 0}, {0, 0, 0, 1, -1, 0}, {0, 0, 0, -1, 0, 0}, kCurrent,
      {0, 0, 0, 1, 0, 0}, {0, 0, 0, -1, 1, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 0}}},
    {{{0, 0, 0, 0, 0, -1}, kCurrent, {0, 0, 0, 0, 0, 1}, {}, {}, {}, {}, {}, {}}},
}};

// String ids in the same mode and index order as kVariations; reordering one table without the
// other would put captions under the wrong pictures.
constexpr std::array<std::array<int, kVariationMaxThumbnails>, 3> kCaptions{{
    {9166, 9180, 9164, 9165, 9176, 9163, 9172, 0, 0},
    {9179, 9178, 9177, 9175, 9174, 9173, 9171, 9169, 9168},
    {9170, 9165, 9167, 0, 0, 0, 0, 0, 0},
}};

bool ValidMode(int mode) { return mode >= 0 && mode < 3; }
bool ValidIndex(int mode, int index) { return ValidMode(mode) && index >= 0 && index < kCounts[static_cast<std::size_t>(mode)]; }

// Clamping loses the excess: 95 plus a step of 10 gives 100, and the opposite click then leads to
// 90, not back to 95.
std::int32_t Limited(std::int32_t value) { return std::clamp(value, -100, 100); }

} // namespace

int ThumbnailCount(int mode) { return ValidMode(mode) ? kCounts[static_cast<std::size_t>(mode)] : 0; }

// The reference is to static data, so it stays valid. A bad mode or index yields a variation
// without change that is marked current.
const Variation& VariationOf(int mode, int index) {
    static constexpr Variation kNone{0, 0, 0, 0, 0, 0, true};
    if (!ValidIndex(mode, index)) return kNone;
    return kVariations[static_cast<std::size_t>(mode)][static_cast<std::size_t>(index)];
}

int CaptionIdOf(int mode, int index) {
    return ValidIndex(mode, index) ? kCaptions[static_cast<std::size_t>(mode)][static_cast<std::size_t>(index)] : 0;
}

// Three cells and four gaps of 18 pixels fill the area both ways, which is where 72 comes from: a
// width of 252 gives cells of 60 and a pitch of 78.
core::Rect VariationCell(const core::Rect& groupBox, int mode, int index) {
    const core::Rect area{groupBox.left, groupBox.top + 6, groupBox.right, groupBox.bottom};
    const std::int32_t cw = (area.width() - 72) / 3, ch = (area.height() - 72) / 3;
    const std::int32_t px = cw + 18, py = ch + 18;
    std::int32_t dx = 0, dy = 0;
    switch (mode) {
    case kVariationBalance:
        // Rows of two, three and two form the hexagon, the outer rows shifted by half a cell. With
        // cells of 60, indexes 0 and 1 start at 30 and 108, indexes 2 to 4 at 0, 78 and 156.
        if (index <= 1) dx = index * px + cw / 2;
        else if (index <= 4) dx = (index - 2) * px, dy = py;
        else dx = cw / 2 + (index - 5) * px, dy = 2 * py;
        break;
    case kVariationBrightnessContrast: dx = (index % 3) * px, dy = (index / 3) * py; break;
    default: dx = index * px, dy = py; break;
    }
    const std::int32_t left = area.left + 18 + dx, top = area.top + 18 + dy;
    return {left, top, left + cw, top + ch};
}

VariationLayout LayOutVariation(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t groupTop,
                                std::int32_t buttonWidth, std::int32_t buttonHeight) {
    VariationLayout layout;
    // The button comes first because the group box ends 6 pixels above it. A client area of 200 x
    // 300 with a 60 x 20 button puts the button at 134, 274 and the bottom of the box at 268.
    layout.resetButton = {clientWidth - 6 - buttonWidth, clientHeight - 6 - buttonHeight, clientWidth - 6, clientHeight - 6};
    layout.groupBox = {6, groupTop, clientWidth - 6, layout.resetButton.top - 6};
    return layout;
}

core::CDibBitmap MakeThumbnailSource(const core::CDibBitmap* after, const core::Rect& cell) {
    core::CDibBitmap source;
    if (!after || !after->IsValid() || cell.isEmpty()) return source;
    const core::BitmapSize size = after->GetSize();
    const core::Rect whole{0, 0, size.cx, size.cy};
    // Just the size of the fitted rectangle is used; the source bitmap itself starts at 0, 0.
    const core::Rect fitted = core::FitRectKeepAspect({0, 0, cell.width(), cell.height()}, whole);
    // Any result but 1 counts as failure and leaves an empty bitmap, the same answer as for a
    // missing image.
    if (source.CreateFromRect(*after, {0, 0, fitted.width(), fitted.height()}, whole, after->GetBitsPerPixel()) != 1)
        source = core::CDibBitmap();
    return source;
}

// Works from the request alone and touches no model state, which is what lets it run on another
// thread. An invalid mode gives an empty list.
std::vector<core::CDibBitmap> RenderVariations(const VariationRender& render) {
    std::vector<core::CDibBitmap> images;
    const int count = ThumbnailCount(render.mode);
    images.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Variation& v = VariationOf(render.mode, i);
        const std::int32_t s = render.step;
        core::CDibBitmap copy = render.source;
        // The source already shows the corrected look, so the variation is applied alone, without
        // the current setting: red -1 at step 10 is rendered as -10.
        if (render.mode == kVariationSaturation)
            core::ApplyHslToDib(&render.source, &copy, 0, v.saturation * s, 0, render.showLimits);
        else
            core::ApplyBalanceToDib(&render.source, &copy, v.red * s, v.green * s, v.blue * s, v.contrast * s,
                                    v.brightness * s, render.pivot, render.showLimits);
        images.push_back(std::move(copy));
    }
    return images;
}

VariationPaletteModel::VariationPaletteModel(PaletteOwner& owner) : PaletteModel(kVariationTemplate, kFields, owner) {
    ShowValue(0, kVariationDefaultStep);
}

VariationRender VariationPaletteModel::RenderRequest(core::CDibBitmap source) const {
    return {std::move(source), mode_, Step(), Images().pivot, showLimits_};
}

void VariationPaletteModel::Render() const {
    if (onRender_) onRender_();
}

void VariationPaletteModel::Load(const core::CCorrectParam&) {}

void VariationPaletteModel::ValuesChanged() {
    // Every change of what the palette shows (a reload, an image, the step) draws the
    // thumbnails again.
    Render();
}

// An invalid mode is ignored before the film is looked at; on monochrome film a valid one becomes
// brightness/contrast.
void VariationPaletteModel::SetMode(int mode) {
    if (!ValidMode(mode)) return;
    if (!colourFilm_) mode = kVariationBrightnessContrast;
    mode_ = mode;
    Shown();
}

void VariationPaletteModel::SetShowLimits(bool show) {
    showLimits_ = show;
    Shown();
}

// Going back to colour film leaves the mode at brightness/contrast until SetMode picks another.
void VariationPaletteModel::AdaptToFilm(bool colourFilm) {
    colourFilm_ = colourFilm;
    if (!colourFilm) mode_ = kVariationBrightnessContrast;
    Reload();
}

std::optional<FieldProblem> VariationPaletteModel::Click(int index) {
    if (!ValidIndex(mode_, index)) return std::nullopt;
    // Must precede Step() below, so that a number just typed into the edit is the step applied. It
    // also runs for the current thumbnail, which then changes nothing.
    if (std::optional<FieldProblem> problem = ConfirmEdits()) return problem;
    const Variation& v = VariationOf(mode_, index);
    if (v.current) return std::nullopt;
    core::CFrameStore& frames = Frames();
    core::CCorrectParam* w = frames.CheckOutCorrection();
    if (!w) return std::nullopt;
    // Flashes only once the correction is checked out, so a click that cannot be applied shows no
    // flash.
    if (onFlash_) onFlash_(index);
    const std::int32_t s = Step();
    w->balanceRed = Limited(w->balanceRed + v.red * s);
    w->balanceGreen = Limited(w->balanceGreen + v.green * s);
    w->balanceBlue = Limited(w->balanceBlue + v.blue * s);
    w->contrast = Limited(w->contrast + v.contrast * s);
    w->brightness = Limited(w->brightness + v.brightness * s);
    w->saturation = Limited(w->saturation + v.saturation * s);
    frames.MarkCorrectionChanged(DialogId(), true);
    Owner().CorrectionEdited(DialogId());
    return std::nullopt;
}

void VariationPaletteModel::Reset() {
    // Taken before the two are put back, since afterwards the difference would be gone.
    const bool stepOrLimits = Step() != kVariationDefaultStep || showLimits_;
    showLimits_ = false;
    ShowValue(0, kVariationDefaultStep);
    core::CFrameStore& frames = Frames();
    core::CCorrectParam* w = frames.CheckOutCorrection();
    bool reset = false;
    if (w) {
        // Zeroes the given fields and tells whether there was anything to reset. A changed step or
        // limit display counts too, even with the fields already at zero.
        auto zero = [&](std::initializer_list<std::int32_t*> fields) {
            bool any = stepOrLimits;
            for (std::int32_t* f : fields) any = any || *f != 0;
            if (!any) return false;
            for (std::int32_t* f : fields) *f = 0;
            return true;
        };
        // Just the values of the mode on show are cleared: a reset in balance mode keeps contrast,
        // brightness and saturation.
        switch (mode_) {
        case kVariationBalance: reset = zero({&w->balanceRed, &w->balanceGreen, &w->balanceBlue}); break;
        case kVariationBrightnessContrast: reset = zero({&w->contrast, &w->brightness}); break;
        default: reset = zero({&w->saturation}); break;
        }
    }
    if (reset) {
        frames.MarkCorrectionChanged(DialogId(), true);
        Owner().CorrectionEdited(DialogId());
    }
    Shown();
}

} // namespace pexora::mainui
