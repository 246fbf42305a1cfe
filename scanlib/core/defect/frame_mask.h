// The infrared preparation of the defect-correction stage: the frame's edges, measured on the
// prescan, scaled to the job's pixels and turned into per-column and per-line limits; infrared
// outside them is cleared so that the holder's opening is never taken for a defect, and on the
// formats whose light falls off towards one edge the infrared near that edge is lifted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/defect/frame_borders.h"

namespace pexora::scanlib {

// What the mask needs to know of the model and the job.
struct MaskGeometry {
    ActionCode action = ACTION_SCAN;
    FilmFormatBit filmFormat = 0;
    std::int32_t resolution = 0;     // the job's
    std::int32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    ImageSize fullSize{};
    std::int32_t measureResolution = 0;
    std::uint32_t geometryFormatMask = 0;
    std::int16_t fadeWidthValue = 0;  // channelValues[3], or [7] for medium formats
    bool mirroredLines = false;       // the device's line 0 is the frame's bottom
};

// The full-size resolution over the job's as 8.8 fixed point (the fraction only for final scans).
double resolutionScale(std::int32_t fullResolution, std::int32_t resolution, ActionCode action);
// The full-size resolution over the measuring resolution.
double measureResolutionRatio(std::int32_t fullResolution, std::int32_t measureResolution);
// A record measured on the prescan in the job's pixels.
BorderRecord scaleBorderRecord(const BorderRecord& record, const MaskGeometry& g);
bool formatHasEdgeFade(const MaskGeometry& g);

struct EdgeFade {
    double factor = 0.0;
    std::int32_t fadeWidthA = 0, fadeWidthB = 0, fadeLength = 0;
};

// The crop's limits: the image part is leftLimit ≤ x < rightLimit and topLimit ≤ y < bottomLimit.
struct FrameMaskTables {
    std::vector<std::uint32_t> rightLimit, leftLimit, bottomLimit, topLimit, fadeA, fadeB;
    EdgeFade fade;
    bool hasFade = false;
};

FrameMaskTables buildFrameMaskTables(const MaskGeometry& g, const BorderRecord& record);

// Clears the infrared outside the limits and applies the edge fade, on `lines` lines of 4 × 16-bit
// pixels of the crop's width starting at crop line firstRow.
void applyFrameMask(const FrameMaskTables& tables, const MaskGeometry& g, std::uint16_t* pixels,
                    std::int32_t firstRow, std::int32_t lines);

// v / (1 - k), held at 65535.
std::uint16_t liftInfrared(std::uint16_t v, double k);

} // namespace pexora::scanlib
