// All module-wide state of the colour-management library in one object, so that tests can make
// a fresh one; the exported functions use one global instance under one lock.
#pragma once

#include "colour/core/profile_state.h"
#include "colour/core/tone_curve.h"
#include "colour/engine/conversion.h"

namespace pexora::colour {

struct ColourModule {
    platform::ClockSlot clock;     // the real clock unless a test puts another in
    ProfileState profile{clock};
    Conversion conversion{profile};
    Spline spline;                 // the one spline of the spline exports
};

} // namespace pexora::colour
