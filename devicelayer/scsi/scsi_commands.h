// The command set of the SCSI-command scanners: six command blocks, the mode parameter lists of
// the vendor pages, and one executor that carries a block through the transport and turns the
// outcome into a StatusCode. The block builders are pure so that their byte layouts can be
// checked on their own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pexora/transport_records.h"

namespace pexora::devicelayer::scsi {

// Vendor mode pages.
enum ModePageCode : std::uint8_t {
    PAGE_APS = 0x20,
    PAGE_FEEDER = 0x21,
    PAGE_HOLDER = 0x24,
    PAGE_RESOLUTION_FOCUS = 0x25,
    PAGE_DEVICE_CONTROL = 0x28,
    PAGE_UNUSED_29 = 0x29,
};

// OBJECT POSITION functions.
enum PositionFunction : std::uint8_t {
    POSITION_UNLOAD = 0,
    POSITION_HOME = 2,
    POSITION_LOCK_OPTICS = 5,
};

// READ(10) data types that are not taken from the model profile.
inline constexpr std::uint8_t kReadImage = 0x00;
inline constexpr std::uint8_t kReadImageInfrared = 0x01;
inline constexpr std::uint8_t kReadFocusPositions = 0x85;

// Bytes of the mode parameter list header in front of the page data.
inline constexpr std::size_t kModeHeaderLength = 6;
// Every MODE SENSE buffer holds the longest list.
inline constexpr std::size_t kModeBufferLength = 11;
// The device-specific parameter byte of every list the driver writes.
inline constexpr std::uint8_t kModeDeviceParameter = 6;

struct CommandBlock {
    std::array<std::uint8_t, 10> bytes{};
    std::uint8_t length = 0;          // 6 or 10
    std::int32_t direction = SCSI_DIRECTION_NONE;
    std::uint32_t dataLength = 0;

    std::span<const std::uint8_t> cdb() const { return {bytes.data(), length}; }
};

// Length of a page's parameter list (also the allocation length of MODE SENSE); 0 for a page
// the driver does not know.
std::uint8_t ModeListLength(std::uint8_t page);

// The parameter list of a page with the given data bytes; missing data bytes are 0, extra ones
// are cut at the page length. Empty for an unknown page.
std::vector<std::uint8_t> BuildModeList(std::uint8_t page, std::initializer_list<std::uint8_t> data);

// Data byte i of a list as MODE SENSE returns it; 0 when the list does not hold it.
std::uint8_t ModeData(std::span<const std::uint8_t> list, std::size_t i);
std::uint16_t ModeData16(std::span<const std::uint8_t> list, std::size_t i);

CommandBlock TestUnitReadyBlock();
CommandBlock ModeSelectBlock(std::uint8_t listLength);
CommandBlock ModeSenseBlock(std::uint8_t page);
CommandBlock SetWindowBlock(std::uint16_t length);
CommandBlock ReadBlock(std::uint32_t length, std::uint8_t dataType, std::uint16_t qualifier);
CommandBlock ObjectPositionBlock(std::uint8_t function);

// The transport's command entry point as the device layer binds it.
using ExecCommandFn = std::int32_t (*)(std::int32_t index, ScsiRequest* request);

// Runs the command builders on one scanner index. No retries: busy answers are the ready
// wait's business.
class ScsiCommands {
public:
    ScsiCommands(ExecCommandFn exec, std::int32_t index) : exec_(exec), index_(index) {}

    std::int32_t TestUnitReady();
    // The page code is taken from byte 4 of the list; a list shorter than its page's length is
    // refused with STATUS_BAD_PARAMETER.
    std::int32_t ModeSelect(std::span<const std::uint8_t> list);
    // buffer must hold at least kModeBufferLength bytes. moved (optional) receives the bytes of
    // the list that arrived, also with a busy or check-condition answer.
    std::int32_t ModeSense(std::uint8_t page, std::span<std::uint8_t> buffer, std::uint32_t* moved = nullptr);
    std::int32_t SetWindow(std::span<const std::uint8_t> list);
    // length must fit the buffer and the 24-bit transfer length.
    std::int32_t ReadData(std::uint32_t length, std::span<std::uint8_t> buffer, std::uint8_t dataType,
                          std::uint16_t qualifier);
    std::int32_t ObjectPosition(std::uint8_t function);

private:
    // A data-in command answers STATUS_OK only when its data arrived whole.
    std::int32_t Execute(const CommandBlock& block, void* data, std::uint32_t* moved = nullptr);

    ExecCommandFn exec_;
    std::int32_t index_;
};

} // namespace pexora::devicelayer::scsi
