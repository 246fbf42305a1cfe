// Where the exposed frames lie in a holder: the simulated scanners' own holder geometry, which
// puts each frame on the mechanical frame position that the device is driven to.
#pragma once

#include <vector>

#include "sim/src/scenario.h"

namespace pexora::sim {

// One frame in view at a holder position, in the units of the optics that see the holder: optics
// pixels across the film and optics rows along the carriage travel (device rows, not turned).
struct FrameInView {
    int frame = 0;                      // 1-based frame number on the film
    double left = 0, top = 0;           // the frame's scan window (the area a full-frame scan covers)
    double width = 0, height = 0;
    double pictureWidth = 0, pictureHeight = 0;  // the exposed picture, centred in that window
};

// The frames in view when the holder stands at `position`; `framesOnFilm` is the number of frames
// the holder carries (strip frames, slides, APS frames). Empty for holders and models that carry
// no film the simulator models.
std::vector<FrameInView> framesInView(int modelType, Holder holder, int position, int framesOnFilm);

} // namespace pexora::sim
