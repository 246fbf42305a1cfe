/*
 * Turns a scan request into the numbers the device layer needs. The window is settled first,
 * because the pass parameters copy crop and resolution exactly as they find them. Base gains,
 * focus position, exposure and tone tables then shape the pass, and one test decides whether the
 * device or the host makes the final 8-bit samples. The functions keep no state between calls;
 * facts about the device come in through JobFacts.
 */
#include "scanlib/core/jobs/image_pass.h"

#include <cmath>

#include "devicelayer/core/ratio_code.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {

namespace {

constexpr std::array<double, 3> kColourNegativeBase{1.5384615384615383, 3.3333333333333335, 5.0};
constexpr double kRawColourFactor = 0.9;
constexpr double kMatchedPositiveFactor = 1.6666666666666667;
constexpr double kPositiveFactor = 1.4285714285714286;

// Options whose stages the device may not be asked to replace with its own 8-bit tables.
constexpr std::uint32_t kStageOptions = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_ICE | SCAN_OPTION_ROC | SCAN_OPTION_GEM;

bool usesChannelGains(FilmFormatBit format, FilmModeCode type) {
    return (type & FILM_MODE_NO_GLASS) != 0 || format == FILM_FORMAT_UNIVERSAL_B || format == FILM_FORMAT_UNIVERSAL_A;
}

// Resolution counts as well: a zero crop with a resolution set is no whole frame, and
// completeJobWindow refuses it for its width of 0.
bool isWholeFrame(const ScanJobParams& p) {
    return p.cropX == 0 && p.cropY == 0 && p.cropWidth == 0 && p.cropHeight == 0 && p.resolution == 0;
}

void setWindow(ScanJobParams& p, const ImageSize& size) {
    p.cropX = 0;
    p.cropY = 0;
    p.cropWidth = size.width;
    p.cropHeight = size.height;
    p.resolution = size.resolution;
}

// Pixels of a full-size extent at a lower resolution of a final scan, by the reduction ratio the
// device layer builds its window with (its own rule, compiled in here as well). A plain
// proportion would refuse the whole frame where the device runs on the whole part alone:
// 2688 pixels at 2820 dpi hold 168 at 176 dpi (ratio 16), not 167. The resolution is checked
// to lie in 1..full before, so the ratio is never 0.
std::int64_t scaled(std::int32_t extent, std::int32_t resolution, std::int32_t fullResolution) {
    const devicelayer::RatioRecord ratio = devicelayer::MakeRatioCode(
        BASE_SCAN_FINAL, static_cast<std::uint16_t>(resolution), static_cast<std::uint16_t>(fullResolution));
    return static_cast<std::int64_t>(std::floor(extent / ratio.ratio));
}

int channelCount(FilmModeCode type) { return isColourFilm(type) ? 3 : 1; }

} // namespace

// Prescan and index scans overwrite whatever crop the caller sent; only a final scan with its own
// crop is checked against the frame. On a refusal in that branch the parameters are left as they
// came.
StatusCode completeJobWindow(ActionCode action, ScanJobParams& p, const ImageAbility& a) {
    if (action == ACTION_PRESCAN) {
        setWindow(p, a.prescanSize);
    } else if (action == ACTION_INDEX_SCAN) {
        setWindow(p, a.indexSize);
    } else if (isWholeFrame(p)) {
        setWindow(p, a.fullSize);
    } else {
        const std::int32_t full = a.fullSize.resolution;
        if (p.resolution <= 0 || p.resolution > full) return STATUS_BAD_PARAMETER;
        if (p.cropX < 0 || p.cropY < 0 || p.cropWidth <= 0 || p.cropHeight <= 0) return STATUS_BAD_PARAMETER;
        // The sum is formed in 64 bits, since a large cropX plus cropWidth could overflow 32 bits
        // and slip past the limit. With a scaled width of 168, a crop at 100 may be 68 wide but
        // not 69.
        if (std::int64_t{p.cropX} + p.cropWidth > scaled(a.fullSize.width, p.resolution, full) ||
            std::int64_t{p.cropY} + p.cropHeight > scaled(a.fullSize.height, p.resolution, full))
            return STATUS_BAD_PARAMETER;
    }
    // This also catches a size from the ability record that is zero or negative, which the
    // branches above copy unchecked.
    return p.cropWidth > 0 && p.cropHeight > 0 && p.resolution > 0 ? STATUS_OK : STATUS_BAD_PARAMETER;
}

