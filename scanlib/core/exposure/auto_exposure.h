// Auto exposure of a scan job: a reusable result from the exposure caches of the model data, or
// a measurement (the frame at prescan or index size and two one-line readouts of the device's
// reference data, analysed and multiplied by the base gains) stored into those caches. For a
// prescan or index scan the frame image of the first pass is also the job's image.
#pragma once

#include <array>
#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "platform/clock.h"
#include "scanlib/core/exposure/exposure_analysis.h"
#include "scanlib/core/jobs/image_pass.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib {

class JobBuffers;
class ProgressGate;
class StopSignal;
struct ModelData;

struct AutoExposureJob {
    std::int32_t index = 0;
    ActionCode action = ACTION_SCAN;
    const ScanJobParams* params = nullptr;
    std::int16_t focusPosition = 0;
    const JobBuffers* buffers = nullptr;
    ModelData* modelData = nullptr;
    const JobFacts* facts = nullptr;   // model type, ScannerExtInfo and the format's sizes
    const DeviceLayerApi* device = nullptr;
    ProgressGate* progress = nullptr;
    platform::Clock* clock = nullptr;
};

struct AutoExposureOutcome {
    ExposureRecord result;
    bool imageRead = false;  // JobBuffers slot 9 holds the frame image of the first pass, upright
};

// The body of the exposure thread; thread (or null) is the worker that runs it. 0, the status of
// a failed state query or pass, 8 for a stopped pass, or 1 when the analysis fails (the caches
// keep what they held).
StatusCode autoExposureJob(const AutoExposureJob& job, const StopSignal* thread, AutoExposureOutcome& out);

// True when result was filled from one of the caches.
bool lookUpCachedExposure(const AutoExposureJob& job, ExposureRecord& result);

// The device's nominal exposure of the film (red, green, blue, infrared).
std::array<double, 4> baseExposureGains(const ScannerExtInfo& ext, FilmFormatBit filmFormat, FilmModeCode filmType);

ExposureWindow fullExposureWindow(const ImageAbility& ability, ActionCode action);
// aeRect {x, y, width, height} in the first pass's pixels, made at least 32 x 32 and moved or cut
// to lie inside the full window.
ExposureWindow fitExposureWindow(const ImageAbility& ability, ActionCode action, const std::int32_t aeRect[4]);
bool exposureWindowUnchanged(const ImageAbility& ability, ActionCode action, const ScanJobParams& params,
                             const ExposureWindow& stored);

} // namespace pexora::scanlib
