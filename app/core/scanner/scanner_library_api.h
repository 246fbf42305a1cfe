// The scanner library's eleven entry points as one table of functions. The program binds it by
// name from lib/libQFSLib.so; tests may put an in-process stand-in behind the same table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pexora/scanlib_records.h"

namespace pexora::core {

struct ScannerLibraryApi {
    std::int32_t (*QFSLibInit)() = nullptr;
    std::int32_t (*QFSLibEnd)() = nullptr;
    std::int32_t (*QFSNewScanner)(std::int32_t index, const HostCallbacks* callbacks) = nullptr;
    std::int32_t (*QFSDeleteScanner)(std::int32_t index) = nullptr;
    std::int32_t (*QFSGetAvailableScanFunction)(std::int32_t index, std::int32_t* mask) = nullptr;
    std::int32_t (*QFSAction)(std::int32_t index, ActionRequest* request) = nullptr;
    std::int32_t (*QFSGetTotalScanner)() = nullptr;
    std::int32_t (*QFSGetScannerInfo)(std::int32_t index, ScannerInfo* out) = nullptr;
    std::int32_t (*QFSGetAvailableFilmFormat)(std::int32_t index, std::int32_t* out) = nullptr;  // bound, never called
    std::int32_t (*QFSGetImageAbility)(std::int32_t index, std::int32_t filmFormatBit, HostImageAbility* out) = nullptr;
    std::int32_t (*QFSGetState)(std::int32_t index, ScannerState* state) = nullptr;
};

// The exported names, in the order they are resolved.
inline constexpr std::array<const char*, 11> kScannerLibraryEntryPoints = {
    "QFSLibInit",         "QFSLibEnd",          "QFSNewScanner",
    "QFSDeleteScanner",   "QFSGetAvailableScanFunction", "QFSAction",
    "QFSGetTotalScanner", "QFSGetScannerInfo",  "QFSGetAvailableFilmFormat",
    "QFSGetImageAbility", "QFSGetState"};

// Address of an exported name, null when the module lacks it.
using SymbolLookup = std::function<void*(const char* name)>;

// Resolves the names in order into the table. Returns the first name the lookup cannot find
// (the entries resolved before it stay set), or null when all eleven are bound.
const char* BindScannerLibraryApi(const SymbolLookup& lookup, ScannerLibraryApi& api);

} // namespace pexora::core
