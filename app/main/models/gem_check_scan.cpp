/*
 * Runs a scan of one area under temporary settings and turns the scanned image into a bitmap to
 * show. A scope object changes the frame and the preferences before the scan and restores them on
 * leaving the function, whichever way that happens. The second function works on the finished
 * image and needs nothing from the first but its pixels.
 */
#include "app/main/models/gem_check_scan.h"

#include "app/core/core_context.h"
#include "app/core/correction/correct_param.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/image/image_buffer.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner_select.h"

namespace pexora::mainui {

namespace {

// Moves the trimming rectangle to a view rectangle, as if dragged as a whole.
constexpr std::int32_t kDragWholeRect = 10;

// What the check scan changes on the frame and in the preferences, put back when it ends.
class CheckScanChanges {
public:
    // The old rectangle, locks and capture mode are saved in the initialiser list, before the body
    // changes them. The locks are cleared ahead of the drag, so the rectangle is moved with both
    // off.
    CheckScanChanges(core::CFilmFrame& frame, core::CPreferences& prefs, const core::Rect& area)
        : frame_(frame), prefs_(prefs), trim_(frame.GetTrimRectInView()),
          inputLock_(frame.GetScanSetting().area.inputLock), outputLock_(frame.GetScanSetting().area.outputLock),
          captureMode_(prefs.Word(core::PrefKey::kCaptureMode)) {
        frame_.GetScanSetting().area.inputLock = 0;
        frame_.GetScanSetting().area.outputLock = 0;
        frame_.DragTrimRect(kDragWholeRect, area);
        prefs_.Word(core::PrefKey::kCaptureMode) = 0;   // 8 bits
    }
    ~CheckScanChanges() {
        // Dragged back while the locks are still 0, as in the constructor; only then do the locks
        // return.
        frame_.DragTrimRect(kDragWholeRect, trim_);
        frame_.GetScanSetting().area.inputLock = inputLock_;
        frame_.GetScanSetting().area.outputLock = outputLock_;
        prefs_.Word(core::PrefKey::kCaptureMode) = captureMode_;
    }
    // A copy would restore the settings a second time, possibly in the middle of the scan.
    CheckScanChanges(const CheckScanChanges&) = delete;
    CheckScanChanges& operator=(const CheckScanChanges&) = delete;

private:
    core::CFilmFrame& frame_;
    core::CPreferences& prefs_;
    core::Rect trim_;
    std::uint8_t inputLock_, outputLock_;
    std::int32_t captureMode_;
};

} // namespace

int RunGemCheckScan(const core::ProgressServices& services, const core::Rect& area, core::CImageBuffer& image) {
    core::CFilmFrame* frame = services.context.frames().GetCurrentFrame();
    // Leaves before anything has been changed, so there is nothing to restore.
    if (!frame) return core::kIdCancel;
    // Declared before the scan, so it takes effect first and, being destroyed in reverse order, is
    // undone only after the scan object is gone.
    const CheckScanChanges changes(*frame, services.context.GetPreferences(), area);
    core::CScanProgress scan(services, frame->GetScanSetting(), image, 1, false, false, -1, -1);
    return services.runner.RunModal(scan);
}

std::unique_ptr<core::CDibBitmap> GemCheckBitmap(core::CImageBuffer& image, const core::CCorrectParam& working,
                                                 std::int32_t pivot) {
    // All steps use this copy, which leaves the caller's correction as it was.
    core::CCorrectParam settings = working;
    core::ToneTable table;
    core::BuildToneTable(true, table, pivot, settings);
    // Source and target are the same image, so a second call on it would apply the tone table on
    // top of the first result.
    if (!core::ApplyToneTableToImage(&image, &image, table)) return nullptr;
    const std::vector<std::uint8_t> packed = image.ToPackedDibHsl(settings.hue, settings.saturation, settings.lightness);
    auto bitmap = std::make_unique<core::CDibBitmap>();
    if (packed.empty() || !bitmap->CreateFromPackedDib(packed)) return nullptr;
    core::ApplySelectiveColorToDib(bitmap.get(), settings);
    return bitmap;
}

} // namespace pexora::mainui
