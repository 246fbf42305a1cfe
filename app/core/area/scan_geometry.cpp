/*
 * Keeps the trimming, pixel counts, resolutions, magnification and sizes of a scan consistent
 * after one of them was edited. CalcScanGeometry finds the limits for the model and format, then a
 * Calculator picks a rule set from the unit and the two locks and runs the steps for the edited
 * value, writing straight into the record. What is locked stays and the rest follows, held to the
 * limits; a nonzero status reports an adjustment. The functions at the end use the same table and
 * ratio to place a normal scan or a zoom preview on the film.
 */
#include "app/core/area/scan_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace pexora::core {

namespace {

// Negative, so that it cannot be mistaken for a real model type in the table; FindRow tests for it
// first.
constexpr std::int32_t kAnyModelBut8 = -8;   // a row for every model type but 8

struct LimitsRow {
    std::int32_t modelType;   // kAnyModelBut8 for the rows shared by the 2820 dpi models
    std::int32_t formatBit;
    ScanLimits limits;
    NativePreview native;
};

// In every row the native preview is the largest scan reduced to the preview resolution: 4728 *
// 600 / 4800 = 591. For the 2820 rows marked 352 the true value is 352.5, so 2688 * 352.5 / 2820 =
// 336. Keep the two halves of a row in step when changing one.
constexpr std::array<LimitsRow, 17> kLimits{{
    {8, 1, {4800, 4728, 7008, 1, 16}, {591, 876, 600}},
    {8, 2, {4800, 10692, 8064, 1, 24}, {891, 672, 400}},
    {8, 4, {4800, 10692, 10692, 1, 24}, {891, 891, 400}},
    {8, 8, {4800, 10692, 13248, 1, 24}, {891, 1104, 400}},
    {8, 16, {4800, 10692, 14580, 1, 24}, {891, 1215, 400}},
    {8, 32, {4800, 10692, 15840, 1, 24}, {891, 1320, 400}},
    {8, 128, {4800, 10692, 15840, 1, 24}, {891, 1320, 400}},
    {8, 256, {4800, 4728, 15840, 1, 16}, {591, 1980, 600}},
    {kAnyModelBut8, 1, {2820, 2688, 4032, 1, 16}, {336, 504, 352}},
    {kAnyModelBut8, 64, {2820, 1920, 3328, 1, 16}, {240, 416, 352}},
    {kAnyModelBut8, 256, {2820, 2688, 9280, 1, 16}, {336, 1160, 352}},
    {4, 2, {2820, 6240, 4640, 1, 40}, {312, 232, 141}},
    {4, 4, {2820, 6240, 6240, 1, 40}, {312, 312, 141}},
    {4, 8, {2820, 6240, 7760, 1, 40}, {312, 388, 141}},
    {4, 16, {2820, 6240, 8680, 1, 40}, {312, 434, 141}},
    {4, 32, {2820, 6240, 9280, 1, 40}, {312, 464, 141}},
    {4, 128, {2820, 6240, 9280, 1, 40}, {312, 464, 141}},
}};

// The first matching row wins. Model 4 uses the shared rows for format bits 1, 64 and 256 and its
// own rows for the others. The pointer refers to the constant table and stays valid; null means
// that the model does not offer the format.
const LimitsRow* FindRow(std::int32_t modelType, std::int32_t formatBit) {
    for (const auto& row : kLimits) {
        const bool model = row.modelType == kAnyModelBut8 ? modelType != 8 : row.modelType == modelType;
        if (model && row.formatBit == formatBit) return &row;
    }
    return nullptr;
}

// Units to the inch, indexed by the unit code: 25.4 millimetres, 2.54 centimetres, 6 picas, 72
// points. Index 0 is no named unit, and pixels use 1 because their sizes are not converted.
constexpr double kUnitFactors[] = {1.0, 1.0, 25.4, 2.54, 1.0, 6.0, 72.0};

// Guarded division: a zero divisor gives 0, never a trap or an infinity.
double Div(double a, double b) { return b == 0 ? 0.0 : a / b; }

// Truncating conversions held inside the field's range (a cast out of range is undefined).
std::uint16_t U16(double v) { return static_cast<std::uint16_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 65535.0)); }
// A value that is not finite becomes 0, as in U16, and fractions are cut off rather than rounded.
std::uint32_t U32(double v) {
    return static_cast<std::uint32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 4294967295.0));
}
// M / q rounded up.
std::uint16_t CeilResolution(double m, double q) {
    // Rounding up keeps the resulting ratio at or below q, so a trimming fitted with it does not
    // outgrow the preview: 4800 / 1.576 = 3045.7 gives 3046. Callers hold q to at least 1, which
    // keeps t + 1 inside 16 bits.
    const double x = Div(m, q);
    const std::uint16_t t = U16(x);
    return static_cast<double>(t) < x ? static_cast<std::uint16_t>(t + 1) : t;
}

// A and C serve the pixel unit without and with the output lock. For the other units B has no
// lock, D the output lock, E the input lock and F both.
enum class RuleSet { A, B, C, D, E, F };

// One dimension of the preview with the values paired with it.
struct Dim {
    // T is the trimming in preview pixels and P the preview's length, which T may not exceed. In,
    // Out and Mm are the input, printed and millimetre sizes, and len is the pixel count of the
    // scan. The pointers lead into the caller's record.
    std::uint16_t* T;
    std::uint16_t P;
    double* In;
    double* Out;
    double* Mm;
    std::uint32_t* len;
    std::uint32_t limit;   // PX or PY
};

