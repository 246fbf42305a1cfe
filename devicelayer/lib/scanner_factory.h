// Which driver class serves which model type.
#pragma once

#include <cstdint>
#include <memory>

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/lib/transport_binding.h"
#include "platform/clock.h"

namespace pexora::devicelayer {

// The scanner object of a model, or null when no driver class serves it: models 3 and 8 get
// the SCSI class. Models 5 and 6 have no profile for it to work with and are refused like
// unknown models; model 9 waits for the USB class.
std::unique_ptr<ScannerBase> MakeScanner(std::int32_t model, std::int32_t index, const HostCallbacks& host,
                                         const TransportBinding& transport, platform::ClockSlot& clock);

} // namespace pexora::devicelayer
