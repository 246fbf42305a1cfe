// The tone curves that turn the scanner's raw values into the values the host receives: the
// positive lift, the negative inversions (default or from a measured exposure) and the
// microscope ramps, each written into one ChannelTable, and the dispatcher that picks the
// family by film type. A ToneCurveBuilder keeps the spline and the colour-negative curve state
// of one job.
#pragma once

#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/exposure/exposure_record.h"
#include "scanlib/core/exposure/spline_table.h"

namespace pexora::scanlib {

// The largest value of a size or width code 0-4 (8 to 16 bits).
std::uint32_t codeMaxValue(std::int32_t code);

// Entry i of a table (one or two bytes by wideEntries).
std::uint32_t tableEntry(const ChannelTable& table, std::uint32_t i);
void setTableEntry(const ChannelTable& table, std::uint32_t i, std::uint32_t value);

struct CurveRequest {
    FilmModeCode filmType = 0;      // without the no-glass bit
    std::uint8_t useDefaultCurves = 0;
    std::int32_t modelType = 0;
    ExposureRecord exposure;
    const ChannelTable* channels = nullptr;  // red, green, blue
};

// The film's transmittance at x, x^(-gamma) with the model's gamma; 1.0 for x <= 0.
double filmTransmittance(double x, int channel, std::int32_t modelType);

class ToneCurveBuilder {
public:
    // 0, or -1 (no table written) for a film type without a curve.
    std::int32_t dispatch(const CurveRequest& request);

    void positiveCurve(const ChannelTable& table, double scale);
    void monoNegativeCurve(const ChannelTable& table, std::uint16_t bandLevel, double scale, std::uint16_t offsetLevel);
    void microscopeColourRamp(const ChannelTable& table, double scale);
    void microscopeMonoRamp(const ChannelTable& table, double scale);
    void defaultColourNegativeCurve(const ChannelTable& table, std::int32_t modelType, int channel);
    void defaultMonoNegativeCurve(const ChannelTable& table, std::int32_t modelType);
    // Green first: red and blue follow the peak green's curve left.
    void colourNegativeCurve(const ChannelTable& table, const ToneRecord& tone, int channel, std::int32_t modelType);

    std::uint32_t greenPeak() const { return greenPeak_; }
    double curveGain() const { return curveGain_; }
    const SplineTable& spline() const { return spline_; }

private:
    void defaultNegative(const ChannelTable& table, double e);
    void fillFromSpline(const ChannelTable& table, std::uint32_t firstEntry);

    SplineTable spline_;
    std::uint32_t greenPeak_ = 0;
    double curveGain_ = 0.0;
};

} // namespace pexora::scanlib
