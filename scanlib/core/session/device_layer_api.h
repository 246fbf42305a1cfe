// The entry points of the device layer and the colour library that the scanner library calls,
// as one table: the shared library fills it with the linked functions, tests with their own.
#pragma once

#include <cstdint>

#include "pexora/colour_records.h"
#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/transport_records.h"

namespace pexora::scanlib {

struct DeviceLayerApi {
    std::int32_t (*libInit)() noexcept = nullptr;
    void (*libEnd)() noexcept = nullptr;
    std::int32_t (*newScanner)(std::int32_t index, const HostCallbacks* host) noexcept = nullptr;
    std::int32_t (*deleteScanner)(std::int32_t index) noexcept = nullptr;
    std::int32_t (*action)(std::int32_t index, const ActionRequest* request) noexcept = nullptr;
    std::int32_t (*getAvailableFilmFormat)(std::int32_t index, std::int32_t* mask) noexcept = nullptr;
    std::int32_t (*getImageAbility)(std::int32_t index, std::int32_t format, ImageAbility* ability) noexcept = nullptr;
    std::int32_t (*getState)(std::int32_t index, ScannerState* state) noexcept = nullptr;
    std::int32_t (*getTotalScanner)() noexcept = nullptr;
    std::int32_t (*getScannerInfo)(std::int32_t index, ScannerInfo* info) noexcept = nullptr;
    std::int32_t (*getScannerExtInfo)(std::int32_t index, ScannerExtInfo* info) noexcept = nullptr;
    // The colour library's version; negative when it cannot work.
    std::int32_t (*colourVersion)() noexcept = nullptr;
    // The colour library's one line conversion, used by colour matching; none: no matching.
    ColourStatus (*colourInit)(const ConversionInit* init) noexcept = nullptr;
    ColourStatus (*colourExec)(std::uint16_t* input, std::uint16_t* output) noexcept = nullptr;
    ColourStatus (*colourEnd)() noexcept = nullptr;
    std::uint8_t (*colourInputChannels)() noexcept = nullptr;
    std::uint8_t (*colourOutputChannels)() noexcept = nullptr;
};

} // namespace pexora::scanlib
