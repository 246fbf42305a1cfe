/*
 * Computes the pass geometry shared by the SCSI models, steered by the constants in d_. GetRatio
 * chooses between the two optical paths of the medium formats, and nearly everything else follows
 * from its result. A window is made in two steps: PassGeometryOf checks the request and finds
 * width and length, then OpenWindow adds the frame and window origins, asked from the concrete
 * profile, and converts to device lines. The model's BuildWindow finishes the header afterwards.
 */
#include "devicelayer/core/profiles/scsi_profile.h"

#include <algorithm>
#include <cmath>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/model_tables.h"

namespace pexora::devicelayer {

std::int32_t ScsiProfile::GetImageAbility(std::uint32_t format, ImageAbility* out) const {
    return FillImageAbility(d_.modelType, format, out);
}

// Frames count from 1: on a strip, 1 and 2 give position 1, 3 and 4 give position 2.
std::int16_t ScsiProfile::FramePosition(std::int32_t frame, HolderKind holder) const {
    // A strip holder carries two frames per carriage position.
    return static_cast<std::int16_t>(holder == HOLDER_STRIP ? (frame + 1) / 2 : frame);
}

// With model 3 a medium format at 1128 stays on the base of 1128, while anything above it switches
// to 2820 and marks the high-resolution path. Other formats use the main base and never set the
// mark.
RatioRecord ScsiProfile::GetRatio(std::int32_t scanType, std::int32_t resolution, std::uint32_t format) const {
    std::uint16_t base = d_.baseResolution;
    bool highRes = false;
    if (IsMediumFormat(format)) {
        // Medium formats run on their own lower-resolution optical path unless more is asked.
        if (static_cast<std::uint16_t>(resolution) > d_.mediumBaseResolution) highRes = true;
        else base = d_.mediumBaseResolution;
    }
    RatioRecord r = MakeRatioCode(scanType, static_cast<std::uint16_t>(resolution), base);
    r.highResPath = highRes ? 1 : 0;
    return r;
}

// On the ordinary path this is the requested pixel count. On the high-resolution path it is the
// count before interpolation, with 3 pixels to spare: 1000 pixels at ratio 1 and factor 0.4 give
// 403, and never more than the measure width.
std::int32_t ScsiProfile::GetDeviceLinePixels(const BaseScanParams& p) const {
    const RatioRecord r = GetRatio(p.scanType, p.resolution, static_cast<std::uint32_t>(p.filmFormat));
    if (!r.highResPath) return p.pixelsPerLine;
    const FormatSizes* sizes = FindFormatSizes(d_.modelType, static_cast<std::uint32_t>(p.filmFormat));
    // An unknown format gives a limit of 0 and so no pixels; PassGeometryOf refuses that format
    // later.
    const std::int64_t limit = sizes ? sizes->measure.width : 0;
    const std::int64_t pixels = 3 + static_cast<std::int64_t>(std::trunc(d_.highResFactor * r.ratio * p.pixelsPerLine));
    return static_cast<std::int32_t>(std::min(pixels, limit));
}

// Reads the state that NextPositionState left after the previous pass. State 2 runs backward,
// state 3 depends on the model and on an odd strip frame, all others run forward.
std::int32_t ScsiProfile::ScanDirection(const BaseScanParams& p, HolderKind holder, std::int32_t state) const {
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) return 0;
    const bool oddStripFrame = holder == HOLDER_STRIP && (p.frameNumber & 1) != 0;
    switch (state) {
    case 2: return 1;
    case 3: return oddStripFrame ? d_.stateThreeOddStripDirection : d_.stateThreeDirection;
    default: return 0;
    }
}

// A subsample of 2 with the units of model 3 gives 30 for a low-resolution medium format and 12
// otherwise.
std::uint8_t ScsiProfile::GetLineGap(const BaseScanParams& p) const {
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    const RatioRecord r = GetRatio(p.scanType, p.resolution, format);
    const std::uint8_t s = SubsampleFactor(r, p.scanType);
    const bool lowResMedium = IsMediumFormat(format) && !r.highResPath;
    return static_cast<std::uint8_t>(s * (lowResMedium ? d_.lineGapUnitMedium : d_.lineGapUnit));
}