class Calculator {
public:
    // Binds the record's fields to two dimensions, with the scanner's x first in dims_. When
    // swapAxes is set, x is paired with the preview's height. The record is held by reference and
    // has to outlive the calculator.
    Calculator(ScanGeometry& g, const ScanLimits& limits) : g_(g), lim_(limits) {
        M = limits.maxResolution;
        Rmax = limits.maxRatio;
        G = GuiResolutionValue(g.guiResolution);
        U = UnitFactor(g.unit);
        Dim w{&g.trimmingSizeW, g.guiWidth, &g.inputSizeW, &g.outputSizeW, &g.areaWidthMm, nullptr, 0};
        Dim h{&g.trimmingSizeH, g.guiHeight, &g.inputSizeH, &g.outputSizeH, &g.areaHeightMm, nullptr, 0};
        // References, so that len and limit reach w and h before dims_ takes its copies. Filling
        // them in after the copy would leave null pointers in dims_.
        Dim& x = g.swapAxes ? h : w;
        Dim& y = g.swapAxes ? w : h;
        x.len = &g.xLength;
        x.limit = limits.maxPixelsX;
        y.len = &g.yLength;
        y.limit = limits.maxPixelsY;
        dims_ = {x, y};
        widthIsX_ = !g.swapAxes;
    }

    std::int16_t Run(std::uint16_t code) {
        // Chosen once, before any step runs. A step that has no rules for the set returns false
        // without touching the record, and the status is then 0.
        const RuleSet set = PickRuleSet();
        switch (code) {
        case geo::kRecalcAll: RecalcAll(); return 0;
        case geo::kInputRes: return InputRes(set) ? status_ : 0;
        case geo::kOutputRes: return OutputRes(set) ? status_ : 0;
        case geo::kMagnification: return Magnification(set) ? status_ : 0;
        case geo::kInputW: return InputSize(set, Edited(true)) ? status_ : 0;
        case geo::kInputH: return InputSize(set, Edited(false)) ? status_ : 0;
        case geo::kOutputW: return OutputSize(set, Edited(true)) ? status_ : 0;
        case geo::kOutputH: return OutputSize(set, Edited(false)) ? status_ : 0;
        case geo::kTrimW: return Trim(set, {&Edited(true)}) ? status_ : 0;
        case geo::kTrimH: return Trim(set, {&Edited(false)}) ? status_ : 0;
        // Passes x first, and this matters under the output lock, where Trim follows the first
        // dimension alone.
        case geo::kTrimWH: return Trim(set, {&dims_[0], &dims_[1]}) ? status_ : 0;
        default: return 0;
        }
    }

private:
    RuleSet PickRuleSet() const {
        if (g_.unit == unit::kPixel) return g_.outputLock ? RuleSet::C : RuleSet::A;
        if (!g_.inputLock) return g_.outputLock ? RuleSet::D : RuleSet::B;
        return g_.outputLock ? RuleSet::F : RuleSet::E;
    }
    // The dimension paired with the preview's width (or height).
    Dim& Edited(bool width) { return (width == widthIsX_) ? dims_[0] : dims_[1]; }
    // Dimensions are told apart by where len points, which also holds for a copy of a Dim.
    Dim& Other(const Dim& d) { return d.len == dims_[0].len ? dims_[1] : dims_[0]; }
    bool IsX(const Dim& d) const { return d.len == dims_[0].len; }

    double Lt(std::uint16_t v) const { return GuiLengthValue(v); }
    // Recomputed from inputRes at every call, so it follows a resolution changed by an earlier
    // step.
    double R() const { return SubsampleRatio(g_.inputRes, M, 1, Rmax); }
    // The trimming that yields 8 pixels, the smallest count allowed: at ratio 2 with G = 600 and M
    // = 4800 it is 2.
    double MinTrim(double ratio) const { return Div(ratio * G * 8, M); }

