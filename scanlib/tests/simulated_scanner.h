// One simulated scanner as the registry of a test home names it: the device path, its endpoint
// and the image-device entry through which the transport finds it.
#pragma once

#include <string>

#include "platform/registry.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib::fixtures {

inline constexpr const char* kDevicePath = "\\\\.\\Scanner0";

inline void configureSimulatedScanner(TestHome& home, std::int32_t model, const std::string& options) {
    const std::string imageClass =
        "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000";
    home.setRegistryValue(platform::kDevicesKey, kDevicePath, "sim:model" + std::to_string(model) + "?" + options);
    home.setRegistryValue(imageClass, "MatchingDeviceId",
                          std::string("scsi\\tavenor_#714") + (model == 3 ? "1" : "5") + "___________");
    home.setRegistryValue(imageClass, "CreateFileName", kDevicePath);
}

} // namespace pexora::scanlib::fixtures
