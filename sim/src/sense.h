// Sense conditions the simulated scanners report, and the fixed-format sense image they send.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pexora::sim {

// One condition: sense key, ASC, ASCQ and at most one vendor bit in bytes 18-20.
struct SenseCondition {
    std::string_view name;
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint8_t vendorByte = 0;  // 18, 19 or 20; 0 for none
    std::uint8_t vendorBit = 0;   // bit number 0-7
};

// Every condition the scanners of models 3, 8 and 9 can report, by name.
const std::vector<SenseCondition>& senseConditions();
std::optional<SenseCondition> findCondition(std::string_view name);

// Length of a sense image: fixed format, additional length 14 (vendor bytes 18-21).
inline constexpr std::size_t kSenseLength = 22;
using SenseImage = std::array<std::uint8_t, kSenseLength>;

SenseImage buildSense(const SenseCondition& condition);
SenseImage noSense();

// The conditions the device itself raises.
namespace cond {
inline constexpr std::string_view PowerOn = "power-on";
inline constexpr std::string_view HolderChanged = "holder-changed";
inline constexpr std::string_view BecomingReady = "becoming-ready";
inline constexpr std::string_view ApsFilmNotLoaded = "aps-film-not-loaded";
inline constexpr std::string_view NoFilm = "no-film";
inline constexpr std::string_view NoHolder = "no-holder";
inline constexpr std::string_view HolderMismatch = "holder-mismatch";
inline constexpr std::string_view NoFrame = "no-frame";
inline constexpr std::string_view DoorOpen = "door-open";
inline constexpr std::string_view ApsLidOpen = "aps-lid-open";
inline constexpr std::string_view CoverOpened = "cover-opened";
inline constexpr std::string_view CoverOpen = "cover-open";
inline constexpr std::string_view InvalidOpcode = "invalid-opcode";
inline constexpr std::string_view InvalidFieldInCdb = "invalid-field-in-cdb";
inline constexpr std::string_view InvalidFieldInParameters = "invalid-field-in-parameters";
inline constexpr std::string_view ParameterListLength = "parameter-list-length";
inline constexpr std::string_view CommandSequence = "command-sequence";
// How the model-9 firmware reports itself busy: ASC 0x90.
inline constexpr std::string_view RetryLater = "retry-later";
inline constexpr std::string_view ReadPastEnd = "read-past-end";
// Model 9's own conditions: sense key 3 with ASC 0x80 or 0x81.
inline constexpr std::string_view FrontDoorOpen = "front-door-open";
inline constexpr std::string_view HolderMissing = "holder-missing";
inline constexpr std::string_view HolderSwapped = "holder-swapped";
inline constexpr std::string_view ApsLid = "aps-lid";
inline constexpr std::string_view FrameMissing = "frame-missing";
inline constexpr std::string_view LampCoverOpened = "lamp-cover-opened";
} // namespace cond

} // namespace pexora::sim