    // Holds inputRes between M / Rmax in whole numbers and M, for example 300 to 4800 at a ratio
    // of 16. It runs before R() is used, so that the counts are derived from the held value.
    void S1() {
        const std::uint16_t lowest = static_cast<std::uint16_t>(Rmax == 0 ? M : static_cast<std::uint32_t>(M) / static_cast<std::uint32_t>(Rmax));
        if (g_.inputRes < lowest) { g_.inputRes = lowest; status_ = -1; }
        else if (g_.inputRes > M) { g_.inputRes = static_cast<std::uint16_t>(M); status_ = 1; }
    }
    // Pixel count from trimming: 591 preview pixels at G = 600 are 4728 at M = 4800, and ratio 2
    // leaves 2364.
    void S2(Dim& d, double ratio) {
        *d.len = U32(Div(Div(M * Lt(*d.T), G), ratio));
        if (*d.len < 8) *d.len = 8;
    }
    // Magnification in whole percent, cut off: 1200 dpi printed at 300 dpi gives 400. The product
    // is formed in 32 bits since it does not fit in 16.
    void S3() { g_.times = g_.outputRes == 0 ? 0 : static_cast<std::uint16_t>(static_cast<std::uint32_t>(g_.inputRes) * 100 / g_.outputRes); }
    // Printed size from the count: 3000 pixels at 300 dpi are 10 inches, or 254 mm. Sizes under
    // 0.01 become 0.0101, which keeps them above that bound.
    void S4(Dim& d) {
        *d.Out = Div(*d.len, g_.outputRes) * U;
        if (*d.Out < 0.01) *d.Out = 0.0101;
    }
    // Input size from the printed size, so Out and times have to be current: 254 mm at 400 percent
    // gives 63.5001.
    void S5(Dim& d) {
        *d.In = Div(*d.Out * 100, g_.times) + 0.0001;
        if (*d.In < 0.01) *d.In = 0.0101;
    }
    void S6(Dim& d) { *d.Mm = Div(25.4 * *d.In, U); }
    // In pixel mode In holds a count rather than a length, so the millimetres come from the count
    // and the input resolution: 2400 pixels at 1200 dpi are 50.8.
    void S6Pixel(Dim& d) { *d.Mm = Div(*d.len, g_.inputRes) * 25.4; }
    void S6All(bool pixel) {
        for (auto& d : dims_) pixel ? S6Pixel(d) : S6(d);
    }
    // Pixel count from a typed printed size. At 300 dpi, 0.5 mm gives 5 pixels, which is raised to
    // 8, and Out becomes about 0.677 mm to match. In inches at 2400 dpi, 8 pixels would be 0.0033,
    // so Out is set to 0.0101 and the count to 24.
    void S7(Dim& d) {
        *d.len = U32(Div(g_.outputRes * *d.Out, U));
        if (*d.len <= 7) {
            *d.len = 8;
            *d.Out = Div(8.0, g_.outputRes) * U;
            if (*d.Out < 0.01) {
                *d.Out = 0.0101;
                *d.len = U32(Div(g_.outputRes * 0.0101, U));
            }
            status_ = -1;
        }
    }
    // Fits the trimming to a pixel count; true when the frame was too small (the ratio moved).
    bool S8(Dim& d) {
        // Inverse of S2: 2364 pixels at ratio 2 with G = 600 and M = 4800 need a trimming of 591.
        const double r = R();
        const double t = Div(G * *d.len * r, M);
        if (t <= d.P) {
            *d.T = U16(std::max(t, MinTrim(r)));
            return false;
        }
        *d.T = d.P;
        // The count is kept and the resolution raised until the full preview length supplies it.
        // With P = 591 and 3000 pixels at ratio 2 the trimming would be 750, so q = 4728 / 3000 =
        // 1.576 and inputRes becomes 3046. The clamp keeps the ratio in the scanner's range.
        const double q = std::clamp(Div(Div(M * Lt(d.P), G), *d.len), 1.0, Rmax);
        g_.inputRes = CeilResolution(M, q);
        return true;
    }
    void S9() {
        if (g_.outputRes > 2400) { g_.outputRes = 2400; status_ = 1; }
        else if (g_.outputRes <= 35) { g_.outputRes = 36; status_ = -1; }
    }
    // The extra 0.001 keeps a later truncation from losing a pixel: 2364.001 turns back into 2364.
    void PixelSizes(Dim& d) { *d.Out = *d.In = *d.len + 0.001; }
    void OutFromLen(Dim& d) {
        *d.Out = Div(*d.len, g_.outputRes) * U;
        if (*d.Out < 0.01) *d.Out = 0.0101;
    }
    // The input-size floor shared by the input and output size edits.
    void InFromOutFloored(Dim& d) {
        *d.In = Div(*d.Out * 100, g_.times) + 0.0001;
        // Raising In means Out and len must follow, or the three would disagree: 0.000101 is
        // 0.0101 divided by 100, so Out is the floor size at the present magnification.
        if (*d.In < 0.01) {
            *d.In = 0.0101;
            *d.Out = g_.times * 0.000101;
            *d.len = U32(Div(*d.Out * g_.outputRes, U));
            status_ = -1;
        }
    }

    void RecalcAll() {
        if (g_.unit == unit::kPixel) {
            for (auto& d : dims_) PixelSizes(d);
            return;
        }
        // Out comes first because S5 reads it. Pixel counts, resolutions and times are taken as
        // they are, so this request refreshes sizes only.
        for (auto& d : dims_) S4(d);
        for (auto& d : dims_) S5(d);
    }

    // Fits both trimming sizes to the locked pixel counts with ratio q, x-paired first; an
    // overflow of the other moves the ratio and refits the x-paired one.
    void FitLockedCounts(double q, std::int16_t overflowStatus, const std::function<void()>& onOverflow) {
        Dim& x = dims_[0];
        Dim& y = dims_[1];
        // Checks y alone: the caller has already fitted x with the same counts, and x is left as
        // it is when y fits.
        const double t = Div(G * *y.len * q, M);
        if (t <= y.P) {
            *y.T = U16(std::max(t, MinTrim(q)));
            return;
        }
        *y.T = y.P;
        const double needed = std::clamp(Div(Div(M * Lt(y.P), G), *y.len), 1.0, Rmax);
        // The higher resolution lowers the ratio, so the trimming of x, fitted with the old one,
        // has to be computed again below.
        g_.inputRes = CeilResolution(M, needed);
        *x.T = U16(Div(G * *x.len * R(), M));
        status_ = overflowStatus;
        // Lets a caller refresh times at once when sizes derived from it follow. InputRes passes
        // nothing, because it runs S3 right after this call anyway.
        if (onOverflow) onOverflow();
    }

