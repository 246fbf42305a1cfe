// Registry stand-in entries that put simulated scanners behind device paths, as the set-up
// command and the system's own image device class would list them. The simulator's control
// entry points are pexora::sim::SimControl (sim/include/pexora/sim_control.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace pexora::testing {

// The image device class of Windows 2000 and XP, under its class GUID.
inline const std::string kNtImageClass =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// The image device class of Windows 95, 98 and Me.
inline const std::string k9xImageClass = "HKLM\\System\\CurrentControlSet\\Services\\Class\\Image";

// The device id under which the image class lists the SCSI scanner of a model type.
std::string scsiDeviceId(std::int32_t modelType);

// Lists a device path in the image class under `subkey` (e.g. "0000"); an empty id or path is
// left out.
void addImageDevice(platform::KeyStore& store, const std::string& classKey, const std::string& subkey,
                    const std::string& deviceId, const std::string& path);

// A still-image device: the path served by a simulator endpoint and listed in the class.
void addStillImageDevice(platform::KeyStore& store, int subkey, const std::string& path, const std::string& endpoint,
                         const std::string& deviceId);

// The set-up command's scanner (device path \\.\Scanner0 in the registry file) with options added
// to its simulator endpoint ("&logfile=...", "&motion=20"): the endpoint as it was, or nothing when
// the file lists no such device.
std::optional<std::string> addScenarioOptions(const std::filesystem::path& registryFile, const std::string& options);

} // namespace pexora::testing
