#include "app/core/colour/monitor_profile.h"

#include <array>

#include "colour/qcmlpq.h"
#include "pexora/status_codes.h"

namespace pexora::core {

namespace {

constexpr std::uint32_t kMonitorClass = 0x6D6E7472;   // 'mntr'

struct ErrorCode {
    std::int32_t colourStatus;
    std::int32_t status;
};
// Status 1 of the colour library (bad state or argument) is a failure like any other.
constexpr std::array<ErrorCode, 9> kProfileErrors{{
    {1, STATUS_FAILED},
    {2, STATUS_NO_MEMORY},
    {3, STATUS_COLOR_MATCHING_FAILED},
    {16, STATUS_PROFILE_ERROR},
    {17, STATUS_PROFILE_NOT_FOUND},
    {18, STATUS_PROFILE_OPEN_FAILED},
    {19, STATUS_PROFILE_BROKEN},
    {20, STATUS_PROFILE_INCOMPLETE},
    {21, STATUS_PROFILE_WRONG_DEVICE},
}};

} // namespace

std::int32_t ProfileErrorToCode(std::int32_t colourStatus) {
    for (const ErrorCode& e : kProfileErrors)
        if (e.colourStatus == colourStatus) return e.status;
    return STATUS_FAILED;
}

std::int32_t CheckMonitorProfile(const std::string& path) {
    if (const ColourStatus status = QICCInit(path.c_str()); status != 0) return ProfileErrorToCode(status);
    std::uint32_t deviceClass = 0;
    if (const ColourStatus status = QICCDeviceClass(&deviceClass); status != 0) {
        QICCEnd();   // nothing was changed, so this only closes the profile
        return ProfileErrorToCode(status);
    }
    if (const ColourStatus status = QICCEnd(); status != 0) return ProfileErrorToCode(status);
    return deviceClass == kMonitorClass ? STATUS_OK : STATUS_NOT_MONITOR_PROFILE;
}

} // namespace pexora::core