    bool InputRes(RuleSet set) {
        switch (set) {
        case RuleSet::A:
            // Without an output lock the trimming stays and the counts follow the resolution.
            S1();
            for (auto& d : dims_) S2(d, R());
            for (auto& d : dims_) PixelSizes(d);
            UpdateDataSize(g_);
            S6All(true);
            S3();
            return true;
        case RuleSet::B:
        case RuleSet::E:
            S1();
            for (auto& d : dims_) S2(d, R());
            UpdateDataSize(g_);
            for (auto& d : dims_) OutFromLen(d);
            S3();
            return true;
        case RuleSet::C:
        case RuleSet::D:
            S1();
            // With the counts locked it is the trimming that gives way. If it would outgrow the
            // preview, S8 moves the typed resolution, and FitLockedCounts then works with the
            // ratio that results.
            if (S8(dims_[0])) status_ = -1;
            FitLockedCounts(R(), -1, nullptr);
            S3();
            // S5 divides by times, so it has to come after S3.
            if (set == RuleSet::D)
                for (auto& d : dims_) S5(d);
            S6All(set == RuleSet::C);
            return true;
        case RuleSet::F: {
            // With both locks the magnification is fixed, so the output resolution follows the
            // input: 1200 dpi at 400 percent gives 300. The clamp may change inputRes in turn, and
            // S1 then brings it into the scanner's range.
            g_.outputRes = U16(Div(g_.inputRes * 100.0, g_.times));
            ClampOutputResFollowingMagnification();
            const std::uint16_t before = g_.inputRes;
            S1();
            // Recomputed only if S1 moved the input resolution, so that the two still match the
            // locked magnification.
            if (g_.inputRes != before) g_.outputRes = U16(Div(g_.inputRes * 100.0, g_.times));
            for (auto& d : dims_) S2(d, R());
            UpdateDataSize(g_);
            return true;
        }
        }
        return false;
    }

    // When the output resolution leaves 36 to 2400, the input resolution is set to fit the held
    // value at the same times: at 100 percent a limit of 2400 gives 2400. The factors are the two
    // limits divided by 100.
    void ClampOutputResFollowingMagnification() {
        if (g_.outputRes <= 35) {
            g_.outputRes = 36;
            g_.inputRes = U16(g_.times * 0.36);
            status_ = -1;
        } else if (g_.outputRes > 2400) {
            g_.outputRes = 2400;
            g_.inputRes = U16(g_.times * 24.0);
            status_ = 1;
        }
    }

    bool OutputRes(RuleSet set) {
        switch (set) {
        case RuleSet::B:
        case RuleSet::E:
            // Resolution and trimming of the scan stay; only the printed size and the
            // magnification change, so dataSize needs no update.
            S9();
            for (auto& d : dims_) OutFromLen(d);
            S3();
            return true;
        case RuleSet::D: {
            S9();
            // The printed size is locked, so more output resolution means more pixels, and these
            // need a larger trimming at the same input resolution.
            for (auto& d : dims_) {
                *d.len = U32(Div(g_.outputRes * *d.Out, U));
                if (*d.len < 8) *d.len = 8;
            }
            for (int i = 0; i < 2; ++i) {
                Dim& d = dims_[i];
                Dim& o = dims_[1 - i];
                // inputRes does not change in this loop, so the ratio is the same in both rounds.
                const double r = R();
                const double t = Div(G * *d.len * r, M);
                if (t <= d.P) {
                    *d.T = U16(std::max(t, MinTrim(r)));
                    continue;
                }
                *d.T = d.P;
                *d.len = U32(Div(Div(M * Lt(d.P), G), r));
                // The preview cannot supply the pixels, so the output resolution is lowered to
                // what it can: a locked 254 mm with 2364 pixels available gives 236 dpi instead of
                // 300. The other count has to follow.
                g_.outputRes = U16(Div(*d.len * U, *d.Out));
                *o.len = U32(Div(g_.outputRes * *o.Out, U));
                // When y overflows, x was fitted in the first round with a larger count and is
                // refitted here. When x overflows, the second round fits y with its new count.
                if (i == 1) *o.T = U16(Div(G * *o.len * r, M));
                status_ = 1;
            }
            UpdateDataSize(g_);
            S3();
            for (auto& d : dims_) S5(d);
            S6All(false);
            return true;
        }
        case RuleSet::F: {
            // The input resolution follows at the fixed magnification. If S1 holds it, outputRes
            // is computed back from it before the counts are derived from the trimming.
            g_.inputRes = U16(g_.times * g_.outputRes * 0.01);
            const std::uint16_t before = g_.inputRes;
            S1();
            if (g_.inputRes != before) g_.outputRes = U16(Div(g_.inputRes * 100.0, g_.times));
            ClampOutputResFollowingMagnification();
            for (auto& d : dims_) S2(d, R());
            UpdateDataSize(g_);
            return true;
        }
        default: return false;
        }
    }

    // The magnification's resolution rule; the ratio q it gives (not rounded to 1/256).
    double ResolutionFromMagnification() {
        g_.inputRes = U16(g_.outputRes * g_.times * 0.01);
        // A resolution of 0 would make Div return 0, and the branch for q below 1 would then
        // choose the highest resolution instead of the lowest.
        if (g_.inputRes < 8) g_.inputRes = 8;
        double q = Div(M, g_.inputRes);
        // At 300 dpi output and 1000 percent the scan would need 3000 dpi. With M = 2820 that is
        // held to 2820, and S3 corrects times to 940.
        if (q < 1) {
            q = 1;
            g_.inputRes = static_cast<std::uint16_t>(M);
            S3();
            status_ = 1;
        } else if (q > Rmax) {
            q = Rmax;
            g_.inputRes = static_cast<std::uint16_t>(static_cast<std::uint32_t>(M) / static_cast<std::uint32_t>(Rmax));
            S3();
            status_ = -1;
        }
        return q;
    }

