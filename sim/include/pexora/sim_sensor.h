/* What the simulated scanners' line sensors see: the chromaticities of the red, green and blue
 * filters under the lamp, and a response that is linear in the light passed by the film. The
 * scanner ICC profiles that the set-up command writes are made from this table. */
#ifndef PEXORA_SIM_SENSOR_H
#define PEXORA_SIM_SENSOR_H

#include <array>
#include <cstdint>

namespace pexora::sim {

struct Chromaticity {
    double x;
    double y;
};

struct SensorPrimaries {
    std::int32_t modelType;
    Chromaticity red, green, blue;
    Chromaticity white;          // the lamp's white, D50 as a profile connection space expects
    double gamma;                // of the response; 1.0: linear
};

inline constexpr Chromaticity kSensorWhiteD50{0.3457, 0.3585};

// The older SCSI models share one sensor; the later two have a wider green and a deeper blue.
inline constexpr std::array<SensorPrimaries, 5> kSensorPrimaries{{
    {3, {0.680, 0.310}, {0.210, 0.720}, {0.150, 0.060}, kSensorWhiteD50, 1.0},
    {5, {0.680, 0.310}, {0.210, 0.720}, {0.150, 0.060}, kSensorWhiteD50, 1.0},
    {6, {0.680, 0.310}, {0.210, 0.720}, {0.150, 0.060}, kSensorWhiteD50, 1.0},
    {8, {0.700, 0.295}, {0.180, 0.745}, {0.140, 0.045}, kSensorWhiteD50, 1.0},
    {9, {0.700, 0.295}, {0.180, 0.745}, {0.140, 0.045}, kSensorWhiteD50, 1.0},
}};

} // namespace pexora::sim

#endif /* PEXORA_SIM_SENSOR_H */
