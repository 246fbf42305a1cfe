/*
 * Holds the scan settings of one frame and moves them between memory, the preview and a binary
 * record. Reset fills the area from the scanner's defaults. SetPreviewInfo switches the preview
 * geometry to that of a cropped preview, and ResetGeometry maps the trimming back onto the whole
 * frame. Size edits leave a request in the area and then hand the frame to the scanner. The
 * scanner is kept as a plain pointer, so it has to outlive the setting.
 */
#include "app/core/area/frame_setting.h"

#include <bit>
#include <cmath>
#include <numeric>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

namespace {
void WriteDouble(bytes::Writer& out, double v) { out.u64(std::bit_cast<std::uint64_t>(v)); }
double ReadDouble(bytes::Reader& in) { return std::bit_cast<double>(in.u64()); }
} // namespace

std::vector<std::uint8_t> CExposureAdjust::Write() const {
    bytes::Writer out;
    out.zeros(8);
    for (double v : {red, green, blue, master}) WriteDouble(out, v);
    out.u8(flag1);
    out.u8(flag2);
    out.zeros(6);
    return out.take();
}

bool CExposureAdjust::Read(std::span<const std::uint8_t> image) {
    bytes::Reader in(image);
    in.skip(8);
    CExposureAdjust read;
    for (double* v : {&read.red, &read.green, &read.blue, &read.master}) *v = ReadDouble(in);
    read.flag1 = in.u8();
    read.flag2 = in.u8();
    in.skip(6);
    if (in.failed()) return false;
    for (double v : {read.red, read.green, read.blue, read.master})
        if (!std::isfinite(v)) return false;
    *this = read;
    return true;
}

CFrameSetting::CFrameSetting(CScanner& scanner)
    : CFrameSetting(scanner, film::k35mm, film::kWithoutGlass, film::kMonoPositive, -1) {}

CFrameSetting::CFrameSetting(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type,
                             std::int16_t number)
    : frameNumber(number), scanner_(&scanner) {
    // Has to be set here because Reset does not assign it, and the area's scan limits are looked
    // up by it.
    area.modelType = scanner.GetModelType();
    Reset(format, glassFlag, type);
}

void CFrameSetting::Reset(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    aeMode = aeOption = 0;
    exposureMeasured = focusMeasured = autoTrimMode = flag3 = 0;
    positionX = positionY = reserved16 = 0;
    autoTrim = 0;
    // Three ramps of 0 to 255, at offsets 0, 256 and 512, so that every table maps a value to
    // itself.
    std::iota(toneTables.begin(), toneTables.begin() + 256, 0);
    std::iota(toneTables.begin() + 256, toneTables.begin() + 512, 0);
    std::iota(toneTables.begin() + 512, toneTables.end(), 0);
    area.Reset(*scanner_, format, glassFlag, type);
    exposure = {};
    ResetGeometry();
}

std::int32_t CFrameSetting::IsPreviewCropped() const {
    return scanner_->GetContext().modelConfig.croppedPreviews ? previewCropped : 0;
}

void CFrameSetting::ResetGeometry() {
    // Works on a copy so that the trimming held in area is still there to be mapped once the
    // defaults are known.
    CScanArea defaults = area;
    scanner_->GetDefaultArea(area.GetFilmFormat(), defaults);
    const std::int32_t d = defaults.guiResolution;
    const std::int32_t g = area.guiResolution;
    if (previewCropped && g != 0) {
        // The origin's y goes to left and its x to top, as x runs along the preview's height. With
        // d = 600, g = 1200, trimLeft = 100 and y = 300, left becomes 50 + 150 = 200. The products
        // come before the divisions because d / g alone would be 0 in whole numbers.
        const std::int32_t left = area.trimLeft * d / g + d * previewOrigin.y / g;
        const std::int32_t top = d * area.trimTop / g + d * previewOrigin.x / g;
        area.trimLeft = static_cast<std::uint16_t>(left);
        area.trimTop = static_cast<std::uint16_t>(top);
        area.trimmingSizeW = static_cast<std::uint16_t>(d * area.trimmingSizeW / g);
        area.trimmingSizeH = static_cast<std::uint16_t>(d * area.trimmingSizeH / g);
    }
    // Cleared after the mapping, so that a second call does not scale and shift the trimming
    // again.
    previewCropped = 0;
    previewOrigin = {};
    autoTrim = 0;
    area.guiResolution = defaults.guiResolution;
    area.guiWidth = defaults.guiWidth;
    area.guiHeight = defaults.guiHeight;
}

