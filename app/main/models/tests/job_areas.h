// Scan areas of stored jobs for the job dialogs' tests and screenshots: one in pixels and the same
// in millimetres, with every value a job file keeps and a preview a scanner would give.
#pragma once

#include "app/core/area/scan_area.h"

namespace pexora::mainui::testing {

inline core::CScanArea PixelJobArea() {
    core::CScanArea a;
    a.unit = core::unit::kPixel;
    a.inputRes = 1410, a.outputRes = 300, a.times = 470;
    a.inputSizeW = 2016.001, a.inputSizeH = 8.001, a.outputSizeW = 2016.001, a.outputSizeH = 8.001;
    a.xLength = 8, a.yLength = 2016;
    a.guiResolution = 352, a.guiWidth = 504, a.guiHeight = 336;
    a.trimmingSizeW = 504, a.trimmingSizeH = 2;
    return a;
}

inline core::CScanArea MmJobArea() {
    core::CScanArea a = PixelJobArea();
    a.unit = core::unit::kMillimetre;
    a.inputSizeW = 36.004, a.inputSizeH = 24, a.outputSizeW = 127.5, a.outputSizeH = 84.666;
    return a;
}

} // namespace pexora::mainui::testing
