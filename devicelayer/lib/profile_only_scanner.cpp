#include "devicelayer/lib/profile_only_scanner.h"

#include "pexora/status_codes.h"

namespace pexora::devicelayer {

ProfileOnlyScsiScanner::ProfileOnlyScsiScanner(const HostCallbacks& host, std::int32_t index, const TransportBinding& transport)
    : ScannerBase(host, index) {
    ScannerInfo info{};
    const std::int32_t model =
        transport.getScannerInfo && transport.getScannerInfo(index, &info) == 0 ? info.modelType : MODEL_NONE;
    profile_ = CreateScsiModelProfile(model);
    if (!profile_) return;
    const BufferSizes sizes = profile_->GetBufferSizes();
    for (std::size_t i = 0; i < sizes.lineBlocks.size(); ++i)
        setLineBlockSize(i, static_cast<std::uint32_t>(sizes.lineBlocks[i]));
    for (std::size_t i = 0; i < kWorkBlockCount; ++i) setWorkBlockSize(i, static_cast<std::uint32_t>(sizes.workBlock));
    setBaseBlockSize(static_cast<std::uint32_t>(kScsiBaseDataSize));
}

std::int32_t ProfileOnlyScsiScanner::GetExtInfo(ScannerExtInfo* info) {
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
