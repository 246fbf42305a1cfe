// The outcome byte that the model-9 transports (USB, and IEEE-1394 for model 9) put in sense
// byte 0 in place of the request's status: the device's status byte, or a transfer failure.
#pragma once

#include <cstdint>

namespace pexora::transport::outcome {

inline constexpr std::uint8_t kGood = 0x00;
inline constexpr std::uint8_t kCheckCondition = 0x02;
inline constexpr std::uint8_t kBusy = 0x08;
inline constexpr std::uint8_t kShortRead = 0x9D;       // a data-in phase moved fewer bytes than asked
inline constexpr std::uint8_t kShortWrite = 0xA3;      // a write moved fewer bytes than asked
inline constexpr std::uint8_t kTransferFailed = 0xFA;  // the command could not be carried at all

} // namespace pexora::transport::outcome
