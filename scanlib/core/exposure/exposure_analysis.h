// The exposure analysis of a prescan: per-channel exposure factors that bring the brightest part
// of the measuring window to full scale, and for negatives the levels and tone parameters from
// which the negative curves invert the film. Plain computations on the caller's data: no device
// access and no state kept between calls.
#pragma once

#include <array>
#include <cstdint>

#include "pexora/scanlib_records.h"
#include "scanlib/core/exposure/exposure_record.h"

namespace pexora::scanlib {

struct ExposureAnalysisInput {
    FilmModeCode filmType = 0;                  // without the no-glass bit
    std::array<ChannelView, 3> imageViews{};    // red, green, blue (one view for monochrome)
    std::array<ChannelView, 3> levelViews{};    // the level line
    std::array<ChannelView, 3> profileViews{};  // the profile line
    ExposureWindow window;
    std::uint8_t perChannel = 0;                // colour positive: a factor per channel
    std::int32_t modelType = 0;
};

// 0, or -1 for a window below 32 x 32 or outside the image, a level view without data, a whole
// image below 9 blocks either way, a film type other than 5, 6 and 10, or a colour negative whose
// views differ in size or whose model has no grey window.
std::int32_t analyzePrescanExposure(const ExposureAnalysisInput& input, ExposureRecord& result);

// The parts of the analysis, for tests.
namespace analysis {

struct WindowStats {
    std::array<std::uint16_t, 3> minBlock{};
    std::array<std::uint16_t, 3> peak{};
    std::array<std::array<std::int32_t, 2>, 3> brightest{};  // {x, y} of the brightest block
};

struct Histograms {
    std::array<std::array<std::uint32_t, 256>, 3> counts{}, ascending{}, descending{};
};

struct Statistics {
    std::array<std::array<std::uint32_t, 256>, 3> histogram{}, greyHistogram{}, greyCumulative{}, cumulative{},
        cumulativeFromTop{};
    std::array<std::uint16_t, 3> mode{}, drop{}, low1{}, low5{}, high1{}, high5{}, high15{}, grey1{}, grey5{};
    std::array<std::uint32_t, 3> modeSum{}, lowBand{};
    std::array<std::uint32_t, 3> meanAll{}, meanLowHalf{}, meanFromDrop{}, meanDropToMid{}, centreMean{}, outerMean{};
    std::array<std::int16_t, 3> greyShift{};
    std::uint32_t greyCount = 0, pixelCount = 0, validCount = 0;
    double similarity = 0.0;
};

bool isColourExposureType(FilmModeCode filmType);
std::int32_t measureWindowBlocks(WindowStats& out, FilmModeCode filmType, const ChannelView* image, std::uint32_t x,
                                 std::uint32_t y, std::uint32_t width, std::uint32_t height);
std::int32_t levelOffsets(std::array<std::uint16_t, 3>& out, FilmModeCode filmType, const ChannelView* line);
void profileRatios(std::array<double, 3>& out, FilmModeCode filmType, const ChannelView* line, const WindowStats& stats);
std::int32_t midBandLevel(std::array<std::uint32_t, 3>& out, FilmModeCode filmType, const ChannelView* image,
                          std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                          const WindowStats& stats);
void negativeHistograms(const ChannelView* image, std::array<double, 3>& densities, Histograms& h);
double lowEndSimilarity(const Histograms& h);
double highEndSimilarity(const Histograms& h);  // -999.0: unavailable
std::int32_t gatherNegativeStatistics(Statistics& s, const ChannelView* image, const std::array<double, 3>& factors,
                                      std::int32_t modelType);
void greyBalanceShifts(Statistics& s);
double modePeakStrength(const Statistics& s, const std::array<std::uint32_t, 3>& thresholds);
void deriveToneRecords(const Statistics& s, std::array<ToneRecord, 3>& tones, const ChannelView* image,
                       const ExposureWindow& window, const std::array<double, 3>& factors);

} // namespace analysis

} // namespace pexora::scanlib
