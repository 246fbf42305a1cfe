/*
 * Drives a USB scanner by packing SCSI-style command blocks and passing them to the bound
 * transport. The builders and the device operations all end in SendCommand, which turns the
 * outcome into a 1 or 0 result and leaves the reason in driverState_. Each command overwrites that
 * reason, so it has to be fetched with GetLastDriverState before another command goes out.
 * Operations that need an idle device poll it through WaitUntilReady first. Replies arrive
 * big-endian and are either byte-swapped in place for the host or read with be16. The INQUIRY
 * reply fills the caller's ability table and also sets the core's own options.
 */
#include "devicelayer/usb/usb_driver_core.h"

#include <algorithm>

#include "platform/bytes.h"

namespace pexora::devicelayer::usb {

namespace {

constexpr std::uint8_t opTestUnitReady = 0x00, opRequestSense = 0x03, opInquiry = 0x12, opReserveUnit = 0x16,
                       opReleaseUnit = 0x17, opScan = 0x1B, opSetWindow = 0x24, opRead = 0x28, opSend = 0x2A,
                       opObjectPosition = 0x31;
// Every READ carries this in bytes 4 and 5, high byte first: 0x0A, then 0x0D.
constexpr std::uint16_t kReadQualifier = 0x0A0D;
// SendCommand takes the outcome byte from the first byte of this buffer, not from the request's
// status field.
constexpr std::size_t kSenseBufferLength = 21;
// A driver that has not been initialised waits this many times longer for the device.
constexpr std::uint64_t kUninitialisedWaitFactor = 30;

// Status bytes of the outcome byte.
constexpr std::uint8_t kStatusGood = 0x00, kStatusCheck = 0x02, kStatusBusy = 0x08;

// The caller must ensure that at + 1 lies inside the span, as nothing is checked here. Bytes 0x01,
// 0x2C give 0x012C = 300.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// Rewrites a big-endian 16-bit field in place in host (little-endian) order.
void swap16(std::span<std::uint8_t> b, std::size_t at) { std::swap(b[at], b[at + 1]); }
// Swapping the outer pair and then the inner pair reverses all four bytes: 00 01 02 03 becomes 03
// 02 01 00.
void swap32(std::span<std::uint8_t> b, std::size_t at) {
    std::swap(b[at], b[at + 3]);
    std::swap(b[at + 1], b[at + 2]);
}

// From the end of a fixed-width field backwards, blanks and NULs become NULs up to the first
// other character.
void TrimTrailingBlanks(std::span<std::uint8_t> field) {
    // The loop stops at the first real character from the end, so inner blanks survive: "A B"
    // followed by two blanks keeps its middle blank and ends in two NULs.
    for (auto it = field.rbegin(); it != field.rend() && (*it == ' ' || *it == 0); ++it) *it = 0;
}

// A SENSE decode of the device's conditions: sense key 3 with a vendor code.
std::int32_t DecodeSenseCondition(std::span<const std::uint8_t, kSenseDataLength> sense) {
    // The top bit of a SCSI sense response code is a separate validity flag, so it is masked off:
    // 0xF0 counts as 0x70.
    const int response = sense[0] & 0x7F;
    if (response != 0x70 && response != 0x7F) return state::Unknown;
    // Other sense keys yield None, although the command that led here still returns 0.
    if ((sense[2] & 0x0F) != 3) return state::None;
    const std::uint8_t asc = sense[12], ascq = sense[13];
    if (asc == 0x80) {
        struct Row { std::uint8_t ascq; std::int32_t state; };
        // Here the codes do not run in step with the states, hence a table: 5 maps to 209, while 4
        // has no row and ends as Unknown.
        static constexpr Row rows[] = {{1, 103}, {2, 104}, {3, 105}, {5, 209}};
        for (const Row& r : rows)
            if (r.ascq == ascq) return r.state;
        return state::Unknown;
    }
    // These states follow directly from the code: 0 gives 200 and 8 gives 208. Every state number
    // returned here must fit in a byte, because RequestSense stores it in one.
    if (asc == 0x81 && ascq <= 8) return 200 + ascq;
    return state::Unknown;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sending one command

void UsbDriverCore::BusyWait(std::uint32_t ms) { clock_->sleep(ms); }

// Returns 1 only for a good status. It re-enters itself in two cases, through ReleaseUnit for a
// pending release and through RequestSense after a check status, and both paths are guarded
// against endless recursion.
int UsbDriverCore::SendCommand(std::int32_t index, const Block& block, Direction direction, void* data,
                               std::uint32_t length) {
    if (releasePending_) {
        // The last RELEASE UNIT failed: it goes first, and nothing else goes while it fails.
        releasePending_ = false;
        // ReleaseUnit comes back through SendCommand, so the flag has to be clear by now or the
        // call would recurse without end. On failure the flag is set again, the requested command
        // is not sent, and driverState_ describes the failed release.
        if (!ReleaseUnit(index)) {
            releasePending_ = true;
            return 0;
        }
    }
    // The full ten bytes go out for every command, including those whose builder fills in only the
    // first few.
    std::array<std::uint8_t, 10> cdb = block.bytes;
    std::array<std::uint8_t, kSenseBufferLength> sense{};
    ScsiRequest request{};
    request.cdb = cdb.data();
    request.cdbLength = static_cast<std::int32_t>(cdb.size());
    // Pointer and length are passed together or not at all: a zero length drops the pointer, and a
    // null pointer zeroes the length.
    request.data = length ? data : nullptr;
    request.dataLength = data ? length : 0;
    request.direction = static_cast<std::int32_t>(direction);
    request.status = 0;
    request.valid = 1;
    // Sense data is not requested along with the command; the check branch below fetches it with
    // its own REQUEST SENSE.
    request.autoSense = 0;
    request.sense = sense.data();
    request.senseLength = static_cast<std::int32_t>(sense.size());
    request.reserved = reservedWord_;
    // The transport receives only the low 16 bits of the index. An unbound entry point counts as
    // -1, and since the sense buffer is still zero it ends as SystemFailure below.
    const std::int32_t carried = binding_.execCommand ? binding_.execCommand(index & 0xFFFF, &request) : -1;
    // This pause follows every command, successful or not, and is also the only delay between the
    // polls in WaitUntilReady.
    BusyWait(1);

    // A non-zero status outranks the transport's return value: if the call failed but the byte
    // says busy, the state becomes Busy and WaitUntilReady keeps polling.
    const std::uint8_t status = sense[0];
    if (carried != 0 && status == kStatusGood) {
        // The transport gave up without a status byte: a failed transfer, never a good status.
        driverState_ = state::SystemFailure;
        return 0;
    }
    switch (status) {
    case kStatusGood:
        driverState_ = state::None;
        return 1;
    case kStatusCheck:
        // A check on REQUEST SENSE itself must not trigger another one, or the two would call each
        // other forever.
        if (block.bytes[0] == opRequestSense) {
            driverState_ = state::Unknown;
        } else {
            std::array<std::uint8_t, kSenseDataLength> senseData{};
            // RequestSense leaves the decoded state in the first byte. Its own command has already
            // overwritten driverState_, so the assignment must come after the call, and it
            // replaces that value in both outcomes.
            driverState_ = RequestSense(index, senseData) ? senseData[0] : state::SenseFailed;
        }
        return 0;
    case kStatusBusy:
        driverState_ = state::Busy;
        return 0;
    default:
        driverState_ = status;
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Command builders

int UsbDriverCore::TestUnitReady(std::int32_t index) {
    return SendCommand(index, Block{{opTestUnitReady}}, Direction::None, nullptr, 0);
}

// On success the first byte no longer holds the response code but the decoded state; the remaining
// bytes stay as the device sent them. On failure nothing is decoded.
int UsbDriverCore::RequestSense(std::int32_t index, std::span<std::uint8_t, kSenseDataLength> buffer) {
    Block b{{opRequestSense, 0, 0, 0, static_cast<std::uint8_t>(kSenseDataLength)}};
    if (!SendCommand(index, b, Direction::In, buffer.data(), static_cast<std::uint32_t>(buffer.size()))) return 0;
    buffer[0] = static_cast<std::uint8_t>(DecodeSenseCondition(buffer));
    return 1;
}

int UsbDriverCore::Inquiry(std::int32_t index, std::span<std::uint8_t, kInquiryLength> buffer) {
    Block b{{opInquiry, 0, 0, 0, static_cast<std::uint8_t>(kInquiryLength)}};
    return SendCommand(index, b, Direction::In, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

int UsbDriverCore::ReserveUnit(std::int32_t index) {
    return SendCommand(index, Block{{opReserveUnit}}, Direction::None, nullptr, 0);
}

int UsbDriverCore::ReleaseUnit(std::int32_t index) {
    return SendCommand(index, Block{{opReleaseUnit}}, Direction::None, nullptr, 0);
}

int UsbDriverCore::ScanCommand(std::int32_t index, std::uint8_t control) {
    return SendCommand(index, Block{{opScan, 0, 0, 0, 1, control}}, Direction::None, nullptr, 0);
}

int UsbDriverCore::SetWindowCommand(std::int32_t index, std::span<const std::uint8_t> window) {
    const auto n = static_cast<std::uint32_t>(window.size());
    Block b{{opSetWindow, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
             static_cast<std::uint8_t>(n)}};
    // SendCommand takes one non-const pointer for both directions, so const is cast away here;
    // Direction::Out marks the buffer as the source.
    return SendCommand(index, b, Direction::Out, const_cast<std::uint8_t*>(window.data()), n);
}

// The length field has 24 bits, so the buffer must not exceed 0xFFFFFF bytes; a larger one would
// make the command block disagree with the length given to the transport.
int UsbDriverCore::ReadData(std::int32_t index, std::uint8_t type, std::span<std::uint8_t> buffer) {
    const auto n = static_cast<std::uint32_t>(buffer.size());
    Block b{{opRead, 0, type, 0, kReadQualifier >> 8, kReadQualifier & 0xFF, static_cast<std::uint8_t>(n >> 16),
             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
    return SendCommand(index, b, Direction::In, buffer.data(), n);
}

// The same 24-bit length limit as in ReadData applies, but the qualifier is chosen by the caller
// and sent high byte first.
int UsbDriverCore::SendData(std::int32_t index, std::uint8_t type, std::uint16_t qualifier,
                            std::span<const std::uint8_t> data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    Block b{{opSend, 0, type, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
             static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
    return SendCommand(index, b, Direction::Out, const_cast<std::uint8_t*>(data.data()), n);
}

// Codes outside the list, such as 3, are refused without contacting the device. driverState_ is
// left alone in that case, so it does not explain the 0.
int UsbDriverCore::ObjectPosition(std::int32_t index, std::uint8_t code) {
    static constexpr std::uint8_t sent[] = {0, 1, 2, 4, 5, 8};
    if (std::find(std::begin(sent), std::end(sent), code) == std::end(sent)) return 0;
    return SendCommand(index, Block{{opObjectPosition, code}}, Direction::None, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Device operations

int UsbDriverCore::TraceStep(std::string_view) { return 1; }

// Reading the state also clears it, so a second call with no command in between reports Unknown.
// Each of the pointers may be null.
int UsbDriverCore::GetLastDriverState(std::uint8_t* out1, std::uint8_t* out2, std::uint8_t* out3,
                                      std::int32_t* stateOut) {
    for (std::uint8_t* out : {out1, out2, out3})
        if (out) *out = 0;
    const std::int32_t s = driverState_ & 0xFF;
    // None is never handed out: a stored 0 becomes Unknown, and other states are cut to their low
    // byte.
    if (stateOut) *stateOut = s == 0 ? state::Unknown : s;
    driverState_ = state::None;
    return 1;
}

// The device is asked at least once, even with a limit of 0. Only Busy keeps the loop going; any
// other failure ends it at once and leaves its state for the caller.
int UsbDriverCore::WaitUntilReady(std::int32_t index, std::uint32_t limitMs) {
    // The product is computed in 64 bits so that a large limit cannot overflow. A limit of 1000 ms
    // becomes 30000 ms before InitializeDriver has run.
    const std::uint64_t limit = std::uint64_t{limitMs} * (driverInitialised_ ? 1 : kUninitialisedWaitFactor);
    std::uint32_t last = clock_->tickCount();
    std::uint64_t elapsed = 0;
    while (!TestUnitReady(index)) {
        if (driverState_ != state::Busy) return 0;
        const std::uint32_t now = clock_->tickCount();
        // Unsigned subtraction gives the right step across a wrap: from 0xFFFFFFF0 to 0x10 is 32
        // ticks.
        elapsed += static_cast<std::uint32_t>(now - last);  // the tick count may wrap; the sum does not
        last = now;
        if (elapsed > limit) return 0;
    }
    return 1;
}

// Only resets fields and sends nothing to the device. Setting driverInitialised_ shortens later
// waits in WaitUntilReady and makes GetScannerAbilityEx skip its wait.
int UsbDriverCore::InitializeDriver() {
    calibrationStatus_ = 0;
    infraredFlag_ = false;
    horizontalStart_ = 0;
    resolutionDivisor_ = 1;
    driverInitialised_ = true;
    scanFlag80_ = true;
    calibrationReload_ = true;
    TraceStep("InitializeDriver");
    return 1;
}

// Only exactly 1 sets the flag; every other value, including other non-zero ones, clears it.
int UsbDriverCore::SetScanSpeedFlag(std::int32_t flag) {
    scanFlag80_ = flag == 1;
    return 1;
}

// The reply is thrown away: a device counts as found when it becomes ready and answers the device
// information read.
int UsbDriverCore::FindScanner(std::int32_t index) {
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    const int r = ReadDeviceInfo(index, info);
    TraceStep(r ? "FindScanner" : "FindScanner failed");
    return r;
}

int UsbDriverCore::ReadDeviceInfo(std::int32_t index, std::span<std::uint8_t, kDeviceInfoLength> buffer) {
    if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
    if (!ReadData(index, datatype::DeviceInfo, buffer)) return 0;
    // Apart from the first, the 16-bit fields start at odd offsets, so the list has to follow the
    // record layout, not natural alignment.
    for (std::size_t at : {0, 9, 11, 13, 15, 17, 19}) swap16(buffer, at);
    return 1;
}

// The record is cleared before the read. Fields are swapped only after a successful one, so on
// failure the contents must not be used as host-order values.
int UsbDriverCore::ReadNVMData(std::int32_t index, std::span<std::uint8_t, kNonVolatileLength> record) {
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    if (!ReadData(index, datatype::NonVolatile, record)) {
        TraceStep("ReadNVMData Failed");
        return 0;
    }
    // Three 32-bit fields fill bytes 2 to 13, then thirteen 16-bit fields fill bytes 14 to 39.
    // Bytes 0 and 1 are left as received.
    for (std::size_t at : {2, 6, 10}) swap32(record, at);
    for (std::size_t at = 14; at <= 38; at += 2) swap16(record, at);
    TraceStep("ReadNVMData");
    return 1;
}

int UsbDriverCore::GetScannerAbilityEx(std::int32_t index, ScannerAbility& ability) {
    if (!driverInitialised_ && !WaitUntilReady(index, kReadyLimitMs)) return 0;
    ability.clear();
    ability.setU32(ScannerAbility::kCapabilities2, 0xFA716BFF);
    std::array<std::uint8_t, kInquiryLength> inquiry{};
    if (!Inquiry(index, inquiry)) {
        TraceStep("GetScannerabilityeEx Failed");
        return 0;
    }
    // Must run before the deviceOptions_ test below, since FillAbility sets or clears the 0x80
    // option from the INQUIRY reply.
    FillAbility(inquiry, ability);
    // The copy is taken before the capability bit may be removed below, so it can differ from the
    // caller's table in bit 0x200000.
    abilityCopy_ = ability;
    abilityRead_ = true;
    TraceStep("GetScannerAbilityEx");
    std::array<std::uint8_t, kNonVolatileLength> nvm{};
    // This read is optional: if it fails, the ability stays as INQUIRY described it and the result
    // is still 1.
    if ((deviceOptions_ & 0x80) && ReadNVMData(index, nvm)) {
        // ReadNVMData has already swapped this field, so the low byte comes first.
        const std::uint16_t optionMode = static_cast<std::uint16_t>(nvm[20] | nvm[21] << 8);
        if (optionMode != 2)
            ability.setU32(ScannerAbility::kCapabilities, ability.u32(ScannerAbility::kCapabilities) & ~0x200000u);
    }
    return 1;
}

// Fills the caller's table and also updates the core's options, line gap, variant, channel model
// and maximum resolution. The extended bit decides whether the later reply bytes are used or fixed
// defaults take their place.
void UsbDriverCore::FillAbility(std::span<const std::uint8_t, kInquiryLength> q, ScannerAbility& a) {
    auto bit = [&](std::size_t byte, int b) { return (q[byte] >> b & 1) != 0; };
    const bool extended = bit(39, 2);

    // Identification texts.
    a.setBytes(0, q.subspan(8, 7));
    // The trimmed field is wider than the 7 bytes copied into it. The trim steps over NULs as well
    // as blanks, so it gets past the unused tail to the blanks at the end of the text.
    TrimTrailingBlanks(a.bytes().subspan(0, 12));
    a.setBytes(12, q.subspan(16, 15));
    TrimTrailingBlanks(a.bytes().subspan(12, 20));
    a.setBytes(32, q.subspan(32, 4));
    // The lengths 4 and 5 include the terminating NUL of each literal.
    a.setBytes(40, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("USB"), 4));
    a.setBytes(52, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("NONE"), 5));
    static constexpr std::uint8_t kPlainBytes[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    a.setBytes(60, extended ? q.subspan(65, 8) : std::span<const std::uint8_t>(kPlainBytes));

    // Capability flags: (byte, bit) → flag added.
    struct FlagBit { std::uint8_t byte, bit; std::uint32_t flag; };
    static constexpr FlagBit kExtendedFlags[] = {
        {50, 7, 0x10000000}, {50, 6, 0x800000}, {50, 2, 0x1000000}, {50, 1, 0x2000000}, {50, 0, 0x4000000},
        {51, 7, 0x2},        {51, 6, 0x200},    {51, 5, 0x100},     {51, 4, 0x20000000}, {52, 7, 0x10},
        {52, 6, 0x80}};
    // Bit 7 of byte 39 removes flags 0x1 and 0x4. None of the additions below bring 0x4 back, so
    // the later tests of caps & 0x4 depend on this bit alone.
    std::uint32_t caps = bit(39, 7) ? 0x10000 : 0x10005;
    if (bit(39, 6)) caps |= 0x300000;
    if (extended) {
        for (const FlagBit& f : kExtendedFlags)
            if (bit(f.byte, f.bit)) caps |= f.flag;
        if (bit(50, 3)) caps &= ~0x400000u; else caps |= 0x4C0000;
        if (be16(q, 87) == 0xFFFF) caps |= 0x400;
    }
    a.setU32(ScannerAbility::kCapabilities, caps);
    std::uint32_t caps2 = 0xFA716BFF;
    if (extended && bit(50, 7)) caps2 |= 0x300000;
    if (extended && (caps & 0x4)) caps2 |= 0x1000000;
    a.setU32(ScannerAbility::kCapabilities2, caps2);

    // Resolutions.
    static constexpr std::uint16_t kFixed[] = {286, 429, 205, 355};
    for (std::size_t i = 0; i < 4; ++i) a.setU16(80 + 2 * i, kFixed[i]);
    // In the plain form one byte counts hundreds, so 40 means 4000; the largest value, 25500,
    // still fits in 16 bits.
    const std::uint16_t maxRes = extended ? be16(q, 89) : static_cast<std::uint16_t>(q[37] * 100);
    a.setU16(ScannerAbility::kMaxResolution, maxRes);
    const auto base = static_cast<std::uint16_t>(q[38] * 100);
    for (std::size_t i = 0; i < 4; ++i) a.setU16(90 + 2 * i, bit(39, 5) ? be16(q, 40 + 2 * i) : base);
    // The third entry decides for all four. With q[37] = 40, q[38] = 20 and neither the extended
    // bit nor bit 5 of byte 39 set, every entry starts at 2000, which is below 4000, so all become
    // 4000.
    if (a.u16(94) < maxRes)
        for (std::size_t at = 90; at <= 96; at += 2) a.setU16(at, maxRes);
    a.setU16(98, 160);

    std::uint16_t imageOptions = extended ? q[62] : 0x80;
    if (!bit(36, 3)) imageOptions |= bit(36, 7) ? 0xA0 : 0x80;
    else imageOptions |= 0xFF7F;  // already holds the 0x40 that bit 7 would add
    a.setU16(ScannerAbility::kImageOptions, imageOptions);

    static constexpr std::uint8_t kPlain104[4] = {0xC0, 0x90, 5, 1};
    static constexpr std::size_t kInquiry104[4] = {60, 61, 63, 64};
    for (std::size_t i = 0; i < 4; ++i) a.setU8(104 + i, extended ? q[kInquiry104[i]] : kPlain104[i]);
    static constexpr std::uint8_t kPlain108[5] = {8, 1, 4, 32, 32};
    for (std::size_t i = 0; i < 5; ++i) a.setU8(108 + i, kPlain108[i]);
    // The defaults written just above stay when byte 54 is 1. Otherwise all five are replaced and
    // a sixth value is added at offset 113.
    if (extended && q[54] != 1) {
        static constexpr std::size_t kInquiry108[6] = {57, 55, 54, 58, 59, 56};
        for (std::size_t i = 0; i < 6; ++i) a.setU8(108 + i, q[kInquiry108[i]]);
    }
    if (extended) {
        a.setU32(118, bit(52, 0) ? 0x14 : 0x10);
        if (caps & 0x4) {
            a.setU16(122, be16(q, 77));
            a.setU16(124, be16(q, 79));
        }
        a.setU16(ScannerAbility::kWhiteTarget, be16(q, 75));
    }

    // The core's own options from INQUIRY.
    struct OptionBit { std::uint8_t byte, bit; std::uint32_t option; };
    static constexpr OptionBit kExtendedOptions[] = {{51, 2, 0x1},  {50, 4, 0x2},   {51, 0, 0x8},
                                                     {93, 7, 0x20}, {52, 1, 0x40},  {52, 0, 0x80},
                                                     {93, 5, 0x100}, {93, 6, 0x400}};
    // Options persist between calls, so each one is cleared as well as set. Without the extended
    // bit these eight keep their earlier values.
    if (extended)
        for (const OptionBit& o : kExtendedOptions)
            deviceOptions_ = bit(o.byte, o.bit) ? deviceOptions_ | o.option : deviceOptions_ & ~o.option;
    const bool lineGap = bit(50, 5);
    deviceOptions_ = lineGap ? deviceOptions_ | 0x10 : deviceOptions_ & ~0x10u;
    // Seventeen entries is the default for a device without the extended bit; its divisor is then
    // left unchanged.
    lineGapEntries_ = lineGap ? 17 : 0;
    if (extended) {
        if (lineGap) {
            // There is one entry more than the divisor: q[53] = 16 gives 17 entries. The sum is at
            // most 256, hence the 16-bit type.
            lineGapEntries_ = static_cast<std::uint16_t>(q[53] + 1);
            lineGapDivisor_ = q[53];
        } else {
            lineGapDivisor_ = 16;
        }
    }
    deviceOptions_ = (q[36] & 0x07) == 1 ? deviceOptions_ | 0x800 : deviceOptions_ & ~0x800u;

    deviceVariant_ = q[91];
    // Variants other than 3 and 6 leave channelModel_ and infraredFlag_ as they were.
    if (deviceVariant_ == 3) {
        channelModel_ = 1;
        infraredFlag_ = false;
    } else if (deviceVariant_ == 6) {
        channelModel_ = 2;
    }
    maxResolution_ = maxRes;
}

int UsbDriverCore::ReadHolderStatus(std::int32_t index, std::span<std::uint8_t, kHolderStatusLength> buffer) {
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    // The wait follows only a good read: after a failed one it would overwrite the reason.
    return ReadData(index, datatype::Holder, buffer) && WaitUntilReady(index, kReadyLimitMs);
}

int UsbDriverCore::SetFramePosition(std::int32_t index, std::int32_t frame) {
    if (driverInitialised_ && !WaitUntilReady(index, kReadyLimitMs)) return 0;
    std::array<std::uint8_t, kHolderStatusLength> holder{};
    if (!ReadHolderStatus(index, holder)) return 0;
    // The third holder byte is the highest frame accepted: with 6 there, frame 7 is refused before
    // anything is sent. kUnloadFrame skips this check.
    if (frame != kUnloadFrame && holder[2] < frame) {
        driverState_ = driverInitialised_ ? state::NoSuchFrame : state::OutOfRange;
        return 0;
    }
    // The first byte of the status just read is sent back with the frame number, so the holder
    // must be read before each move.
    std::array<std::uint8_t, 8> position{holder[0], static_cast<std::uint8_t>(frame)};
    return SendData(index, datatype::Holder, 0, position);
}

int UsbDriverCore::MoveHome(std::int32_t index) {
    if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
    return ObjectPosition(index, 2);
}

int UsbDriverCore::SetFocusPosition(std::int32_t index, std::int16_t position) {
    if (!WaitUntilReady(index, kFocusReadyLimitMs)) return 0;
    // A repeated position succeeds without a transfer, though only after the device has reported
    // ready.
    if (position == lastFocusPosition_) return 1;
    const int magnitude = position < 0 ? -position : position;
    // The device gets a magnitude with the top bit set for positive values, not two's complement:
    // 300 is sent as 0x812C and -300 as 0x012C.
    const auto word = static_cast<std::uint16_t>(magnitude | (position > 0 ? 0x8000 : 0));
    std::array<std::uint8_t, 8> data{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    const int r = SendData(index, datatype::Focus, 0, data);
    // Remembered only once the device has it, so that a failed move is sent again.
    if (r) lastFocusPosition_ = position;
    return r;
}

int UsbDriverCore::SetLampMode(std::int32_t index, std::int32_t mode) {
    // The cast to unsigned comes before the limit, so negative modes also end as 3, while 0 to 3
    // pass unchanged.
    std::array<std::uint8_t, 8> data{static_cast<std::uint8_t>(std::min<std::uint32_t>(static_cast<std::uint32_t>(mode), 3))};
    return SendData(index, datatype::LampMode, 0, data);
}

int UsbDriverCore::GetLightStatus(std::int32_t index, std::int32_t* status) {
    std::array<std::uint8_t, 1> light{};
    if (!ReadData(index, datatype::LightStatus, light)) return 0;
    // The read itself succeeded and set the state to None, so the lamp failure has to be recorded
    // here for the caller to see a reason.
    if (light[0] == 4 || light[0] == 5) {
        driverState_ = state::LampFailure;
        TraceStep("GetLightStatus failed");
        return 0;
    }
    // A device value of 2 is reported as 3; other values pass unchanged. The pointer may be null
    // when only the failure check matters.
    if (status) *status = light[0] == 2 ? 3 : light[0];
    TraceStep("GetLightStatus");
    return 1;
}

} // namespace pexora::devicelayer::usb
