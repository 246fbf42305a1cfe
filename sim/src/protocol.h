// Numbers of the device protocol shared by the parts of a simulated device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pexora::sim::protocol {

// Win32-style host errors and SRB codes, numbered as the device-port layer numbers them.
inline constexpr std::uint32_t kIoDevice = 1117, kGenFailure = 31, kDeviceNotConnected = 1167;
inline constexpr std::uint8_t kSrbSuccess = 0x01, kSrbError = 0x04, kSrbBusy = 0x05, kAutosenseValid = 0x80;
// SCSI status bytes.
inline constexpr std::uint8_t kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08;

inline constexpr std::uint8_t opTestUnitReady = 0x00, opRequestSense = 0x03, opInquiry = 0x12,
                              opModeSelect = 0x15, opModeSense = 0x1A, opSetWindow = 0x24, opRead = 0x28,
                              opSend = 0x2A, opObjectPosition = 0x31;

// Length of the command block of an opcode by its group; 0 for groups the devices do not know.
inline std::size_t cdbLengthOf(std::uint8_t opcode) {
    if (opcode < 0x20) return 6;
    if (opcode < 0x60) return 10;
    if (opcode >= 0xA0 && opcode < 0xC0) return 12;
    return 0;
}

// Length of the mode parameter list of each vendor page (header of 6 bytes + data); 0 for others.
inline int pageListLength(std::uint8_t page) {
    switch (page) {
    case 0x20: case 0x21: case 0x24: case 0x29: return 9;
    case 0x25: return 11;
    case 0x28: return 8;
    default: return 0;
    }
}

inline std::uint32_t be24(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
}

// The data type of a READ(10) or SEND(10) block; -1 for other commands.
inline int dataTypeOf(std::span<const std::uint8_t> cdb) {
    return cdb.size() >= 3 && (cdb[0] == opRead || cdb[0] == opSend) ? cdb[2] : -1;
}

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace pexora::sim::protocol
