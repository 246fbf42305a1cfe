/*
 * Turns the parameters of a scan pass into the packed window for model type 3, and answers where
 * its frames lie and which position state follows a pass. BuildWindow takes the geometry from the
 * shared PassGeometryOf and OpenWindow, then fills the vendor area with speed, sampling code,
 * channel bytes and exposure. Exposure is split into time words, a level and gain per channel, and
 * a remainder handed back in exposureOut. BuildWindow and ParkWindow share travelTotal_, so
 * ParkWindow has to follow the BuildWindow of the same pass.
 */
#include "devicelayer/core/profiles/brindle_profile.h"

#include <algorithm>
#include <cmath>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/scsi_base_data.h"

namespace pexora::devicelayer {

namespace {

// Several values hang together through one factor of 2.5: 1128 × 2.5 = 2820, 6 × 2.5 = 15, the
// high-resolution lag 20 is 2.5 times the 8 used in OpenWindow, and highResFactor 0.4 is the
// inverse. If one changes alone, positions, lengths and pixel counts of the two medium-format
// paths no longer agree.
const ScsiModelData kBrindle{
    .modelType = 3,
    .filmFormats = 511,
    .buffers = {{37'440, 37'121, 99'840, 299'520, 37'440, 0, 2'388'960}, 16'134},
    .modelFolder = "PQ_Brindle",
    .channelCount = 3,
    .reference = {1, 2688, 2496},
    .referenceDataTypes = {0x00, 0x99, 0x81, 0x82, 0x83, 0x99, 0x84},
    .referenceQualifiers = {3, 7, 0, 1, 3},
    .windowLength = 86,
    .linesFollowDirection = false,
    .mirrorsLines = true,
    .runsPreScanStep = false,
    .lineGapFactor = 2.5,
    .lockFocusValue = 685,
    .usesDirectScan = true,
    .interpolationWidth = 6,
    .endsReadAheadEarly = false,
    .readsReferenceBeforePreviews = true,
    .baseResolution = 2820,
    .mediumBaseResolution = 1128,
    .highResFactor = 0.4,
    .lineGapUnitMedium = 15,
    .lineGapUnit = 6,
    .stateThreeOddStripDirection = 1,
    .stateThreeDirection = 0,
    .descriptorLength = 78,
    .highResOriginScale = 2.5,
    .highResColourLag = 20,
    .scalesStepOfSingleLine = true,
};

// Negative balance of colour negatives: the channels are evened out by the film's mask density.
constexpr std::array<double, 3> kNegativeBalance{1.64, 2.36, 2.9};

using Words = std::array<std::int64_t, 3>;

std::int64_t max3(const Words& w) { return std::max({w[0], w[1], w[2]}); }
std::int64_t min3(const Words& w) { return std::min({w[0], w[1], w[2]}); }
// Unlike std::clamp this is defined for low > high: a v that is not below low then comes back as
// high. applyChannelGain can reach that case when a channel's maximum is under 100.
std::int64_t clampValue(std::int64_t v, std::int64_t low, std::int64_t high) { return v < low ? low : (v > high ? high : v); }

// Colour film gives every channel its own base value and factor. Other film uses base value 1 and
// factor 0 for all three, so the words are equal.
Words exposureWords(const std::array<std::uint16_t, 4>& b, const double* x, bool colour) {
    Words p{};
    for (int i = 0; i < 3; ++i) p[i] = colour ? ExposureWord(b[i], x[i]) : ExposureWord(b[1], x[0]);
    return p;
}

// Finds the common time limit for colour negatives: each channel's word is divided by its balance
// value plus one, and the largest result is returned. Words of 999 in all channels give 377, 296
// and 255, so the limit is 377.
std::int64_t negativeBalance(const std::array<std::uint16_t, 4>& b, const double* x) {
    Words s{};
    for (int i = 0; i < 3; ++i) s[i] = ExposureWord(b[i], x[i]);
    if (max3(s) <= 4002) {
        for (int i = 0; i < 3; ++i)
            s[i] = static_cast<std::int64_t>(std::floor((s[i] + 1.0) / (kNegativeBalance[i] + 1.0) - 1.0));
    } else {
        // The divisor is the same as above until a quarter of the time exceeds 4072 units. From
        // there it grows with the time, and both forms meet at 4072, where (d / 4) / 4072 is
        // exactly 1.
        for (int i = 0; i < 3; ++i) {
            const double d = s[i] + 1.0;
            const double q = d / 4.0 - 1.0;
            const double e = q <= 4071.0 ? kNegativeBalance[i] + 1.0 : (d / 4.0) / 4072.0 + kNegativeBalance[i];
            s[i] = static_cast<std::int64_t>(std::floor(d / e - 1.0));
        }
    }
    return std::max<std::int64_t>(0, max3(s));
}

// The per-channel analogue gain that makes up for what the exposure time could not reach, and
// the part of it the software has to apply (exposureOut).
void applyChannelGain(BrindleVendorArea& v, const ScsiBaseDataView& base, int i, std::int64_t pct,
                      std::int64_t gain, std::array<double, 3>& exposureOut) {
    // Gain is in percent. From 199 on the bytes take a factor of 1.99 and the remainder goes to
    // the software: a gain of 300 leaves 128 * 300 / 255 = 150, so exposureOut is 1.5.
    std::int64_t rest = 100;
    if (gain >= 199) {
        rest = 128 * gain / 255;
        gain = 199;
    }
    // The limit of 199 keeps the neutral byte in range: 128 × 1.99 rounds to 255, whereas a factor
    // of 2 would give 256, which the mask turns into 0.
    auto scale = [gain](std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(b * static_cast<double>(gain) / 100.0) & 0xFF);
    };
    v.offsetA[i] = scale(v.offsetA[i]);
    v.gainB[i] = scale(v.gainB[i]);
    v.offsetC[i] = scale(v.offsetC[i]);
    const std::int64_t c = base.MaxPercent(i);
    // Both callers pass a pct of at least 100 and have already cut it to c where c is positive, so
    // the level covers the part up to c and the gain the part beyond it.
    v.level[i] = base.CurveEntry(i, static_cast<int>(clampValue(pct, 100, c) & 0xFF));
    exposureOut[i] = static_cast<double>(rest) / 100.0;
}

// Gives the final scan separate times per channel. What a channel's time cannot cover becomes a
// percentage, which goes first into the level up to the channel's maximum, then into gain, then
// into exposureOut.
void finalScanExposure(BrindleVendorArea& v, const ScsiBaseDataView& base, const BaseScanParams& p,
                       std::array<double, 3>& exposureOut) {
    const bool colour = IsColourFilm(p.filmType);
    const bool colourNegative = colour && IsNegativeFilm(p.filmType);
    const auto b = base.BaseValues(IsMediumFormat(static_cast<std::uint32_t>(p.filmFormat)));
    const Words pw = exposureWords(b, p.exposure, colour);

    const std::int64_t e = colourNegative ? negativeBalance(b, p.exposure) : max3(pw);
    // Colour film adds 93 to the time in any case, other film only for short times: 50 becomes
    // 143, but 200 stays 200. The sum also decides whether the long-exposure mode is needed.
    const std::int64_t f = (colour || e <= 93) ? e + 93 : e;
    std::array<std::int64_t, 3> pct{100, 100, 100};
    Words words = pw;
    if (f >= 4096) {
        // Long-exposure mode: the time words count in units of four.
        const std::int64_t g = (colourNegative && e >= 3 && e <= 16290) ? (e + 1) / 4 - 1 : 4071;
        // A channel that wants more than g gets the missing part as a percentage. A word of 20000
        // wants 5000 - 1 = 4999; with g = 4071 it is cut to 4071 and pct becomes 5000 * 100 / 4072
        // = 122.
        for (int i = 0; i < 3; ++i) {
            const std::int64_t want = (pw[i] + 1) / 4 - 1;
            words[i] = clampValue(want, 21, g);
            if (want > g) pct[i] = ((pw[i] + 1) / 4) * 100 / (g + 1);
        }
        v.linePeriod = static_cast<std::uint16_t>(max3(words) + 22);
        // Goes with the words in units of four; both must be set in the same branch.
        v.modeFlags |= 0x10;
    } else if (colourNegative) {
        // Only channels above the common limit are cut. With a limit of 377 a word of 999 becomes
        // 377 and pct 1000 * 100 / 378 = 264; a channel below the limit keeps its own time and 100
        // percent.
        for (int i = 0; i < 3; ++i) {
            if (pw[i] > e) {
                words[i] = e;
                pct[i] = (pw[i] + 1) * 100 / (e + 1);
            }
        }
        v.linePeriod = static_cast<std::uint16_t>(max3(words) + 93);
    } else {
        v.linePeriod = static_cast<std::uint16_t>(f);
    }
    for (int i = 0; i < 3; ++i) {
        v.exposure[i] = static_cast<std::uint16_t>(words[i]);
        std::int64_t gain = 100;
        const std::int64_t c = base.MaxPercent(i);
        // Splits the percentage at the channel's maximum c. With pct 264 and c 200 the level takes
        // 200 and the gain becomes 132. A maximum of 0 leaves the gain at 100 and avoids dividing
        // by it.
        if (pct[i] > 100 && c > 0 && pct[i] >= c) {
            gain = std::llround(static_cast<double>(pct[i]) * 100.0 / static_cast<double>(c));
            pct[i] = c;
        }
        applyChannelGain(v, base, i, pct[i], gain, exposureOut);
    }
}

// Serves previews (limit 624) and the focus strip (limit 780). Words of 900, 300 and 600 give a
// common time of 300; the first channel then needs 901 * 100 / 301 = 299 percent, which a maximum
// of 200 splits into level 200 and gain 149.
void otherPassExposure(BrindleVendorArea& v, const ScsiBaseDataView& base, const BaseScanParams& p,
                       std::int64_t limit, std::array<double, 3>& exposureOut) {
    const bool colour = IsColourFilm(p.filmType);
    const auto b = base.BaseValues(IsMediumFormat(static_cast<std::uint32_t>(p.filmFormat)));
    const Words pw = exposureWords(b, p.exposure, colour);
    // One common time for all channels; the channels that wanted more get analogue gain.
    const std::int64_t g = std::min(min3(pw), limit);
    for (int i = 0; i < 3; ++i) {
        v.exposure[i] = static_cast<std::uint16_t>(g);
        std::int64_t q = (pw[i] + 1) * 100 / (g + 1);
        std::int64_t gain = 100;
        const std::int64_t c = base.MaxPercent(i);
        if (q >= c && c > 0) {
            gain = q * 100 / c;
            q = c;
        }
        applyChannelGain(v, base, i, q, gain, exposureOut);
    }
    // The period equals the time itself once that is above 93; shorter times get 93 added, so 93
    // gives 186 and 94 gives 94.
    v.linePeriod = static_cast<std::uint16_t>(g <= 93 ? g + 93 : g);
}

// Starting values that applyChannelGain multiplies in place, so they must be set before the
// exposure step. Zero offsets stay zero under any gain; only gainB then carries it.
void neutralChannelBytes(BrindleVendorArea& v) {
    v.offsetA = {0, 0, 0};
    v.gainB = {128, 128, 128};
    v.offsetC = {0, 0, 0};
}

} // namespace

BrindleProfile::BrindleProfile() : ScsiProfile(kBrindle) {}

// Works with ScanDirection, which maps states to directions. Without a strip, passes alternate
// between states 1 (forward) and 2 (backward). On a strip, odd frames alternate between 1 and 3,
// both directions again, and even frames go from 1 to 2 and then between 3 (forward) and 2
// (backward).
std::int32_t BrindleProfile::NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const {
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) return 4;
    if (p.scanType < BASE_SCAN_FINAL || p.scanType > BASE_SCAN_FOCUS_STRIP) return 1;
    const bool strip = holder == HOLDER_STRIP;
    const bool odd = (p.frameNumber & 1) != 0;
    // State 4, left by a focus strip, persists through the ordinary passes; a scan type outside
    // the known range has already returned 1 above.
    if (state >= 4) return 4;
    switch (state) {
    case 2: return strip ? (odd ? 1 : 3) : 1;
    case 3: return strip ? (odd ? 1 : 2) : 1;
    default: return strip ? 2 + (p.frameNumber & 1) : 2;
    }
}

