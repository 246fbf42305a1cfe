// The transport library, loaded by file name and bound by entry-point name.
#pragma once

#include <cstdint>
#include <string>

#include "pexora/transport_records.h"
#include "platform/module.h"

namespace pexora::devicelayer {

inline constexpr const char* kTransportModule = "QFSIFLib.dll";

using ScsiLibInitFn = std::int32_t (*)();
using ScsiLibEndFn = void (*)();
using ScsiExecCommandFn = std::int32_t (*)(std::int32_t index, ScsiRequest* request);
using ScsiGetTotalScannerFn = std::int32_t (*)();
using ScsiGetScannerInfoFn = std::int32_t (*)(std::int32_t index, ScannerInfo* info);

// The device layer's own binding: all five entry points.
struct TransportBinding {
    platform::Module module;
    ScsiLibInitFn libInit = nullptr;
    ScsiLibEndFn libEnd = nullptr;
    ScsiExecCommandFn execCommand = nullptr;
    ScsiGetTotalScannerFn getTotalScanner = nullptr;
    ScsiGetScannerInfoFn getScannerInfo = nullptr;

    // Loads the module and binds the entry points in their order; false at the first one
    // missing (the module then stays loaded until Release).
    bool Bind(const std::string& moduleName);
    void Release();
    bool complete() const { return libInit && libEnd && execCommand && getTotalScanner && getScannerInfo; }
};

// The USB driver core's separate binding: a second handle with the two entry points it uses.
struct UsbCoreBinding {
    platform::Module module;
    ScsiExecCommandFn execCommand = nullptr;
    ScsiGetScannerInfoFn getScannerInfo = nullptr;

    bool Bind(const std::string& moduleName);
    void Release();
};

} // namespace pexora::devicelayer
