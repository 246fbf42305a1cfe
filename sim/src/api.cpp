// The exported entry points of libpexorasim.so: thin, exception-free wrappers over the Lab.
#include <algorithm>
#include <cstring>
#include <memory>

#include "pexora/sim_api.h"
#include "sim/src/lab.h"
#include "platform/guarded_call.h"

using pexora::sim::BusKind;
using pexora::sim::DataDir;
using pexora::sim::Handle;
using pexora::sim::Lab;
using pexora::sim::processLab;
using pexora::sim::UsbResult;

// Turns the plain C calls into calls on the Lab and its devices, and keeps exceptions from
// crossing the C boundary. A handle from pexsim_open carries both the opened Handle and a share of
// the Lab; the SCSI and USB calls check their arguments, then whether the device is gone, and only
// then reach the device through it. The control calls take a path instead and work on the
// process-wide Lab without any handle. Each body runs inside guarded(), which supplies a fixed
// failure value if it throws.
struct PexSimHandle {
    std::unique_ptr<Handle> handle;
    std::shared_ptr<Lab> lab;  // alive until this handle closes, whatever the order of exit
};

namespace {

// The body first, its failure value after it: the calls below read better that way round.
template <typename F>
auto guarded(F&& f, decltype(f()) failure) noexcept -> decltype(f()) {
    // The failure value has the type the body returns, which is why the lambdas below spell out
    // their return type and those with nothing to report return a dummy 0.
    return pexora::platform::guarded(failure, std::forward<F>(f));
}

// A plain cast, so the values of UsbResult must stay equal to the PEXSIM_USB_ codes.
int usbCode(UsbResult r) { return static_cast<int>(r); }

} // namespace

