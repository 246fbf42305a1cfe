// A SCSI-model scanner object without the SCSI command set: its profile, buffer sizes and base
// data, as the scanner objects of models 3 and 8 have them. It stands in when the library is
// built without the SCSI driver; every device operation answers STATUS_FAILED.
#pragma once

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/lib/transport_binding.h"

namespace pexora::devicelayer {

class ProfileOnlyScsiScanner final : public ScannerBase {
public:
    ProfileOnlyScsiScanner(const HostCallbacks& host, std::int32_t index, const TransportBinding& transport);

    std::int32_t Open() override { return 0; }
    void Close() override {}
    std::int32_t GetState(ScannerState* state) override;
    std::int32_t GetExtInfo(ScannerExtInfo* info) override;
    std::int32_t Initialize() override;
    std::int32_t MoveToFrame(const ActionRequest& request) override;
    std::int32_t LockOptics() override;
    std::int32_t Eject() override;
    std::int32_t Home() override;
    std::int32_t BaseScan(const ActionRequest& request) override;
    std::int32_t BaseFinish() override;

protected:
    const ModelProfile* profile() const override { return profile_.get(); }

private:
    std::unique_ptr<ModelProfile> profile_;
};

} // namespace pexora::devicelayer