void BrindleProfile::GetChannelLayout(const BaseScanParams& p, std::int32_t direction, ChannelLayout& layout) const {
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) {
        layout.order[0] = 1; layout.order[1] = 0; layout.order[2] = 2;
        layout.delay[0] = 0; layout.delay[1] = 0; layout.delay[2] = 0;
    } else if (p.scanKind == SCAN_KIND_COLOUR) {
        layout.order[0] = 1; layout.order[1] = 0; layout.order[2] = 2;
        // The lags change ends with the direction, while the channel order stays the same.
        if (direction == 1) { layout.delay[0] = 2; layout.delay[1] = 1; layout.delay[2] = 0; }
        else { layout.delay[0] = 0; layout.delay[1] = 1; layout.delay[2] = 2; }
    } else if (p.scanKind == SCAN_KIND_MONO) {
        layout.order[0] = 0;
        layout.delay[0] = 0;
    }
}

std::int32_t BrindleProfile::GetFrameOrigin(std::uint32_t format, std::int32_t, std::int32_t frame, HolderKind holder,
                                            Point& origin) const {
    switch (format) {
    case FORMAT_35MM:
        origin.x = 80;
        // Frames sharing a carriage position on a strip differ by parity: odd at 1838, even at
        // 6062. A holder not named here leaves y as the caller set it, which is 0 when OpenWindow
        // calls.
        if (holder == HOLDER_STRIP) origin.y = (frame & 1) ? 1838 : 6062;
        else if (holder == HOLDER_SLIDE) origin.y = frame <= 2 ? 1838 : 6062;
        else if (holder == HOLDER_SLIDE_FEEDER) origin.y = 6575;
        return 0;
    // The medium frames share a centre along the film: origin plus half the measure height is 1454
    // + 928 = 2382 here, and the same for 66, 67 and 69; 68 comes to 2378.
    case FORMAT_645: origin = {176, 1454}; return 0;
    case FORMAT_66: origin = {176, 1134}; return 0;
    case FORMAT_67: origin = {176, 830}; return 0;
    case FORMAT_68: origin = {176, 642}; return 0;
    case FORMAT_69:
    case FORMAT_UNIVERSAL_A: origin = {176, 526}; return 0;
    case FORMAT_APS: origin = {296, 4570}; return 0;
    case FORMAT_UNIVERSAL_B: origin = {80, 1222}; return 0;
    default: return -1;
    }
}

