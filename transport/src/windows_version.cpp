/*
 * Turns the stored version text into the numbers that decide the transports and the registry key
 * of the image class. A missing value gives the default version, while one that is present but
 * malformed gives no version at all.
 */
#include "transport/src/windows_version.h"

#include <charconv>
#include <string>
#include <string_view>

#include "platform/devices/device_port.h"

namespace pexora::transport {
namespace {

std::optional<int> decimal(std::string_view text) {
    int value = 0;
    // Four characters at most keep the value within an int.
    if (text.empty() || text.size() > 4) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end must be checked too:
    // for "5.1.2" the minor text "1.2" would otherwise read as 1.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

const char* WindowsVersion::imageClassKey() const {
    return major >= 5 ? "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}"
                      : "HKLM\\System\\CurrentControlSet\\Services\\Class\\Image";
}

std::optional<WindowsVersion> readWindowsVersion(const platform::KeyStore& registry) {
    namespace dev = platform::devices;
    const auto stored = registry.value(platform::kProductKey, dev::kPlatformVersionValue);
    if (!stored) return WindowsVersion{};
    const auto* text = std::get_if<std::string>(&*stored);
    if (!text) return std::nullopt;
    const std::string_view version(*text);
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto major = decimal(version.substr(0, dot));
    const auto minor = decimal(version.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    WindowsVersion result;
    result.major = *major;
    result.minor = *minor;
    // Me, stored as 4.90, falls in the 9x family.
    result.platformId = *major < 5 ? WindowsVersion::kPlatform9x : WindowsVersion::kPlatformNt;
    return result;
}

} // namespace pexora::transport
