#include "tests/support/simulated_devices.h"

#include <cstdio>

namespace pexora::testing {

// Model type 3 gives digit 1; a type missing from the table gets 5, the same as type 8.
std::string scsiDeviceId(std::int32_t modelType) {
    // The last digit of the identification string, by model type.
    struct Digit { std::int32_t model; char digit; };
    static constexpr Digit kDigits[] = {{3, '1'}, {5, '2'}, {6, '3'}, {8, '5'}};
    char digit = '5';
    for (const Digit& d : kDigits)
        if (d.model == modelType) digit = d.digit;
    return std::string("scsi\\tavenor_#714") + digit + "___________";
}

void addImageDevice(platform::KeyStore& store, const std::string& classKey, const std::string& subkey,
                    const std::string& deviceId, const std::string& path) {
    const std::string key = classKey + "\\" + subkey;
    if (!deviceId.empty()) store.set(key, "MatchingDeviceId", deviceId);
    if (!path.empty()) store.set(key, "CreateFileName", path);
}

void addStillImageDevice(platform::KeyStore& store, int subkey, const std::string& path, const std::string& endpoint,
                         const std::string& deviceId) {
    char name[16];
    // Pads to four digits, so 7 becomes 0007.
    std::snprintf(name, sizeof name, "%04d", subkey);
    store.set(platform::kDevicesKey, path, endpoint);
    addImageDevice(store, kNtImageClass, name, deviceId, path);
}

// Options are appended to whatever the endpoint already holds, so repeated calls accumulate. A
// failed save also returns nothing.
std::optional<std::string> addScenarioOptions(const std::filesystem::path& registryFile, const std::string& options) {
    platform::KeyStore store = platform::KeyStore::load(registryFile);
    const auto endpoint = store.string(platform::kDevicesKey, "\\\\.\\Scanner0");
    if (!endpoint) return std::nullopt;
    store.set(platform::kDevicesKey, "\\\\.\\Scanner0", *endpoint + options);
    if (!store.save(registryFile)) return std::nullopt;
    return endpoint;
}

} // namespace pexora::testing
