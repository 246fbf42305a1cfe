// The scanner over the scanner library: one library session (one scanner index), a copy of the
// scanner's state block, and each device operation as one synchronous QFSAction call. Device
// operations run on progress-dialog workers while the user-interface thread keeps querying, so
// the busy flag is atomic and the state block is only copied in and out under a lock. The easy
// program's build changes a few of its rules in a class of its own (app/easy).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/core/scanner/host_memory.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_library_api.h"

namespace pexora::core {

// The scanner's state is polled once a second while it is busy or not ready. The longest the
// device layer itself waits is the lamp's warm-up check of the USB model (120 s; the SCSI models'
// ready wait for loads and frame moves is 90 s), so a state that has not cleared after half as
// long again will not: a wait gives up after kDeviceWaitLimit with the time-out status (3).
inline constexpr std::uint32_t kStatePollMilliseconds = 1000;
inline constexpr std::uint32_t kDeviceWaitLimit = 180000;

// The text of a progress record's phase, as every image-producing progress dialog shows it.
std::string ProgressText(const CoreContext& context, const ProgressInfo& info);

class CLibraryScanner : public CScanner {
public:
    // Opens the session; the statuses the user can clear are asked as OK/Cancel and OK tries
    // again. Throws UserException when the user cancels or after showing any other failure.
    CLibraryScanner(CoreContext& context, const ScannerLibraryApi& library, std::int16_t index, const ScannerInfo& info,
                    HostCallbacks callbacks = ProgramHostCallbacks());
    ~CLibraryScanner() override;   // closes the session

    std::int32_t GetState() override;
    std::string GetModelName() const override;
    std::int32_t GetScsiId() const override;
    std::string GetFirmwareVersion() const override;
    void ServiceCommand() override {}
    std::int32_t GetFrameCount() override;
    std::int32_t GetHolderKind() override;
    std::int32_t WaitUntilIdle(bool wait) override;
    bool Rewind(ActionCallback callback, std::intptr_t user = 0) override;
    std::int32_t Eject() override;
    bool Initialize() override;
    bool BeginIndexScan() override { return RefreshState(); }
    bool BeginFrameIndexScan() override { return true; }
    bool BeginPreviewScan() override { return RefreshState(); }
    bool BeginScan(std::int32_t purpose) override;
    bool LockOptics() override;
    void ReservedHookA() override {}
    void ReservedHookB() override {}
    bool ReadState() override;
    std::int32_t GetOutputBitDepth() override;
    Size GetIndexThumbnailSize(FilmFormatCode format) override;
    Size GetIndexImageSize(FilmFormatCode format) override;
    Size GetPreviewImageSize(FilmFormatCode format) override;
    std::int32_t GetPreviewResolution(FilmFormatCode format) override;
    Size GetGuiImageSize(FilmFormatCode format, bool small) override;
    Size ToGuiSize(std::int32_t a, std::int32_t b) override;
    bool IsStripFormat(FilmFormatCode format) override;
    bool IsStripHolder() override;
    bool HasNumberedFrames() override;
    FilmTypeCode GetDetectedFilmType(bool refresh) override;
    // A scanner reported as model 3 runs as type 4 from the first call on.
    std::int32_t GetModelType() override;
    void GetDefaultArea(FilmFormatCode format, CScanArea& area) override;
    std::int32_t RecalcFrameGeometry(CFrameSetting& frame) override;
    void RecalcFramePosition(CFrameSetting& frame) override;
    void ConvertFrameCoordinates(CFrameSetting& frame) override;
    void PrepareFrameGeometry(CFrameSetting& frame) override;
    bool IndexScan(CFrameSetting& frame, ActionCallback callback, std::intptr_t user = 0) override;
    bool FrameIndexScan(CFrameSetting& frame, CDibBitmap& indexBitmap, CDibBitmap& previewBitmap,
                        ActionCallback callback, std::intptr_t user = 0) override;
    bool PreviewScan(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
                     ActionCallback callback, std::intptr_t user = 0) override {
        return PrescanFrame(frame, x, y, manualFocus, keepFocus, callback, user);
    }
    bool PrescanFrame(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
                      ActionCallback callback, std::intptr_t user = 0);
    bool Scan(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
              ActionCallback callback, std::intptr_t user = 0) override;
    bool FocusCheck(CFrameSetting& frame, std::int32_t x, std::int32_t y, ActionCallback callback,
                    std::intptr_t user) override;
    bool ResampleImage(std::int32_t sourceWidth, std::int32_t sourceHeight, const CDibBitmap& source, Size targetSize,
                       CDibBitmap& target) override;
    bool VerifyMonitorProfile(const std::string& path) override;
    bool AutoCrop(CFrameSetting& frame, const CDibBitmap* bitmap, Rect& rectangle, std::int32_t mode) override;
    bool UsesAutoExposure(const CFrameSetting& frame) override;
    // The film type in use: the current one, or the detected one for 'Auto'.
    FilmTypeCode GetEffectiveFilmType();

