// The driver class of the SCSI-command scanners: model types 3 and 8 with their profiles, and 5
// and 6 by creation rule without one (those answer STATUS_FAILED to every operation that needs
// a profile). Actions, the state query, the base scan, calibration and the reference data.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "devicelayer/lib/scanner_base.h"
#include "devicelayer/lib/transport_binding.h"
#include "devicelayer/scsi/scsi_commands.h"
#include "platform/clock.h"

namespace pexora::devicelayer {

namespace scsi {
struct ReadPlan;
struct ScanContext;
struct DeliveredLine;
} // namespace scsi

class ScsiScanner final : public ScannerBase {
public:
    // clock: the device layer's clock slot; null uses the real clock.
    ScsiScanner(const HostCallbacks& host, std::int32_t index, const TransportBinding& transport,
                platform::ClockSlot* clock = nullptr);
    ~ScsiScanner() override;

    std::int32_t Open() override { return 0; }
    void Close() override;
    std::int32_t GetState(ScannerState* state) override;
    std::int32_t GetExtInfo(ScannerExtInfo* info) override;
    std::int32_t Initialize() override;
    std::int32_t MoveToFrame(const ActionRequest& request) override;
    std::int32_t LockOptics() override;
    std::int32_t Eject() override;
    std::int32_t Home() override;
    std::int32_t BaseScan(const ActionRequest& request) override;
    std::int32_t BaseFinish() override;

    // Reference data (also used by the base scan).
    std::int32_t Calibrate();
    std::int32_t ReadToneCurve(std::uint8_t dataType);
    std::int32_t ReadChannelReference();

    const std::array<std::int16_t, 4>& channelReference() const { return channelReference_; }
    std::int32_t positionState() const { return positionState_; }
    bool feederLoaded() const { return feederLoaded_ != 0; }

protected:
    const ModelProfile* profile() const override { return profile_.get(); }

private:
    // Ready waits and page operations.
    std::int32_t WaitReady(std::uint32_t timeoutTicks);
    // The warm-up bit of page 0x28 (STATUS_NOT_READY while it is set). A busy answer that
    // brought the page counts as read; one without it is asked again within the short ready wait
    // when waitOutBusy, else (and when that runs out) the result is STATUS_BUSY.
    std::int32_t ReadReady(bool waitOutBusy = true);
    // The holder kind from page 0x24. A busy answer is never decoded: with waitOutBusy the
    // device is asked again within the short ready wait, else (and when that runs out) the
    // result is STATUS_BUSY. A holder-change attention answering the read is kept for the state
    // query that asks and the page read again. Any other failure is returned; `kind` is then
    // HOLDER_NONE.
    std::int32_t ReadHolderKind(HolderKind& kind, bool waitOutBusy = true);
    std::int32_t ReadApsCartridge(std::uint16_t& frameCount, std::int32_t& filmType);
    std::int32_t ReadFeeder(std::int32_t& slideNumber);
    std::int32_t LoadFeederSlide();
    std::int32_t WaitFeederStill();
    std::int32_t EndFeeder();
    std::int32_t LoadApsFilm();
    std::int32_t RewindAps();
    std::int32_t LockPosition();
    // Brings page 0x25 to the measuring resolution of the format; with checkFocus the focus is
    // then read back and set again when it differs (the resolution-and-focus variant).
    std::int32_t SetResolution(std::uint32_t format, std::int16_t focus, bool checkFocus);
    std::int32_t SelectPage(std::uint8_t page, std::initializer_list<std::uint8_t> data);
    // The outcome of a page read: its status, and whether the whole list arrived.
    struct PageAnswer {
        std::int32_t status;
        bool whole;
        // The list may be decoded: the device answered with it (also while busy or with a
        // film condition) and all of it arrived.
        bool readable() const;
    };
    PageAnswer SensePage(std::uint8_t page, std::array<std::uint8_t, scsi::kModeBufferLength>& list);
    void Pause(std::uint32_t ticks);

    // Base scan.
    std::int32_t Prepare(const scsi::ScanContext& scan);
    std::int32_t RunCalibrationCheck();
    std::int32_t CheckFocus(const scsi::ScanContext& scan);
    bool CheckWindow(const BaseScanParams& p) const;
    std::int32_t SetupExposure(const scsi::ScanContext& scan);
    std::int32_t SetWindowFor(const BaseScanParams& p, bool reference, std::array<double, 3>& factors,
                              std::int32_t& direction);
    std::int32_t BuildReadPlan(const scsi::ScanContext& scan, std::int32_t direction, scsi::ReadPlan& plan);
    std::int32_t ReadLines(const scsi::ScanContext& scan, const scsi::ReadPlan& plan, std::uint8_t* target,
                           bool advance);
    std::int32_t ScanLines(const scsi::ScanContext& scan);
    std::int32_t DeliverLine(const scsi::ScanContext& scan, std::int32_t n, const scsi::DeliveredLine& line);
    std::int32_t FinishScan(const scsi::ScanContext& scan, std::int32_t linesAdvanced);
    std::int32_t ReportPhase(const scsi::ScanContext& scan, std::int32_t phase);

    std::span<std::uint8_t> block(const MemBlock& b) const {
        return b.ptr ? std::span<std::uint8_t>(static_cast<std::uint8_t*>(b.ptr), b.size) : std::span<std::uint8_t>{};
    }
    platform::Clock& clock() const { return clock_ ? clock_->get() : platform::realClock(); }

    scsi::ScsiCommands commands_;
    platform::ClockSlot* clock_;
    std::unique_ptr<ModelProfile> profile_;
    std::array<std::int16_t, 4> channelReference_{};
    // Flags that a state query and an action may both touch.
    std::atomic<std::uint8_t> holderChanged_{0};
    std::int32_t positionState_ = 0;
    std::atomic<std::uint8_t> feederLoaded_{0};
    // Kept from the last preparation of a base scan.
    HolderKind holderKind_ = HOLDER_NONE;
    bool edgeDirectionFlag_ = false;
};

} // namespace pexora::devicelayer