void ScsiProfile::GetExtInfo(std::span<const std::uint8_t> baseData, ScannerExtInfo* out) const {
    FillExtInfo(d_.modelType, baseData, out);
}

// Mirrors the window across the line: x is the measure width minus the far edge of the window. At
// ratio 1 on a width of 2688, 1000 pixels from windowX 500 end at 1500, so x is 1188. A far edge
// beyond the width gives 0, not a negative x.
ScsiProfile::OriginBasis ScsiProfile::WindowOriginBasis(std::uint32_t format, const RatioRecord& r,
                                                        const BaseScanParams& p) const {
    OriginBasis o;
    const FormatSizes* sizes = FindFormatSizes(d_.modelType, format);
    if (!sizes) return o;
    const std::int64_t m = sizes->measure.width;
    const double f = d_.highResFactor;
    std::int64_t h;
    if (r.highResPath) {
        // Has to agree with the pixel count in GetDeviceLinePixels, including the 3 spare pixels
        // and the cap, or the window and its mirrored origin drift apart.
        const std::int64_t e = std::min<std::int64_t>(m, 3 + static_cast<std::int64_t>(std::floor(f * r.ratio * p.pixelsPerLine)));
        h = e + static_cast<std::int64_t>(std::floor(f * r.ratio * p.windowX));
    } else {
        h = static_cast<std::int64_t>(std::ceil(r.ratio * (static_cast<double>(p.pixelsPerLine) + p.windowX)));
    }
    o.measureWidth = static_cast<std::int32_t>(m);
    o.x = h > m ? 0 : static_cast<std::int32_t>(m - h);
    // Only the low-resolution medium path counts its lines in measure units; the others are
    // limited by the full height.
    const bool fullHeight = format == FORMAT_35MM || format == FORMAT_APS || format == FORMAT_UNIVERSAL_B || r.highResPath;
    o.heightLimit = fullHeight ? sizes->full.height : sizes->measure.height;
    return o;
}

bool ScsiProfile::WindowIsScannable(const BaseScanParams& p) {
    return p.pixelsPerLine > 0 && p.lineCount > 0 && p.resolution > 0;
}

std::optional<ScsiProfile::PassGeometry> ScsiProfile::PassGeometryOf(const BaseScanParams& p, std::int64_t t,
                                                                      bool roundWidthUp) const {
    if (!WindowIsScannable(p)) return std::nullopt;
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    if (!FindFormatSizes(d_.modelType, format)) return std::nullopt;

    PassGeometry g;
    g.ratio = GetRatio(p.scanType, p.resolution, format);
    // Below 1:1 (a resolution above the optical one) the device cannot subsample.
    if (g.ratio.whole < 1) return std::nullopt;
    g.subsample = SubsampleFactor(g.ratio, p.scanType);
    g.highRes = g.ratio.highResPath != 0;
    g.lowResMedium = IsMediumFormat(format) && !g.highRes;

    // Device pixels that yield exactly t output pixels after the device's own reduction. With a
    // code of at least 256 each step changes the output count by at most one, so this ends.
    const std::int64_t code = g.highRes ? 256 : g.ratio.whole * 256 + g.ratio.fraction;
    // On the high-resolution path t already counts device pixels, so the reduction is 1:1 and the
    // width equals t.
    const double factor = g.highRes ? 1.0 : g.ratio.ratio;
    auto outputPixels = [&](std::int64_t w) {
        return roundWidthUp ? (w * 256 + code - 1) / code : w * 256 / code;
    };
    // The first guess can be a pixel off through rounding. With ratio 2.5 (code 640) and t = 101,
    // 252 pixels yield only 100 when rounding down, so the loop goes to 253, which yields 101.
    std::int64_t width = static_cast<std::int64_t>(std::floor(factor * static_cast<double>(t)));
    for (std::int64_t v = outputPixels(width); v != t; v = outputPixels(width)) width += v < t ? 1 : -1;
    g.width = width;

    const double ratio = g.ratio.ratio;
    const std::int64_t s = g.subsample;
    std::int64_t length = static_cast<std::int64_t>(std::floor(ratio * p.lineCount));
    // With a fractional ratio the length becomes a whole number of subsample steps, with spare
    // steps at the end. Ratio 2.5, 100 lines and s = 2 give 2 * (123 + 2) = 250; the next test
    // adds another 2.
    if (g.ratio.fraction != 0)
        length = s * (static_cast<std::int64_t>(std::floor(ratio * (p.lineCount - 1) / static_cast<double>(s))) + 2);
    if (ratio > 2.0 && ratio != 4.0 && ratio != 8.0 && ratio != 16.0) length += s;
    g.length = length;
    return g;
}

