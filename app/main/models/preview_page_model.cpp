/*
 * Holds the preview page's decisions as functions of their arguments: tools, arrows, enabling,
 * selection frames, APS shapes and help strings. Most are table lookups or small calculations and
 * keep no state between calls. ApplySelectionDrag is the one that changes something, the frame
 * passed to it. It and SelectionFor share one test for whether the AE area or the trimming area is
 * being edited, so the rectangle shown and the rectangle dragged are the same one.
 */
#include "app/main/models/preview_page_model.h"

#include <array>
#include <cstdio>
#include <utility>

#include "app/core/frames/film_frame.h"
#include "app/core/scanner/scanner.h"
#include "app/core/text/string_table.h"
#include <initializer_list>

namespace pexora::mainui {

namespace {

struct HitDrag {
    std::int32_t hit;
    std::int32_t mode;
};

// Mode 11 is never produced: no hit code stands for it.
constexpr std::array kHitDragModes{
    HitDrag{0, preview_page::kDragWhole},  HitDrag{0x1111, preview_page::kDragWhole},
    HitDrag{0x101000, 12},                 HitDrag{0x100100, 13},
    HitDrag{0x100010, 14},                 HitDrag{0x100001, 15},
    HitDrag{0x11100, 16},                  HitDrag{0x10110, 17},
    HitDrag{0x11001, 18},                  HitDrag{0x10011, 19},
};

// The tool is named in the row and again in its state; both must agree, since lookups go by the
// first and callers receive the second.
struct ToolRow {
    PreviewTool tool;
    int button;
    PreviewToolState state;
};

// Selection must stay first, because ToolStateFor falls back to the front row. Its button is 0, as
// no button stands for it.
constexpr std::array kTools{
    ToolRow{PreviewTool::Selection, 0, {PreviewTool::Selection, 4, preview_page::kSelectionCursor, false}},
    ToolRow{PreviewTool::Zoom, preview_page::kZoomTool, {PreviewTool::Zoom, 3, preview_page::kZoomCursor, true}},
    ToolRow{PreviewTool::Hand, preview_page::kHandTool, {PreviewTool::Hand, 1, preview_page::kHandCursor, false}},
    ToolRow{PreviewTool::AfPoint, preview_page::kAfPoint,
            {PreviewTool::AfPoint, 0, preview_page::kAfPointCursor, false}},
    ToolRow{PreviewTool::ManualFocus, preview_page::kManualFocus,
            {PreviewTool::ManualFocus, 0, preview_page::kManualFocusCursor, false}},
};

// Indexed by print size state minus one.
constexpr std::array kApsShapes{
    core::Rect{0, 0, 309, 216},  // C
    core::Rect{0, 0, 380, 216},  // H
    core::Rect{0, 0, 380, 113},  // P
};

// A string of 0 still counts as a known notice: ViewHelpString returns 0 for 1015 but no value for
// a notice outside the table.
struct HelpRow {
    std::int32_t notice;
    int string;
};

constexpr std::array kViewHelp{
    HelpRow{1015, 0}, HelpRow{1016, 0}, HelpRow{1017, 0}, HelpRow{1018, 0},
    HelpRow{1019, 2215},  // new trimming area
    HelpRow{1020, 2265},  // resize by its edges
    HelpRow{1021, 2204},  // move
};

} // namespace

// Codes are matched whole, not bit by bit, so a combination missing from the table gives no mode
// and the drag is dropped.
std::optional<std::int32_t> TrimDragModeForHit(std::int32_t hitCode) {
    for (const HitDrag& row : kHitDragModes)
        if (row.hit == hitCode) return row.mode;
    return std::nullopt;
}

std::string ColourReadoutText(const core::StringTable& strings, const std::optional<ReadoutSample>& sample,
                              bool aeAreaMode) {
    if (!sample) return EmptyExposureReadout(strings);
    return ExposureReadout(strings, sample->before, sample->after, aeAreaMode);
}

// Of 24 frames, index 0 reads 1/24, or 24/24 when reversed; index 23 reversed reads 1/24.
std::string FrameCounterText(std::int32_t index, std::int32_t count, bool reversed) {
    const std::int32_t position = reversed ? count - index : index + 1;
    return std::to_string(position) + "/" + std::to_string(count);
}

// Goes by the index, not by the number shown. A single frame, or index 0 of an empty list, gives
// no arrow at all.
FrameArrows FrameArrowsFor(std::int32_t index, std::int32_t count) {
    return {index > 0, index + 1 < count};
}

PreviewToolState ToolStateFor(PreviewTool tool) {
    for (const ToolRow& row : kTools)
        if (row.tool == tool) return row.state;
    return kTools.front().state;
}

// With the hand active, switching zoom off keeps the hand; switching the hand itself off returns
// to the selection.
PreviewToolState ToggleTool(PreviewTool current, PreviewTool button, bool on) {
    if (on) return ToolStateFor(button);
    // Switching a tool off that is not the active one leaves the active one alone.
    return ToolStateFor(current == button ? PreviewTool::Selection : current);
}

int ToolButtonId(PreviewTool tool) {
    for (const ToolRow& row : kTools)
        if (row.tool == tool) return row.button;
    return 0;
}

// Without an image the tools and view commands are off. The two AE locks do not depend on the
// image, but on the exposure mode, cropping and Digital ROC.
PreviewPageEnabling ComputePreviewPageEnabling(const PreviewPageInputs& in) {
    PreviewPageEnabling out;
    const bool image = in.hasImage;
    out.orientation = image;
    out.zoomAndHand = image && !in.wholeView;
    out.wholeView = image;
    out.apsPrintSize = image && !in.cropped;
    out.focusTools = image && in.focusToolsModel;
    // On models with a cropped preview, automatic cropping is offered just while the frame is
    // uncropped; on the others an image is enough.
    if (in.croppedPreviewModel) {
        out.zoomPreview = image;
        out.autoCrop = image && !in.cropped;
    } else {
        out.zoomPreview = false;
        out.autoCrop = image;
    }
    // With Digital ROC the measured exposure cannot be used: both locks are cleared and disabled.
    if (in.rocOn) {
        out.aeAreaLock = {false, false, true};
        out.aeLock = {false, false, true};
        return out;
    }
    out.aeAreaLock.enabled = in.usesAutoExposure && !in.cropped;
    // Clear and checked exclude each other: an option still set while automatic exposure is not in
    // use is to be cleared, otherwise it shows as checked.
    out.aeAreaLock.clear = !in.usesAutoExposure && in.aeOption != 0;
    out.aeAreaLock.checked = in.usesAutoExposure && in.aeOption != 0;
    out.aeLock.enabled = !in.cropped && in.usesAutoExposure && in.exposureMeasuredInFormat;
    out.aeLock.checked = in.formatExposureLocked;
    return out;
}

// An input size lock takes both rights away, an output size lock just the first.
SelectionRights SelectionRightsFor(bool inputSizeLock, bool outputSizeLock) {
    return {!inputSizeLock && !outputSizeLock, !inputSizeLock};
}

// The minimum is 32 pixels of a normal preview, converted to the interface scale when previews are
// small.
std::int32_t AeAreaMinimumSide(const core::CoreContext& context, bool smallPreviews) {
    constexpr std::int32_t kSide = 32;
    return smallPreviews ? core::ToGuiScale(context, kSide) : kSide;
}

namespace {
// A cropped preview overrides the AE area mode, so its frame is edited by the trimming area
// instead.
bool InAeAreaMode(const core::CFilmFrame& frame, bool aeAreaMode) { return aeAreaMode && frame.IsPreviewCropped() == 0; }
} // namespace

PreviewSelection SelectionFor(const core::CFilmFrame& frame, bool aeAreaMode, std::int32_t aeMinimumSide) {
    // The AE area has a minimum side but ignores the size locks; the trimming area may shrink to
    // one pixel and follows them.
    if (InAeAreaMode(frame, aeAreaMode)) return {frame.GetAeRectInView(), aeMinimumSide, false, {true, true}};
    const auto& area = frame.GetScanSetting().area;
    return {frame.GetTrimRectInView(), 1, true, SelectionRightsFor(area.inputLock != 0, area.outputLock != 0)};
}

// Returns the rectangle as read back from the frame, not the one dragged, so the view can show
// what the frame made of it. No value means the frame was not changed.
std::optional<core::Rect> ApplySelectionDrag(core::CFilmFrame& frame, bool aeAreaMode, bool hasImage,
                                             std::int32_t hitCode, const core::Rect& selection) {
    if (InAeAreaMode(frame, aeAreaMode)) {
        frame.SetAeRectFromView(hasImage ? selection : core::Rect{});
        return frame.GetAeRectInView();
    }
    // Without an image the hit code does not matter: an empty rectangle is passed on as a whole
    // drag.
    if (!hasImage) {
        frame.DragTrimRect(preview_page::kDragWhole, {});
        return frame.GetTrimRectInView();
    }
    const std::optional<std::int32_t> mode = TrimDragModeForHit(hitCode);
    if (!mode) return std::nullopt;
    frame.DragTrimRect(*mode, selection);
    return frame.GetTrimRectInView();
}

core::Point CroppedToFramePreview(core::Point point, core::Point cropOrigin, std::int32_t frameResolution,
                                  std::int32_t croppedResolution) {
    const std::int32_t d = frameResolution, g = croppedResolution;
    // Guards the divisions below; without a usable cropped resolution the point comes back
    // unconverted.
    if (g <= 0) return point;
    return {point.x * d / g + d * cropOrigin.y / g, d * point.y / g + d * cropOrigin.x / g};
}

// Runs 0, 1, 2 and back to 0; a value out of range also starts again at 0.
std::int32_t NextAutoCropVariant(std::int32_t variant) { return variant >= 0 && variant < 2 ? variant + 1 : 0; }

// Runs 1, 2, 3 and back to 1, so a state of 0 moves to the first size and the cycle never returns
// to 0.
std::int32_t NextApsPrintSize(std::int32_t state) { return state >= 1 && state < 3 ? state + 1 : 1; }

core::Rect ApsShape(std::int32_t state) {
    if (state < 1 || state > 3) return {};
    return kApsShapes[static_cast<std::size_t>(state - 1)];
}

// Uses the shape for its proportions, fitted into the image: state 3 in an image of 380 x 240
// gives 380 x 113. An unknown state or an empty image gives an empty rectangle.
core::Rect ApsTrimRect(std::int32_t state, const core::Rect& imageRect) {
    const core::Rect shape = ApsShape(state);
    if (shape.isEmpty() || imageRect.isEmpty()) return {};
    return core::FitRectKeepAspect(imageRect, shape);
}

std::optional<int> ViewHelpString(std::int32_t notice) {
    for (const HelpRow& row : kViewHelp)
        if (row.notice == notice) return row.string;
    return std::nullopt;
}

} // namespace pexora::mainui
