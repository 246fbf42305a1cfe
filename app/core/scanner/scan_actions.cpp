// The scanner's image-producing actions (index scan, prescan, final scan, focus check), each one
// QFSAction call with job parameters built from the frame, the current film and the preferences,
// and the slots that serve the pages: preview resampling, automatic crop, the monitor-profile check.
#include <new>

#include "app/core/area/frame_setting.h"
#include "app/core/area/scan_geometry.h"
#include "app/core/colour/monitor_profile.h"
#include "app/core/core_context.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/imaging/frame_border.h"
#include "app/core/scanner/job_params.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_errors.h"

namespace pexora::core {

namespace {

// The focus point in full-size scanner pixels: the point of the (cropped) preview at the model's
// highest resolution, kept on the film.
ScanPosition ComputeFocusPoint(std::int32_t modelType, const CFrameSetting& frame, std::int32_t x, std::int32_t y) {
    // The preview origin and GUI resolution come from the frame's area and the target resolution
    // from the model's limits, so the same preview point gives a different result on a model with
    // another maximum resolution.
    const CScanArea& area = frame.area;
    ScanGeometry probe = area;
    // The probe is a copy, so asking for the limits of this model leaves the frame's own area
    // unchanged.
    probe.modelType = modelType;
    const auto limits = GetScanLimits(probe);
    // Without limits the result is a value-initialised position rather than a failure. The callers
    // put its x and y into the job as they are.
    if (!limits) return {};
    return CalcScanPosition({modelType, area.filmFormatBit, area.guiResolution, limits->maxResolution,
                             frame.previewOrigin.x, frame.previewOrigin.y, x, y, 0, 0});
}

// The whole frame at one of the library's sizes, 8 bits per sample.
void SetJobWindow(ScanJobParams& p, const ::ImageSize& size) {
    p.cropX = p.cropY = 0;
    p.cropWidth = size.width;
    p.cropHeight = size.height;
    p.resolution = size.resolution;
    p.bytesPerSample = 1;
}
} // namespace

FilmTypeCode CLibraryScanner::GetEffectiveFilmType() {
    // An automatic film type is replaced by what the scanner detects; an explicit choice is
    // returned without asking the scanner.
    const FilmTypeCode type = context_.GetCurrentFilmType();
    return type == film::kAuto ? GetDetectedFilmType(false) : type;
}

// Both codes come from the current film of the context, not from the frame, and the type is
// resolved through GetEffectiveFilmType before the mode code is looked up.
void CLibraryScanner::SetCurrentFilmCodes(ScanJobParams& p) {
    const FilmFormatCode format = context_.GetCurrentFilmFormat();
    p.filmFormat = GetFilmFormatBit(format);
    p.filmType = GetFilmModeCode(format, context_.GetCurrentGlass(), GetEffectiveFilmType());
}

// Takes both a nonzero preference and a scanner whose function bits include the focus point. The
// frame plays no part in the answer.
bool CLibraryScanner::UsesAutofocus(const CFrameSetting&) const {
    return context_.GetPreferences().Word(pref::kAutoFocus) != 0 && (scanFunctions_ & SCAN_OPTION_FOCUS_POINT) != 0;
}

bool CLibraryScanner::IsColourFrame(const CFrameSetting& frame) { return IsColorFilmType(frame.area.GetFilmType(), this); }

// Whether the film is negative and in colour is read from the frame, but the exclusions are tested
// on the effective current type. The preferences work in opposite directions: negatives are
// automatic while kNegativeExposureManual is 0, colour positives only while kAutoExposurePositive
// is not 0. Film that is neither negative nor colour gets no automatic exposure.
bool CLibraryScanner::UsesAutoExposure(const CFrameSetting& frame) {
    const FilmTypeCode t = GetEffectiveFilmType();
    const CPreferences& prefs = context_.GetPreferences();
    const bool negative = IsNegativeFilmType(frame.area.GetFilmType(), this);
    const bool colour = IsColourFrame(frame);
    if (negative && colour) return t != film::kColourExtra && prefs.Word(pref::kNegativeExposureManual) == 0;
    if (negative) return t == film::kMonoNegative && prefs.Word(pref::kNegativeExposureManual) == 0;
    if (colour) return t != film::kColourExtra && t != film::kMonoExtra && prefs.Word(pref::kAutoExposurePositive) != 0;
    return false;
}

// The first case that holds decides: manual focus, then kept focus, then autofocus, then none. The
// option bit is added to those already in p.options, so both callers run this after InitJobParams.
void CLibraryScanner::SetJobFramePosition(ScanJobParams& p, const CFrameSetting& frame, bool manualFocus,
                                          bool keepFocus, std::int32_t x, std::int32_t y) {
    // The pair (-1, -1) stands for no focus point and becomes the preview's origin before the
    // conversion. A pair with only one -1 is converted as given.
    if (x == -1 && y == -1) x = y = 0;
    const ScanPosition focus = ComputeFocusPoint(context_.modelConfig.ScannerType, frame, x, y);
    p.focusX = focus.x;
    p.focusY = focus.y;
    if (manualFocus) {
        p.options |= SCAN_OPTION_FOCUS_POINT;
        p.focusMode = 0;
    } else if (keepFocus) {
        p.options |= SCAN_OPTION_FOCUS_POINT;
        p.focusMode = 1;
    } else if (UsesAutofocus(frame)) {
        p.options |= SCAN_OPTION_FOCUS_POINT;
        // focusMeasured is 0 until a job has succeeded with focusing, so the first job gets mode
        // 0, like manual focus, and later ones mode 1, like kept focus.
        p.focusMode = frame.focusMeasured;
    } else {
        // Mode 1 again, but without the option bit that the kept-focus case sets.
        p.focusMode = 1;
    }
}

void CLibraryScanner::SetJobAeArea(ScanJobParams& p, const CFrameSetting& frame, bool prescan) {
    p.options |= SCAN_OPTION_AE_AREA;
    // Only the low byte of each setting fits the job field: 0x102 would arrive as 2.
    p.aeMode = static_cast<std::uint8_t>(frame.aeMode & 0xFF);
    p.aeMode3 = static_cast<std::uint8_t>(frame.aeOption & 0xFF);
    // With small previews the area is held at the reduced size and has to be brought back to full
    // preview size. For scanner type 8 an aeLeft of 100 becomes 200; without the preference it
    // stays 100.
    const bool doubled = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    auto scale = [&](std::int32_t v) { return doubled ? FromGuiScale(v) : v; };
    const CScanArea& a = frame.area;
    // The order is top, left, height, width, so the vertical value precedes the horizontal one in
    // each pair.
    p.aeRect[0] = scale(a.aeTop);
    p.aeRect[1] = scale(a.aeLeft);
    p.aeRect[2] = scale(a.aeHeight);
    p.aeRect[3] = scale(a.aeWidth);
    // A prescan passes 0 even when the frame was measured before. A final scan passes the frame's
    // flag, which is 1 once a prescan or scan with automatic exposure has succeeded.
    p.aeMode2 = prescan ? 0 : frame.exposureMeasured;
}

bool CLibraryScanner::HolderFitsFilmFormat() {
    const std::int32_t holder = GetHolderKind();
    const bool feederFormat = context_.GetCurrentFilmFormat() == film::kSlideFeeder;
    // The two must agree both ways: the slide feeder format needs the slide feeder, and the slide
    // feeder accepts no other format. Differences between other holders and formats are not looked
    // at here.
    if (feederFormat == (holder == HOLDER_SLIDE_FEEDER)) return true;
    ShowScannerError(context_, STATUS_HOLDER_MISMATCH, kBoxOk);
    return false;
}

// The common end of the actions. The holder is checked before the job is finished and sent, and a
// mismatch or a bad status is shown here, so callers just return false without a second message.
// The request holds a pointer to p, which must stay alive until DoAction returns.
bool CLibraryScanner::RunJob(ActionCode action, ScanJobParams& p, ActionCallback callback, std::intptr_t user) {
    if (!HolderFitsFilmFormat()) return false;
    FinishJob(p);
    ActionRequest request{action, &p, callback, user};
    const std::int32_t status = DoAction(request);
    if (status != STATUS_OK) {
        ShowScannerError(context_, status, kBoxOk);
        return false;
    }
    return true;
}

bool CLibraryScanner::IndexScan(CFrameSetting& frame, ActionCallback callback, std::intptr_t user) {
    ScanJobParams p{};
    SetCurrentFilmCodes(p);
    // The frame number is fixed at 1, whatever frame was passed in; the frame serves only the
    // exposure and colour decisions.
    p.frameNumber = 1;
    SetJobWindow(p, imageAbility(context_.GetCurrentFilmFormat()).indexSize);
    job::InitJobParams(p);
    if (UsesAutoExposure(frame)) SetJobAeArea(p, frame, true);
    job::SetJobToneTables(p, nullptr);
    // Declared outside the condition so that the string filled for colour matching is still alive
    // while RunJob runs.
    std::string profile;
    if (IsColourFrame(frame)) job::SetJobColorMatching(p, context_.GetPreferences(), profile);
    p.isPreview = 0;
    job::SetJobExposure(p, frame);
    return RunJob(ACTION_INDEX_SCAN, p, callback, user);
}

bool CLibraryScanner::PrescanFrame(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus,
                                   bool keepFocus, ActionCallback callback, std::intptr_t user) {
    try {
        const CPreferences& prefs = context_.GetPreferences();
        ScanJobParams p{};
        SetCurrentFilmCodes(p);
        p.frameNumber = frame.frameNumber;
        SetJobWindow(p, imageAbility(context_.GetCurrentFilmFormat()).prescanSize);
        job::InitJobParams(p);
        SetJobFramePosition(p, frame, manualFocus, keepFocus, x, y);
        // Decided once before the job, so that the flag set afterwards matches what the job was
        // really asked to do.
        const bool autoExposure = UsesAutoExposure(frame);
        if (autoExposure) SetJobAeArea(p, frame, true);
        job::SetJobToneTables(p, nullptr);
        job::SetJobMultiSample(p, prefs);
        std::string profile;
        if (IsColourFrame(frame)) {
            job::SetJobIce(p, prefs);
            job::SetJobRoc(p, prefs);
            job::SetJobGem(p, prefs, scanPurpose());
            job::SetJobColorMatching(p, prefs, profile);
        }
        p.isPreview = 1;
        job::SetJobExposure(p, frame);
        const bool focused = manualFocus || keepFocus || UsesAutofocus(frame);
        if (!RunJob(ACTION_PRESCAN, p, callback, user)) return false;
        // The flags change only after success. A failed or cancelled prescan leaves them as they
        // were, and the next job chooses its focus and exposure modes from the old values.
        if (autoExposure) frame.exposureMeasured = 1;
        if (focused) frame.focusMeasured = 1;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CLibraryScanner::FrameIndexScan(CFrameSetting& frame, CDibBitmap& indexBitmap, CDibBitmap& previewBitmap,
                                     ActionCallback callback, std::intptr_t user) {
    // No focus point, no manual and no kept focus: the autofocus preference alone decides how this
    // prescan focuses.
    if (!PrescanFrame(frame, -1, -1, false, false, callback, user)) return false;
    // The callback fills the preview during the prescan, so its size can be read only now.
    const BitmapSize size = previewBitmap.GetSize();
    const Rect whole{0, 0, size.cx, size.cy};
    // Source and target rectangles are the same, which makes this an unscaled copy at the
    // preview's own bit depth.
    return indexBitmap.CreateFromRect(previewBitmap, whole, whole, previewBitmap.GetBitsPerPixel()) != 0;
}

bool CLibraryScanner::Scan(CFrameSetting& frame, std::int32_t x, std::int32_t y, bool manualFocus, bool keepFocus,
                           ActionCallback callback, std::intptr_t user) {
    try {
        const CPreferences& prefs = context_.GetPreferences();
        const std::int32_t purpose = scanPurpose();
        ScanJobParams p{};
        SetCurrentFilmCodes(p);
        p.frameNumber = frame.frameNumber;
        // Purpose 2, the zoom or focus preview, keeps the position already stored in the frame.
        // For the others it is worked out again from the trimming, and this must happen before the
        // next lines copy it.
        if (purpose != 2) frame.RecalcPosition();
        p.cropX = frame.positionX;
        p.cropY = frame.positionY;
        p.cropWidth = static_cast<std::int32_t>(frame.area.xLength);
        p.cropHeight = static_cast<std::int32_t>(frame.area.yLength);
        p.resolution = static_cast<std::int16_t>(frame.area.inputRes);
        // Bytes per sample, not bits: 16 gives 2, and any other depth gives 1.
        p.bytesPerSample = GetOutputBitDepth() == 16 ? 2 : 1;
        job::InitJobParams(p);
        SetJobFramePosition(p, frame, manualFocus, keepFocus, x, y);
        const bool autoExposure = UsesAutoExposure(frame);
        if (autoExposure) SetJobAeArea(p, frame, false);
        if (job::UsesToneTables(prefs)) job::SetJobToneTables(p, frame.toneTables.data());
        // A zoom or focus preview gets multi-sampling only when ROC or GEM is on; the other
        // purposes pass the preferences on in every case.
        if (purpose != 2 || prefs.Word(pref::kRocOn) || prefs.Word(pref::kGemOn)) job::SetJobMultiSample(p, prefs);
        std::string profile;
        if (IsColourFrame(frame)) {
            job::SetJobIce(p, prefs);
            job::SetJobRoc(p, prefs);
            job::SetJobGem(p, prefs, purpose);
            job::SetJobColorMatching(p, prefs, profile);
        }
        p.isPreview = purpose == 2 ? 1 : 0;
        job::SetJobExposure(p, frame);
        // Read before the job runs. Unlike the prescan, a manual or kept focus does not mark the
        // frame by itself here: the flag goes from 0 to 1 only if autofocus is in use.
        const bool focusWasClear = frame.focusMeasured == 0;
        if (!RunJob(ACTION_SCAN, p, callback, user)) return false;
        if (autoExposure) frame.exposureMeasured = 1;
        if (focusWasClear && UsesAutofocus(frame)) frame.focusMeasured = 1;
        return true;
    } catch (const std::bad_alloc&) {
        context_.messages().Show({text::kOutOfMemory, context_.LoadString(text::kOutOfMemory), kBoxOk, false});
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool CLibraryScanner::FocusCheck(CFrameSetting& frame, std::int32_t x, std::int32_t y, ActionCallback callback,
                                 std::intptr_t user) {
    ScanJobParams p{};
    SetCurrentFilmCodes(p);
    p.frameNumber = frame.frameNumber;
    // The converted point travels in the crop origin rather than in the focus fields, and x and y
    // are converted as given, without the (-1, -1) replacement.
    const ScanPosition point = ComputeFocusPoint(context_.modelConfig.ScannerType, frame, x, y);
    p.cropX = point.x;
    p.cropY = point.y;
    return RunJob(ACTION_FOCUS_CHECK, p, callback, user);
}

bool CLibraryScanner::ResampleImage(std::int32_t sourceWidth, std::int32_t sourceHeight, const CDibBitmap& source,
                                    Size targetSize, CDibBitmap& target) {
    // The width and height give the part of the source to read from its corner at (0, 0). These
    // checks come before Create, so a refused source leaves the target untouched.
    if (!source.IsValid() || !source.HasBits() || sourceWidth <= 0 || sourceHeight <= 0) return false;
    if (!target.Create({targetSize.cx, targetSize.cy}, source.GetBitsPerPixel())) return false;
    return target.ResizeBicubic(source, {0, 0, targetSize.cx, targetSize.cy}, {0, 0, sourceWidth, sourceHeight}) != 0;
}

bool CLibraryScanner::VerifyMonitorProfile(const std::string& path) {
    const std::int32_t status = CheckMonitorProfile(std::string(path));
    if (status == 0) return true;
    ShowScannerError(context_, status, kBoxOk);
    return false;
}

bool CLibraryScanner::AutoCrop(CFrameSetting& frame, const CDibBitmap* bitmap, Rect& rectangle, std::int32_t mode) {
    // Cleared first, so a refused bitmap leaves an empty rectangle and not the caller's old one.
    rectangle = {};
    if (!bitmap || !bitmap->HasBits() || bitmap->GetBitsPerPixel() != 24) return false;
    RefreshState();
    const BitmapSize size = bitmap->GetSize();
    FrameBorderRequest request;
    request.left = 0;
    request.top = 0;
    request.right = size.cx;
    request.bottom = size.cy;
    request.width = static_cast<std::uint32_t>(size.cx);
    request.height = static_cast<std::uint32_t>(size.cy);
    request.pixels = bitmap->GetBits();
    request.filmFormatBit = frame.area.filmFormatBit;
    FilmTypeCode type = frame.area.GetFilmType();
    // The frame's own film is used here, not the current film of the context; only an automatic
    // type falls back on the scanner's detection.
    if (type == film::kAuto) type = GetDetectedFilmType(false);
    request.filmModeCode = GetFilmModeCode(frame.area.GetFilmFormat(), frame.area.GetGlassFlag(), type);
    // A bottom-up blue-green-red bitmap read from its top row: red, green, blue at 2, 1, 0.
    const std::int32_t rowBytes = static_cast<std::int32_t>(bitmap->GetRowBytes());
    // Offset of the top image row, which is stored last. For 100 by 50 pixels with 300 bytes per
    // row it is 49 × 300 = 14700: red starts at 14702, moves 3 bytes per pixel and -300 per row.
    const std::int32_t lastRow = (size.cy - 1) * rowBytes;
    request.channels[0] = {lastRow + 2, 3, -rowBytes};
    request.channels[1] = {lastRow + 1, 3, -rowBytes};
    request.channels[2] = {lastRow + 0, 3, -rowBytes};
    request.lowThreshold = mode;
    // The edges go in as the whole bitmap and are read back from the same fields. The true that
    // follows says that detection ran, not that a border was found.
    DetectFrameBorder(request);
    rectangle = {request.left, request.top, request.right, request.bottom};
    return true;
}

} // namespace pexora::core
