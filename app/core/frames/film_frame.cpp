/*
 * Keeps one film frame's state: its film codes, scan setting, orientation, trim and gem
 * rectangles, correction history and cache record. Rectangles are stored in image coordinates;
 * those from the view pass through ViewToImageRect and return through ImageToViewRect, which apply
 * the flips and the rotation in opposite orders. A changed trim rectangle must be followed by
 * RecalcPosition or SetGeometryRequest on the setting, so that its derived values follow. Write
 * and Read share one field order, and Read commits only after the whole record has been accepted.
 */
#include "app/core/frames/film_frame.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/core/area/scan_job_store.h"
#include "app/core/core_context.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

namespace {

Rect FromArea(const AreaRect& r) { return {r.left, r.top, r.right, r.bottom}; }
AreaRect ToArea(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The edges change places: in a width of 100, left 10 and right 30 become left 70 and right 90.
Rect MirroredAcrossWidth(const Rect& r, std::int32_t width) {
    return Rect{width - r.right, r.top, width - r.left, r.bottom}.normalized();
}
Rect MirroredAcrossHeight(const Rect& r, std::int32_t height) {
    return Rect{r.left, height - r.bottom, r.right, height - r.top}.normalized();
}

// Turns r with the frame (0, 0, width, height) about the frame's centre (integer halves) and
// moves the result so that the turned frame starts at the origin.
Rect TurnedWithFrame(Rect r, std::int32_t width, std::int32_t height, std::int32_t degrees) {
    const Point centre{width / 2, height / 2};
    Rect frame{0, 0, width, height};
    RotateRect(frame, centre, degrees);
    RotateRect(r, centre, degrees);
    // The offset comes from the turned frame, not from r, so r keeps its place within it. A 100 by
    // 50 frame turned 90 degrees about (50, 25) covers x 25 to 75 and y -25 to 75, so both move by
    // (-25, 25).
    r.offset(-frame.left, -frame.top);
    return r;
}

// How DragTrimRect anchors the calculated rectangle on the dragged one, per axis.
enum class Anchor { Near, Centre, Far };
struct DragAnchors {
    std::int32_t mode;
    Anchor horizontal;   // Near: left edge kept, Far: right edge kept
    Anchor vertical;     // Near: top edge kept, Far: bottom edge kept
};
// A mode missing from this table makes DragTrimRect keep the calculated rectangle where it is.
constexpr std::array<DragAnchors, 8> kDragAnchors{{
    {12, Anchor::Far, Anchor::Centre},
    {13, Anchor::Centre, Anchor::Far},
    {14, Anchor::Near, Anchor::Centre},
    {15, Anchor::Centre, Anchor::Near},
    {16, Anchor::Far, Anchor::Far},
    {17, Anchor::Near, Anchor::Far},
    {18, Anchor::Far, Anchor::Near},
    {19, Anchor::Near, Anchor::Near},
}};

// Gives the near edge of a span of the given size. For edges 10 and 50 and size 30, Near gives 10,
// Far gives 20 and Centre gives 10 + (40 - 30) / 2 = 15. A size larger than the dragged span is
// allowed and reaches past its edges.
std::int32_t Anchored(Anchor anchor, std::int32_t nearEdge, std::int32_t farEdge, std::int32_t size) {
    switch (anchor) {
    case Anchor::Near: return nearEdge;
    case Anchor::Far: return farEdge - size;
    case Anchor::Centre: break;
    }
    return nearEdge + (farEdge - nearEdge - size) / 2;
}

} // namespace

std::int32_t NormaliseRotation(std::int32_t degrees) {
    // The remainder of a negative number is negative in C++, hence the added 360: -90 becomes 270.
    // The division then rounds down to a quarter turn, so 100 becomes 90.
    const std::int32_t positive = ((degrees % 360) + 360) % 360;
    return positive / 90 * 90;
}

CFilmFrame::CFilmFrame(CScanner& scanner, std::int32_t number, FilmFormatCode format, std::int32_t glassFlag,
                       FilmTypeCode type)
    : filmFormat(format), glass(glassFlag), filmType(type),
      setting(scanner, format, glassFlag, type, static_cast<std::int16_t>(number)),
      working(scanner.GetContext()), scanner_(&scanner) {
    const CoreContext& context = scanner.GetContext();
    if (format == film::kAps && context.GetPreferences().Word(pref::kApsRotate180) != 0) rotation = 180;
    // Runs after the members are built, because it resets the gem area from the setting's trim
    // rectangle and reads the scanner's context.
    ResetCorrectionHistory();
}

CFilmFrame::CFilmFrame(const CFilmFrame& other)
    : filmFormat(other.filmFormat), glass(other.glass), filmType(other.filmType), setting(other.setting),
      working(other.working), scanner_(other.scanner_) {
    // The initialisers cover only part of the state; CopyFrom brings the rest. The correction
    // history is not copied, so the new frame gets its first entry from CurrentHistoryEntry or a
    // reset.
    CopyFrom(other);
}

void CFilmFrame::CopyFrom(const CFilmFrame& other) {
    // Without this test, copying a frame onto itself would delete its snapshots.
    if (&other == this) return;
    filmFormat = other.filmFormat;
    glass = other.glass;
    filmType = other.filmType;
    jobName.text = other.jobName.text;
    jobCategory = other.jobCategory;
    setting = other.setting;
    working = other.working;
    thumbWidth = other.thumbWidth;
    thumbHeight = other.thumbHeight;
    flipH = other.flipH;
    flipV = other.flipV;
    rotation = other.rotation;
    checkedOut = other.checkedOut;
    changed = other.changed;
    changedBy = other.changedBy;
    historyIndex = other.historyIndex;
    gemArea = other.gemArea;
    snapshots.clear();
    snapshotNames.clear();
    nextSnapshotNumber = 0;
    // The copied index belongs to the other frame's history: it must not point past this one's.
    if (!history.empty()) CurrentHistoryEntry();
}

void CFilmFrame::SetFilm(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    filmFormat = format;
    glass = glassFlag;
    filmType = type;
    // The film codes are held twice, in the frame and in the scan area; both must change together,
    // since ApplyJob takes them from the area and the record stores the area's.
    setting.area.SetFilmCodes(format, glassFlag, type);
}

void CFilmFrame::SetJob(std::int32_t category, std::string_view name) {
    jobCategory = category;
    jobName.Assign(name);
}

void CFilmFrame::ApplyJob(const CJobStore& jobs) {
    CScanArea& area = setting.area;
    // If the job cannot be read, the area is set up afresh from its own film codes instead. Either
    // way the area has changed, so the position is recalculated and automatic trimming is switched
    // off.
    if (!jobs.ReadJob(filmFormat, jobs.GetCategoryFolder(jobCategory), jobName.text, area))
        area.ApplyFilm(*scanner_, area.GetFilmFormat(), area.GetGlassFlag(), area.GetFilmType());
    setting.RecalcPosition();
    setting.autoTrimMode = 0;
}

void CFilmFrame::ApplyJobSettings(const CFrameSetting& job) {
    CScanArea& a = setting.area;
    // Copied before the job is applied, because the job's values overwrite the fields restored
    // below.
    const CScanArea kept = a;
    a.ApplyJobSettings(job.area);
    // The frame keeps its film and its preview flags, and takes the job's preview geometry and
    // millimetre sizes as well.
    a.filmModeCode = kept.filmModeCode;
    a.smallPreview = kept.smallPreview;
    a.swapAxes = kept.swapAxes;
    a.guiWidth = job.area.guiWidth;
    a.guiHeight = job.area.guiHeight;
    a.guiResolution = job.area.guiResolution;
    a.areaWidthMm = job.area.areaWidthMm;
    a.areaHeightMm = job.area.areaHeightMm;
    setting.positionX = job.positionX;
    setting.positionY = job.positionY;
    setting.reserved16 = job.reserved16;
    // Must come last, after the area and the positions have their new values.
    setting.RecalcPosition();
}

void CFilmFrame::SetJobSettings(const CFrameSetting& other) {
    // ApplyJobSettings leaves the exposure alone; this function takes it over as well.
    ApplyJobSettings(other);
    setting.exposure = other.exposure;
}

CFrameSetting& CFilmFrame::MarkPreviewCropped() {
    setting.previewCropped = 1;
    // Returns the frame's own setting, not a copy, so the caller's further changes act on the
    // frame.
    return setting;
}

void CFilmFrame::SetPreviewInfo(const PreviewImageInfo& info) {
    setting.SetPreviewInfo(info, scanner_->GetContext().GetPreferences().Word(pref::kSmallPreviews) != 0);
}

std::string CFilmFrame::GetNumberText() const {
    char text[16];
    // Pads single digits to two places: 7 gives " 7" and 12 gives "12".
    std::snprintf(text, sizeof text, Number() < 10 ? " %d" : "%d", Number());
    return text;
}

// ---- orientation ----

void CFilmFrame::GetOrientation(std::int32_t* rotationOut, std::int32_t* flipHOut, std::int32_t* flipVOut) const {
    // Each output pointer may be null when the caller does not need that value.
    if (rotationOut) *rotationOut = rotation;
    if (flipHOut) *flipHOut = flipH;
    if (flipVOut) *flipVOut = flipV;
}

void CFilmFrame::SetOrientation(std::int32_t degrees, std::int32_t horizontal, std::int32_t vertical) {
    const std::int32_t turned = NormaliseRotation(degrees);
    // The thumbnail's sides swap only when the frame goes between upright and sideways: 0 to 90
    // gives 1 + 0, odd, and swaps; 90 to 270 gives 3 + 1, even, and does not. This needs the old
    // rotation, so it must precede the assignment below.
    if ((turned / 90 + rotation / 90) % 2 != 0) std::swap(thumbWidth, thumbHeight);
    rotation = turned;
    flipH = horizontal != 0 ? 1 : 0;
    flipV = vertical != 0 ? 1 : 0;
}

void CFilmFrame::Rotate(std::int32_t degrees) {
    // The sum may be negative or exceed 360; SetOrientation normalises it.
    SetOrientation(rotation + degrees, flipH, flipV);
}

void CFilmFrame::Flip(bool horizontal, bool vertical) {
    // The flips are stored along the image's axes but requested along the view's. At 90 or 270
    // degrees the axes are exchanged, so a horizontal flip of the view toggles flipV.
    const bool sideways = turnedSideways();
    if (sideways ? vertical : horizontal) flipH ^= 1;
    if (sideways ? horizontal : vertical) flipV ^= 1;
}

// ---- rectangles ----

Rect CFilmFrame::ImageToViewRect(Rect r) const {
    const std::int32_t w = imageWidth(), h = imageHeight();
    // Flips come before the turn, while r is still in image coordinates; ViewToImageRect depends
    // on this order.
    if (flipH) r = MirroredAcrossWidth(r, w);
    if (flipV) r = MirroredAcrossHeight(r, h);
    return TurnedWithFrame(r, w, h, rotation);
}

Rect CFilmFrame::ViewToImageRect(Rect r, bool allowEmpty) const {
    const std::int32_t w = imageWidth(), h = imageHeight();
    // An empty rectangle stands for the whole image unless the caller allows empty ones.
    if (r.isEmpty() && !allowEmpty) return {0, 0, w, h};
    const bool sideways = turnedSideways();
    const std::int32_t viewW = sideways ? h : w, viewH = sideways ? w : h;
    // Undoes the mirroring before turning back. The view is still turned here, so for a sideways
    // frame the image's vertical flip lies along the view's width, and the view's width is the
    // image's height.
    if (sideways ? flipV : flipH) r = MirroredAcrossWidth(r, viewW);
    if (sideways ? flipH : flipV) r = MirroredAcrossHeight(r, viewH);
    return TurnedWithFrame(r, viewW, viewH, -rotation);
}

Point CFilmFrame::ViewToImagePoint(std::int32_t x, std::int32_t y) const {
    // A point is passed as an empty rectangle, so allowEmpty must be true; otherwise every point
    // would give the origin of the whole image.
    const Rect r = ViewToImageRect({x, y, x, y}, true);
    return {r.left, r.top};
}

Rect CFilmFrame::GetTrimRect() const { return FromArea(setting.area.GetTrimRect()); }

void CFilmFrame::SetTrimRect(const Rect& image) {
    // Read before the new rectangle replaces it. If the size is unchanged the rectangle has only
    // moved and the position is enough; otherwise the geometry is worked out again.
    const Rect old = GetTrimRect();
    setting.area.SetTrimRect(ToArea(image));
    if (image.width() == old.width() && image.height() == old.height())
        setting.RecalcPosition();
    else
        setting.SetGeometryRequest(10, false);
}

Rect CFilmFrame::GetAeRectInView() const { return ImageToViewRect(FromArea(setting.area.GetAeRect())); }

// An empty view rectangle selects the whole image.
void CFilmFrame::SetAeRectFromView(const Rect& view) { setting.area.SetAeRect(ToArea(ViewToImageRect(view, false))); }

void CFilmFrame::DragTrimRect(std::int32_t mode, const Rect& view) {
    const Rect old = GetTrimRectInView();
    setting.area.SetTrimRect(ToArea(ViewToImageRect(view, false)));
    if (view.width() == old.width() && view.height() == old.height())
        setting.RecalcPosition();
    else
        setting.SetGeometryRequest(mode, turnedSideways());
    // With the output locked, the geometry request can return a size other than the dragged one,
    // so the result has to be placed again; otherwise the work is done.
    if (setting.area.outputLock == 0) return;
    const auto anchors = std::find_if(kDragAnchors.begin(), kDragAnchors.end(),
                                      [&](const DragAnchors& a) { return a.mode == mode; });
    if (anchors == kDragAnchors.end()) return;

    const Rect calculated = GetTrimRectInView();
    const std::int32_t cw = calculated.width(), ch = calculated.height();
    // Puts the calculated size against the edges the drag leaves in place. In mode 12, a drag from
    // 10 to 110 with a calculated width of 80 gives left 30 and right 110.
    const std::int32_t left = Anchored(anchors->horizontal, view.left, view.right, cw);
    const std::int32_t top = Anchored(anchors->vertical, view.top, view.bottom, ch);
    Rect placed{left, top, left + cw, top + ch};
    const bool sideways = turnedSideways();
    const std::int32_t viewW = sideways ? imageHeight() : imageWidth();
    const std::int32_t viewH = sideways ? imageWidth() : imageHeight();
    // Moves the rectangle back into the view without resizing it. Right and bottom are handled
    // last, so they decide when it is larger than the view: 0 to 120 in a width of 100 ends at -20
    // to 100.
    if (placed.left < 0) placed.offset(-placed.left, 0);
    if (placed.top < 0) placed.offset(0, -placed.top);
    if (placed.right > viewW) placed.offset(viewW - placed.right, 0);
    if (placed.bottom > viewH) placed.offset(0, viewH - placed.bottom);
    setting.area.SetTrimRect(ToArea(ViewToImageRect(placed, false)));
    setting.RecalcPosition();
}

void CFilmFrame::ResetGemArea() {
    const CoreContext& context = scanner_->GetContext();
    const std::int32_t side =
        context.GetPreferences().Word(pref::kSmallPreviews) != 0 ? ToGuiScale(context, 64) : 64;
    const Rect trim = GetTrimRect();
    // Each side is capped by the trim rectangle: with side 64 and a trim of 200 by 40, the box is
    // 64 by 40.
    const Rect square{0, 0, std::min(side, trim.width()), std::min(side, trim.height())};
    gemArea = FitRectKeepAspect(trim, square);
}

void CFilmFrame::SetGemAreaFromView(const Rect& view, std::int32_t mode) {
    const bool sideways = turnedSideways();
    // All the calculation happens on a copy, so the frame's own setting stays as it is and only
    // gemArea changes. The locks are cleared on the copy so that they do not constrain the result.
    CFrameSetting copy = setting;
    copy.area.inputLock = 0;
    copy.area.outputLock = 0;
    copy.area.SetTrimRect(ToArea(ViewToImageRect(view, false)));
    copy.SetGeometryRequest(10, sideways);
    const std::int16_t formerUnit = copy.area.unit;
    // The limit is compared with output sizes in pixels, so the copy changes to that unit first.
    if (formerUnit != unit::kPixel) {
        copy.area.unit = unit::kPixel;
        copy.SetGeometryRequest(11, sideways);
    }
    const Rect old = gemArea;
    if (copy.area.outputSizeW > kGemAreaLimit) {
        copy.area.outputSizeW = kGemAreaLimit;
        copy.SetGeometryRequest(sideways ? 7 : 6, sideways);
        AreaRect cut = copy.area.GetTrimRect();
        // When the cut has moved the left edge, the old right edge is the one to keep. With an old
        // right edge of 500, a width of 100 and an image 1000 wide, left becomes 400 and right
        // 500.
        if (mode != kGemAreaNoShift && cut.left != old.left) {
            // Kept at the old right edge, but never pushed out of the image.
            const std::int32_t width = cut.right - cut.left;
            cut.left = std::clamp(old.right - width, 0, std::max(0, imageWidth() - width));
            cut.right = cut.left + width;
            copy.area.SetTrimRect(cut);
        }
    }
    if (copy.area.outputSizeH > kGemAreaLimit) {
        copy.area.outputSizeH = kGemAreaLimit;
        copy.SetGeometryRequest(sideways ? 6 : 7, sideways);
        AreaRect cut = copy.area.GetTrimRect();
        if (mode != kGemAreaNoShift && cut.top != old.top) {
            const std::int32_t height = cut.bottom - cut.top;
            // The same for the bottom edge: an old bottom of 50 with a height of 100 would give
            // -50, so the top is held at 0 and the area ends at 100.
            cut.top = std::clamp(old.bottom - height, 0, std::max(0, imageHeight() - height));
            cut.bottom = cut.top + height;
            copy.area.SetTrimRect(cut);
        }
    }
    if (copy.area.unit != formerUnit) {
        copy.area.unit = formerUnit;
        copy.SetGeometryRequest(11, sideways);
    }
    gemArea = FromArea(copy.area.GetTrimRect());
}

// ---- correction history ----

void CFilmFrame::ResetCorrectionHistory() {
    checkedOut = 0;
    changed = 0;
    // Clearing comes before the new entry is added, so the history ends with exactly one entry and
    // index 0 points to it.
    DeleteHistoryAndSnapshots();
    const CoreContext& context = scanner_->GetContext();
    history.emplace_back(context);
    historyIndex = 0;
    working.SetDefaults(context.modelConfig.usmThresholdDefault);
    ResetGemArea();
}

CCorrectParam& CFilmFrame::CurrentHistoryEntry() {
    // An empty history is seeded from the working correction, so there is an entry to return. An
    // index out of range is pulled to the nearest end: 5 with three entries becomes 2. The
    // reference points into history and ends when that is cleared.
    if (history.empty()) {
        history.push_back(working);
        historyIndex = 0;
    }
    historyIndex = std::clamp<std::int32_t>(historyIndex, 0, static_cast<std::int32_t>(history.size()) - 1);
    return history[static_cast<std::size_t>(historyIndex)];
}

void CFilmFrame::DeleteHistoryAndSnapshots() {
    // Leaves historyIndex alone, so a caller must add an entry or go through CurrentHistoryEntry
    // before using it.
    history.clear();
    snapshots.clear();
    snapshotNames.clear();
}

// ---- the cache record ----

void CFilmFrame::Write(bytes::Writer& out) const {
    // The order here is the record's format; a change must be matched in Read and in the sizes
    // RecordSize returns.
    working.Write(out);
    setting.Write(out);
    out.i32(flipH);
    out.i32(flipV);
    out.i32(rotation);
    jobName.Write(out);
    out.i32(jobCategory);
    // The exposure comes last and only for models whose profile asks for it; RecordSize and Read
    // test the same flag.
    if (scanner_->GetContext().profile().frameRecord.exposure) out.raw(setting.exposure.Write());
}

std::vector<std::uint8_t> CFilmFrame::WriteRecord() const {
    bytes::Writer out;
    Write(out);
    return out.take();
}

std::size_t CFilmFrame::RecordSize() const {
    return scanner_->GetContext().profile().frameRecord.exposure ? kRecordSize : kRecordSizeWithoutExposure;
}

bool CFilmFrame::Read(bytes::Reader& in, const FilmCheck& filmFits) {
    const FrameRecordForm form = scanner_->GetContext().profile().frameRecord;
    // Refuses before taking anything from the reader.
    if (!form.readable) return false;
    // Every field goes into a copy first, so a bad record changes nothing.
    CCorrectParam correction = working;
    if (!correction.Read(in.raw(kCorrectParamBytes))) return false;
    CFrameSetting readSetting = setting;
    if (!readSetting.Read(in.raw(setting.BinarySize()))) return false;
    const std::int32_t readFlipH = in.i32();
    const std::int32_t readFlipV = in.i32();
    const std::int32_t readRotation = in.i32();
    CCountedStringField name = jobName;
    // One test covers the three numbers read above, which are not used before it.
    if (in.failed() || !name.Read(in)) return false;
    const std::int32_t category = in.i32();
    if (in.failed()) return false;
    if (form.exposure && !readSetting.exposure.Read(in.raw(CExposureAdjust::kImageSize))) return false;
    const CScanArea& area = readSetting.area;
    // The check sees the film codes from the record, not the frame's current ones; with no check
    // given, any film is accepted.
    if (filmFits && !filmFits(area.GetFilmFormat(), area.GetGlassFlag(), area.GetFilmType())) return false;

    // Nothing below can reject the record, so the frame takes either all of it or none.
    working = correction;
    setting = readSetting;
    // A stored 2 would toggle between 2 and 3 for ever.
    flipH = readFlipH != 0 ? 1 : 0;
    flipV = readFlipV != 0 ? 1 : 0;
    rotation = NormaliseRotation(readRotation);
    // Decided by the rotation just read alone, so thumbWidth and thumbHeight must hold the
    // unturned sizes when Read is called.
    if (rotation % 180 != 0) std::swap(thumbWidth, thumbHeight);
    jobName = name;
    jobCategory = category;
    // The frame's copies of the film codes are taken from the area, which keeps the two in step as
    // SetFilm does.
    filmFormat = setting.area.GetFilmFormat();
    glass = setting.area.GetGlassFlag();
    filmType = setting.area.GetFilmType();
    return true;
}

} // namespace pexora::core
