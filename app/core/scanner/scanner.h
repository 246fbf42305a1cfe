// The programs' abstract scanner: the operations through which the windows, the frame store and
// the progress dialogs query the scanner, run device operations and convert sizes. The one
// implementation over the scanner library is CLibraryScanner; the scan operations and the scan
// geometry operations join this interface with the scan actions.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "app/core/film/film_codes.h"
#include "app/core/util/geometry.h"
#include "pexora/device_records.h"

namespace pexora::core {

class CoreContext;
class CScanArea;
class CFrameSetting;
class CDibBitmap;

// A width and a height in pixels.
struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Thrown when an operation is given up: the user cancelled, or the message has been shown.
struct UserException : std::exception {
    const char* what() const noexcept override { return "operation given up"; }
};

// A preview coordinate at the size small previews are held at: half for scanner type 8, the
// program's own scale for the others (the main program's previews keep their size, the easy
// program's are three quarters of it). Integer division.
std::int32_t ToGuiScale(const CoreContext& context, std::int32_t value);
// The inverse of ToGuiScale: doubled for scanner type 8, × 8 / 6 in the easy program.
std::int32_t FromGuiScale(const CoreContext& context, std::int32_t value);

class CScanner : public FilmTypeDetector {
public:
    explicit CScanner(CoreContext& context) : context_(context) {}
    ~CScanner() override = default;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // The device state (DEVICE_STATE_*) after a fresh query.
    virtual std::int32_t GetState() = 0;
    virtual std::string GetModelName() const = 0;
    virtual std::int32_t GetScsiId() const = 0;
    virtual std::string GetFirmwareVersion() const = 0;
    virtual void ServiceCommand() = 0;
    virtual bool ForcesApsColorNegative() { return false; }
    virtual bool QueryFrameCount(std::int32_t& out) {
        out = GetFrameCount();
        return true;
    }
    virtual std::int32_t GetFrameCount() = 0;
    // HOLDER_* 1-5, or 0.
    virtual std::int32_t GetHolderKind() = 0;
    virtual std::int32_t WaitUntilIdle(bool wait) = 0;
    // user is handed back to the callback (the operation it serves).
    virtual bool Rewind(ActionCallback callback, std::intptr_t user = 0) = 0;
    // The status of the eject, 0 on success.
    virtual std::int32_t Eject() = 0;
    virtual bool ReservedTrue() { return true; }
    virtual bool Initialize() = 0;
    virtual bool BeginIndexScan() = 0;
    virtual bool BeginFrameIndexScan() = 0;
    virtual bool BeginPreviewScan() = 0;
    // purpose: 0 final scan, 1 grain check area, 2 zoom or auto-focus preview.
    virtual bool BeginScan(std::int32_t purpose) = 0;
    virtual bool LockOptics() = 0;
    virtual void ReservedHookA() = 0;
    virtual void ReservedHookB() = 0;
    virtual bool ReadState() { return true; }
    virtual bool CanAutoRewind() { return true; }
    virtual std::int32_t GetOutputBitDepth() { return 8; }
    virtual bool ReservedFalse() { return false; }
    virtual Size GetIndexThumbnailSize(FilmFormatCode format) = 0;
    virtual Size GetIndexImageSize(FilmFormatCode format) = 0;
    virtual Size GetPreviewImageSize(FilmFormatCode format) = 0;
    virtual std::int32_t GetPreviewResolution(FilmFormatCode format) = 0;
    virtual Size GetGuiImageSize(FilmFormatCode format, bool small) = 0;
    virtual Size ToGuiSize(std::int32_t a, std::int32_t b) = 0;
    virtual bool IsStripFormat(FilmFormatCode format) = 0;
    virtual bool IsStripHolder() = 0;
    virtual bool HasNumberedFrames() = 0;
    FilmTypeCode GetDetectedFilmType(bool /*refresh*/) override { return film::kMonoPositive; }
    virtual std::int32_t GetModelType() = 0;
    // Fills the area with the default scan of the whole frame of a film format; the area stays
    // as it was when the library cannot describe the format.
    virtual void GetDefaultArea(FilmFormatCode format, CScanArea& area) = 0;
    // The geometry calculator on the frame's area; its status.
    virtual std::int32_t RecalcFrameGeometry(CFrameSetting& frame) = 0;
    // The frame's scan position from its trimming.
    virtual void RecalcFramePosition(CFrameSetting& frame) = 0;
    // The trimming and preview geometry between the full and the reduced preview.
    virtual void ConvertFrameCoordinates(CFrameSetting& frame) = 0;
    // The scan window of a zoom or focus preview of the trimmed area.
    virtual void PrepareFrameGeometry(CFrameSetting& frame) = 0;

    // ---- scan actions: true on success; a failure has been shown when they return. user is
    // handed back to the callback. ----
    virtual bool IndexScan(CFrameSetting& frame, ActionCallback callback, std::intptr_t user = 0) = 0;
    // A prescan of the frame whose preview the callback fills; the index bitmap becomes a copy of it.
    virtual bool FrameIndexScan(CFrameSetting& frame, CDibBitmap& indexBitmap, CDibBitmap& previewBitmap,
                                ActionCallback callback, std::intptr_t user = 0) = 0;
    // (x, y) = (-1, -1): no focus point.
    virtual bool PreviewScan(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
                             ActionCallback callback, std::intptr_t user = 0) = 0;
    virtual bool Scan(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
                      ActionCallback callback, std::intptr_t user = 0) = 0;
    virtual bool FocusCheck(CFrameSetting& frame, std::int32_t x, std::int32_t y, ActionCallback callback,
                            std::intptr_t user) = 0;
    // ---- serving slots ----
    virtual bool ResampleImage(std::int32_t sourceWidth, std::int32_t sourceHeight, const CDibBitmap& source,
                               Size targetSize, CDibBitmap& target) = 0;
    virtual bool VerifyMonitorProfile(const std::string& path) = 0;
    // The frame found inside the bitmap's film border; false without a bitmap.
    virtual bool AutoCrop(CFrameSetting& frame, const CDibBitmap* bitmap, Rect& rectangle, std::int32_t mode) = 0;
    virtual bool UsesAutoExposure(const CFrameSetting& frame) = 0;

    CoreContext& GetContext() const { return context_; }
    bool NumbersByCounter() const { return false; }
    // The inverse of ToGuiScale.
    std::int32_t FromGuiScale(std::int32_t value) const;

    // 1: RefreshState goes through ReadState. The rewind-at-quit command clears it.
    std::int32_t refreshViaHook = 1;

protected:
    CoreContext& context_;
};

} // namespace pexora::core
