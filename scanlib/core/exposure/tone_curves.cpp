/*
 * Writes the lookup tables that turn raw scanner values into output values. dispatch picks a curve
 * family by film type and calls it for the channels that have a table. The spline families scale a
 * list of knots to the table's own units, build spline_ from them and sample it along the table;
 * the microscope ramps are computed directly. spline_ is rebuilt for every channel, while
 * greenPeak_ carries a result from the green channel to red and blue, so the colour-negative
 * channels must run in order.
 */
#include "scanlib/core/exposure/tone_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pexora::scanlib {

namespace {

constexpr std::array<std::uint32_t, 5> kMaxValue{255, 1023, 4095, 16383, 65535};

// The positive lift on a 0..4095 scale.
constexpr std::array<double, 20> kPositiveIn{0, 1, 2, 3, 4, 5, 6, 7, 10, 20, 30, 70, 140, 300, 500, 820, 1500, 2400, 3300, 4095};
// Tenfold up to input 30, which gives 300, then ever flatter until 4095 maps to itself.
constexpr std::array<double, 20> kPositiveOut{0,   10,  20,  30,   40,   50,   60,   70,   100,  200,
                                              300, 500, 750, 1200, 1580, 2000, 2700, 3380, 3850, 4095};

// The default negative inversion on a 0..255 scale.
constexpr std::array<double, 8> kDefaultNegativeIn{25, 64, 96, 128, 160, 192, 224, 255};
constexpr std::array<double, 8> kDefaultNegativeOut{255, 161, 117, 87, 62, 38, 15, 0};

// Per-channel lift of the default colour-negative curve, by model.
struct ColourNegativeLift {
    std::int32_t modelType;
    std::array<double, 3> e;
};
constexpr ColourNegativeLift kColourNegativeLift[] = {{3, {1.46, 1.15, 1.0}}, {8, {1.4, 1.1, 1.0}}, {9, {1.4, 1.1, 1.0}}};

struct FilmGamma {
    std::int32_t modelType;
    double gamma;
};
constexpr FilmGamma kFilmGamma[] = {{3, 0.7}, {4, 0.7}, {8, 0.69}, {9, 0.69}};
constexpr double kOtherModelGamma = 0.7;  // models without a film gamma of their own

constexpr double kMonoNegativeOut[5] = {0, 135, 512, 950, 1023};
constexpr std::uint32_t kMonoBandLimit = 896;

constexpr double kBaseDensity = 0.012;    // transmittance of the unexposed negative
constexpr double kLowCut = 0.02;          // the output curve's linear toe ends here
constexpr double kOutputGamma = 1.0 / 2.2;

} // namespace

std::uint32_t codeMaxValue(std::int32_t code) {
    return kMaxValue[static_cast<std::size_t>(std::clamp(code, 0, 4))];
}

std::uint32_t tableEntry(const ChannelTable& t, std::uint32_t i) {
    return t.wideEntries ? static_cast<const std::uint16_t*>(t.table)[i] : static_cast<const std::uint8_t*>(t.table)[i];
}

void setTableEntry(const ChannelTable& t, std::uint32_t i, std::uint32_t value) {
    if (t.wideEntries) static_cast<std::uint16_t*>(t.table)[i] = static_cast<std::uint16_t>(value);
    else static_cast<std::uint8_t*>(t.table)[i] = static_cast<std::uint8_t>(value);
}

double filmTransmittance(double x, int, std::int32_t modelType) {
    if (x <= 0.0) return 1.0;
    double gamma = kOtherModelGamma;
    for (const FilmGamma& row : kFilmGamma)
        if (row.modelType == modelType) gamma = row.gamma;
    // With gamma 0.7, x = 12 gives about 0.176 and x = 240 about 0.022.
    return std::pow(10.0, -gamma * std::log10(x));
}

// Needs a spline built in the table's units: x as table index, y as output value. firstEntry lets
// a caller set entry 0 itself.
void ToneCurveBuilder::fillFromSpline(const ChannelTable& table, std::uint32_t firstEntry) {
    const std::uint32_t inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    for (std::uint32_t i = firstEntry; i <= inMax; ++i)
        setTableEntry(table, i, clampU32(truncU32(spline_.eval(i)), 0, outMax));
}

void ToneCurveBuilder::positiveCurve(const ChannelTable& table, double scale) {
    const double inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    std::array<double, 20> xs{}, ys{};
    for (std::size_t k = 0; k < xs.size(); ++k) {
        // At scale 100 the knots keep their place; at 200 each moves to half its index, so the
        // same output is reached at half the input.
        xs[k] = kPositiveIn[k] * (inMax / 4095.0 / (scale * 0.01));
        ys[k] = kPositiveOut[k] * (outMax / 4095.0);
    }
    spline_.build(xs, ys);
    setTableEntry(table, 0, 0);
    fillFromSpline(table, 1);
}

