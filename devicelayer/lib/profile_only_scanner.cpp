/*
 * Fetches the model's profile through the transport once, at construction, and afterwards answers
 * capability queries from it, while the device operations fail at once without sending a command.
 */
#include "devicelayer/lib/profile_only_scanner.h"

#include "pexora/status_codes.h"

namespace pexora::devicelayer {

// The base part is complete before profile_ is initialised, so the call can use the index and
// record block sizes in the base, which AllocBuffers needs later.
ProfileOnlyScsiScanner::ProfileOnlyScsiScanner(const HostCallbacks& host, std::int32_t index, const TransportBinding& transport)
    : ScannerBase(host, index), profile_(ProfileAndSizesOfScsiModel(transport)) {}

std::int32_t ProfileOnlyScsiScanner::GetExtInfo(ScannerExtInfo* info) {
    // A model without a profile leaves this null.
    if (!profile_) return STATUS_FAILED;
    profile_->GetExtInfo(baseBytes(), info);
    return STATUS_OK;
}

std::int32_t ProfileOnlyScsiScanner::GetState(ScannerState*) { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::Initialize() { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::MoveToFrame(const ActionRequest&) { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::LockOptics() { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::Eject() { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::Home() { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::BaseScan(const ActionRequest&) { return STATUS_FAILED; }
std::int32_t ProfileOnlyScsiScanner::BaseFinish() { return STATUS_FAILED; }

} // namespace pexora::devicelayer
