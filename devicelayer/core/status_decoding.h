// Turning device answers into the one StatusCode family: the sense data of the SCSI models and
// the driver states of the USB driver core.
#pragma once

#include <cstdint>
#include <span>

namespace pexora::devicelayer {

// Length of the sense data that every SCSI command requests.
inline constexpr std::size_t kSenseLength = 21;

// Decodes the sense data of a command that ended with check condition or busy. Bytes the buffer
// does not hold count as zero.
std::int32_t DecodeSense(std::span<const std::uint8_t> sense);

// The driver state the core reports when one of its system calls (a transfer or a file
// operation) failed.
inline constexpr std::int32_t kDriverStateSystemFailure = 250;

// Maps the USB driver core's last driver state. calibrationStage is the USB scanner's stage
// (below 2: not yet calibrated), which decides what a holder condition asks of the user.
std::int32_t MapDriverState(std::int32_t driverState, std::int32_t calibrationStage);

} // namespace pexora::devicelayer
