// Colour matching of a scan job: the samples go from the scanner's own ICC profile into the output
// space the host chose, line by line and in place, through the colour library's one conversion.
// The conversion is reached through a small table of entry points, so that tests can record the
// calls; the scanner library fills it with the linked colour library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pexora/colour_records.h"
#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

class JobBuffers;
struct DeviceLayerApi;

struct ColourEngine {
    std::function<ColourStatus(const ConversionInit&)> init;
    std::function<ColourStatus(std::uint16_t* input, std::uint16_t* output)> exec;
    std::function<ColourStatus()> end;
    std::function<std::uint8_t()> inputChannels;
    std::function<std::uint8_t()> outputChannels;

    explicit operator bool() const { return init && exec && end && inputChannels && outputChannels; }
};

// The colour library's entry points of the table; empty when one is missing.
ColourEngine colourEngineOf(const DeviceLayerApi& api);

// The per-job state of the line conversion.
struct ColourLineContext {
    std::uint16_t* lineBuffer = nullptr;                 // one line of 3 × width samples
    std::array<const std::uint16_t*, 3> preTables{};     // 65536 entries each
    bool preTablesOn = false;                            // every sample passes its pre-table first
};

inline constexpr std::size_t kProfilePathChars = 256;

// The start record of a job and the path buffer its inPath points into.
struct ColourStart {
    ConversionInit init{};
    std::array<char, kProfilePathChars> profilePath{};
};

// Fills the start record for the job; false when the scanner has no profile path (no model
// folder, or a model type without a profile code).
bool buildColourStart(std::int32_t modelType, ActionCode action, const ScanJobParams& params, ColourStart& out);

StatusCode mapColourStatus(ColourStatus status);

// Starts the job's conversion: 0, 26 without a profile path or when the conversion does not
// take and give three channels (it is ended then), or the mapped status of a failed start.
StatusCode startColourConversion(const ColourEngine& engine, std::int32_t modelType, ActionCode action,
                                 const ScanJobParams& params);
// Converts lineCount lines of width RGB pixels (16-bit samples) in place; 0 or the mapped status
// of the first line that failed, the later lines left as they were.
StatusCode convertLines(const ColourEngine& engine, std::uint16_t* samples, const ColourLineContext& context,
                        std::uint32_t width, std::uint32_t lineCount);
StatusCode endColourConversion(const ColourEngine& engine);

// Start, convert the whole cropWidth × cropHeight image, end (the whole-image path). A negative
// film passes the pre-tables of JobBuffers slots 3-5; the line buffer is slot 10.
StatusCode convertImage(const ColourEngine& engine, std::int32_t modelType, ActionCode action,
                        const ScanJobParams& params, const JobBuffers& buffers, std::uint16_t* image);

} // namespace pexora::scanlib
