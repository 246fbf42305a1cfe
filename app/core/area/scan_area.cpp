/*
 * Keeps the size record of a scan: it sets the film codes, turns panel edits into calculator
 * requests, and stores and checks the binary form. An edit passes through SetRequest, which only
 * notes what changed; Calc then hands the record to the geometry calculator, which updates the
 * fields in place. Film format, glass flag and film type are not kept separately but are decoded
 * from filmFormatBit and filmModeCode when asked for. Read accepts a record only after
 * HasUsableValues has compared it with the limits of the model already set.
 */
#include "app/core/area/scan_area.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "app/core/area/scan_geometry.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

namespace {

// Edit kind → request code {not rotated, rotated}; kinds missing here recompute everything.
struct EditKindRow {
    std::int32_t kind;
    std::uint16_t straight, rotated;
};
// Looked up by kind, so the order of the rows does not matter. Turning the frame swaps width and
// height: kind 3 asks for kInputW when upright and for kInputH when rotated. Both-sides codes are
// the same either way.
constexpr std::array<EditKindRow, 19> kEditKinds{{
    {1, geo::kInputRes, geo::kInputRes},
    {2, geo::kOutputRes, geo::kOutputRes},
    {3, geo::kInputW, geo::kInputH},
    {4, geo::kInputH, geo::kInputW},
    {5, geo::kMagnification, geo::kMagnification},
    {6, geo::kOutputW, geo::kOutputH},
    {7, geo::kOutputH, geo::kOutputW},
    {8, geo::kTrimW, geo::kTrimH},
    {12, geo::kTrimW, geo::kTrimH},
    {14, geo::kTrimW, geo::kTrimH},
    {9, geo::kTrimH, geo::kTrimW},
    {13, geo::kTrimH, geo::kTrimW},
    {15, geo::kTrimH, geo::kTrimW},
    {10, geo::kTrimWH, geo::kTrimWH},
    {16, geo::kTrimWH, geo::kTrimWH},
    {17, geo::kTrimWH, geo::kTrimWH},
    {18, geo::kTrimWH, geo::kTrimWH},
    {19, geo::kTrimWH, geo::kTrimWH},
    {11, geo::kRecalcAll, geo::kRecalcAll},
}};

void WriteDouble(bytes::Writer& out, double v) { out.u64(std::bit_cast<std::uint64_t>(v)); }
double ReadDouble(bytes::Reader& in) { return std::bit_cast<double>(in.u64()); }

} // namespace

CScanArea::CScanArea(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    modelType = scanner.GetModelType();
    Reset(scanner, format, glassFlag, type);
}

void CScanArea::SetFilmCodes(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    filmFormatBit = GetFilmFormatBit(format);
    // A type counts as known when converting it to an id and back gives the same type. The format
    // bit above is set even when this test fails.
    const bool knownType = FilmTypeFromId(FilmTypeIdFromType(type)) == type;
    if (knownType) filmModeCode = GetFilmModeCode(format, glassFlag, type);
}

FilmFormatCode CScanArea::GetFilmFormat() const { return FilmFormatFromBit(filmFormatBit); }
std::int32_t CScanArea::GetGlassFlag() const { return GlassFlagFromModeCode(filmModeCode); }
FilmTypeCode CScanArea::GetFilmType() const { return FilmTypeFromModeCode(filmModeCode); }

void CScanArea::ApplyFilm(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    SetFilmCodes(format, glassFlag, type);
    scanner.GetDefaultArea(format, *this);
}

void CScanArea::Reset(CScanner& scanner, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    ApplyFilm(scanner, format, glassFlag, type);
    // Has to follow ApplyFilm, so that the rectangle is taken from the trimming as the default
    // area left it.
    SetAeRect(GetTrimRect());
}

void CScanArea::ApplyJobSettings(const CScanArea& job) {
    // guiWidth, guiHeight and guiResolution are not copied, so the job's trimming is from now on
    // measured against this area's own preview. modelType stays as well.
    xLength = job.xLength;
    yLength = job.yLength;
    inputLock = job.inputLock;
    outputLock = job.outputLock;
    smallPreview = job.smallPreview;
    swapAxes = job.swapAxes;
    filmModeCode = job.filmModeCode;
    request = job.request;
    unit = job.unit;
    inputRes = job.inputRes;
    outputRes = job.outputRes;
    times = job.times;
    trimmingSizeW = job.trimmingSizeW;
    trimmingSizeH = job.trimmingSizeH;
    trimLeft = job.trimLeft;
    trimTop = job.trimTop;
    inputSizeW = job.inputSizeW;
    inputSizeH = job.inputSizeH;
    outputSizeW = job.outputSizeW;
    outputSizeH = job.outputSizeH;
    dataSize = job.dataSize;
    areaWidthMm = 0;
    areaHeightMm = 0;
}

AreaRect CScanArea::GetTrimRect() const {
    return {trimLeft, trimTop, trimLeft + trimmingSizeW, trimTop + trimmingSizeH};
}

void CScanArea::SetTrimRect(const AreaRect& rect) {
    // The casts do not clamp: the edges must lie within 0 to 65535, with right and bottom not
    // below left and top.
    trimLeft = static_cast<std::uint16_t>(rect.left);
    trimTop = static_cast<std::uint16_t>(rect.top);
    trimmingSizeW = static_cast<std::uint16_t>(rect.right - rect.left);
    trimmingSizeH = static_cast<std::uint16_t>(rect.bottom - rect.top);
}

AreaRect CScanArea::GetAeRect() const { return {aeLeft, aeTop, aeLeft + aeWidth, aeTop + aeHeight}; }