    bool Magnification(RuleSet set) {
        if (set == RuleSet::B || set == RuleSet::E) {
            // Runs first because it may correct times, which the printed sizes below are computed
            // from. The trimming and input size stay.
            const double q = ResolutionFromMagnification();
            for (auto& d : dims_) S2(d, q);
            UpdateDataSize(g_);
            for (auto& d : dims_) {
                *d.Out = *d.In * g_.times * 0.01;
                if (*d.Out < 0.01) *d.Out = 0.0101;
            }
            return true;
        }
        if (set == RuleSet::D) {
            // Counts and printed size are locked here, so a new magnification changes the
            // resolution and with it the part of the frame that is scanned.
            const double q = ResolutionFromMagnification();
            Dim& x = dims_[0];
            const double t = Div(G * *x.len * q, M);
            if (t <= x.P) {
                *x.T = U16(std::max(t, MinTrim(q)));
            } else {
                *x.T = x.P;
                // The trimming of x is held at the full preview length, and the resolution goes up
                // to keep the count; times has to follow at once.
                const double needed = std::clamp(Div(Div(M * Lt(x.P), G), *x.len), 1.0, Rmax);
                g_.inputRes = CeilResolution(M, needed);
                S3();
                status_ = -1;
            }
            // Called with R() because the branch above may have changed inputRes. The S3 hook
            // keeps times right for the S5 calls that follow.
            FitLockedCounts(R(), -1, [this] { S3(); });
            for (auto& d : dims_) S5(d);
            S6All(false);
            return true;
        }
        return false;
    }

    bool InputSize(RuleSet set, Dim& d) {
        if (set == RuleSet::B) {
            *d.Out = g_.times * *d.In * 0.01;
            // S7 may raise Out to the 8-pixel minimum, so the input size is computed back from it
            // afterwards.
            S7(d);
            InFromOutFloored(d);
            const double r = R();
            const double t = Div(G * *d.len * r, M);
            // An input size larger than the preview is cut to what the preview covers; resolution
            // and magnification stay, and the sizes are derived again from the count.
            if (t > d.P) {
                *d.T = d.P;
                *d.len = U32(Div(Div(M * Lt(d.P), G), r));
                *d.Out = Div(*d.len, g_.outputRes) * U;
                *d.In = Div(*d.Out * 100, g_.times) + 0.0001;
                status_ = 1;
            } else {
                *d.T = U16(std::max(t, MinTrim(r)));
            }
            UpdateDataSize(g_);
            S6All(false);
            return true;
        }
        if (set == RuleSet::D) {
            const double entryRatio = R();
            if (*d.In < 0.01) *d.In = 0.0101;
            // With the printed size locked, the typed input size sets the magnification: 254 mm
            // from 127 mm is 200 percent. Raising In to its floor first avoids a division by zero.
            g_.times = U16(Div(*d.Out * 100, *d.In));
            // Both dimensions share one magnification, so the other input size follows the edited
            // one.
            S5(Other(d));
            g_.inputRes = U16(g_.outputRes * g_.times * 0.01);
            const std::uint16_t lowest = static_cast<std::uint16_t>(static_cast<std::uint32_t>(M) / static_cast<std::uint32_t>(std::max(1.0, Rmax)));
            if (g_.inputRes < lowest) {
                g_.inputRes = lowest;
                S3();
                for (auto& e : dims_) S5(e);
                // The status speaks of the typed size: reaching the lowest resolution means that
                // the input size was too large, hence 1, and the highest that it was too small,
                // hence -1.
                status_ = 1;
            } else if (g_.inputRes > M) {
                g_.inputRes = static_cast<std::uint16_t>(M);
                S3();
                for (auto& e : dims_) S5(e);
                status_ = -1;
            }
            double q = entryRatio;
            for (int i = 0; i < 2; ++i) {
                Dim& e = dims_[i];
                Dim& o = dims_[1 - i];
                const double t = Div(G * *e.len * q, M);
                if (t <= e.P) {
                    *e.T = U16(std::max(t, MinTrim(q)));
                    continue;
                }
                *e.T = e.P;
                q = std::clamp(Div(Div(M * Lt(e.P), G), *e.len), 1.0, Rmax);
                g_.inputRes = CeilResolution(M, q);
                S3();
                for (auto& f : dims_) S5(f);
                status_ = 1;
                *o.T = U16(std::max(Div(G * *o.len * q, M), MinTrim(q)));
                if (i == 0) break;
            }
            S6All(false);
            return true;
        }
        return false;
    }

