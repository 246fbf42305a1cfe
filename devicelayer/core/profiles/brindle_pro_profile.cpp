/*
 * Turns the parameters of a scan pass into what a scanner of model type 8 needs: position states,
 * channel order, frame origins, read masks and, above all, the window data. BuildWindow is the
 * centre: it derives exposure words from the base values, sets the sampling codes and passes the
 * resulting line time to BrindleProMotion for the carriage settings. Gain that the exposure cap
 * cuts off leaves through exposureOut. The constant model data goes to the ScsiProfile
 * constructor, and the class adds no fields of its own.
 */
#include "devicelayer/core/profiles/brindle_pro_profile.h"

#include <algorithm>
#include <cmath>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/model_tables.h"
#include "devicelayer/core/scsi_base_data.h"

namespace pexora::devicelayer {

namespace {

// As FilmFormat bits, 447 holds each format but FORMAT_APS, which GetFrameOrigin refuses as well.
// The model type 8 is repeated as a literal in the FindFormatSizes calls and must change with
// them.
const ScsiModelData kBrindlePro{
    .modelType = 8,
    .filmFormats = 447,
    .buffers = {{85'536, 63'361, 171'072, 342'144, 85'536, 85'536, 0}, 85'536},
    .modelFolder = "PQ_BrindlePRO",
    .channelCount = 4,
    .reference = {2, 4728, 7128},
    .referenceDataTypes = {0x00, 0x01, 0x81, 0x82, 0x83, 0x84, 0x99},
    .referenceQualifiers = {4, 9, 0, 1, 4},
    .windowLength = 100,
    .linesFollowDirection = true,
    .mirrorsLines = true,
    .runsPreScanStep = true,
    .lineGapFactor = 1.5,
    .lockFocusValue = 430,
    .usesDirectScan = true,
    .interpolationWidth = 4,
    .endsReadAheadEarly = true,
    .readsReferenceBeforePreviews = false,
    .baseResolution = 4800,
    .mediumBaseResolution = 3200,
    .highResFactor = 2.0 / 3.0,
    .lineGapUnitMedium = 3,
    .lineGapUnit = 2,
    .stateThreeOddStripDirection = 0,
    .stateThreeDirection = 1,
    .descriptorLength = 92,
    .highResOriginScale = 1.5,
    .highResColourLag = 12,
    .scalesStepOfSingleLine = false,
};

constexpr std::array<double, 3> kNegativeBalance{1.56, 1.74, 2.93};
constexpr std::int64_t kExposureLimit = 4095;
constexpr std::int64_t kPreviewExposureLimit = 832;
constexpr std::int64_t kInfraredExposureOffset = 1840;

// Finds the exposure cap for a final scan of negative film: each channel's word is divided by its
// balance and the largest result wins. Three words of 2999 give 1170, 1093 and 762, so the cap is
// 1170. Monochrome returns 4095, which equals kExposureLimit and so tightens nothing.
std::int64_t negativeBalance(const std::array<std::uint16_t, 4>& b, const double* x, bool colour) {
    if (!colour) return 0xFFF;
    std::int64_t largest = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t s = ExposureWord(b[i], x[i]);
        // Both forms agree at s = 4095, so the divisor does not jump where the second takes over.
        const double e = s < 4096 ? kNegativeBalance[i] + 1.0 : (s + 1.0) / 4096.0 + kNegativeBalance[i];
        const std::int64_t balanced = static_cast<std::int64_t>(std::floor((s + 1.0) / e - 1.0));
        if (i == 0 || balanced > largest) largest = balanced;
    }
    return std::max<std::int64_t>(0, largest);
}

} // namespace

// Starts from the defaults of MotionSettings; a branch that sets only some fields leaves the
// others at those. T is the line time from BuildWindow, and steps other than 1, 2, 4 and 8 take
// the default cases.
MotionSettings BrindleProMotion(bool infraredPrescan, bool lowResMedium, bool infraredOrSamples, std::uint8_t s,
                                double T) {
    MotionSettings m;
    if (infraredPrescan) {
        m.settle = 0.6; m.speed = 0.6; m.mode = 0; m.acceleration = 0;
        return m;
    }
    auto plain = [&m](double settle, double speed) {
        m.settle = settle; m.speed = speed; m.mode = 0; m.acceleration = 0;
    };
    if (lowResMedium) {
        if (infraredOrSamples) {
            switch (s) {
            case 2: m.mode = 1; m.speed = 1.2; m.acceleration = 2; m.settle = T >= 4 ? 3 : 7.4 - T; break;
            // Only the settle time changes here: T = 5 gives 3, while from T = 8 on the default
            // 0.2 holds.
            case 4: if (T < 8) m.settle = 8 - T; break;
            case 8: if (T < 5) m.settle = 5 - T; break;
            case 1: plain(T >= 9 ? 2 : 11 - T, 2); break;
            default: break;
            }
        } else {
            switch (s) {
            case 2:
                if (T < 12) plain(2, 2);
                else if (T >= 14) { m.mode = 1; m.settle = 7.4; m.speed = 1.2; m.acceleration = 2; }
                else plain(2.4, 2.4);
                break;
            case 4: m.settle = 8; break;
            case 8: m.settle = 6; break;
            case 1: if (T >= 8) plain(5, 2); else plain(3, 3); break;
            default: break;
            }
        }
        return m;
    }
    // 35 mm, APS, the long strip and the full-resolution path: mode and acceleration end at 0
    // except where the slowest subsampling lets the carriage run in mode 2.
    auto mode2 = [&m](double settle) { m.mode = 2; m.speed = 1.0; m.acceleration = 1.5; m.settle = settle; };
    if (infraredOrSamples) {
        switch (s) {
        case 2: plain(T >= 4 ? 4 : 8 - T, 2); break;
        case 4: plain(T >= 10 ? 0.2 : 10 - T, 2); break;
        case 8: if (T >= 6) mode2(0.2); else plain(6 - T, 2); break;
        case 1: plain(T >= 8 ? 4 : 12 - T, 3); break;
        default: m.mode = 0; m.acceleration = 0; break;
        }
    } else {
        // The closing else of each chain takes the band just below the upper limit; for s = 2 that
        // is T from 9 up to 12.
        switch (s) {
        case 2:
            if (T < 8) plain(2, 2);
            else if (T < 9) plain(2.4, 2.4);
            else if (T >= 12) plain(8, 2);
            else plain(3, 3);
            break;
        case 4:
            if (T < 16) plain(2, 2);
            else if (T < 19) plain(2.4, 2.4);
            else if (T >= 22) plain(10, 2);
            else plain(2.8, 2.8);
            break;
        case 8: mode2(6); break;
        case 1:
            if (T < 6) plain(3, 3);
            else if (T < 7) plain(3.6, 3.6);
            else if (T < 8) plain(5.6, 2.4);
            else if (T >= 9) plain(7, 3);
            else plain(6.6, 2.4);
            break;
        default: m.mode = 0; m.acceleration = 0; break;
        }
    }
    return m;
}

BrindleProProfile::BrindleProProfile() : ScsiProfile(kBrindlePro) {}

// Steps through the position states by holder. A strip alternates between 3 and 2 on odd frames
// and between 3 and 1 on even ones; other holders alternate between 1 and 2. The focus strip leads
// to 4, which later passes in the accepted range of scan types keep.
std::int32_t BrindleProProfile::NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const {
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) return 4;
    if (p.scanType < BASE_SCAN_FINAL || p.scanType > BASE_SCAN_FOCUS_STRIP) return 1;
    const bool strip = holder == HOLDER_STRIP;
    const bool odd = (p.frameNumber & 1) != 0;
    if (state >= 4) return 4;
    switch (state) {
    case 2: return strip ? 3 : 1;
    case 3: return strip && odd ? 2 : 1;
    default: return strip ? 3 : 2;
    }
}