// Works in lines first and multiplies by the line unit at the end, so every addition to position
// or length must come before that. Returns nullopt when the profile has no origin for the format.
std::optional<WindowHeader> ScsiProfile::OpenWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                                    const PassGeometry& g, std::uint8_t bitsPerPixel,
                                                    Point& frameOrigin) const {
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    const bool colour = IsColourFilm(p.filmType);
    WindowHeader h;
    h.descriptorLength = d_.descriptorLength;
    switch (p.scanKind) {
    case SCAN_KIND_COLOUR:
    case SCAN_KIND_COLOUR_INFRARED: h.composition = kCompositionColour; break;
    case SCAN_KIND_MONO:
    case SCAN_KIND_MONO_INFRARED: h.composition = kCompositionSingle; break;
    case SCAN_KIND_REFERENCE_LINE:
    case SCAN_KIND_REFERENCE_LEVELS: h.composition = colour ? kCompositionColour : kCompositionSingle; break;
    default: break;
    }
    h.bitsPerPixel = bitsPerPixel;
    h.bitOrdering = direction == 1 ? kBitOrderingBackwards : 0;
    h.focusPosition = p.focusPosition;
    h.ratioWhole = g.highRes ? 1 : g.ratio.whole;
    h.ratioFraction = g.highRes ? 0 : g.ratio.fraction;
    h.averagingStep = g.subsample;
    h.width = g.width;
    h.length = g.length;

    Point o;
    if (GetFrameOrigin(format, p.filmType, p.frameNumber, holder, o) != 0) return std::nullopt;
    // The caller receives the origin before the high-resolution scaling below.
    frameOrigin = o;
    if (g.highRes) o.y = static_cast<std::int32_t>(std::floor(o.y * d_.highResOriginScale));
    const Point w = GetWindowOrigin(format, g.ratio, p);
    h.upperLeftX = static_cast<std::int64_t>(o.x) + w.x;
    h.upperLeftY = static_cast<std::int64_t>(o.y) + w.y;

    // Room for the lag between the colour rows, or for the single row of other film.
    const std::int64_t colourLag = 2 * (g.highRes ? d_.highResColourLag : 8);
    // For colour film this adds 16 lines, or twice highResColourLag on the high-resolution path.
    // Other film keeps its length and starts that much later instead.
    if (colour) h.length += colourLag;
    else h.upperLeftY += colourLag;

    const std::int64_t unit = g.lowResMedium ? d_.lineGapUnitMedium : d_.lineGapUnit;
    // Tested after the lag was added and before the multiplication. A single line keeps its length
    // of 1, though its start is still converted.
    const bool singleLine = h.length == 1;
    h.upperLeftY *= unit;
    if (!singleLine) h.length *= unit;
    // The product is stored in one byte, so it has to stay within 255: 16 × 15 = 240 fits.
    if (!singleLine || d_.scalesStepOfSingleLine) h.averagingStep = static_cast<std::uint8_t>(h.averagingStep * unit);
    return h;
}

// Has to run after OpenWindow, as it undoes the scaled step and the ratio set there. Position and
// width stay, so the line lies where the pass would have begun.
void ScsiProfile::MakeFocusLine(WindowHeader& h) {
    h.length = 1;
    h.bitOrdering = 0;
    h.ratioWhole = 1;
    h.ratioFraction = 0;
    h.averagingStep = 1;
    h.byte53 = 0;
}

// Words hold the time minus one, hence the +1 and -1 here and in the arithmetic of the callers:
// base 999 with factor 1.5 gives 1499. Results below zero become 0, for example base 0 with factor
// 0.5.
std::int64_t ExposureWord(std::uint16_t base, double factor) {
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((base + 1.0) * factor - 1.0)));
}

} // namespace pexora::devicelayer