    bool OutputSize(RuleSet set, Dim& d) {
        Dim& o = Other(d);
        if (set == RuleSet::A) {
            // In the pixel unit a size is a count. Both are capped at 32767, while the 8-pixel
            // minimum and the scan limit are applied to the edited one.
            for (auto& e : dims_) {
                if (*e.Out > 32767) *e.Out = 32767.0;
                *e.len = U32(*e.Out + 0.001);
            }
            if (*d.len <= 7) {
                *d.len = 8;
                *d.Out = 8.001;
                status_ = -1;
            } else if (*d.len > d.limit) {
                *d.len = d.limit;
                *d.Out = *d.len + 0.001;
                status_ = 1;
            }
            for (auto& e : dims_) *e.In = *e.Out;
            // When S8 had to move the resolution, the other side's trimming stands for a different
            // count, so that count is derived again.
            if (S8(d)) S2(o, R());
            // A typed size keeps the pixel unit's form: the count plus 0.001.
            for (auto& e : dims_) PixelSizes(e);
            UpdateDataSize(g_);
            S6All(true);
            S3();
            return true;
        }
        if (set == RuleSet::B) {
            S7(d);
            InFromOutFloored(d);
            const double r = R();
            const double t = Div(G * *d.len * r, M);
            // Unlike an input size edit, a printed size that needs more than the whole preview
            // raises the input resolution instead of being cut.
            if (t > d.P) {
                *d.T = d.P;
                double q = Div(Div(M * Lt(d.P), G), *d.len);
                bool held = false;
                // held marks a ratio outside the scanner's range. The resolution alone cannot
                // supply the typed size then, so the count and size are recomputed from the full
                // preview.
                if (q < 1) { q = 1; status_ = 1; held = true; }
                else if (q > Rmax) { q = Rmax; status_ = -1; held = true; }
                g_.inputRes = CeilResolution(M, q);
                const double nr = R();
                if (held) {
                    *d.len = U32(Div(Div(M * Lt(*d.T), G), nr));
                    *d.Out = Div(*d.len, g_.outputRes) * U;
                }
                // times has to match the new resolution before the input size is derived from it.
                // The other side keeps its trimming but gets a new count and size.
                S3();
                *d.In = Div(*d.Out * 100, g_.times) + 0.0001;
                *o.len = U32(Div(Div(M * Lt(*o.T), G), nr));
                *o.Out = Div(*o.len, g_.outputRes) * U;
            } else {
                *d.T = U16(std::max(t, MinTrim(r)));
            }
            UpdateDataSize(g_);
            S6All(false);
            return true;
        }
        if (set == RuleSet::E) {
            S7(d);
            if (*d.len < 8) *d.len = 8;
            // The input lock fixes the trimming, so the typed size decides the ratio: a trimming
            // of 591 covers 4728 pixels at full resolution, and a count of 2000 gives 2.364 and
            // 2031 dpi.
            double q = Div(Div(M * Lt(*d.T), G), *d.len);
            if (q < 1) {
                q = 1;
                *d.len = U32(Div(M * Lt(*d.T), G));
                *d.Out = Div(*d.len, g_.outputRes) * U;
                status_ = 1;
            } else if (q > Rmax) {
                q = Rmax;
                *d.len = U32(Div(Div(M * Lt(*d.T), G), Rmax));
                *d.Out = Div(*d.len, g_.outputRes) * U;
                status_ = -1;
            }
            g_.inputRes = CeilResolution(M, q);
            // S2 uses the ratio of the rounded resolution just stored, so it comes after that
            // line.
            S2(o, R());
            *o.Out = Div(*o.len, g_.outputRes) * U;
            if (*o.Out < 0.01) {
                *o.Out = 0.0101;
                *o.len = std::max<std::uint32_t>(8, U32(Div(g_.outputRes * 0.0101, U)));
            }
            UpdateDataSize(g_);
            // Input and printed sizes are both settled now, so the magnification is their
            // quotient, taken from x for both sides.
            g_.times = U16(Div(*dims_[0].Out * 100, *dims_[0].In));
            return true;
        }
        return false;
    }

    bool Trim(RuleSet set, std::initializer_list<Dim*> edited) {
        if (set == RuleSet::A || set == RuleSet::B) {
            bool cut = false;
            for (Dim* d : edited) {
                if (*d->T > d->P) { *d->T = d->P; cut = true; }
                const double r = R();
                // Kept apart from S2 because S2 raises small counts to 8; this value shows whether
                // the trimming has to be raised to match.
                const double raw = Div(Div(M * Lt(*d->T), G), r);
                S2(*d, r);
                if (raw < 8) *d->T = U16(MinTrim(r));
                if (set == RuleSet::B) {
                    *d->Out = Div(*d->len, g_.outputRes) * U;
                    if (*d->Out < 0.01) {
                        *d->Out = 0.0101;
                        *d->len = U32(Div(g_.outputRes * 0.0101, U));
                    }
                    *d->In = Div(*d->Out * 100, g_.times) + 0.0001;
                    if (*d->In < 0.01) {
                        *d->In = 0.0101;
                        *d->Out = g_.times * 0.000101;
                        *d->len = U32(Div(*d->Out * g_.outputRes, U));
                    }
                }
            }
            UpdateDataSize(g_);
            if (set == RuleSet::A)
                for (auto& d : dims_) PixelSizes(d);
            S6All(set == RuleSet::A);
            status_ = cut ? 1 : 0;
            return true;
        }
        if (set == RuleSet::C || set == RuleSet::D) {
            // The counts are locked, so one trimming determines the other. For a request on both
            // sides the x dimension leads and the other is computed.
            Dim& d = **edited.begin();
            Dim& o = Other(d);
            const bool c = set == RuleSet::C;
            if (*d.T > d.P) { *d.T = d.P; status_ = 1; }
            // The ratio needed to get the locked count from the typed trimming: 300 at G = 600 and
            // M = 4800 is 2400 full-resolution pixels, so 1200 pixels give ratio 2 and 2400 dpi.
            // Outside 1 to Rmax the trimming is set to the one that matches the limit.
            double q = Div(Div(M * Lt(*d.T), G), *d.len);
            if (q < 1) {
                *d.T = U16(Div(G * *d.len, M));
                q = 1;
                status_ = -1;
            } else if (q > Rmax) {
                *d.T = U16(Div(Rmax * G * *d.len, M));
                q = Rmax;
                status_ = 1;
            }
            if (!c) g_.inputRes = CeilResolution(M, q);
            const double t = Div(G * *o.len * q, M);
            if (t > o.P) {
                *o.T = o.P;
                // The other side does not fit the preview, so it takes over: it is held at the
                // full length, its ratio becomes the common one, and the edited side is refitted.
                double needed = Div(Div(M * Lt(o.P), G), *o.len);
                if (needed < 1) { needed = 1; status_ = -1; *o.T = U16(Div(G * *o.len, M)); }
                else if (needed > Rmax) { needed = Rmax; status_ = 1; *o.T = U16(Div(Rmax * G * *o.len, M)); }
                else status_ = 1;
                q = needed;
                *d.T = U16(Div(G * *d.len * q, M));
                if (!c) g_.inputRes = CeilResolution(M, q);
            } else if (c && IsX(d) && (g_.request & geo::kAutoTrim)) {
                // With auto-trim on and x edited in the pixel unit, the other trimming may shrink
                // but does not grow.
                if (t <= *o.T) *o.T = U16(t);
            } else {
                *o.T = U16(std::max(t, MinTrim(q)));
            }
            if (c) g_.inputRes = CeilResolution(M, q);
            S3();
            if (!c)
                for (auto& e : dims_) S5(e);
            S6All(c);
            return true;
        }
        return false;
    }

