// The parameters of a job's image pass: the request checked and completed (the whole frame when
// crop and resolution are all zero), the job's base gains, and the BaseScanParams the reader
// hands to the device layer.
#pragma once

#include <array>
#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/pipeline/line_stages.h"

namespace pexora::scanlib {

class JobBuffers;

// Device facts a job reads once, before anything runs.
struct JobFacts {
    std::int32_t modelType = 0;
    ScannerExtInfo ext{};
    ImageAbility ability{};   // of the job's film format
    // The widest line any of the device's film formats has, in pixels: no line the device reads
    // with its sensor, a reference readout among them, is wider.
    std::int32_t widestLine = 0;
};

// Checks the request against the format's sizes and fills in the lines the job delivers: the
// whole frame at full size for an all-zero final scan, the prescan or index size for those
// actions. 0, or 2 for a resolution of 0 or above the full one, a size that is not positive, or
// a window that leaves the frame.
StatusCode completeJobWindow(ActionCode action, ScanJobParams& params, const ImageAbility& ability);

// The default exposure of a job without auto exposure.
std::array<double, 3> jobBaseGains(const JobFacts& facts, FilmFormatBit filmFormat, FilmModeCode filmType,
                                   bool colourMatching);

// True when the device applies the tone tables itself and delivers final 8-bit samples.
bool deviceDeliversFinal8Bit(const JobFacts& facts, ActionCode action, const ScanJobParams& params);

// The image pass of the job.
BaseScanParams makeImagePassParams(const JobFacts& facts, ActionCode action, const ScanJobParams& params,
                                   std::int16_t focusPosition, const std::array<double, 4>& exposure,
                                   const std::array<ChannelTable, 3>* tables);

// The sharpening geometry of a job, when the model sharpens above its base resolution.
bool needsSharpening(const JobFacts& facts, const ScanJobParams& params);
Sharpener::Geometry sharpeningGeometry(const JobFacts& facts, const ScanJobParams& params);

} // namespace pexora::scanlib
