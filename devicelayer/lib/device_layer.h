// The device layer's module state and the behaviour behind its eleven exports: the object table
// per scanner index, the busy flag of base scans, the firmware-check flags and the transport
// binding, and the USB driver core. The exports use one process-wide instance; tests create their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/lib/transport_binding.h"
#include "devicelayer/usb/usb_driver_core.h"
#include "platform/clock.h"
#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/transport_records.h"

namespace pexora::devicelayer {

inline constexpr std::int32_t kScannerSlots = 8;

class DeviceLayer {
public:
    // Makes the scanner object of a model, or null when no driver class serves the model.
    using ScannerFactory = std::function<std::unique_ptr<ScannerBase>(
        std::int32_t model, std::int32_t index, const HostCallbacks& host, const TransportBinding& transport,
        platform::ClockSlot& clock, usb::UsbDriverCore& usbCore)>;
    // The firmware step of a model-9 scanner; true when firmware was sent and the device came
    // back as a new one.
    using FirmwareStep = std::function<bool(std::int32_t index)>;

    DeviceLayer(std::string transportModule, ScannerFactory factory, FirmwareStep firmware = {});
    ~DeviceLayer();
    DeviceLayer(const DeviceLayer&) = delete;
    DeviceLayer& operator=(const DeviceLayer&) = delete;

    std::int32_t LibInit();
    void LibEnd();
    std::int32_t NewScanner(std::int32_t index, const HostCallbacks* host);
    std::int32_t DeleteScanner(std::int32_t index);
    std::int32_t Action(std::int32_t index, const ActionRequest* request);
    std::int32_t GetAvailableFilmFormat(std::int32_t index, std::int32_t* mask);
    std::int32_t GetImageAbility(std::int32_t index, std::int32_t format, ImageAbility* out);
    std::int32_t GetState(std::int32_t index, ScannerState* state);
    std::int32_t GetTotalScanner();
    std::int32_t GetScannerInfo(std::int32_t index, ScannerInfo* info);
    std::int32_t GetExtInfo(std::int32_t index, ScannerExtInfo* info);

    bool busy() const { return runningBaseScans_.load() > 0; }
    // The clock of every wait and poll of the scanner objects; tests put a manual one in.
    platform::ClockSlot& clock() { return clock_; }
    // The USB driver core of model 9, bound to the transport with the core's own binding.
    usb::UsbDriverCore& usbDriver() { return usbDriver_; }

private:
    // The object of an index argument (its low 16 bits); null for an empty slot or an index
    // outside the table.
    ScannerBase* slot(std::int32_t index) const;
    std::mutex& lockOf(std::int32_t index);
    std::int32_t DeleteScannerLocked(std::int32_t index);
    void AbandonScanners();

    std::string transportModule_;
    ScannerFactory factory_;
    FirmwareStep firmware_;
    platform::ClockSlot clock_;
    TransportBinding transport_;
    UsbCoreBinding usbCore_;
    usb::UsbDriverCore usbDriver_{usbCore_, clock_};
    std::array<std::unique_ptr<ScannerBase>, kScannerSlots> scanners_;
    // One thread at a time on a scanner object: an action and a state query from another
    // thread would otherwise send commands at once and both write the object's flags.
    std::array<std::mutex, kScannerSlots> objectLocks_;
    // Base scans running on any index; the state query of every index answers busy meanwhile.
    std::atomic<int> runningBaseScans_{0};
    std::array<std::uint8_t, kScannerSlots> firmwareCheck_{};
};

} // namespace pexora::devicelayer