    ScanGeometry& g_;
    ScanLimits lim_;
    double M = 0, Rmax = 0, G = 0, U = 1;
    std::array<Dim, 2> dims_{};
    bool widthIsX_ = false;
    std::int16_t status_ = 0;
};

} // namespace

std::optional<NativePreview> GetNativePreview(std::int32_t modelType, std::int32_t filmFormatBit, bool smallPreview) {
    const LimitsRow* row = FindRow(modelType, filmFormatBit);
    if (!row) return std::nullopt;
    NativePreview native = row->native;
    // Model 8 can show its preview at half size. 591 halves to 295.5, and GuiLengthValue gives
    // back the half that a whole-number field loses.
    if (modelType == 8 && smallPreview) {
        native.xLength /= 2;
        native.yLength /= 2;
        native.resolution /= 2;
    }
    return native;
}

std::optional<ScanLimits> GetScanLimits(const ScanGeometry& record) {
    const LimitsRow* row = FindRow(record.modelType, record.filmFormatBit);
    if (!row) return std::nullopt;
    ScanLimits limits = row->limits;
    // The lookup cannot fail here, as the row for the same model and format was found above.
    const NativePreview native = *GetNativePreview(record.modelType, record.filmFormatBit, record.smallPreview != 0);
    const std::uint32_t px = record.swapAxes ? record.guiHeight : record.guiWidth;
    const std::uint32_t py = record.swapAxes ? record.guiWidth : record.guiHeight;
    // For a native preview the table limits are used as they stand. Computed from a small preview
    // of 295 at 300 dpi, the limit would be 4720 instead of 4728.
    const bool isNative = px == static_cast<std::uint32_t>(native.xLength) &&
                          py == static_cast<std::uint32_t>(native.yLength) &&
                          record.guiResolution == native.resolution;
    if (!isNative && record.guiResolution != 0) {
        // A cropped preview covers part of the frame, so the counts are limited to what it shows:
        // 400 preview pixels at 1200 dpi allow 1600 at 4800.
        limits.maxPixelsX = std::min(limits.maxPixelsX, limits.maxResolution * px / record.guiResolution);
        limits.maxPixelsY = std::min(limits.maxPixelsY, limits.maxResolution * py / record.guiResolution);
    }
    return limits;
}

double SubsampleRatio(double inputRes, double maxRes, double minRatio, double maxRatio) {
    const double x = Div(maxRes, inputRes);
    if (inputRes == 0 || x > maxRatio) return maxRatio;
    if (x < minRatio) return minRatio;
    const double whole = std::trunc(x);
    return whole + std::trunc((x - whole) * 256) / 256;
}

// A 2820 dpi scan reduced by 8 is 352.5 dpi, which the whole-number field stores as 352.
double GuiResolutionValue(std::uint16_t resolution) { return resolution == 352 ? 352.5 : resolution; }

// Restores the half lost when the lengths 591, 891 and 1215 are halved. Other lengths are used as
// stored.
double GuiLengthValue(std::uint16_t length) {
    switch (length) {
    case 295: return 295.5;
    case 445: return 445.5;
    case 607: return 607.5;
    default: return length;
    }
}

double UnitFactor(std::int16_t unitCode) {
    // Codes outside the table get 1 rather than reading past its end.
    return unitCode >= 0 && unitCode <= 6 ? kUnitFactors[unitCode] : 1.0;
}

void UpdateDataSize(ScanGeometry& record) {
    std::uint32_t size = record.xLength * record.yLength;
    // Counts one byte a sample, three samples for colour; the bit depth plays no part here.
    if (IsColorModeCode(record.filmModeCode)) size *= 3;
    record.dataSize = static_cast<std::int32_t>(size);
}

std::int16_t CalcScanGeometry(ScanGeometry& record) {
    // The auto-trim flag is masked off for choosing the step, but it stays in the record, where
    // Trim reads it.
    const std::uint16_t code = record.request & geo::kCodeMask;
    // Handled before the limits are looked up, because rescaling works without them.
    if (code == geo::kPreviewScale) {
        RescaleTrimming(record);
        return 0;
    }
    const auto limits = GetScanLimits(record);
    // Without limits (a format the model does not offer) nothing is computed.
    if (!limits || record.guiResolution == 0) return 0;
    return Calculator(record, *limits).Run(code);
}

