// The stages a block of scanned lines passes on its way to the host: the exposure gains of
// previews, the tone tables (or the reduction to 8 bits), the sharpening of scans above the base
// resolution, in whichever order the blocks of an image arrive, and the vertical flip of a block.
// Every stage works in place on the block buffer; 16-bit samples are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

using ChannelGains = std::array<double, 3>;
// Three 65536-entry tables indexed by the 16-bit sample, one per channel; null: none.
using ToneLuts = std::array<const std::uint16_t*, 3>;

// The exposure gains of a job's red, green, blue (or only grey) exposure values, 2 to the power
// of the film's corrected exposure; the model type picks the negative films' constants.
ChannelGains computeExposureGains(std::int32_t modelType, FilmModeCode filmType,
                                  const double exposure[4], bool aeArea);

// s = trunc(s × gain + 0.5), at most 65535.
void applyGain16(std::uint8_t* samples, std::size_t pixels, int channels, const ChannelGains& gains);

// Looks every sample up in its channel's table. eightBit: the high byte of the entry, packed
// from the start of the buffer. False (nothing changed) when a needed table is missing.
bool applyToneLut(std::uint8_t* samples, const ToneLuts& tables, std::size_t pixels, int channels,
                  bool eightBit);

// The gain folded into the lookup: entry trunc(s × gain + 0.5) (at most 65535) of the channel's
// table, or that index itself without a table. Always applied.
bool applyGainAndLut(std::uint8_t* samples, const ToneLuts& tables, std::size_t pixels, int channels,
                     bool eightBit, const ChannelGains& gains);

// Keeps the high byte of each of the count 16-bit samples, packed from the start.
void reduceTo8Bit(std::uint8_t* samples, std::size_t count);

// Swaps line k with line lines − 1 − k.
void flipBlockVertically(std::int32_t pixelsPerLine, std::int32_t lines, std::int32_t bytesPerPixel,
                         std::uint8_t* data);

// The 3 × 3 cross sharpening of bright pixels across the blocks of one image. The first block
// (firstLine 0) starts the image; each later block is reported one line earlier, because the
// last line of every block is held back until its lower neighbour has arrived.
class Sharpener {
public:
    struct Geometry {
        std::int32_t width = 0;        // pixels per line
        std::int32_t imageLines = 0;   // lines of the whole image
        int channels = 3;
        int bytesPerSample = 2;
        std::uint8_t strength = 0;     // k: trunc(50 / (fullRes − baseRes) × (res − baseRes))
    };

    // ring: three lines of scratch (the job buffer of the stage).
    Sharpener(const Geometry& geometry, std::uint8_t* ring);

    // Sharpens the block in place. lineCount and firstLine describe the block as received and
    // are updated to the lines it holds afterwards; capacity is the block's room in lines.
    // Returns true when the image's last line is left in tailLine() for a block of its own.
    bool sharpenBlock(std::uint8_t* block, std::int32_t& lineCount, std::int32_t& firstLine,
                      std::int32_t capacity);
    // The same for an image delivered bottom-up: its blocks arrive from the bottom of the image,
    // each holding its lines top first. The cross weighs the lines above and below alike, so such
    // a block is sharpened as a block of the image turned upside down and turned back: each later
    // block is reported one line later, its top line held back, and when true is returned the
    // image's first line waits in tailLine() for a block of its own.
    bool sharpenBlockFromBottom(std::uint8_t* block, std::int32_t& lineCount, std::int32_t& firstLine,
                                std::int32_t capacity);
    const std::uint8_t* tailLine() const { return ring_; }

    static std::uint8_t strengthFor(std::int32_t fullResolution, std::int32_t baseResolution,
                                    std::int32_t resolution);

private:
    std::size_t lineBytes() const;
    std::uint8_t* slot(int i) { return slots_[static_cast<std::size_t>(i)]; }
    void computeLine(std::uint8_t* out);
    void rotate();

    Geometry g_;
    std::uint8_t* ring_;
    std::array<std::uint8_t*, 3> slots_{};  // previous, current, next
    std::int32_t finished_ = 0;
    bool started_ = false;
};

} // namespace pexora::scanlib
