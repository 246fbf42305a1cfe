// The scanner's geometry slots: the calculator run on a frame's area with the scanner's type, and
// the frame's scan position and zoom window.
#include <algorithm>

#include "app/core/area/frame_setting.h"
#include "app/core/area/scan_geometry.h"
#include "app/core/core_context.h"
#include "app/core/scanner/library_scanner.h"

namespace pexora::core {

// Updates the area first and the frame's position last, because the position is worked out from
// the trim offsets that may be reset here. The calculator's status is handed back, but it does not
// stop the later steps.
std::int32_t CLibraryScanner::RecalcFrameGeometry(CFrameSetting& frame) {
    CScanArea& area = frame.area;
    if (RefreshesAreaForGeometry()) area.modelType = context_.modelConfig.ScannerType;
    const std::int32_t status = CalcScanGeometry(area);
    if (RefreshesAreaForGeometry() && frame.autoTrim == 1) {
        // Only the offset is reset, the trim keeps its size. With guiWidth 400 and trimmingSizeW
        // 300, a trimLeft of 120 reaches 420 and becomes 0, while 100 reaches exactly 400 and
        // stays.
        if (area.trimLeft + area.trimmingSizeW > area.guiWidth) area.trimLeft = 0;
        if (area.trimTop + area.trimmingSizeH > area.guiHeight) area.trimTop = 0;
    }
    RecalcFramePosition(frame);
    return status;
}

// Takes the scan lengths and the input resolution as given and writes only the position, narrowed
// to 16 bits. The scanner type comes from the model configuration, not from the area, so it does
// not depend on RefreshesAreaForGeometry.
void CLibraryScanner::RecalcFramePosition(CFrameSetting& frame) {
    const CScanArea& area = frame.area;
    const ScanPosition position = CalcScanPosition({context_.modelConfig.ScannerType, area.filmFormatBit,
                                                    area.guiResolution, area.inputRes, frame.previewOrigin.x,
                                                    frame.previewOrigin.y, area.trimTop, area.trimLeft, area.xLength,
                                                    area.yLength});
    frame.positionX = static_cast<std::int16_t>(position.x);
    frame.positionY = static_cast<std::int16_t>(position.y);
}

// Brings the frame's preview values to the scale the preference now asks for: ToGuiScale for small
// previews, FromGuiScale otherwise. The values are scaled from whatever they hold, so they must be
// in the other scale on entry, and a second call would scale them again.
void CLibraryScanner::ConvertFrameCoordinates(CFrameSetting& frame) {
    CScanArea& area = frame.area;
    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    area.smallPreview = small ? 1 : 0;
    area.request = geo::kPreviewScale;
    if (RefreshesAreaForGeometry()) area.modelType = context_.modelConfig.ScannerType;
    // Runs after the request and smallPreview are set but before the scaling below, so the
    // calculator gets the preview sizes in their old scale.
    CalcScanGeometry(area);
    auto scale = [&](std::int32_t v) { return small ? ToGuiScale(context_, v) : FromGuiScale(v); };
    area.guiWidth = static_cast<std::uint16_t>(scale(area.guiWidth));
    area.guiHeight = static_cast<std::uint16_t>(scale(area.guiHeight));
    area.guiResolution = static_cast<std::uint16_t>(scale(area.guiResolution));
    frame.previewOrigin = {scale(frame.previewOrigin.x), scale(frame.previewOrigin.y)};
    area.aeLeft = static_cast<std::int16_t>(scale(area.aeLeft));
    area.aeTop = static_cast<std::int16_t>(scale(area.aeTop));
    area.aeWidth = static_cast<std::int16_t>(scale(area.aeWidth));
    area.aeHeight = static_cast<std::int16_t>(scale(area.aeHeight));
}

// Works from the trim on the preview to the scan: unlike RecalcFramePosition, which reads xLength,
// yLength and inputRes, this overwrites all three along with the position.
void CLibraryScanner::PrepareFrameGeometry(CFrameSetting& frame) {
    CScanArea& area = frame.area;
    if (RefreshesAreaForGeometry()) area.modelType = context_.modelConfig.ScannerType;
    const ZoomGeometry zoom = CalcZoomGeometry({area.modelType, area.filmFormatBit, area.guiResolution,
                                                area.trimmingSizeW, area.trimmingSizeH, area.trimLeft, area.trimTop,
                                                frame.previewOrigin.x, frame.previewOrigin.y,
                                                area.smallPreview != 0});
    frame.positionX = static_cast<std::int16_t>(zoom.position.x);
    frame.positionY = static_cast<std::int16_t>(zoom.position.y);
    area.xLength = zoom.xLength;
    area.yLength = zoom.yLength;
    area.inputRes = static_cast<std::uint16_t>(zoom.resolution);
}

} // namespace pexora::core
