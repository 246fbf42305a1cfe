// The eleven exports of QFSBaseLib over the one process-wide device layer. No exception leaves
// the library: an unexpected one answers as a failed call.
#include "devicelayer/lib/device_layer.h"
#include "devicelayer/lib/scanner_factory.h"
#include "devicelayer/qfs_base_lib.h"
#include "pexora/status_codes.h"
#include "platform/guarded_call.h"

using pexora::devicelayer::DeviceLayer;

namespace {

// The function-local static is built on the first call, and C++ makes concurrent first calls wait
// for it. The firmware lambda calls layer() again, so it may run only once construction has
// finished; running it from the constructor would re-enter the unfinished initialisation.
DeviceLayer& layer() {
    // The firmware step of model 9 is the core's download; when it answers 1 the device layer
    // enumerates afresh.
    static DeviceLayer instance(pexora::devicelayer::kTransportModule, pexora::devicelayer::MakeScanner,
                                [](std::int32_t index) { return layer().usbDriver().DownloadFirmwareIfNeeded(index) == 1; });
    return instance;
}

using pexora::platform::guarded;

} // namespace

// The first argument of guarded is the answer given when an exception is stopped, chosen per
// export to match that export's own failure value. Here -1 is also the answer for a transport that
// cannot be bound.
std::int32_t QFSBaseLibInit() noexcept {
    return guarded(-1, [] { return layer().LibInit(); });
}

void QFSBaseLibEnd() noexcept {
    // There is no result to report, so the lambda returns a dummy 0 for guarded to carry and the
    // export drops it.
    guarded(0, [] {
        layer().LibEnd();
        return 0;
    });
}

std::int32_t QFSBaseNewScanner(std::int32_t index, const HostCallbacks* host) noexcept {
    // An exception while the scanner object is being made reads as a memory failure to the caller.
    return guarded(STATUS_NO_MEMORY, [&] { return layer().NewScanner(index, host); });
}

std::int32_t QFSBaseDeleteScanner(std::int32_t index) noexcept {
    return guarded(STATUS_FAILED, [&] { return layer().DeleteScanner(index); });
}

std::int32_t QFSBaseAction(std::int32_t index, const ActionRequest* request) noexcept {
    return guarded(STATUS_FAILED, [&] { return layer().Action(index, request); });
}

std::int32_t QFSBaseGetAvailableFilmFormat(std::int32_t index, std::int32_t* mask) noexcept {
    return guarded(-1, [&] { return layer().GetAvailableFilmFormat(index, mask); });
}

std::int32_t QFSBaseGetImageAbility(std::int32_t index, std::int32_t format,
                                                                           ImageAbility* ability) noexcept {
    return guarded(-1, [&] { return layer().GetImageAbility(index, format, ability); });
}

std::int32_t QFSBaseGetState(std::int32_t index, ScannerState* state) noexcept {
    return guarded(STATUS_FAILED, [&] { return layer().GetState(index, state); });
}

std::int32_t QFSBaseGetTotalScanner() noexcept {
    // A stopped exception counts as no scanners, so a caller looping up to the total does nothing.
    return guarded(0, [] { return layer().GetTotalScanner(); });
}

std::int32_t QFSBaseGetScannerInfo(std::int32_t index, ScannerInfo* info) noexcept {
    return guarded(-1, [&] { return layer().GetScannerInfo(index, info); });
}

std::int32_t QFSGetScannerExtInfo(std::int32_t index, ScannerExtInfo* info) noexcept {
    return guarded(-1, [&] { return layer().GetExtInfo(index, info); });
}
