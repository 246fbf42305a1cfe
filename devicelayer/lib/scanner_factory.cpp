/*
 * Maps a model type to its driver class, with the SCSI class picked at build time, and hands the
 * new object to the caller.
 */
#include "devicelayer/lib/scanner_factory.h"

#include "devicelayer/usb/usb_scanner.h"
#include "pexora/transport_records.h"

#if PEXORA_WITH_SCSI_DRIVER
#include "devicelayer/scsi/scsi_scanner.h"
#else
#include "devicelayer/lib/profile_only_scanner.h"
#endif

namespace pexora::devicelayer {

std::unique_ptr<ScannerBase> MakeScanner(std::int32_t model, std::int32_t index, const HostCallbacks& host,
                                         const TransportBinding& transport, [[maybe_unused]] platform::ClockSlot& clock,
                                         usb::UsbDriverCore& usbCore) {
    switch (model) {
    case MODEL_BRINDLE:
    case MODEL_BRINDLE_PRO:
#if PEXORA_WITH_SCSI_DRIVER
        // The scanner receives the address of the shared clock, so its waits follow whatever clock
        // a test puts in.
        return std::make_unique<ScsiScanner>(host, index, transport, &clock);
#else
        return std::make_unique<ProfileOnlyScsiScanner>(host, index, transport);
#endif
    case MODEL_KESTREL2:
        // The USB class works through the driver core and takes no transport binding.
        return std::make_unique<usb::UsbScanner>(host, index, usbCore);
    default:
        return nullptr;
    }
}

} // namespace pexora::devicelayer
