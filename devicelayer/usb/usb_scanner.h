// The driver class of the USB (and IEEE-1394) film scanner, model 9: the device-layer actions as
// sequences of driver-core operations, the shading data of the last calibration in the base data,
// the per-pass shading rows, the host correction of infrared lines and the line delivery.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/usb/kestrel2_profile.h"
#include "devicelayer/usb/usb_driver_core.h"

namespace pexora::devicelayer::usb {

class UsbScanner final : public ScannerBase {
public:
    UsbScanner(const HostCallbacks& host, std::int32_t index, UsbDriverCore& core);
    ~UsbScanner() override;

    std::int32_t Open() override;
    void Close() override {}
    std::int32_t GetState(ScannerState* state) override;
    std::int32_t GetExtInfo(ScannerExtInfo* info) override;
    std::int32_t Initialize() override;
    std::int32_t MoveToFrame(const ActionRequest& request) override;
    std::int32_t LockOptics() override { return 0; }
    std::int32_t Eject() override;
    std::int32_t Home() override;
    std::int32_t BaseScan(const ActionRequest& request) override;
    std::int32_t BaseFinish() override { return 0; }

    std::int32_t positionState() const { return positionState_; }
    std::uint8_t calibrationStage() const { return calibrationStage_; }

protected:
    const ScannerProfile* profile() const override { return &profile_; }

private:
    struct Pass;
    using Gains = std::array<double, 4>;

    std::int32_t Mapped();
    std::int32_t Calibrate();
    std::int32_t StoreShading();
    std::int32_t RefreshDarkRows();
    std::int32_t EnsureBaseData();
    // Sends the carriage home when a refused home move left it away, so that the pass reads in
    // the direction its position state gives.
    std::int32_t HomeBeforePass();
    std::int32_t ReferenceReadout(const ActionRequest& request, const BaseScanParams& p);
    std::int32_t PrepareScan(BaseScanParams& p, Gains& gains);
    std::int32_t CheckHolder(const BaseScanParams& p);
    std::int32_t EnsureCalibrated(const BaseScanParams& p);
    std::int32_t FinalScanExposure(BaseScanParams& p, Gains& gains);
    void AdjustExposure(BaseScanParams& p, Gains& gains);
    std::uint32_t NegativeLimit(const BaseScanParams& p);
    bool CheckWindow(const BaseScanParams& p) const;
    std::int32_t BuildScanWindow(const BaseScanParams& p, ScanWindow& w);
    std::int32_t SendOutputTables(const BaseScanParams& p);
    // Marks the gains and lays out the pass; false when its line does not fit the line block.
    bool SetupScan(const BaseScanParams& p, const Gains& gains, Pass& pass);
    std::int32_t ScanImage(const ActionRequest& request, const BaseScanParams& p, const Gains& gains);
    std::int32_t ScanFocusStrip(const ActionRequest& request, const BaseScanParams& p, const Gains& gains);
    std::int32_t StartFocusRun(const ActionRequest& request, const BaseScanParams& p, Pass& pass);
    std::int32_t ReadLine(const BaseScanParams& p, Pass& pass);
    void ApplyGains(const Pass& pass, std::uint8_t* data, std::size_t samples) const;
    std::int32_t DeliverLine(const ActionRequest& request, const BaseScanParams& p, std::int32_t n, const Pass& pass,
                             std::uint8_t* data);
    std::int32_t StopAfterFailure();
    // Reads the holder status into status_ and the kind of holder it names; the read's failure
    // is the answer when it fails.
    std::int32_t ReadHolderKind(HolderKind& kind);
    static HolderKind HolderKindOfCode(std::uint8_t code);

    std::span<std::uint8_t> block(const MemBlock& b) const {
        return b.ptr ? std::span<std::uint8_t>(static_cast<std::uint8_t*>(b.ptr), b.size) : std::span<std::uint8_t>{};
    }
    std::span<std::uint8_t> base() { return baseData().block(); }

    UsbDriverCore& core_;
    Kestrel2Profile profile_;
    std::uint8_t holderChangePending_ = 0;
    std::int32_t positionState_ = 0;
    std::uint8_t scannedSinceHome_ = 0;
    std::uint8_t calibrationStage_ = 0;
    std::uint8_t focusRunIdle_ = 0;
    bool carriageAway_ = false;  // a home move failed: where the carriage is, is not known
    HolderKind holderKind_ = HOLDER_NONE;
    std::array<std::uint8_t, kHolderStatusLength> status_{};
};

} // namespace pexora::devicelayer::usb