// The position state plays no part for this model, and scan kinds without a case, such as the
// reference kinds, get a mask of 0.
std::uint16_t BrindleProfile::GetReadMask(const BaseScanParams& p, std::int32_t) const {
    switch (p.scanKind) {
    case SCAN_KIND_COLOUR: return p.scanType == BASE_SCAN_FOCUS_STRIP ? 0x0104 : 0xFF00;
    case SCAN_KIND_COLOUR_INFRARED: return 0xFF00;
    case SCAN_KIND_MONO:
    case SCAN_KIND_MONO_INFRARED: return 0xFA00;
    default: return 0;
    }
}

// The x value is the mirrored one from WindowOriginBasis. A y beyond the height limit falls back
// to 0 instead of being cut to the limit.
Point BrindleProfile::GetWindowOrigin(std::uint32_t format, const RatioRecord& r, const BaseScanParams& p) const {
    const OriginBasis o = WindowOriginBasis(format, r, p);
    // Along the film model 3 counts from the near edge.
    const std::int64_t y = static_cast<std::int64_t>(std::floor(r.ratio * p.windowY));
    return {o.x, y > o.heightLimit ? 0 : static_cast<std::int32_t>(y)};
}

// Changes travelTotal_ on success only: both early returns come before it is touched. exposureOut
// is written for the final, preview and focus types; other scan types leave it as given.
std::optional<WindowData> BrindleProfile::BuildWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                                      std::array<double, 3>& exposureOut,
                                                      std::span<const std::uint8_t> baseData, bool reference) {
    const std::uint32_t format = static_cast<std::uint32_t>(p.filmFormat);
    const bool medium = IsMediumFormat(format);
    // ExtraPixels adds one pixel to the final scan; the final branch below moves the left edge
    // back to make room for it.
    const std::int64_t t = GetDeviceLinePixels(p) + ExtraPixels(p.scanType);
    const auto geometry = PassGeometryOf(p, t, false);
    if (!geometry) return std::nullopt;
    const PassGeometry& g = *geometry;
    const ScsiBaseDataView base(baseData);

    Point frameOrigin;
    const auto opened = OpenWindow(p, holder, direction, g, p.bytesPerSample == 2 ? 16 : 8, frameOrigin);
    if (!opened) return std::nullopt;
    WindowHeader h = *opened;
    BrindleVendorArea v;

    // Starting levels at 100 percent. The exposure steps overwrite them; a scan type without such
    // a step keeps them.
    for (int i = 0; i < 3; ++i) v.level[i] = base.CurveEntry(i, 100);
    v.fixed57 = 255;
    v.modeFlags = 100;

    const bool preview = p.scanType == BASE_SCAN_PRESCAN || p.scanType == BASE_SCAN_INDEX;
    if (preview && !reference) {
        v.speedCode = 2;
        v.speedWords = {4, 4, 0};
    } else if (h.averagingStep > 6) {
        // OpenWindow has already multiplied averagingStep by the line unit. On a 35 mm frame a
        // subsample of 1 gives 6 and goes to the last branch, 2 gives 12 and lands here;
        // low-resolution medium formats land here even with 1, as 15 > 6.
        v.speedCode = 5;
        v.speedWords = {8, 4, 4};
    } else {
        v.speedCode = g.highRes ? 10 : 5;
        v.speedWords = {8, 8, 0};
    }
    v.word74 = 0;

    const double ratio = g.ratio.ratio;
    switch (p.scanType) {
    case BASE_SCAN_FINAL: {
        std::int64_t a = 1;
        if (g.ratio.whole < 4 && ratio != 2.0) {
            neutralChannelBytes(v);
        } else {
            // Half the ratio becomes the sampling group: 2 gives 1, 4 gives 2, 8 gives 4. The left
            // edge is then rounded up to a multiple of the group, for example 101 to 102 with a =
            // 2.
            a = static_cast<std::int64_t>(std::floor(ratio * 0.5));
            h.upperLeftX = (h.upperLeftX + a - 1) / a * a;
            v.offsetA = {0, 0, 0};
            v.gainB = {64, 64, 64};
            v.offsetC = {64, 64, 64};
        }
        // Steps back by about one output pixel in whole groups, so the alignment survives: ratio 5
        // with a = 2 moves the edge by 2 * 2 = 4.
        h.upperLeftX -= a * static_cast<std::int64_t>(std::floor(ratio / static_cast<double>(a)));
        // The mask drops the 256 in the product, so the top three bits hold a - 1: a = 1 gives
        // 0x00, 2 gives 0x20, 4 gives 0x60. The low four bits are kept.
        v.samplingCode = static_cast<std::uint8_t>(((a + 7) * 32 + (v.samplingCode & 0x0F)) & 0xFF);
        finalScanExposure(v, base, p, exposureOut);
        break;
    }
    case BASE_SCAN_PRESCAN:
    case BASE_SCAN_INDEX:
        if (!medium) h.upperLeftX += 4;
        // Same coding as in the final scan, taken from the even part of the whole ratio: 8 gives
        // (8 + 14) * 16 = 352, masked to 0x60, as a = 4 does there.
        v.samplingCode = static_cast<std::uint8_t>((((g.ratio.whole & 0xFE) + 14) * 16) & 0xFF);
        neutralChannelBytes(v);
        otherPassExposure(v, base, p, 624, exposureOut);
        break;
    case BASE_SCAN_FOCUS_STRIP:
        v.samplingCode = 0;
        neutralChannelBytes(v);
        otherPassExposure(v, base, p, 780, exposureOut);
        break;
    default:
        break;
    }

    // The count restarts with every window. A forward pass that is not a reference begins at its
    // own start line, already in device lines; it is read here because the reference-levels block
    // below sets upperLeftY to 0.
    travelTotal_ = 0;
    if (direction == 0) {
        if (reference && holder == HOLDER_STRIP && p.frameNumber == 4) h.length += 1104;
        else if (!reference) travelTotal_ = static_cast<std::int32_t>(h.upperLeftY);
    }

    if (p.scanType == BASE_SCAN_FOCUS_STRIP) MakeFocusLine(h);

    // Replaces the pass geometry with one full-width 8-bit colour row at the start of the travel,
    // whatever the film. The parameters must still describe a valid window, since the checks above
    // have run.
    if (p.scanKind == SCAN_KIND_REFERENCE_LEVELS) {
        h.upperLeftX = medium ? 176 : 80;
        h.width = medium ? 2496 : 2688;
        h.upperLeftY = 0;
        h.length = 1;
        h.composition = kCompositionColour;
        h.bitsPerPixel = 8;
        h.bitOrdering = 0;
        h.ratioWhole = 1;
        h.ratioFraction = 0;
        h.averagingStep = 1;
        h.byte53 = 0;
        // Turns the starting value 100 into 4, the value ParkWindow uses; a long-exposure bit of
        // 0x10 would survive the mask.
        v.modeFlags &= 0x9C;
        v.samplingCode = 0;
        // Comes after the exposure step on purpose: it discards the gain in the channel bytes,
        // while time words, levels and exposureOut stay.
        neutralChannelBytes(v);
    }
    return PackWindow(h, v);
}