void CFrameSetting::SetPreviewInfo(const PreviewImageInfo& info, bool halve) {
    const CoreContext& context = scanner_->GetContext();
    auto scale = [&](std::int32_t v) { return halve ? ToGuiScale(context, v) : v; };
    previewOrigin = {scale(info.origin.x), scale(info.origin.y)};
    area.guiResolution = static_cast<std::uint16_t>(scale(info.resolution));
    area.guiWidth = static_cast<std::uint16_t>(scale(info.width));
    area.guiHeight = static_cast<std::uint16_t>(scale(info.height));
    // The trimming starts as the whole preview just reported. previewCropped is not set here, yet
    // ResetGeometry maps the trimming back only when it is nonzero.
    area.trimLeft = area.trimTop = 0;
    area.trimmingSizeW = area.guiWidth;
    area.trimmingSizeH = area.guiHeight;
}

std::int32_t CFrameSetting::SetGeometryRequest(std::int32_t editKind, bool rotated) {
    area.SetRequest(editKind, rotated);
    // SetRequest overwrites the whole request, so the flag has to be added after it. The flag lies
    // outside kCodeMask: kTrimW becomes 0x1100 and is still read as 0x100.
    if (autoTrim == 1) area.request |= geo::kAutoTrim;
    if (editKind == 0) return 0;
    return scanner_->RecalcFrameGeometry(*this);
}

void CFrameSetting::RecalcPosition() { scanner_->RecalcFramePosition(*this); }
void CFrameSetting::ConvertCoordinates() { scanner_->ConvertFrameCoordinates(*this); }

bool CFrameSetting::storesExposure() const { return scanner_->GetContext().profile().frameRecord.exposure; }

std::size_t CFrameSetting::BinarySize() const {
    // The fixed fields take 26 bytes and the area 104, which makes 130; four doubles add 32 for
    // 162. Write and Read ask the same profile question, so the three agree.
    return storesExposure() ? kBinarySize : kBinarySizeWithoutExposure;
}

void CFrameSetting::Write(bytes::Writer& out) const {
    out.i32(aeOption);
    out.u8(exposureMeasured);
    out.u8(focusMeasured);
    out.u8(autoTrimMode);
    out.u8(flag3);
    out.i16(positionX);
    out.i16(positionY);
    out.i16(reserved16);
    out.i32(previewCropped);
    out.i32(previewOrigin.x);
    out.i32(previewOrigin.y);
    if (storesExposure())
        for (double v : {exposure.red, exposure.green, exposure.blue, exposure.master}) WriteDouble(out, v);
    area.Write(out);
}

std::vector<std::uint8_t> CFrameSetting::Write() const {
    bytes::Writer out;
    Write(out);
    return out.take();
}

bool CFrameSetting::Read(std::span<const std::uint8_t> data) {
    bytes::Reader in(data);
    // The copy carries over what the record does not hold, such as frameNumber, toneTables and
    // autoTrim. It also keeps area.modelType, which the area's own check needs to find its limits.
    CFrameSetting read = *this;
    read.aeOption = in.i32();
    read.exposureMeasured = in.u8();
    read.focusMeasured = in.u8();
    read.autoTrimMode = in.u8();
    read.flag3 = in.u8();
    read.positionX = in.i16();
    read.positionY = in.i16();
    read.reserved16 = in.i16();
    read.previewCropped = in.i32();
    read.previewOrigin.x = in.i32();
    read.previewOrigin.y = in.i32();
    if (storesExposure())
        for (double* v : {&read.exposure.red, &read.exposure.green, &read.exposure.blue, &read.exposure.master})
            *v = ReadDouble(in);
    if (in.failed()) return false;
    for (double v : {read.exposure.red, read.exposure.green, read.exposure.blue, read.exposure.master})
        if (!std::isfinite(v)) return false;
    if (!read.area.Read(in)) return false;
    *this = read;
    return true;
}

} // namespace pexora::core
