/*
 * Gives a correction record its starting values, forces its values into usable ranges and turns it
 * into bytes and back. Writing and reading walk the fields through one shared visitor, so both
 * directions agree on order and size. Reading decodes into a separate record, clamps that and
 * copies it over the target last, so a failure leaves the target as it was. Neither reset touches
 * the unsharp-mask values; the defaults set them after a full reset.
 */
#include "app/core/correction/correct_param.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/correction/tone_table.h"

namespace pexora::core {
namespace {

void resetCurve(CurveSetting& curve) { curve = CurveSetting{}; }

// At least two points (a spline needs two), the first `count` inside 0..255 with x strictly
// increasing.
bool curveIsSound(const CurveSetting& curve) {
    if (curve.count < 2) return false;
    // Starting at -1 lets the first point sit at x = 0 and still count as an increase.
    std::int32_t previousX = -1;
    // Indexes the points by count, so the caller must have limited count to the array's 128
    // entries first.
    for (std::int32_t i = 0; i < curve.count; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(curve.points[static_cast<std::size_t>(i)] & 0xFFFF);
        const std::int32_t y = static_cast<std::int32_t>(curve.points[static_cast<std::size_t>(i)] >> 16);
        if (x > 255 || y > 255 || x <= previousX) return false;
        previousX = x;
    }
    return true;
}

// The fields in file order, for writing and reading alike.
template <typename Visit>
void visitFields(CCorrectParam& p, Visit&& visit) {
    // The order here is the stored format: moving, adding or dropping a field makes existing
    // images unreadable. Each visit is one 32-bit word: 5 + 20 levels + 2048 table entries + 516
    // for the curves + 8 + 24 inks = 2621 words, or 10,484 bytes.
    visit(p.balanceRed);
    visit(p.balanceGreen);
    visit(p.balanceBlue);
    visit(p.contrast);
    visit(p.brightness);
    for (auto& l : p.levels) {
        visit(l.inputBlack);
        visit(l.inputWhite);
        visit(l.outputBlack);
        visit(l.outputWhite);
        visit(l.gamma);
    }
    for (auto& channel : p.toneTable)
        for (auto& entry : channel) visit(entry);
    for (auto& channel : p.curveTable)
        for (auto& entry : channel) visit(entry);
    for (auto& curve : p.curves) {
        visit(curve.count);
        for (auto& point : curve.points) visit(point);
    }
    visit(p.hue);
    visit(p.saturation);
    visit(p.lightness);
    visit(p.reserved);
    visit(p.usmAmount);
    visit(p.usmRadius);
    visit(p.usmThreshold);
    visit(p.usmShadow);
    for (auto& inks : p.selectiveColor) {
        visit(inks.cyan);
        visit(inks.magenta);
        visit(inks.yellow);
        visit(inks.black);
    }
}

} // namespace

CCorrectParam::CCorrectParam(const CoreContext& context) { SetDefaults(context.modelConfig.usmThresholdDefault); }

void CCorrectParam::SetDefaults(std::int32_t usmThresholdDefault) {
    ResetAll();
    usmAmount = 0;
    usmRadius = kDefaultUsmRadius;
    usmThreshold = usmThresholdDefault;
    usmShadow = kDefaultUsmShadow;
}

void CCorrectParam::ResetAll() {
    balanceRed = balanceGreen = balanceBlue = 0;
    contrast = brightness = 0;
    ResetLevels(levels.data());
    SetIdentityToneTable(toneTable);
    SetIdentityToneTable(curveTable);
    for (auto& curve : curves) resetCurve(curve);
    hue = saturation = lightness = reserved = 0;
    selectiveColor = {};
}

void CCorrectParam::ResetTone() {
    balanceRed = balanceGreen = balanceBlue = 0;
    SetDefaultLevels3(levels.data());
    SetIdentityTables3(toneTable);
    SetIdentityTables3(curveTable);
    // Index 3, the master curve, keeps its points.
    for (int c = 0; c < 3; ++c) resetCurve(curves[static_cast<std::size_t>(c)]);
    hue = saturation = lightness = 0;
}

void CCorrectParam::Clamp() {
    for (auto& curve : curves) {
        // Must come before the soundness check, which indexes by count. A negative count becomes 0
        // and so ends as the straight line.
        curve.count = std::clamp(curve.count, 0, 127);
        if (!curveIsSound(curve)) resetCurve(curve);
    }
    for (std::int32_t* v : {&balanceRed, &balanceGreen, &balanceBlue, &contrast, &brightness, &saturation, &lightness})
        *v = std::clamp(*v, -100, 100);
    hue = std::clamp(hue, -180, 180);
    for (auto& l : levels) {
        for (std::int32_t* v : {&l.inputBlack, &l.inputWhite, &l.outputBlack, &l.outputWhite}) *v = std::clamp(*v, 0, 255);
    }
    // Table entries index other tables: keep them inside 0..255.
    ClampToneTable(toneTable);
    ClampToneTable(curveTable);
    usmAmount = std::clamp(usmAmount, 0, 500);
    usmRadius = std::clamp(usmRadius, 0, 50);
    usmThreshold = std::clamp(usmThreshold, 0, 255);
    usmShadow = std::clamp(usmShadow, 0, 255);
    // The palette's range; beyond it the engine's sums leave the integers they are made of.
    for (auto& inks : selectiveColor)
        for (std::int32_t* v : {&inks.cyan, &inks.magenta, &inks.yellow, &inks.black}) *v = std::clamp(*v, -100, 100);
}

void CCorrectParam::Write(bytes::Writer& out) const {
    // The visitor takes a mutable record because reading shares it; this lambda just reads each
    // field, so the cast changes nothing. Negative values go out as two's complement, -1 as
    // 0xFFFFFFFF.
    visitFields(const_cast<CCorrectParam&>(*this), [&out](auto& v) { out.u32(static_cast<std::uint32_t>(v)); });
}

std::vector<std::uint8_t> CCorrectParam::ToBytes() const {
    bytes::Writer out;
    Write(out);
    return out.take();
}

bool CCorrectParam::Read(std::span<const std::uint8_t> data) {
    // Longer data is accepted, and what follows the image is ignored.
    if (data.size() < kCorrectParamBytes) return false;
    bytes::Reader in(data);
    CCorrectParam read;
    visitFields(read, [&in](auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(in.u32()); });
    if (in.failed()) return false;
    // Clamped before the copy, so out-of-range stored values never reach this record.
    read.Clamp();
    *this = read;
    return true;
}

} // namespace pexora::core
