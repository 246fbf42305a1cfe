// The Windows version the transports decide by, read from the registry stand-in's
// PlatformVersion value ("major.minor", default "5.1"). The platform id follows from the major
// version: below 5 the 95/98/Me family (1), from 5 on the NT family (2); NT 4 and Windows 95
// both read "4.0" and take the same transports, so nothing depends on telling them apart.
#pragma once

#include <optional>

#include "platform/registry.h"

namespace pexora::transport {

struct WindowsVersion {
    static constexpr int kPlatform9x = 1;
    static constexpr int kPlatformNt = 2;

    int major = 5;
    int minor = 1;
    int platformId = kPlatformNt;

    // Windows Me, 2000 and XP reach SCSI and IEEE-1394 scanners through the still-image
    // pass-through; 95, 98 and NT 4 through ASPI.
    bool usesStillImage() const {
        return major >= 5 || (platformId == kPlatform9x && (major > 4 || (major == 4 && minor >= 90)));
    }
    // Windows Me, 2000 and XP find the USB scanner by probing its device names.
    bool probesUsbNames() const { return major >= 5 || minor >= 90; }
    // The registry key of the image device class.
    const char* imageClassKey() const;
};

// nullopt when the value is not of the form "<major>.<minor>" (the version cannot be read).
std::optional<WindowsVersion> readWindowsVersion(const platform::KeyStore& registry);

} // namespace pexora::transport