// Writes only the entries that the pass uses: 0 and 3 for monochrome, 0 to 2 for the focus strip.
// The rest, and the whole layout for other scan kinds, keep what the caller put in.
void BrindleProProfile::GetChannelLayout(const BaseScanParams& p, std::int32_t direction, ChannelLayout& layout) const {
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) {
        layout.order[0] = 0; layout.order[1] = 1; layout.order[2] = 2;
        layout.delay[0] = 0; layout.delay[1] = 0; layout.delay[2] = 0;
    } else if (p.scanKind == SCAN_KIND_MONO || p.scanKind == SCAN_KIND_MONO_INFRARED) {
        layout.order[0] = 0; layout.order[3] = 1;
        layout.delay[0] = 0; layout.delay[3] = 0;
    } else if (p.scanKind == SCAN_KIND_COLOUR || p.scanKind == SCAN_KIND_COLOUR_INFRARED) {
        layout.order = {0, 1, 2, 3};
        layout.delay = direction == 1 ? std::array<std::uint8_t, 4>{0, 1, 2, 0} : std::array<std::uint8_t, 4>{2, 1, 0, 2};
    }
}

// A 35 mm frame in a holder other than strip or slide returns 0 with origin unchanged, so origin
// must hold a value beforehand.
std::int32_t BrindleProProfile::GetFrameOrigin(std::uint32_t format, std::int32_t, std::int32_t frame,
                                               HolderKind holder, Point& origin) const {
    switch (format) {
    case FORMAT_35MM:
        if (holder == HOLDER_STRIP) origin = {1267, (frame & 1) ? 9158 : 1977};
        else if (holder == HOLDER_SLIDE) origin = {1267, frame == 1 ? 6984 : 1977};
        return 0;
    case FORMAT_645: case FORMAT_66: case FORMAT_67: case FORMAT_68: case FORMAT_69: case FORMAT_UNIVERSAL_A:
        origin = {67, 1272};
        return 0;
    case FORMAT_UNIVERSAL_B: origin = {1267, 1907}; return 0;
    default: return -1;
    }
}

