// The check of a monitor profile chosen by the user: the file is opened through the colour
// library, its device class read and the profile closed again; the colour library's error
// becomes a StatusCode that the scanner-error display shows.
#pragma once

#include <cstdint>
#include <string>

namespace pexora::core {

// 0 for a profile of class 'mntr', 25 for a readable profile of another class, otherwise the
// colour library's error through ProfileErrorToCode. No profile stays open afterwards.
std::int32_t CheckMonitorProfile(const std::string& path);

// The colour library's status as a StatusCode; every nonzero status stays a failure.
std::int32_t ProfileErrorToCode(std::int32_t colourStatus);

} // namespace pexora::core
