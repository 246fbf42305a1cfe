// The scanner ICC profiles of the set-up command: for every model, one profile for positive and
// one for negative film in the model's Profile folder, made with the colour library's profile
// exports from the simulated sensor's primaries (a matrix and curves profile, ICC version 2).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pexora/sim_sensor.h"

namespace pexora::setup {

// The profile's colorant columns (red, green, blue XYZ), scaled so that full red, green and blue
// together give the white.
struct Colorants {
    double red[3];
    double green[3];
    double blue[3];
    double white[3];
};
Colorants colorantsOf(const sim::SensorPrimaries& sensor);

// The profile's bytes; empty, with the reason in error, when the colour library refuses.
std::vector<std::uint8_t> makeScannerProfile(const sim::SensorPrimaries& sensor, bool negative, std::string& error);

// Writes each model's two profiles under home/<model folder>/Profile where missing; false with
// the reason in error when one cannot be made or written.
bool installScannerProfiles(const std::filesystem::path& home, std::string& error);

} // namespace pexora::setup
