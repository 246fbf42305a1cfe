// One simulated scanner as the registry of a test home names it: the device path, its endpoint
// and the image-device entry through which the transport finds it.
#pragma once

#include <string>

#include "platform/registry.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib::fixtures {

// Where the scanner is found: the still-image path (SCSI, or IEEE-1394 for model 9), or the USB
// scanner name that the transport probes (model 9 only).
enum class Bus { StillImage, Usb };

inline constexpr const char* kDevicePath = "\\\\.\\Scanner0";
inline constexpr const char* kUsbDevicePath = "\\\\.\\UsbScan0";

inline const char* devicePath(Bus bus) { return bus == Bus::Usb ? kUsbDevicePath : kDevicePath; }

inline void configureSimulatedScanner(TestHome& home, std::int32_t model, const std::string& options,
                                      Bus bus = Bus::StillImage) {
    const std::string endpoint = "sim:model" + std::to_string(model) + "?" + options;
    if (bus == Bus::Usb) {
        home.setRegistryValue(platform::kDevicesKey, kUsbDevicePath, endpoint);
        return;
    }
    const std::string imageClass =
        "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000";
    home.setRegistryValue(platform::kDevicesKey, kDevicePath, endpoint);
    home.setRegistryValue(imageClass, "MatchingDeviceId",
                          model == 9 ? std::string("sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8")
                                     : std::string("scsi\\tavenor_#714") + (model == 3 ? "1" : "5") + "___________");
    home.setRegistryValue(imageClass, "CreateFileName", kDevicePath);
}

} // namespace pexora::scanlib::fixtures
