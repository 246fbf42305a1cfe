// The variation palette without its window: the current corrected look as small thumbnails
// varied around the current setting, in colour balance (7 thumbnails), brightness/contrast (9)
// or saturation (3) mode, each a step (1..20) away. A click on a thumbnail adds its variation to
// the working correction at once and closes one history step; there is no poll. The thumbnails
// are rendered from a source scaled to one cell by a pure function the view runs off the
// user-interface thread. Monochrome film offers only the brightness/contrast mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui {

enum VariationControl : int {
    kVariationModeCombo = 2060,
    kVariationLimitsCheck = 2310,
    kVariationStepSlider = 2319,
    kVariationGroup = 2362,
    kVariationStepEdit = 2363,
    kVariationFirstView = 100,
};

enum VariationMode : int { kVariationBalance = 0, kVariationBrightnessContrast = 1, kVariationSaturation = 2 };

inline constexpr int kVariationTemplate = 3046;
inline constexpr int kVariationWindowSlot = 7;
inline constexpr int kVariationMaxThumbnails = 9;
inline constexpr int kVariationMinWidth = 190, kVariationMinHeight = 200;
inline constexpr int kVariationFlashMilliseconds = 200;
inline constexpr int kVariationDefaultStep = 10;

// One thumbnail's change, in steps: red, green and blue balance, contrast, brightness and
// saturation. The "current" thumbnail has none.
struct Variation {
    std::int32_t red = 0, green = 0, blue = 0, contrast = 0, brightness = 0, saturation = 0;
    bool current = false;
};

int ThumbnailCount(int mode);
const Variation& VariationOf(int mode, int index);
int CaptionIdOf(int mode, int index);

// The thumbnail area's cells: the group box's rectangle gives cell `index` of the mode.
core::Rect VariationCell(const core::Rect& groupBox, int mode, int index);

// The window's layout for a client area: the reset button in the bottom right corner 6 pixels
// from the edges, the group box from its top across the width with 6-pixel margins down to 6
// pixels above the button.
struct VariationLayout {
    core::Rect groupBox, resetButton;
};
VariationLayout LayOutVariation(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t groupTop,
                                std::int32_t buttonWidth, std::int32_t buttonHeight);

// The after image scaled to fit a cell keeping its aspect; empty without one.
core::CDibBitmap MakeThumbnailSource(const core::CDibBitmap* after, const core::Rect& cell);

// What a render needs, copied so that it can run on another thread.
struct VariationRender {
    core::CDibBitmap source;
    int mode = kVariationBalance;
    std::int32_t step = kVariationDefaultStep;
    std::int32_t pivot = 0;
    bool showLimits = false;
};
// The mode's thumbnails, each the source corrected by its variation.
std::vector<core::CDibBitmap> RenderVariations(const VariationRender& render);

class VariationPaletteModel final : public PaletteModel {
public:
    explicit VariationPaletteModel(PaletteOwner& owner);

    // Its own change is drawn again too.
    bool RefreshedAfterOwnChange() const override { return true; }
    bool WritesOnPoll() const override { return false; }

    void SetMode(int mode);
    int Mode() const { return mode_; }
    void SetShowLimits(bool show);
    bool ShowLimits() const { return showLimits_; }
    std::int32_t Step() const { return SliderPosition(kVariationStepSlider); }
    void AdaptToFilm(bool colourFilm);
    bool ColourFilm() const { return colourFilm_; }
    bool ModeEnabled() const { return colourFilm_; }

    // A thumbnail pressed (a double click presses again): the step edit is confirmed, then the
    // variation is added to the working correction, limited to -100..100, and closed as a step.
    // A step that does not read is returned and nothing is applied.
    std::optional<FieldProblem> Click(int index);
    void Reset() override;

    // The thumbnails are to be rendered again; a thumbnail is to flash.
    void SetOnRender(std::function<void()> render) { onRender_ = std::move(render); }
    void SetOnFlash(std::function<void(int)> flash) { onFlash_ = std::move(flash); }
    VariationRender RenderRequest(core::CDibBitmap source) const;

protected:
    bool HasImages() const override { return false; }
    void Store(core::CCorrectParam&) const override {}
    void Load(const core::CCorrectParam&) override;
    void ValuesChanged() override;

private:
    void Render() const;

    int mode_ = kVariationBalance;
    bool showLimits_ = false;
    bool colourFilm_ = true;
    std::int32_t renderedStep_ = kVariationDefaultStep;
    std::function<void()> onRender_;
    std::function<void(int)> onFlash_;
};

} // namespace pexora::mainui
