// The preview and crop page of the main window without any toolkit: its control ids, the drag
// mode of a selection hit, the colour read-out, the frame counter, the four exclusive view tools,
// which buttons the page's timer enables, the selection rights of the size locks, and the
// cycles of the auto-crop and APS print-size buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/util/geometry.h"
#include "app/main/models/exposure_page_model.h"

namespace pexora::core {
class CFilmFrame;
class StringTable;
class CoreContext;
} // namespace pexora::core

namespace pexora::mainui {

namespace preview_page {
inline constexpr int kTemplate = 3045;
inline constexpr int kImageView = 2356;
inline constexpr int kZoomPreview = 2355;
inline constexpr int kCounterBackground = 2120;
inline constexpr int kFrameCounter = 2121;
inline constexpr int kPreviousFrame = 2248;
inline constexpr int kNextFrame = 2216;
inline constexpr int kColourReadout = 2270;
inline constexpr int kZoomTool = 2366;
inline constexpr int kHandTool = 2130;
inline constexpr int kAeAreaLock = 2001;
inline constexpr int kApsPrintSize = 2043;
inline constexpr int kAutoCrop = 2012;
inline constexpr int kAeLock = 2002;
inline constexpr int kWholeView = 2569;
inline constexpr int kRotateRight = 2253;
inline constexpr int kRotateLeft = 2252;
inline constexpr int kFlipVertical = 2251;
inline constexpr int kFlipHorizontal = 2250;
inline constexpr int kViewFrame = 2150;
inline constexpr int kToolbarFrame = 2055;
inline constexpr int kManualFocus = 2196;
inline constexpr int kAfPoint = 2009;

inline constexpr int kReadoutRgbString = 9141;
inline constexpr int kReadoutCmyString = 9012;
inline constexpr int kReadoutEmptyString = 9142;

inline constexpr int kTimerId = 1;
inline constexpr int kTimerPeriodMs = 150;
inline constexpr int kWholeViewPreferenceWord = 193;

// Cursors of the view.
inline constexpr int kSelectionCursor = 2354;
inline constexpr int kHandCursor = 2135;
inline constexpr int kZoomCursor = 2195;
inline constexpr int kZoomInCursor = 2358;
inline constexpr int kZoomOutCursor = 2025;
inline constexpr int kAfPointCursor = 2003;
inline constexpr int kManualFocusCursor = 2197;

// The zoom tool's limits, in 1/10000: 100 % to 800 %.
inline constexpr std::int32_t kMinimumZoom = 10000;
inline constexpr std::int32_t kMaximumZoom = 80000;

// The drag of a trimming rectangle that is moved (or drawn anew) as a whole.
inline constexpr std::int32_t kDragWhole = 10;
} // namespace preview_page

// The trimming-rectangle drag mode of the view's hit code at the start of a drag; no value for a
// code the view does not report, which then drags nothing.
std::optional<std::int32_t> TrimDragModeForHit(std::int32_t hitCode);


// The read-out text: the pixel before and after the correction as RGB, or as CMY percentages in
// AE-area mode; the empty labels when the mouse is not over the image.
struct ReadoutSample {
    ReadoutPixel before, after;
};
std::string ColourReadoutText(const core::StringTable& strings, const std::optional<ReadoutSample>& sample,
                              bool aeAreaMode);

// "position/count"; the position counts from the end when the format's frame order is reversed.
std::string FrameCounterText(std::int32_t index, std::int32_t count, bool reversed);

struct FrameArrows {
    bool previous = false, next = false;
};
FrameArrows FrameArrowsFor(std::int32_t index, std::int32_t count);

// ---- the view tools ----

enum class PreviewTool { Selection, Zoom, Hand, AfPoint, ManualFocus };

// What a tool button's click leaves: the one tool on (the others are unchecked) and the view's
// tool mode with its cursors.
struct PreviewToolState {
    PreviewTool tool = PreviewTool::Selection;
    std::int32_t viewToolMode = 4;
    std::int32_t cursor = preview_page::kSelectionCursor;
    bool zoomLimits = false;  // the zoom tool's 100-800 % apply
    friend bool operator==(const PreviewToolState&, const PreviewToolState&) = default;
};
PreviewToolState ToolStateFor(PreviewTool tool);
// A tool button switched on or off; switching one on switches the other three off.
PreviewToolState ToggleTool(PreviewTool current, PreviewTool button, bool on);
// The control id of a tool's button (0 for the selection).
int ToolButtonId(PreviewTool tool);

// ---- what the page's timer enables ----

struct PreviewPageInputs {
    bool hasImage = false;
    bool cropped = false;            // the current frame holds a cropped preview
    bool wholeView = false;
    bool focusToolsModel = false;    // the model's focus-tools flag
    bool croppedPreviewModel = false;// the model's cropped-preview flag
    bool apsFormat = false;
    bool rocOn = false;              // preference word 4
    bool usesAutoExposure = false;   // for the frame's setting
    bool exposureMeasuredInFormat = false;
    std::int32_t aeOption = 0;
    bool formatExposureLocked = false;
};

struct LockButton {
    bool enabled = false;
    bool checked = false;
    bool clear = false;  // the frame's aeOption, or the format's exposure lock, must be cleared
    friend bool operator==(const LockButton&, const LockButton&) = default;
};

struct PreviewPageEnabling {
    bool orientation = false;  // rotate and flip
    bool zoomAndHand = false;
    bool wholeView = false;
    bool apsPrintSize = false;
    bool focusTools = false;
    bool zoomPreview = false;
    bool autoCrop = false;
    LockButton aeAreaLock;
    LockButton aeLock;
};
PreviewPageEnabling ComputePreviewPageEnabling(const PreviewPageInputs& in);

// ---- selection ----

struct SelectionRights {
    bool newSelection = false;
    bool resize = false;
    friend bool operator==(const SelectionRights&, const SelectionRights&) = default;
};
SelectionRights SelectionRightsFor(bool inputSizeLock, bool outputSizeLock);

// The smallest AE rectangle's side in the view: 32, at the scanner's GUI scale with small previews.
std::int32_t AeAreaMinimumSide(const core::CoreContext& context, bool smallPreviews);

// What the view's selection shows: the frame's trimming rectangle, or, in AE-area mode on a frame
// without a cropped preview, its AE rectangle, which may always be drawn anew and resized and is
// shown without the animated outline.
struct PreviewSelection {
    core::Rect rect;  // view coordinates
    std::int32_t minimumSide = 1;
    bool animated = true;
    SelectionRights rights;
    friend bool operator==(const PreviewSelection&, const PreviewSelection&) = default;
};
PreviewSelection SelectionFor(const core::CFilmFrame& frame, bool aeAreaMode, std::int32_t aeMinimumSide);

// A finished drag of the view's selection applied to the frame: in AE-area mode (no cropped
// preview) the AE rectangle, else the trimming rectangle with the drag mode of the hit code (a
// whole-rectangle drag of nothing without an image). All conversion is the frame's own. Returns
// the rectangle the selection shows afterwards, in view coordinates; no value when the hit code
// drags nothing.
std::optional<core::Rect> ApplySelectionDrag(core::CFilmFrame& frame, bool aeAreaMode, bool hasImage,
                                             std::int32_t hitCode, const core::Rect& selection);

// A point of a cropped (zoom) preview in the whole frame's preview: the cropped preview's origin
// (x along the preview's height) and the two preview resolutions, the frame's default one and the
// cropped preview's, as the frame maps its trimming rectangle back.
core::Point CroppedToFramePreview(core::Point point, core::Point cropOrigin, std::int32_t frameResolution,
                                  std::int32_t croppedResolution);

// ---- button cycles ----

// 0 → 1 → 2 → 0; anything else starts again at 0.
std::int32_t NextAutoCropVariant(std::int32_t variant);

// APS print size: 0 none, 1 C, 2 H, 3 P; a click goes 0 → 1 → 2 → 3 → 1.
std::int32_t NextApsPrintSize(std::int32_t state);
// The shape of a print size (C 309×216, H 380×216, P 380×113); empty for 0.
core::Rect ApsShape(std::int32_t state);
// The shape centred in the frame's image rectangle, scaled down keeping its proportions when it
// does not fit.
core::Rect ApsTrimRect(std::int32_t state, const core::Rect& imageRect);

// The string of a hover notice of the view (0: the help line is emptied; no value: not a
// hover notice).
std::optional<int> ViewHelpString(std::int32_t notice);

} // namespace pexora::mainui