void ToneCurveBuilder::monoNegativeCurve(const ChannelTable& table, std::uint16_t bandLevel, double scale,
                                         std::uint16_t offsetLevel) {
    const double inMax = codeMaxValue(table.sizeCode);
    const std::uint32_t outMax = codeMaxValue(table.wideEntries);
    const std::int32_t d = bandLevel > kMonoBandLimit ? 0 : bandLevel;
    const std::int32_t l = 1023 - std::int32_t{offsetLevel};
    // The thirds are integer divisions. A band level of 300 and an offset level of 123 give l =
    // 900 and m = 700, so the knots lie at 0, 100, 300, 700 and 900.
    const std::int32_t m = d + 2 * ((l - d) / 3);
    const std::array<std::int32_t, 5> in{0, d / 3, d, m, l};
    std::array<double, 5> xs{}, ys{};
    for (std::size_t k = 0; k < 5; ++k) {
        xs[k] = in[k] / (scale * 0.01) * (inMax / 1023.0);
        ys[k] = outMax - outMax / 1023.0 * kMonoNegativeOut[k];
    }
    spline_.build(xs, ys);
    setTableEntry(table, 0, outMax);
    fillFromSpline(table, 1);
}

void ToneCurveBuilder::microscopeColourRamp(const ChannelTable& table, double scale) {
    const std::uint32_t inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    // From 10-bit input to byte output at scale 100, f is 0.25 and entry 1023 gives 255. The
    // product then stays below outMax + 1, so the mask changes nothing.
    const double f = (outMax + 1.0) / (inMax + 1.0) * scale * 0.01;
    for (std::uint32_t i = 0; i <= inMax; ++i)
        setTableEntry(table, i, clampU32(truncU32(f * i) & 0xFFFFu, 0, outMax));
}

// The ramp is clamped before it is subtracted, which keeps the unsigned result from wrapping below
// zero. With 16-bit input and output at scale 100, entry 1000 gives 64535.
void ToneCurveBuilder::microscopeMonoRamp(const ChannelTable& table, double scale) {
    const std::uint32_t inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    const double f = scale * 0.01;
    for (std::uint32_t i = 0; i <= inMax; ++i)
        setTableEntry(table, i, outMax - clampU32(truncU32(f * i) & 0xFFFFu, 0, outMax));
}

void ToneCurveBuilder::defaultNegative(const ChannelTable& table, double e) {
    const double inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    std::array<double, 8> xs{}, ys{};
    for (std::size_t k = 0; k < xs.size(); ++k) {
        xs[k] = kDefaultNegativeIn[k] * (inMax / 255.0);
        // The lift stops at 255: with e = 1.46 the knot at 64 rises from 161 to about 235, while
        // the one at 25 stays at 255.
        ys[k] = std::min(kDefaultNegativeOut[k] * e, 255.0) * (outMax / 255.0);
    }
    spline_.build(xs, ys);
    fillFromSpline(table, 0);
}

void ToneCurveBuilder::defaultColourNegativeCurve(const ChannelTable& table, std::int32_t modelType, int channel) {
    double e = 1.0;
    for (const ColourNegativeLift& row : kColourNegativeLift)
        if (row.modelType == modelType) e = row.e[static_cast<std::size_t>(std::clamp(channel, 0, 2))];
    defaultNegative(table, e);
}

void ToneCurveBuilder::defaultMonoNegativeCurve(const ChannelTable& table, std::int32_t) { defaultNegative(table, 1.0); }

