// The scan-option buttons of the main window (Digital ROC, Digital GEM, Digital ICE) as a pure
// function of the model's kits, the current film and the capture mode: which of them can be
// used, and which must be switched off because the film or the mode no longer allows them.
#pragma once

#include <cstdint>

namespace pexora::mainui {

struct OptionButtonInputs {
    bool rocGemKit = false;       // the model's scanner session binds the restoration kit
    bool iceKit = false;          // the model offers defect correction
    bool colourFilm = false;      // a colour type other than the microscope-preparation one
    std::int32_t captureMode = 0; // 2: 16-bit linear, which restoration cannot work on
    bool rocOn = false;
    bool gemOn = false;
    bool iceOn = false;
};

struct OptionButtonState {
    bool enabled = false;
    // It was on and may not stay on: the button is unchecked and its click handling runs.
    bool switchOff = false;
    friend bool operator==(const OptionButtonState&, const OptionButtonState&) = default;
};

struct OptionButtonStates {
    OptionButtonState roc, gem, ice;
};

OptionButtonStates ComputeOptionButtons(const OptionButtonInputs& inputs);

// Whether the scanner sessions of the scanner type carry the restoration kit.
bool HasRocGemKit(std::int32_t scannerType);

} // namespace pexora::mainui
