// Read-back of the frame a restoration job stored at full resolution ("FullMaxImage"): the rows
// a later job of the same frame needs, cut to its window and brought to its resolution, read
// row by row from the work file in order and never rewound inside an image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

class WorkFiles;

struct ReadBackRatio {
    double ratio = 0;          // stored resolution / job resolution, in 1/256 steps
    std::uint8_t intPart = 0;
    std::uint8_t frac = 0;     // in 1/256
    std::uint8_t step = 0;     // the grid step in stored pixels
};

// The stored image: fullSize of the film format, 3 interleaved 16-bit samples a pixel.
struct StoredImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t resolution = 0;
    bool bottomUp = false;     // the model stores its frames bottom row first
};

// The restoration pass's request for its next rows.
struct StoredFrameRead {
    std::uint16_t* output = nullptr;    // rows of cropWidth pixels × 3 samples
    std::uint16_t* rowBuffer = nullptr; // room for three spans of stored pixels
    MemBlock gridTable{};               // one byte per grid position
    std::uint32_t rows = 0;             // rows wanted
    std::uint32_t firstRow = 0;         // first output row; 0 starts the image anew
    std::uint8_t channels = 3;
};

enum class ReadBackConverter { Copy, Average, Resample, ResampleCoarse };

// 0, 1 without the film format's sizes, or 2 for a ratio the read-back cannot follow: below 1 or
// 256 and above for every action, an integer part above 40 for a final scan.
StatusCode computeReadBackRatio(ActionCode action, const std::optional<ImageAbility>& ability,
                                std::int32_t resolution, ReadBackRatio& out);
ReadBackConverter chooseReadBackConverter(ActionCode action, const ReadBackRatio& ratio);
// The window's first stored pixel and row.
void storedWindowOrigin(const StoredImage& image, const ReadBackRatio& ratio, std::int32_t cropX, std::int32_t cropY,
                        std::int32_t cropWidth, std::int32_t cropHeight, std::int64_t& x0, std::int64_t& y0);

// The read-back of one job; keeps the position in the stored image between requests.
class StoredFrameReader {
public:
    // ability: of the job's film format, none when the device layer had none.
    StoredFrameReader(WorkFiles& files, ActionCode action, ScanJobParams& params,
                      const std::optional<ImageAbility>& ability, bool storedBottomUp);

    // The next rows: 0, 1 or 2 from the ratio, 21 when the stored image cannot be read.
    StatusCode read(StoredFrameRead& request);

private:
    struct Geometry;
    StatusCode copyRows(const Geometry& g, StoredFrameRead& r);
    StatusCode averageRows(const Geometry& g, StoredFrameRead& r);
    StatusCode resampleRows(const Geometry& g, StoredFrameRead& r, bool coarse);
    // Reads `pixels` pixels of stored row `row` (relative to y0) from pixel x0 into out.
    bool readRow(const Geometry& g, std::int64_t row, std::int64_t pixels, std::uint16_t* out);
    void markGridPositions(const Geometry& g, const MemBlock& grid) const;

    WorkFiles& files_;
    ActionCode action_;
    ScanJobParams& params_;
    std::optional<ImageAbility> ability_;
    bool bottomUp_;
    // The state of one image: reset when a request starts it anew.
    std::int64_t storedRow_ = 0;   // E, relative to the window's first row
    std::int64_t position_ = 0;    // byte position in the stored image
    std::int64_t rowsMade_ = 0;    // i
    // The resampling's stored rows brought to the output's columns, and which rows they are.
    std::vector<std::uint16_t> horizontal_;
    std::array<std::int64_t, 3> horizontalRow_{-1, -1, -1};
};

} // namespace pexora::scanlib
