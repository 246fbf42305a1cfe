// The USB face: a command block written to the bulk-out pipe, its data on the bulk pipes and
// its status byte as the 8-byte status event.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/bytes.h"
#include "sim/src/device.h"
#include "sim/src/protocol.h"

namespace pexora::sim {

using namespace protocol;
using pexora::bytes::Endian;
using pexora::bytes::Reader;
using pexora::bytes::Writer;

std::optional<std::array<std::uint8_t, 8>> Device::usbDescriptor() const {
    const ModelSpec& model = *scenario_.model;
    if (model.usbVendor == 0) return std::nullopt;
    Writer w(Endian::Little);
    w.u16(model.usbVendor);
    w.u16(model.usbProduct);
    w.u16(model.usbRelease);
    w.u16(0x0409);
    std::array<std::uint8_t, 8> out{};
    std::copy_n(w.data().begin(), 8, out.begin());
    return out;
}

std::uint8_t Device::usbStatusOf(const Outcome& outcome) const {
    // On its interrupt pipe the model-9 firmware reports busy as the status byte itself.
    const bool retryLater = outcome.status == kCheckCondition && outcome.sense && (*outcome.sense)[12] == 0x90;
    return isModel9() && retryLater ? kBusy : outcome.status;
}

UsbResult Device::usbWrite(std::span<const std::uint8_t> data, std::uint32_t& moved) {
    std::lock_guard lock(mutex_);
    moved = 0;
    if (usbPhase_ == UsbPhase::DataOut) {
        // The data phase of a command that sends data: run it now.
        // A command answered by an injected fault takes its data and is not executed.
        std::vector<std::uint8_t> payload(data.begin(), data.end());
        Outcome outcome = usbInjected_ ? *usbInjected_ : execute(usbCdb_, DataDir::Out, payload);
        tick();
        usbStatus_ = usbStatusOf(outcome);
        if (outcome.sense) pendingSense_ = outcome.sense;
        usbPhase_ = UsbPhase::Status;
        moved = static_cast<std::uint32_t>(data.size());
        // The note names a fault that matched the command block, whatever its effect.
        appendLog(usbCdb_, DataDir::Out, data.size(), outcome, usbNote_ == "usb" ? "usb data out" : usbNote_ + ", data out",
                  data);
        usbInjected_.reset();
        return UsbResult::Ok;
    }
    const std::uint8_t opcode = data.empty() ? 0xFF : data[0];
    auto fault = faults_.match(opcode, dataTypeOf(data));
    std::string note = fault ? "usb, fault: " + fault->text : std::string("usb");
    if (fault && fault->effect.transportFailure) {
        logUnanswered(data, "transfer failed", note);
        return UsbResult::Failed;
    }
    if (fault && fault->effect.reenumerate) {
        ++generation_;
        exclusiveClaims_ = sharedClaims_ = 0;
        logUnanswered(data, "device re-enumerated", note);
        return UsbResult::Gone;
    }
    moved = static_cast<std::uint32_t>(data.size());
    usbCdb_.assign(data.begin(), data.end());
    usbDropEvent_ = fault && fault->effect.noEvent;
    usbData_.clear();
    usbDataPos_ = 0;

    // The data phase follows from the command block.
    std::uint32_t inLength = 0, outLength = 0;
    const std::size_t length = cdbLengthOf(opcode);
    if (length && data.size() >= length) {
        switch (opcode) {
        case opInquiry: case opRequestSense: case opModeSense: inLength = data[4]; break;
        case opRead: inLength = be24(data, 6); break;
        case opModeSelect: outLength = data[4]; break;
        case opSetWindow: case opSend: outLength = be24(data, 6); break;
        default: break;
        }
    }
    std::optional<Outcome> injected;
    if (fault && fault->effect.sense) injected = Outcome{kCheckCondition, buildSense(*fault->effect.sense), 0};
    else if (fault && fault->effect.busy) injected = Outcome{kBusy, std::nullopt, 0};
    else if (fault && fault->effect.srbError) injected = Outcome{kCheckCondition, std::nullopt, 0};
    if (outLength) {
        usbPhase_ = UsbPhase::DataOut;
        usbInjected_ = injected;
        usbNote_ = note;
        return UsbResult::Ok;
    }
    Outcome outcome;
    if (injected) {
        outcome = *injected;
    } else {
        usbData_.resize(inLength);
        commandNote_.clear();
        outcome = execute(usbCdb_, inLength ? DataDir::In : DataDir::None, usbData_);
        if (!commandNote_.empty()) note += ", " + commandNote_;
    }
    // A failed model-9 command still fills its data phase, so that its status byte follows.
    usbData_.resize(isModel9() && outcome.status != kGood ? inLength : outcome.moved);
    if (fault && fault->effect.shortBytes && usbData_.size() > *fault->effect.shortBytes)
        usbData_.resize(*fault->effect.shortBytes);
    tick();
    usbStatus_ = usbStatusOf(outcome);
    if (outcome.sense) pendingSense_ = outcome.sense;
    usbPhase_ = inLength ? UsbPhase::DataIn : UsbPhase::Status;
    appendLog(usbCdb_, inLength ? DataDir::In : DataDir::None, inLength, outcome, note);
    return UsbResult::Ok;
}

UsbResult Device::usbRead(std::span<std::uint8_t> data, std::uint32_t& moved) {
    std::lock_guard lock(mutex_);
    moved = 0;
    if (usbPhase_ != UsbPhase::DataIn) return UsbResult::Ok;  // nothing to send: a zero-length read
    const std::size_t n = std::min(data.size(), usbData_.size() - usbDataPos_);
    std::copy_n(usbData_.begin() + static_cast<std::ptrdiff_t>(usbDataPos_), n, data.begin());
    usbDataPos_ += n;
    moved = static_cast<std::uint32_t>(n);
    usbPhase_ = UsbPhase::Status;  // one transfer per data phase
    return UsbResult::Ok;
}

UsbResult Device::usbWaitEvent(std::array<std::uint8_t, 8>& event) {
    std::lock_guard lock(mutex_);
    event.fill(0);
    if (usbPhase_ == UsbPhase::Idle || usbPhase_ == UsbPhase::DataOut) return UsbResult::Timeout;
    usbPhase_ = UsbPhase::Idle;
    if (usbDropEvent_) return UsbResult::Timeout;
    event[0] = usbStatus_;
    reenumerateIfDue();
    return UsbResult::Ok;
}

} // namespace pexora::sim
