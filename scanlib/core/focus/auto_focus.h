// Auto focus of a scan job: strips of 256 pixels scanned at the job's focus point for a sequence
// of focus positions, the position whose strip shows the most detail kept and cached per frame in
// the model data. The strips are exposed by one calibration strip first. The focus check drives
// the same strips by hand (see ScanJobController).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"
#include "platform/clock.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib {

class ProgressGate;
struct ModelData;

inline constexpr std::uint32_t kStripPixels = 256;

// What the focus routines use of the session.
struct FocusContext {
    std::int32_t index = 0;
    std::int32_t modelType = 0;
    const DeviceLayerApi* device = nullptr;
    ModelData* modelData = nullptr;
    ProgressGate* progress = nullptr;  // where progress-only records of a strip scan go
    platform::Clock* clock = nullptr;
};

// Where a strip is scanned: x and y in full-size pixels (both 0: the middle of the frame).
struct StripRecord {
    FilmFormatBit filmFormat = FILM_FORMAT_35MM;
    FilmModeCode filmType = FILM_MODE_AUTO;
    std::int16_t frameNumber = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One strip into buffer (its high bytes, red, green, blue interleaved): 0, the base scan's
// status, or 1 when the strip did not arrive whole.
StatusCode stripScan(const FocusContext& ctx, const MemBlock& buffer, const StripRecord& strip, std::uint32_t pixels,
                     const std::array<double, 4>& exposure, std::int16_t focusPosition, std::uint8_t sampleCount);

// The exposure of the strips: the film's base gains, scaled so that the brightest sample of a
// strip at focus 0 comes to half scale.
StatusCode stripCalibrate(const FocusContext& ctx, const MemBlock& buffer, const StripRecord& strip,
                          std::array<double, 4>& exposure, std::uint8_t sampleCount);

// The focus position of the job (its focus point, format, film and frame): the frame's cached
// one with focusMode 1, else a coarse and a fine sweep; the optics are home afterwards. A failing
// strip ends it at once with the strip's status, the optics where they are and the cache as it was.
StatusCode autoFocus(const FocusContext& ctx, const ScanJobParams& job, const MemBlock& buffer, std::int16_t& result);
// The single sweep of model 3's format 256, which stops early once a peak is clearly behind it.
StatusCode autoFocusFine(const FocusContext& ctx, const ScanJobParams& job, const MemBlock& buffer,
                         std::int16_t& result);

// The focus cache of the model data; frames outside the cacheable range have none.
std::optional<std::int16_t> cachedFocus(const ModelData& data, const ScanJobParams& job);
void storeFocus(ModelData& data, const ScanJobParams& job, std::int16_t position);
// The frame's position, valid or not (0 for a frame without a slot).
std::int16_t frameFocus(const ModelData& data, const ScanJobParams& job);

// The best position of a sweep: the first strip of the largest measure (a measure of 0 never wins).
struct SweepBest {
    std::uint32_t measure = 0;
    std::int16_t position = 0;
    void offer(std::uint32_t m, std::int16_t p) {
        if (m > measure) measure = m, position = p;
    }
};

// The fine sweep's window, lo..hi: 25 on either side of the coarse best, moved to lie inside
// the sweep range.
struct FineWindow {
    int lo = 0;
    int hi = 0;
};
FineWindow fineWindow(std::int16_t coarseBest);

// The detail measure of the strip in buffer.
std::uint32_t stripMeasure(const MemBlock& buffer);

} // namespace pexora::scanlib
