// The defect-correction pre-pass of a job: unless the frame's defect-correction data is current,
// the frame at prescan size (the exposure pass's image, else a scan of its own) is corrected in
// place by the kit, which measures the frame's opening on the way; then the kit is set up for the
// job's own image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/defect/defect_stage.h"
#include "platform/clock.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib {

class ProgressGate;
class StopSignal;

struct DefectPrepassJob {
    std::int32_t index = 0;
    ActionCode action = ACTION_SCAN;
    const ScanJobParams* params = nullptr;
    std::int16_t focusPosition = 0;
    std::array<double, 4> deviceExposure{};
    const JobPlan* plan = nullptr;
    IceStage stage;
    const DeviceLayerApi* device = nullptr;
    ProgressGate* progress = nullptr;
    platform::Clock* clock = nullptr;
    std::int32_t mode = 0;         // the stage mode of the job's image
    // The prescan-size image the exposure pass read (upright, four samples a pixel), or null.
    std::uint8_t* exposureImage = nullptr;
    std::function<StatusCode()> returnHome;
};

// 0, or the first failure of the scan, the home move, the one pass or the kit's set-up.
StatusCode defectPrepass(const DefectPrepassJob& job, const StopSignal* thread);

// One base scan of the frame at prescan size into destination, lines in the order they came;
// home after a failure. prescan: the job's parameters in prescan geometry.
StatusCode prepassScan(const DefectPrepassJob& job, const ScanJobParams& prescan, std::uint8_t* destination,
                       std::size_t capacity, const StopSignal* thread);

} // namespace pexora::scanlib
