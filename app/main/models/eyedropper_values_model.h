// The eyedropper values dialog without its window: the target colours of the black-point and
// white-point eyedroppers, one level per channel, black at least 2 below white in each channel.
// For monochrome film only the green boxes are shown, as grey levels. The Qt view forwards the
// box texts, a box losing the focus, OK and Cancel, and shows what the model holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main/models/dialog_fields.h"

namespace pexora::mainui {

enum EyedropperControl : int {
    kBlackBlueBox = 2104,
    kWhiteBlueBox = 2105,
    kBlackGreenBox = 2106,
    kWhiteGreenBox = 2107,
    kBlackRedBox = 2108,
    kWhiteRedBox = 2109,
    kWhiteRedLabel = 2329,
    kWhiteGreenLabel = 2330,
    kWhiteBlueLabel = 2331,
    kBlackRedLabel = 2332,
    kBlackGreenLabel = 2333,
    kBlackBlueLabel = 2334,
};

inline constexpr int kEyedropperTemplate = 3042;
inline constexpr int kEyedropperWindowSlot = 12;

// Colours as red | green << 8 | blue << 16.
struct EyedropperTargets {
    std::uint32_t black = 0x000000, white = 0xFFFFFF;
    friend bool operator==(const EyedropperTargets&, const EyedropperTargets&) = default;
};

class EyedropperValuesModel {
public:
    EyedropperValuesModel(EyedropperTargets targets, bool colourFilm);

    // The controls hidden on monochrome film: the six channel labels and the red and blue boxes.
    std::vector<int> HiddenControls() const;

    void SetBoxText(int controlId, std::string text);
    const std::string& BoxText(int controlId) const;

    // A box lost the focus. Unless the focus went to Cancel (or Cancel was pressed) the boxes
    // are read; then in that box's channel a black level not 2 below the white pushes the white
    // up, a white level not 2 above the black pulls the black down, and the boxes show the
    // levels. A box that does not read is reported and nothing changes.
    std::optional<FieldError> BoxLeft(int controlId, bool focusToCancel);

    // OK: the boxes are read; a bad one keeps the dialog open (the error says which). Otherwise
    // the targets to hand back.
    struct OkResult {
        std::optional<FieldError> error;
        EyedropperTargets targets;
    };
    OkResult Ok();
    // Cancel closes without reading anything.
    void Cancel() { cancelling_ = true; }
    bool Cancelling() const { return cancelling_; }

private:
    struct Box {
        int id;
        bool white;
        int channel;  // 0 red, 1 green, 2 blue
    };
    static const std::array<Box, 6>& boxes();
    std::optional<FieldError> readBoxes(std::array<std::int32_t, 6>& values) const;
    void showBoxes();

    bool colourFilm_;
    bool cancelling_ = false;
    std::array<std::int32_t, 6> values_{};  // in the order of boxes()
    std::array<std::string, 6> texts_;
};

} // namespace pexora::mainui