void CScanArea::SetAeRect(const AreaRect& rect) {
    // These fields are signed, unlike the trimming, so positions and sizes must not exceed 32767.
    aeLeft = static_cast<std::int16_t>(rect.left);
    aeTop = static_cast<std::int16_t>(rect.top);
    aeWidth = static_cast<std::int16_t>(rect.right - rect.left);
    aeHeight = static_cast<std::int16_t>(rect.bottom - rect.top);
}

void CScanArea::SetRequest(std::int32_t editKind, bool rotated) {
    // The fallback for a kind without a row. Assigning rather than adding bits is also what drops
    // an earlier auto-trim flag.
    request = geo::kRecalcAll;
    for (const auto& row : kEditKinds)
        if (row.kind == editKind) request = rotated ? row.rotated : row.straight;
    swapAxes = 1;
}

std::int16_t CScanArea::Calc() { return CalcScanGeometry(*this); }
void CScanArea::CalcDirect() { RescaleTrimming(*this); }

std::string CScanArea::GetDataSizeText(std::int32_t bitsPerSample, FilmTypeDetector* scanner) const {
    // Computed from the pixel counts, not from dataSize, because the sample depth matters here. A
    // colour scan of 1000 by 1500 pixels at 8 bits is 4,500,000 bytes, shown as "4.3MB". Depths
    // other than 1 and 16 count as one byte a sample.
    double value = static_cast<double>(static_cast<std::uint32_t>(xLength * yLength));
    if (IsColorFilmType(GetFilmType(), scanner)) value *= 3;
    if (bitsPerSample == 1) value *= 0.125;
    else if (bitsPerSample == 16) value *= 2;
    const char* unitText = "B";
    // The comparison is strict, so exactly 1024 bytes still reads "1024B". Megabytes are the one
    // unit printed with a decimal.
    if (value > 1024) {
        value /= 1024;
        unitText = "KB";
        if (value > 1024) {
            value /= 1024;
            unitText = "MB";
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, unitText[0] == 'M' ? "%.1f%s" : "%.0f%s", value, unitText);
    return text;
}

void CScanArea::Write(bytes::Writer& out) const {
    // The field order is the file format and has to match Read: 24 bytes up to unit, 20 for the
    // ten 16-bit values, 48 for the doubles, 4 for dataSize and 8 for the auto-exposure rectangle,
    // 104 in total.
    out.u8(inputLock);
    out.u8(outputLock);
    out.u8(smallPreview);
    out.u8(swapAxes);
    out.i32(filmFormatBit);
    out.i32(filmModeCode);
    out.u32(xLength);
    out.u32(yLength);
    out.u16(request);
    out.i16(unit);
    for (std::uint16_t v : {inputRes, outputRes, times, guiWidth, guiHeight, guiResolution, trimmingSizeW,
                            trimmingSizeH, trimLeft, trimTop})
        out.u16(v);
    for (double v : {inputSizeW, inputSizeH, outputSizeW, outputSizeH, areaWidthMm, areaHeightMm}) WriteDouble(out, v);
    out.i32(dataSize);
    for (std::int16_t v : {aeLeft, aeTop, aeWidth, aeHeight}) out.i16(v);
}

std::vector<std::uint8_t> CScanArea::Write() const {
    bytes::Writer out;
    Write(out);
    return out.take();
}

bool CScanArea::Read(bytes::Reader& in) {
    // Read into a copy so that a short or unusable record leaves this one as it was.
    CScanArea read = *this;
    read.inputLock = in.u8();
    read.outputLock = in.u8();
    read.smallPreview = in.u8();
    read.swapAxes = in.u8();
    read.filmFormatBit = in.i32();
    read.filmModeCode = in.i32();
    read.xLength = in.u32();
    read.yLength = in.u32();
    read.request = in.u16();
    read.unit = in.i16();
    for (std::uint16_t* v : {&read.inputRes, &read.outputRes, &read.times, &read.guiWidth, &read.guiHeight,
                             &read.guiResolution, &read.trimmingSizeW, &read.trimmingSizeH, &read.trimLeft,
                             &read.trimTop})
        *v = in.u16();
    for (double* v : {&read.inputSizeW, &read.inputSizeH, &read.outputSizeW, &read.outputSizeH, &read.areaWidthMm,
                      &read.areaHeightMm})
        *v = ReadDouble(in);
    read.dataSize = in.i32();
    for (std::int16_t* v : {&read.aeLeft, &read.aeTop, &read.aeWidth, &read.aeHeight}) *v = in.i16();
    // The check runs on the copy, whose modelType came from this object because the record has
    // none. Set modelType before reading, or the resolution is checked against another model's
    // limits.
    if (in.failed() || !read.HasUsableValues()) return false;
    *this = read;
    return true;
}

bool CScanArea::Read(std::span<const std::uint8_t> data) {
    bytes::Reader in(data);
    return Read(in);
}

bool CScanArea::HasUsableValues() const {
    // 36 to 2400 is the range the calculator itself holds outputRes to. times and guiResolution
    // are divisors in its formulas.
    if (outputRes < 36 || outputRes > 2400 || times == 0 || guiResolution == 0) return false;
    for (double v : {inputSizeW, inputSizeH, outputSizeW, outputSizeH, areaWidthMm, areaHeightMm})
        if (!std::isfinite(v)) return false;
    if (const auto limits = GetScanLimits(*this)) {
        // The coarsest resolution is the maximum divided by the largest ratio, in whole numbers:
        // 4800 / 24 = 200, and 2820 / 16 = 176.
        const std::uint32_t lowest = limits->maxResolution / limits->maxRatio;
        return inputRes >= lowest && inputRes <= limits->maxResolution;
    }
    // A format without limits for this model is accepted with any nonzero resolution, since the
    // calculator computes nothing for it.
    return inputRes != 0;
}

} // namespace pexora::core