// The knots follow x, where 12 stands for output 0 and 240 for full output; the film's
// transmittance at x supplies the input side. scale then brings the measured level to its target,
// curveGain_ adjusts the highlights, and the last loop applies the output gamma.
void ToneCurveBuilder::colourNegativeCurve(const ChannelTable& table, const ToneRecord& tone, int channel,
                                           std::int32_t modelType) {
    const double inMax = codeMaxValue(table.sizeCode), outMax = codeMaxValue(table.wideEntries);
    const std::uint32_t last = codeMaxValue(table.sizeCode);
    auto T = [&](double x) { return filmTransmittance(x, channel, modelType); };

    const double lv = std::clamp<double>(tone.level, 10, 230);
    const double t12 = T(12);
    double K = 1.0 / (t12 - kBaseDensity);
    const double x70 = 12.0 + tone.target * 228.0 / 255.0;
    const double t70 = T(x70);
    const double A = lv / (255.0 * (t70 - kBaseDensity));
    const double L = (t70 - kBaseDensity) * A * 255.0;
    // The two lines of knot() meet at t70 with the value lv. If A's line would pass full scale at
    // t12, K becomes the flatter slope that reaches it exactly there: level and target 128 at
    // gamma 0.7 give A about 23 against 6.1, and K becomes about 3.5. With target 0, t70 equals
    // t12, but A is then below K, so the division by zero is not reached.
    K = A > K ? ((255.0 - L) / 255.0) / (t12 - t70) : A;

    std::vector<double> xs, ys;
    auto knot = [&](double x) {
        const double t = T(x);
        const double v = t <= t70 ? inMax * (t - kBaseDensity) * A : inMax * ((t - t70) * K + L / 255.0);
        xs.push_back(inMax - v);
        ys.push_back(outMax * (x - 12.0) / 228.0);
        return ys.back() > 4.0 * outMax;
    };
    bool ended = false;
    // x = 0 and x = 1 both have transmittance 1.0 and so share a knot position, which the spline
    // treats as a tiny width. Both loops together make at most 81 knots, within the spline's 256.
    for (int x = 0; x < 50 && !ended; ++x) ended = knot(x);
    for (int x = 50; x < 960 && !ended; x += 30) ended = knot(x);
    spline_.build(xs, ys);

    // A zero level or peak leaves nothing to scale by: the curve is all dark.
    const double y1 = spline_.eval(inMax - inMax * (lv + tone.shift) / 255.0);
    // With shift 0 and a non-zero target, y1 is already about target * outMax / 255, so scale is
    // close to 1.
    const double scale = y1 != 0.0 ? tone.target * outMax / (255.0 * y1) : 0.0;
    const double yh = spline_.eval(inMax - inMax * tone.highlight / 255.0) * scale;
    const double P = outMax * std::pow(yh / outMax, kOutputGamma);
    const double Q = tone.top * outMax / 255.0;
    const bool green = channel == 1;
    const auto ratio = [&](double a) { return P != 0.0 ? a / P : 0.0; };
    switch (tone.mode) {
    case 0: curveGain_ = 1.0; break;
    case 4:
        if (green) greenPeak_ = truncU32(P), curveGain_ = 1.0;
        else curveGain_ = ratio(greenPeak_);
        break;
    // Green moves towards top only if that raises it; red and blue are scaled to meet green's
    // peak. With P = 200, Q = 240 and strength 0.5, green's R is 220 and its gain 1.1; a blue P of
    // 180 then gets 220 / 180, about 1.22.
    case 1:
        if (green) {
            const double R = P + (Q - P) * tone.strength;
            if (ratio(R) > 1.0) curveGain_ = ratio(R), greenPeak_ = truncU32(R);
            else curveGain_ = 1.0, greenPeak_ = truncU32(P);
        } else {
            curveGain_ = ratio(greenPeak_);
        }
        break;
    // Each channel moves its own highlight towards top, without regard to green's peak.
    default: curveGain_ = ratio(P + (Q - P) * tone.strength); break;
    }

    // Makes the two pieces meet: at 0.02 the linear toe gives 0.02 * 5 = 0.1, and the power piece
    // gives (0.1^2.2)^(1/2.2), also 0.1.
    const double toe = kLowCut - std::pow(0.1, 2.2);
    for (std::uint32_t i = 0; i <= last; ++i) {
        const double t = std::max(spline_.eval(inMax - i) * scale, 0.0);
        const double out = t < kLowCut * outMax ? t * 5.0 * curveGain_
                                                : outMax * std::pow(t / outMax - toe, kOutputGamma) * curveGain_;
        setTableEntry(table, i, clampU32(truncU32(out), 0, static_cast<std::uint32_t>(outMax)));
    }
}

std::int32_t ToneCurveBuilder::dispatch(const CurveRequest& r) {
    const FilmModeCode type = r.filmType & ~FILM_MODE_NO_GLASS;
    const ChannelTable* t = r.channels;
    auto each = [&](auto curve) {
        for (int c = 0; c < 3; ++c)
            if (t[c].table) curve(t[c], c);
    };
    switch (type) {
    case FILM_MODE_COLOUR_POSITIVE:
    case FILM_MODE_MONO_POSITIVE: each([&](const ChannelTable& table, int) { positiveCurve(table, 100); }); return 0;
    case FILM_MODE_COLOUR_NEGATIVE:
        if (r.useDefaultCurves == 1) {
            each([&](const ChannelTable& table, int c) { defaultColourNegativeCurve(table, r.modelType, c); });
        } else {
            // Index 1 is green. Its call sets the greenPeak_ that modes 1 and 4 read for red and
            // blue.
            for (int c : {1, 0, 2})
                if (t[c].table) colourNegativeCurve(t[c], r.exposure.tones[static_cast<std::size_t>(c)], c, r.modelType);
        }
        return 0;
    case FILM_MODE_MONO_NEGATIVE:
        if (r.useDefaultCurves == 1) {
            each([&](const ChannelTable& table, int) { defaultMonoNegativeCurve(table, r.modelType); });
        } else {
            each([&](const ChannelTable& table, int c) {
                const ChannelLevel& l = r.exposure.levels[static_cast<std::size_t>(c)];
                monoNegativeCurve(table, l.bandLevel, 100, l.offsetLevel);
            });
        }
        return 0;
    case FILM_MODE_MICROSCOPE: each([&](const ChannelTable& table, int) { microscopeColourRamp(table, 100); }); return 0;
    case FILM_MODE_ELECTRON_MICROSCOPE: each([&](const ChannelTable& table, int) { microscopeMonoRamp(table, 100); }); return 0;
    default: return -1;
    }
}

} // namespace pexora::scanlib
