/*
 * Loads the transport module and looks up its entry points by name, once for the device layer and
 * once for the USB core, each with its own handle.
 */
#include "devicelayer/lib/transport_binding.h"

namespace pexora::devicelayer {

bool TransportBinding::Bind(const std::string& moduleName) {
    Release();
    module = platform::Module::load(moduleName);
    if (!module) return false;
    // Each assignment is also the test: the first missing name ends the chain, leaves the later
    // pointers null and so keeps complete() false.
    return (libInit = module.bind<ScsiLibInitFn>("QFSScsiLibInit")) &&
           (libEnd = module.bind<ScsiLibEndFn>("QFSScsiLibEnd")) &&
           (execCommand = module.bind<ScsiExecCommandFn>("QFSScsiExecCommand")) &&
           (getTotalScanner = module.bind<ScsiGetTotalScannerFn>("QFSScsiGetTotalScanner")) &&
           (getScannerInfo = module.bind<ScsiGetScannerInfoFn>("QFSScsiGetScannerInfo"));
}

void TransportBinding::Release() {
    // The pointers lead into the module, so they are cleared before its handle is dropped.
    libInit = nullptr;
    libEnd = nullptr;
    execCommand = nullptr;
    getTotalScanner = nullptr;
    getScannerInfo = nullptr;
    module.reset();
}

bool UsbCoreBinding::Bind(const std::string& moduleName) {
    Release();
    module = platform::Module::load(moduleName);
    if (!module) return false;
    execCommand = module.bind<ScsiExecCommandFn>("QFSScsiExecCommand");
    getScannerInfo = module.bind<ScsiGetScannerInfoFn>("QFSScsiGetScannerInfo");
    return execCommand && getScannerInfo;
}

void UsbCoreBinding::Release() {
    execCommand = nullptr;
    getScannerInfo = nullptr;
    module.reset();
}

} // namespace pexora::devicelayer