std::uint16_t BrindleProProfile::GetReadMask(const BaseScanParams& p, std::int32_t state) const {
    const bool preview = p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX;
    switch (p.scanKind) {
    case SCAN_KIND_COLOUR:
        if (p.scanType == BASE_SCAN_FOCUS_STRIP) return state != 0 ? 0x7F00 : 0xFF00;
        return preview ? 0x8F00 : 0xFF00;
    case SCAN_KIND_COLOUR_INFRARED: return preview ? 0x8F00 : 0xFF00;
    case SCAN_KIND_MONO: return preview ? 0x8A00 : 0xFA00;
    case SCAN_KIND_MONO_INFRARED: return 0xFA00;
    default: return 0;
    }
}

Point BrindleProProfile::GetWindowOrigin(std::uint32_t format, const RatioRecord& r, const BaseScanParams& p) const {
    const OriginBasis o = WindowOriginBasis(format, r, p);
    // Along the film model 8 counts from the far edge.
    const std::int64_t far = static_cast<std::int64_t>(std::floor(r.ratio * (static_cast<double>(p.windowY) + p.lineCount)));
    return {o.x, far > o.heightLimit ? 0 : static_cast<std::int32_t>(o.heightLimit - far)};
}

// Works in a fixed order: geometry and header, exposure, sampling, motion, then the overrides for
// focus and reference passes. The motion step needs the capped exposure, and the overrides come
// last because they replace fields set earlier. If the geometry or the header cannot be made, the
// result is nullopt.
std::optional<WindowData> BrindleProProfile::BuildWindow(const BaseScanParams& p, HolderKind holder,
                                                         std::int32_t direction, std::array<double, 3>& exposureOut,
                                                         std::span<const std::uint8_t> baseData, bool) {
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    const bool medium = IsMediumFormat(format);
    const bool colour = IsColourFilm(p.filmType);
    const auto geometry = PassGeometryOf(p, GetDeviceLinePixels(p), true);
    if (!geometry) return std::nullopt;
    const PassGeometry& g = *geometry;
    const ScsiBaseDataView base(baseData);

    Point frameOrigin;
    const auto opened = OpenWindow(p, holder, direction, g, 16, frameOrigin);
    if (!opened) return std::nullopt;
    WindowHeader h = *opened;
    BrindleProVendorArea v;
    v.sampleCount = p.sampleCount;

    // Exposure: one time word per channel, capped; what the cap leaves is for the software.
    const auto b = base.BaseValues(medium);
    std::int64_t limit = kExposureLimit;
    if (p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX) {
        limit = kPreviewExposureLimit;
    } else if (p.scanType == BASE_SCAN_FINAL && IsNegativeFilm(p.filmType)) {
        const std::int64_t balance = negativeBalance(b, p.exposure, colour);
        if (balance < kExposureLimit) limit = balance;
    }
    std::int64_t largest = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t value = colour ? ExposureWord(b[i], p.exposure[i]) : ExposureWord(b[1], p.exposure[0]);
        std::int64_t word = value;
        exposureOut[i] = 1.0;
        // The word is cut and the missing gain handed back: 8191 against a limit of 4095 is sent
        // as 4095 with a factor of 8192 / 4096 = 2.
        if (value > limit) {
            word = limit;
            exposureOut[i] = (value + 1.0) / (limit + 1.0);
        }
        v.exposure[i] = static_cast<std::uint16_t>(word);
        if (i == 0 || word > largest) largest = word;
    }
    v.largestExposure = static_cast<std::uint16_t>(largest);
    // The infrared word takes no part in the cap or in the largest value, so it does not lengthen
    // the line time computed below.
    if (p.scanKind == SCAN_KIND_COLOUR_INFRARED) {
        const std::int64_t infrared = ExposureWord(b[3], p.exposure[3]);
        v.infraredExposure = static_cast<std::uint16_t>(infrared);
        v.infraredPlus = static_cast<std::uint16_t>(infrared + kInfraredExposureOffset);
        v.modeFlags &= static_cast<std::uint8_t>(~0x40);
    }

    const double ratio = g.ratio.ratio;
    if (p.scanType == BASE_SCAN_FINAL) {
        std::int64_t a = 1;
        if (ratio >= 2.0) {
            a = static_cast<std::int64_t>(std::floor(ratio * 0.5));
            // Rounds up to a multiple of a before the shift below. For a ratio of 6, a is 3, an x
            // of 100 becomes 102, the code is 320 & 255 = 64, and the later subtraction of 6
            // leaves 96.
            h.upperLeftX = (h.upperLeftX + a - 1) / a * a;
            const auto code = static_cast<std::uint8_t>(((7 + a) * 32) & 0xFF);
            v.samplingCode = {code, code};
            v.bytes88 = {0, 0, 0, 0};
            v.bytes92 = {64, 64, 64, 64};
            v.bytes96 = {64, 64, 64, 64};
        }
        h.upperLeftX -= a * static_cast<std::int64_t>(std::floor(ratio / static_cast<double>(a)));
    } else if (p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX) {
        if (!medium) h.upperLeftX += 4;
        // The lowest bit of the step is dropped and the product wraps at 256: steps 1, 2, 4 and 8
        // give 224, 0, 32 and 96.
        const auto code = static_cast<std::uint8_t>((((g.subsample & 0xFE) + 14) * 16) & 0xFF);
        v.samplingCode = {code, code};
        v.bytes88 = {32, 32, 32, 32};
        v.bytes92 = {64, 64, 64, 64};
        v.bytes96 = {32, 32, 32, 32};
    }

    const bool infraredPrescan = p.scanType == BASE_SCAN_PRESCAN && HasInfrared(p);
    if (p.scanType == BASE_SCAN_FINAL || infraredPrescan) {
        // Flag 0x10 makes the exposure part four times as long. Without it, a largest word of
        // 4095, a width of 4000 and two samples give (4.9152 + 1.2) · 2 = 12.2304.
        const double perLine = (v.modeFlags & 0x10) ? 0.0048 : 0.0012;
        const double T = ((largest + 1.0) * perLine + static_cast<double>(h.width) * 0.0003) * p.sampleCount;
        const MotionSettings m =
            BrindleProMotion(infraredPrescan, g.lowResMedium, HasInfrared(p) || p.sampleCount > 1, g.subsample, T);
        // Settle time is packed in fifths, acceleration and speed in tenths: a settle of 8 is
        // stored as 40, a speed of 2 as 20.
        v.settle = static_cast<std::uint8_t>(static_cast<std::int64_t>(std::floor(m.settle * 5.0)) & 0xFF);
        v.acceleration = static_cast<std::uint16_t>(std::floor(m.acceleration * 10.0));
        v.speed = static_cast<std::uint16_t>(std::floor(m.speed * 10.0));
        v.speedMode = m.mode;
    }

    if (p.scanType == BASE_SCAN_FOCUS_STRIP) MakeFocusLine(h);

    // This pass replaces the geometry with a single unscaled line over the whole measured width,
    // starting at the frame's x origin. The mask 0x1C keeps flags 0x04, 0x08 and 0x10 and clears
    // the others; an unknown format leaves a width of 0.
    if (p.scanKind == SCAN_KIND_REFERENCE_LEVELS) {
        const FormatSizes* sizes = FindFormatSizes(8, format);
        h.upperLeftX = frameOrigin.x;
        h.width = sizes ? sizes->measure.width : 0;
        h.upperLeftY = 0;
        h.length = 1;
        h.composition = kCompositionColour;
        h.bitsPerPixel = 16;
        h.ratioWhole = 1;
        h.ratioFraction = 0;
        h.averagingStep = 1;
        h.byte53 = 0;
        v.sampleCount = 1;
        v.modeFlags &= 0x1C;
        v.samplingCode = {0, 0};
        v.bytes88 = {0, 0, 0, 0};
        v.bytes92 = {128, 128, 128, 128};
        v.bytes96 = {0, 0, 0, 0};
    }
    return PackWindow(h, v);
}

} // namespace pexora::devicelayer
