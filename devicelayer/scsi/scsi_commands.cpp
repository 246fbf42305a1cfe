/*
 * Lays out command blocks and mode lists as plain bytes and sends them through one function
 * pointer. A command has a builder produce the block together with its direction and byte count,
 * and passes it with the data pointer to Execute, which fills the transport request and turns the
 * answer into a status code. The table of page lengths drives building, sending and sensing of
 * mode lists alike, so a page has to be entered there before it can be used. Fields of more than
 * one byte go out with the high byte first.
 */
#include "devicelayer/scsi/scsi_commands.h"

#include <algorithm>

#include "devicelayer/core/status_decoding.h"
#include "pexora/status_codes.h"
#include "platform/bytes.h"

namespace pexora::devicelayer::scsi {

namespace {

struct PageListSize {
    std::uint8_t page;
    std::uint8_t listLength;
};

// The lengths include the 6 header bytes, so 9 leaves 3 data bytes and 11 leaves 5. An entry above
// kModeBufferLength would overrun the smallest buffer ModeSense accepts.
constexpr std::array<PageListSize, 6> kPageListSizes{{
    {PAGE_APS, 9},
    {PAGE_FEEDER, 9},
    {PAGE_HOLDER, 9},
    {PAGE_RESOLUTION_FOCUS, 11},
    {PAGE_DEVICE_CONTROL, 8},
    {PAGE_UNUSED_29, 9},
}};

// A block from the bytes a big-endian writer produced.
CommandBlock BlockFrom(const bytes::Writer& w, std::int32_t direction, std::uint32_t dataLength) {
    // Copies without a length check, so a builder must not write more than the 10 bytes a block
    // holds.
    CommandBlock block;
    const auto& out = w.data();
    block.length = static_cast<std::uint8_t>(out.size());
    std::copy(out.begin(), out.end(), block.bytes.begin());
    block.direction = direction;
    block.dataLength = dataLength;
    return block;
}

} // namespace

std::uint8_t ModeListLength(std::uint8_t page) {
    for (const auto& entry : kPageListSizes)
        if (entry.page == page) return entry.listLength;
    return 0;
}

std::vector<std::uint8_t> BuildModeList(std::uint8_t page, std::initializer_list<std::uint8_t> data) {
    const std::uint8_t length = ModeListLength(page);
    if (length == 0) return {};
    const auto pageLength = static_cast<std::uint8_t>(length - kModeHeaderLength);
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0);                      // mode data length
    w.u8(0);                      // medium type
    w.u8(kModeDeviceParameter);
    w.u8(0);                      // block descriptor length
    w.u8(page);
    w.u8(pageLength);
    std::size_t i = 0;
    for (std::uint8_t b : data) {
        // On an extra byte i ends one above pageLength, which also keeps the padding below from
        // running.
        if (i++ == pageLength) break;
        w.u8(b);
    }
    // For PAGE_DEVICE_CONTROL with the single byte 3 the list is 00 00 06 00 28 02 03 00.
    if (i < pageLength) w.zeros(pageLength - i);
    return w.data();
}

std::uint8_t ModeData(std::span<const std::uint8_t> list, std::size_t i) {
    bytes::Reader r(list, bytes::Endian::Big);
    if (!r.skip(kModeHeaderLength + i)) return 0;
    return r.u8();
}

std::uint16_t ModeData16(std::span<const std::uint8_t> list, std::size_t i) {
    bytes::Reader r(list, bytes::Endian::Big);
    if (!r.skip(kModeHeaderLength + i)) return 0;
    const std::uint16_t v = r.u16();
    // A value cut off after its first byte counts as absent.
    return r.ok() ? v : 0;
}

CommandBlock TestUnitReadyBlock() {
    bytes::Writer w(bytes::Endian::Big);
    w.zeros(6);
    return BlockFrom(w, SCSI_DIRECTION_NONE, 0);
}

CommandBlock ModeSelectBlock(std::uint8_t listLength) {
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0x15);
    w.u8(0x10);   // page format
    w.u16(0);
    w.u8(listLength);
    w.u8(0);
    return BlockFrom(w, SCSI_DIRECTION_OUT, listLength);
}

CommandBlock ModeSenseBlock(std::uint8_t page) {
    // The same length goes into the block and into dataLength, so Execute can tell whether the
    // list came whole.
    const std::uint8_t length = ModeListLength(page);
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0x1A);
    w.u8(0x10);
    w.u8(page);
    w.u8(0);
    w.u8(length);
    w.u8(0);
    return BlockFrom(w, SCSI_DIRECTION_IN, length);
}