void RescaleTrimming(ScanGeometry& g) {
    std::uint16_t& tx = g.swapAxes ? g.trimmingSizeH : g.trimmingSizeW;
    std::uint16_t& ty = g.swapAxes ? g.trimmingSizeW : g.trimmingSizeH;
    auto origin = [&](double factor) {
        g.trimLeft = U16(g.trimLeft * factor);
        g.trimTop = U16(g.trimTop * factor);
    };
    const FilmFormatCode format = FilmFormatFromBit(g.filmFormatBit);
    if (g.modelType == 8) {
        // smallPreview already has its new value here: set means going from full to half size,
        // clear means going back. 295 counts as 295.5 and so returns to 591.
        const double factor = g.smallPreview ? 0.5 : 2.0;
        tx = U16(GuiLengthValue(tx) * factor);
        ty = U16(GuiLengthValue(ty) * factor);
        origin(factor);
        return;
    }
    if (g.smallPreview) {
        // 517 * 0.75 is 387.75 and would be cut to 387, one short of the 388 in the limits table;
        // 578 would give 433 instead of 434.
        if (format == film::kB670 && ty == 517) ty = 388;
        else if (format == film::kB680 && ty == 578) ty = 434;
        else ty = U16(GuiLengthValue(ty) * 0.75);
        tx = U16(GuiLengthValue(tx) * 0.75);
        origin(0.75);
        return;
    }
    constexpr double kFourThirds = 1.3333333333333333;
    // The same correction on the way up: 232, 464 and 416 would be cut to 309, 618 and 554.
    if (format == film::kB645 && ty == 232) ty = 310;
    else if ((format == film::kB690 || g.filmFormatBit == 128) && ty == 464) ty = 619;
    else if (format == film::kAps && ty == 416) ty = 555;
    else ty = U16(GuiLengthValue(ty) * kFourThirds);
    tx = U16(GuiLengthValue(tx) * kFourThirds);
    origin(kFourThirds);
}

ScanPosition CalcScanPosition(const FramePositionInput& in) {
    // Uses the table's whole-frame limits, not GetScanLimits, because the crop offset is added to
    // the origin and the position refers to the whole frame.
    const LimitsRow* row = FindRow(in.modelType, in.filmFormatBit);
    if (!row) return {};
    const double m = row->limits.maxResolution;
    const double rmax = row->limits.maxRatio;
    const double r = SubsampleRatio(in.inputRes, m, 1, rmax);
    const double g = GuiResolutionValue(static_cast<std::uint16_t>(in.guiResolution));
    auto place = [&](std::int32_t origin, std::uint32_t length, std::uint32_t maxPixels) {
        // Preview pixels to scan pixels: origin 100 at 600 dpi is 200 at 1200 dpi. If the scan
        // would run over the edge, it is moved back: with ratio 4 the limit is 4728 / 4 = 1182, so
        // a length of 1000 starts at 182. A scan longer than the limit starts at 0.
        std::int32_t pos = static_cast<std::int32_t>(Div(static_cast<double>(origin) * in.inputRes, g));
        const double limit = Div(maxPixels, r);
        if (pos + static_cast<double>(length) > limit) {
            const double back = limit - length;
            pos = back > 0 ? static_cast<std::int32_t>(back) : 0;
        }
        return pos;
    };
    return {place(in.trimTop + in.cropX, in.xLength, row->limits.maxPixelsX),
            place(in.trimLeft + in.cropY, in.yLength, row->limits.maxPixelsY)};
}

ZoomGeometry CalcZoomGeometry(const ZoomInput& in) {
    const LimitsRow* row = FindRow(in.modelType, in.filmFormatBit);
    if (!row) return {};
    const auto native = *GetNativePreview(in.modelType, in.filmFormatBit, in.smallPreview);
    const double m = row->limits.maxResolution;
    const double g = GuiResolutionValue(static_cast<std::uint16_t>(in.guiResolution));
    // x is paired with the preview's height here without looking at any swap flag.
    const double tx = in.trimmingSizeH;
    const double ty = in.trimmingSizeW;
    // The enlargement that lets the trimmed part fill the native preview without exceeding it on
    // either side. For 591 by 876 at 600 dpi and a trimming of 197 by 438, the factors are 3 and
    // 2, so 2 is used: 1200 dpi, 394 by 876 pixels. An empty side gives 0 and thus an empty zoom.
    double s = std::min(Div(native.xLength, tx), Div(native.yLength, ty));
    double resolution = g * s;
    if (resolution > m) {
        resolution = m;
        // The factor is reduced along with the resolution, or the lengths and positions below
        // would belong to a resolution that is not scanned.
        s = Div(m, g);
    }
    const double r = SubsampleRatio(resolution, m, 1, row->limits.maxRatio);
    ZoomGeometry out;
    out.resolution = static_cast<std::int32_t>(resolution);
    out.xLength = U32(s * tx);
    out.yLength = U32(s * ty);
    auto place = [&](std::int32_t origin, std::uint32_t count, std::uint32_t maxPixels) {
        // s converts preview pixels straight to zoom pixels. As for a normal scan, the start is
        // pulled back from the far edge and does not go below 0.
        double pos = s * origin;
        const double limit = Div(maxPixels, r);
        if (pos + count > limit) pos = limit - count;
        return pos > 0 ? static_cast<std::int32_t>(pos) : 0;
    };
    out.position = {place(in.trimTop + in.cropX, out.xLength, row->limits.maxPixelsX),
                    place(in.trimLeft + in.cropY, out.yLength, row->limits.maxPixelsY)};
    return out;
}

} // namespace pexora::core