// Adds the lines to the count before any test, so each call counts even when no window results.
// The count does not include the parking move itself.
std::optional<WindowData> BrindleProfile::ParkWindow(const BaseScanParams& p, HolderKind holder, std::int32_t state,
                                                     std::int32_t linesTravelled) {
    travelTotal_ += linesTravelled;
    const std::int32_t total = travelTotal_;
    Point at;
    // Each range is 1932 lines wide, excludes both ends, and the window goes to its upper end: a
    // total of 60'000 here moves on to 61'632, while 61'632 itself needs no move.
    if (holder == HOLDER_STRIP && p.frameNumber == 4 && total > 59'700 && total < 61'632) at = {480, 61'632};
    else if (holder == HOLDER_SLIDE && p.frameNumber == 3 && total > 57'984 && total < 59'916) at = {480, 59'916};
    else if (holder == HOLDER_APS && total > 29'100 && total < 31'032) at = {1776, 31'032};
    else if (p.scanType == BASE_SCAN_INDEX && holder == HOLDER_STRIP && p.frameNumber == 2 && state == 2) at = {480, 61'632};
    else return std::nullopt;

    // A one-pixel, one-line window that moves the carriage past the spot where it must not stop.
    WindowHeader h;
    BrindleVendorArea v;
    h.descriptorLength = 78;
    h.upperLeftX = at.x;
    h.upperLeftY = at.y;
    h.width = 1;
    h.length = 1;
    h.composition = kCompositionColour;
    h.bitsPerPixel = 8;
    h.ratioWhole = 1;
    h.ratioFraction = 0;
    // One line with a subsample of 1, times the line unit 6, as OpenWindow would scale it for this
    // model.
    h.averagingStep = 6;
    h.byte53 = 0;
    v.modeFlags = 4;
    return PackWindow(h, v);
}

} // namespace pexora::devicelayer