extern "C" {

int pexsim_open(const char* path, const char* endpoint, int bus, int mode, PexSimHandle** out) noexcept {
    // A refused argument leaves *out untouched; past this check it is null unless the open
    // succeeds.
    if (!path || !endpoint || !out || bus < PEXSIM_BUS_SCSI || bus > PEXSIM_BUS_ASPI ||
        (mode != PEXSIM_OPEN_EXCLUSIVE && mode != PEXSIM_OPEN_SHARED))
        return PEXSIM_BAD_ARGUMENT;
    *out = nullptr;
    return guarded([&]() -> int {
        std::unique_ptr<Handle> handle;
        std::shared_ptr<Lab> lab = pexora::sim::sharedProcessLab();
        auto status = lab->open(path, endpoint, static_cast<BusKind>(bus), mode == PEXSIM_OPEN_EXCLUSIVE, handle);
        // Lab statuses go out as numbers too, so OpenStatus has to keep the order of the PEXSIM_
        // open results.
        if (status != pexora::sim::OpenStatus::Ok) return static_cast<int>(status);
        *out = new PexSimHandle{std::move(handle), std::move(lab)};
        return PEXSIM_OK;
    }, PEXSIM_BAD_ARGUMENT);
}

void pexsim_close(PexSimHandle* handle) noexcept {
    if (!handle) return;
    // Ownership is taken before the guarded call, so the struct is freed even if closing throws.
    // The caller's pointer is dead after this.
    std::unique_ptr<PexSimHandle> owner(handle);
    guarded([&]() -> int { owner->lab->close(std::move(owner->handle)); return 0; }, 0);
}

int pexsim_scsi_execute(PexSimHandle* handle, const uint8_t* cdb, uint32_t cdbLength, int direction, uint8_t* data,
                        uint32_t dataLength, uint8_t* sense, uint32_t senseCapacity,
                        PexSimScsiResult* result) noexcept {
    // The direction range 0 to 2 is what makes the cast to DataDir below valid. A null buffer is
    // accepted only with a length of zero.
    if (!handle || !handle->handle || !cdb || !result || direction < 0 || direction > 2 ||
        (dataLength && !data) || (senseCapacity && !sense))
        return -1;
    return guarded([&]() -> int {
        *result = PexSimScsiResult{};
        // A missing device is an outcome, not a bad call: the function returns 0 and the caller
        // finds the error in hostError.
        if (handle->handle->gone()) {
            result->hostError = 1167;  // ERROR_DEVICE_NOT_CONNECTED
            return 0;
        }
        auto answer = handle->handle->device->scsi(handle->handle->bus, {cdb, cdbLength},
                                                   static_cast<DataDir>(direction), {data, dataLength}, senseCapacity);
        result->hostError = answer.hostError;
        result->srbStatus = answer.srbStatus;
        result->adapterStatus = answer.adapterStatus;
        result->targetStatus = answer.targetStatus;
        result->bytesTransferred = answer.bytesTransferred;
        result->senseLength = static_cast<uint32_t>(answer.sense.size());
        // The copy takes its length from the answer, so scsi() must keep its sense within the
        // senseCapacity passed to it. Skipping an empty sense also avoids a memcpy to a null
        // buffer.
        if (!answer.sense.empty()) std::memcpy(sense, answer.sense.data(), answer.sense.size());
        return 0;
    }, -1);
}

int pexsim_target_id(PexSimHandle* handle) noexcept {
    if (!handle || !handle->handle || handle->handle->bus != BusKind::Scsi) return -1;
    return guarded([&]() -> int {
        return handle->handle->gone() ? -1 : handle->handle->device->scenario().targetId;
    }, -1);
}

int pexsim_usb_descriptor(PexSimHandle* handle, uint8_t descriptor[8]) noexcept {
    // Bad arguments, a path on another bus, a device that is gone and one without a descriptor all
    // give -1, with the caller's eight bytes unchanged.
    if (!handle || !handle->handle || !descriptor || handle->handle->bus != BusKind::Usb) return -1;
    return guarded([&]() -> int {
        if (handle->handle->gone()) return -1;
        auto d = handle->handle->device->usbDescriptor();
        if (!d) return -1;
        std::copy(d->begin(), d->end(), descriptor);
        return 0;
    }, -1);
}

int pexsim_usb_bulk_write(PexSimHandle* handle, const uint8_t* data, uint32_t length, uint32_t* moved) noexcept {
    if (!handle || !handle->handle || !moved || (length && !data) || handle->handle->bus != BusKind::Usb)
        return PEXSIM_USB_FAILED;
    *moved = 0;
    return guarded([&]() -> int {
        // The count was zeroed before this, so a device that is gone reports no bytes moved.
        if (handle->handle->gone()) return PEXSIM_USB_GONE;
        return usbCode(handle->handle->device->usbWrite({data, length}, *moved));
    }, PEXSIM_USB_FAILED);
}

int pexsim_usb_bulk_read(PexSimHandle* handle, uint8_t* data, uint32_t length, uint32_t* moved) noexcept {
    if (!handle || !handle->handle || !moved || (length && !data) || handle->handle->bus != BusKind::Usb)
        return PEXSIM_USB_FAILED;
    *moved = 0;
    return guarded([&]() -> int {
        // Tested on every call, since a device can vanish while its handle stays open.
        if (handle->handle->gone()) return PEXSIM_USB_GONE;
        return usbCode(handle->handle->device->usbRead({data, length}, *moved));
    }, PEXSIM_USB_FAILED);
}

int pexsim_usb_wait_event(PexSimHandle* handle, uint8_t event[8]) noexcept {
    if (!handle || !handle->handle || !event || handle->handle->bus != BusKind::Usb) return PEXSIM_USB_FAILED;
    return guarded([&]() -> int {
        if (handle->handle->gone()) return PEXSIM_USB_GONE;
        // Starts zeroed and is copied out whatever the result, so after a timeout the caller's
        // buffer holds this array and not its old contents.
        std::array<std::uint8_t, 8> e{};
        auto r = handle->handle->device->usbWaitEvent(e);
        std::copy(e.begin(), e.end(), event);
        return usbCode(r);
    }, PEXSIM_USB_FAILED);
}

int pexsim_inject_fault(const char* path, const char* rule) noexcept {
    if (!path || !rule) return -1;
    return guarded([&]() -> int {
        // Goes to the Lab and not through find(), unlike the three calls below, so that a rule can
        // be given before its device exists.
        return processLab().injectFault(path, rule) ? 0 : -1;
    }, -1);
}

int pexsim_world_event(const char* path, const char* event) noexcept {
    if (!path || !event) return -1;
    return guarded([&]() -> int {
        auto device = processLab().find(path);
        // An unknown path and an event the device refuses both give -1; the caller cannot tell
        // them apart.
        return device && device->worldEvent(event) ? 0 : -1;
    }, -1);
}

int pexsim_best_focus(const char* path, int position, int* focus) noexcept {
    if (!path || !focus) return -1;
    return guarded([&]() -> int {
        auto device = processLab().find(path);
        // *focus is written only on success.
        if (!device) return -1;
        *focus = device->bestFocus(position);
        return 0;
    }, -1);
}

size_t pexsim_log(const char* path, char* buffer, size_t size) noexcept {
    if (!path) return 0;
    return guarded([&]() -> size_t {
        auto device = processLab().find(path);
        if (!device) return 0;
        std::string text = device->log();
        // A null buffer or zero size only asks for the length; the size test also keeps size - 1
        // from wrapping round.
        if (buffer && size) {
            // With 10 characters of log and a size of 4, three are copied plus the NUL and 10 is
            // returned. A return value of size or more therefore means the text was cut.
            std::size_t n = std::min(text.size(), size - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        return text.size();
    }, size_t{0});
}

void pexsim_reset(void) noexcept {
    // Handles still open keep their own share of the Lab, so they must still be closed one by one
    // after a reset.
    guarded([]() -> int { processLab().reset(); return 0; }, 0);
}

} // extern "C"
