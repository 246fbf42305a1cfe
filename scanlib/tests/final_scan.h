// The request of a final scan of a window of frame 2 on a 35 mm colour positive strip, 16 bits a
// sample and no colour matching, as the scan road tests ask for it.
#pragma once

#include "pexora/scanlib_records.h"

namespace pexora::scanlib::fixtures {

inline ScanJobParams finalScan(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int16_t res) {
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.filmType = FILM_MODE_COLOUR_POSITIVE;
    p.frameNumber = 2;
    p.cropX = x, p.cropY = y, p.cropWidth = w, p.cropHeight = h, p.resolution = res;
    p.bytesPerSample = 2;
    p.colorSpace = COLOR_SPACE_NO_MATCHING;
    return p;
}

} // namespace pexora::scanlib::fixtures