// Gains multiply up from 1.0: first the device's channel gains where the format or film type uses
// them, then a factor for the film. With a channel gain of 1.2, a positive film under colour
// matching gets 1.2 * 1.6667, about 2.0.
std::array<double, 3> jobBaseGains(const JobFacts& facts, FilmFormatBit format, FilmModeCode type, bool colourMatching) {
    std::array<double, 3> out{1.0, 1.0, 1.0};
    if (usesChannelGains(format, type))
        for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(c)] = facts.ext.channelGains[c];
    double factor = 1.0;
    if (isNegativeFilm(type)) {
        if (isColourFilm(type))
            for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(c)] *= kColourNegativeBase[static_cast<std::size_t>(c)];
        // Negatives leave here, so the positive factors below never reach them; a negative that is
        // not colour keeps just the channel gains.
        return out;
    }
    if (type == FILM_MODE_COLOUR_RAW) factor = kRawColourFactor;
    else if (type == FILM_MODE_MICROSCOPE || type == FILM_MODE_ELECTRON_MICROSCOPE) factor = 1.0;
    else factor = colourMatching ? kMatchedPositiveFactor : kPositiveFactor;
    for (double& v : out) v *= factor;
    return out;
}

// All conditions must hold together. One option from kStageOptions, a preview or a 2-byte job is
// enough to have the pass deliver 16-bit samples instead.
bool deviceDeliversFinal8Bit(const JobFacts& facts, ActionCode action, const ScanJobParams& p) {
    return facts.ext.modelFlags[1] != 0 && action == ACTION_SCAN && p.bytesPerSample != 2 &&
           (p.options & kStageOptions) == 0 && p.filmType != FILM_MODE_COLOUR_RAW && p.isPreview == 0;
}

BaseScanParams makeImagePassParams(const JobFacts& facts, ActionCode action, const ScanJobParams& p,
                                   std::int16_t focusPosition, const std::array<double, 4>& exposure,
                                   const std::array<ChannelTable, 3>* tables) {
    BaseScanParams b{};
    b.filmFormat = p.filmFormat;
    b.filmType = p.filmType;
    b.frameNumber = static_cast<std::uint16_t>(p.frameNumber);
    const bool eightBit = deviceDeliversFinal8Bit(facts, action, p);
    // The sample size of the pass is not that of the job: an 8-bit job is still read with 2 bytes
    // a sample unless the device finishes it.
    b.bytesPerSample = eightBit ? 1 : 2;
    b.jobReserved = p.reserved;
    // Multi-sampling applies to final scans alone; a prescan or index scan with the option set
    // still takes one sample.
    const bool multi = (p.options & SCAN_OPTION_MULTI_SAMPLE) && action == ACTION_SCAN;
    b.sampleCount = multi ? p.sampleCount : 1;
    if (eightBit) {
        for (int c = 0; c < 3; ++c) {
            // Tables are passed on in the 8-bit case only. A null tables pointer gives empty
            // records, and wideEntries is cleared just for a channel that has a table.
            b.channelLut[c] = tables ? (*tables)[static_cast<std::size_t>(c)] : ChannelTable{};
            if (b.channelLut[c].table) b.channelLut[c].wideEntries = 0;
            b.exposure[c] = exposure[static_cast<std::size_t>(c)];
        }
        b.exposure[3] = 0.0;
    } else {
        for (int c = 0; c < 4; ++c) b.exposure[c] = exposure[static_cast<std::size_t>(c)];
    }
    const int channels = jobChannelCount(JobView{action, p});
    b.scanKind = channels == 4 ? SCAN_KIND_COLOUR_INFRARED : channels == 3 ? SCAN_KIND_COLOUR : SCAN_KIND_MONO;
    b.focusPosition = focusPosition;
    b.scanType = action == ACTION_INDEX_SCAN ? BASE_SCAN_INDEX : action == ACTION_PRESCAN ? BASE_SCAN_PRESCAN : BASE_SCAN_FINAL;
    // The completed job window: the crop at its resolution (the format's size for previews).
    b.windowX = p.cropX;
    b.windowY = p.cropY;
    b.pixelsPerLine = p.cropWidth;
    b.lineCount = p.cropHeight;
    b.resolution = p.resolution;
    b.reserved = 0;
    return b;
}

bool needsSharpening(const JobFacts& facts, const ScanJobParams& p) {
    // The model flag must be set and the resolution strictly above the measuring one; a job at
    // exactly that resolution is not sharpened.
    return facts.ext.modelFlags[4] != 0 &&
           static_cast<std::uint16_t>(p.resolution) > static_cast<std::uint16_t>(facts.ability.measureSize.resolution);
}

Sharpener::Geometry sharpeningGeometry(const JobFacts& facts, const ScanJobParams& p) {
    Sharpener::Geometry g;
    g.width = p.cropWidth;
    g.imageLines = p.cropHeight;
    g.channels = channelCount(p.filmType);
    // Any sample size other than 1 is treated as 2 bytes.
    g.bytesPerSample = p.bytesPerSample == 1 ? 1 : 2;
    g.strength = Sharpener::strengthFor(facts.ability.fullSize.resolution, facts.ability.measureSize.resolution,
                                        p.resolution);
    return g;
}

} // namespace pexora::scanlib
