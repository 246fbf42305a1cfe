// The device list of the still-image and USB transports: device paths with their interface
// kinds, and the one device handle kept open between commands. Also the walk over the
// registry's image device class that both transports use to find their devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "transport/src/windows_version.h"

namespace pexora::transport {

namespace dev = platform::devices;

inline constexpr std::size_t kMaxDevices = 8;
inline constexpr std::size_t kDevicePathSize = 256;  // registry path values, NUL included

class DeviceList {
public:
    explicit DeviceList(dev::DeviceResolver& resolver) : resolver_(resolver) {}

    std::uint16_t count() const { return static_cast<std::uint16_t>(entries_.size()); }
    bool full(std::size_t limit = kMaxDevices) const { return entries_.size() >= limit; }
    // The recorded kind; 0 for an index outside the list.
    std::int32_t kind(std::uint16_t index) const;
    const std::string* path(std::uint16_t index) const;
    bool containsPath(std::string_view path) const;  // compared case-insensitively

    void add(std::string path, std::int32_t kind);
    // Empties the list and closes the current device.
    void clear();

    // The current device for `index`: kept when it is already current, else the current one is
    // closed and the device opened exclusively. A failed open leaves no device current, so a
    // later command for the previous device opens it afresh instead of finding a closed handle.
    dev::DevicePort* open(std::uint16_t index);
    void closeCurrent();

    dev::DeviceResolver& resolver() { return resolver_; }

private:
    struct Entry {
        std::string path;
        std::int32_t kind;
    };
    static constexpr std::uint16_t kNoDevice = 0xFFFF;

    dev::DeviceResolver& resolver_;
    std::vector<Entry> entries_;
    std::unique_ptr<dev::DevicePort> current_;
    std::uint16_t currentIndex_ = kNoDevice;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);

// Opens a path exclusively and closes it again: a device that another program holds open fails.
bool probeOpen(dev::DeviceResolver& resolver, std::string_view path);

// Decides whether a registered device is listed: its interface kind, or nullopt.
using DeviceMatcher = std::function<std::optional<std::int32_t>(std::string_view deviceId, std::string_view path)>;

// Walks the device subkeys of the image class key, in order, adding each accepted device whose
// path is not listed yet, until the list holds `limit` devices.
void walkImageClass(const platform::KeyStore& registry, const WindowsVersion& version, DeviceList& list,
                    const DeviceMatcher& match, std::size_t limit);

} // namespace pexora::transport
