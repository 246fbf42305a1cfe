// Which driver class serves which model type.
#pragma once

#include <cstdint>
#include <memory>

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/lib/transport_binding.h"
#include "devicelayer/usb/usb_driver_core.h"
#include "platform/clock.h"

namespace pexora::devicelayer {

// The scanner object of a model, or null when no driver class serves it: models 3 and 8 get
// the SCSI class, model 9 the USB class over the device layer's driver core. Models 5 and 6 have
// no profile for it to work with and are refused like unknown models.
std::unique_ptr<ScannerBase> MakeScanner(std::int32_t model, std::int32_t index, const HostCallbacks& host,
                                         const TransportBinding& transport, platform::ClockSlot& clock,
                                         usb::UsbDriverCore& usbCore);

} // namespace pexora::devicelayer