CommandBlock SetWindowBlock(std::uint16_t length) {
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0x24);
    w.zeros(5);
    w.u8(0);                      // transfer length, high byte: always 0
    w.u16(length);
    w.u8(0);
    return BlockFrom(w, SCSI_DIRECTION_OUT, length);
}

CommandBlock ReadBlock(std::uint32_t length, std::uint8_t dataType, std::uint16_t qualifier) {
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0x28);
    w.u8(0);
    w.u8(dataType);
    w.u8(0);
    w.u16(qualifier);
    // The length is split into a high byte and a low word: 0x012345 goes out as 01 23 45. Bits
    // above 24 would be lost, which ReadData prevents.
    w.u8(static_cast<std::uint8_t>(length >> 16));
    w.u16(static_cast<std::uint16_t>(length));
    w.u8(0);
    return BlockFrom(w, SCSI_DIRECTION_IN, length);
}

CommandBlock ObjectPositionBlock(std::uint8_t function) {
    bytes::Writer w(bytes::Endian::Big);
    w.u8(0x31);
    w.u8(function);
    w.zeros(8);
    return BlockFrom(w, SCSI_DIRECTION_NONE, 0);
}

std::int32_t ScsiCommands::Execute(const CommandBlock& block, void* data, std::uint32_t* moved) {
    if (moved) *moved = 0;
    if (exec_ == nullptr) return STATUS_FAILED;
    std::array<std::uint8_t, 24> sense{};
    ScsiRequest request{};
    request.cdb = block.bytes.data();
    request.cdbLength = block.length;
    request.data = block.dataLength != 0 ? data : nullptr;
    request.dataLength = block.dataLength;
    request.direction = block.direction;
    request.status = SCSI_STATUS_GOOD;
    request.valid = 1;
    request.autoSense = 1;
    request.sense = sense.data();
    request.senseLength = static_cast<std::int32_t>(kSenseLength);
    request.reserved = 0;
    // A non-zero return is taken as a failure of the transport itself, so status and sense are not
    // looked at and moved stays 0.
    if (exec_(index_, &request) != 0) return STATUS_FAILED;
    // Capped at the requested size, so that a caller can use it as a length within its buffer.
    if (moved) *moved = std::min(request.transferred, block.dataLength);
    if (request.status == SCSI_STATUS_CHECK_CONDITION || request.status == SCSI_STATUS_BUSY)
        return DecodeSense(std::span<const std::uint8_t>(sense.data(), kSenseLength));
    // An answer counts only when it arrived whole: a short data-in phase leaves stale bytes
    // behind the ones that came, and nothing of it may be decoded or delivered.
    if (block.direction == SCSI_DIRECTION_IN && request.transferred < block.dataLength) return STATUS_FAILED;
    return STATUS_OK;
}

std::int32_t ScsiCommands::TestUnitReady() { return Execute(TestUnitReadyBlock(), nullptr); }

std::int32_t ScsiCommands::ModeSelect(std::span<const std::uint8_t> list) {
    if (list.size() <= 4) return STATUS_BAD_PARAMETER;
    const std::uint8_t length = ModeListLength(list[4]);
    if (list.size() < length) return STATUS_BAD_PARAMETER;
    // The transport only reads an outgoing buffer; the request's pointer is not const.
    return Execute(ModeSelectBlock(length), const_cast<std::uint8_t*>(list.data()));
}

std::int32_t ScsiCommands::ModeSense(std::uint8_t page, std::span<std::uint8_t> buffer, std::uint32_t* moved) {
    if (moved) *moved = 0;
    // Asked of every page alike, even one with an 8-byte list, so callers can use one buffer size.
    if (buffer.size() < kModeBufferLength) return STATUS_BAD_PARAMETER;
    return Execute(ModeSenseBlock(page), buffer.data(), moved);
}

std::int32_t ScsiCommands::SetWindow(std::span<const std::uint8_t> list) {
    if (list.size() > 0xFFFF) return STATUS_BAD_PARAMETER;
    return Execute(SetWindowBlock(static_cast<std::uint16_t>(list.size())), const_cast<std::uint8_t*>(list.data()));
}

std::int32_t ScsiCommands::ReadData(std::uint32_t length, std::span<std::uint8_t> buffer, std::uint8_t dataType,
                                    std::uint16_t qualifier) {
    // Execute gets a bare pointer, so this is the last place where the length can be held against
    // the buffer.
    if (length > buffer.size() || length > 0xFFFFFF) return STATUS_BAD_PARAMETER;
    return Execute(ReadBlock(length, dataType, qualifier), buffer.data());
}

std::int32_t ScsiCommands::ObjectPosition(std::uint8_t function) {
    return Execute(ObjectPositionBlock(function), nullptr);
}

} // namespace pexora::devicelayer::scsi
