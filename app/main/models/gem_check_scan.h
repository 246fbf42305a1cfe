// The Digital GEM page's check scan: the current frame scanned at its output resolution over the
// check area only, 8 bits, with the grain reduction the preferences set and the library told it
// is a check area. For the scan the frame's trimming rectangle becomes the area and its size
// locks are off; afterwards the rectangle, both locks and the capture mode are as they were,
// whether the scan went through, was cancelled or failed.
#pragma once

#include "app/core/util/geometry.h"
#include "app/core/scan/scan_progress.h"

#include <cstdint>
#include <memory>

namespace pexora::core {
class CImageBuffer;
class CDibBitmap;
class CCorrectParam;
}

namespace pexora::mainui {

// area: in the frame's view coordinates (the displayed preview). kIdOk with the scanned image,
// kIdCancel otherwise (also without a current frame).
int RunGemCheckScan(const core::ProgressServices& services, const core::Rect& area, core::CImageBuffer& image);

// The checked image as it is shown: the frame's working correction applied (its tone table about
// the pivot, then hue, saturation and lightness, then selective colour). The image's levels are
// changed in place. Null when the image is not one to show.
std::unique_ptr<core::CDibBitmap> GemCheckBitmap(core::CImageBuffer& image, const core::CCorrectParam& working,
                                                 std::int32_t pivot);

} // namespace pexora::mainui