    bool RefreshState();
    // One QFSAction call, after a refresh of the state block and with the busy flag set around
    // it. On 45 (the scanner sets itself up) the set-up hook runs once; the action is not repeated.
    virtual std::int32_t DoAction(ActionRequest& request);
    // Initialises and then polls the state, each poll lasting at least 1000 ms, while the
    // library answers not ready or busy; a scanner still warming up is waited for the same way
    // before it is initialised. A failed initialisation is shown, and so is the time-out (3) that
    // ends a wait longer than kDeviceWaitLimit.
    std::int32_t DoActionAndWait();
    std::string GetProgressText(const ProgressInfo& info) const;

    // What runs when an action answers 45: the set-up progress dialog, filled in by the windows.
    void SetSetupHook(std::function<void()> hook) { setupHook_ = std::move(hook); }

    bool actionBusy() const { return actionBusy_.load(); }
    ScannerState state() const;
    std::int32_t scanPurpose() const { return scanPurpose_.load(); }
    std::int32_t scanFunctions() const { return scanFunctions_; }
    std::int16_t index() const { return index_; }

protected:
    // The QFSAction call itself, with the set-up hook on 45.
    std::int32_t CallAction(ActionRequest& request);
    // QFSGetState into a copy of the block (holderKind passed in as 0 unless asked to keep it),
    // stored back under the lock.
    std::int32_t queryState(bool holderKindZero = true);
    // Whether the loaded holder suits the current film format (a slide feeder for 'SDF ' and no
    // other); a mismatch has been shown when it returns false.
    virtual bool HolderFitsFilmFormat();
    // The last word on a scan job's parameters before the action runs.
    virtual void FinishJob(ScanJobParams&) {}
    // Before each geometry calculation the area gets the scanner's type, and after one an
    // automatic trim that ran off the preview starts again at its edge.
    virtual bool RefreshesAreaForGeometry() const { return true; }

private:
    // The job's own part shared by the scan actions.
    void SetJobFramePosition(ScanJobParams& p, const CFrameSetting& frame, bool manualFocus, bool keepFocus,
                             std::int32_t x, std::int32_t y);
    void SetJobAeArea(ScanJobParams& p, const CFrameSetting& frame, bool prescan);
    void SetCurrentFilmCodes(ScanJobParams& p);
    bool UsesAutofocus(const CFrameSetting& frame) const;
    bool IsColourFrame(const CFrameSetting& frame);
    // The holder check, then the action; a failure is shown.
    bool RunJob(ActionCode action, ScanJobParams& p, ActionCallback callback, std::intptr_t user);
    // Polls while the predicate holds for (status, state), each poll lasting at least 1000 ms;
    // STATUS_TIMEOUT once kDeviceWaitLimit has passed since the tick count started.
    std::int32_t pollState(const std::function<bool(std::int32_t, const ScannerState&)>& again, std::uint32_t started);
    bool waitedTooLong(std::uint32_t started) const;
    HostImageAbility imageAbility(FilmFormatCode format) const;

    const ScannerLibraryApi& library_;
    std::atomic<std::int32_t> scanPurpose_{0};
    mutable std::mutex stateMutex_;
    ScannerState state_{};
    ScannerInfo info_;
    std::int32_t scanFunctions_ = 0;
    std::atomic<bool> actionBusy_{false};
    std::int16_t index_;
    HostCallbacks callbacks_;   // the library keeps a pointer to it while the session is open
    std::function<void()> setupHook_;
};

} // namespace pexora::core
