/*
 * Edits the levels and curves of a tone correction and keeps three holders of the levels in step:
 * levels_, the set inside curve_, and the checked-out working correction. Panel edits change
 * levels_ directly and PanelNotice pushes them into the curve; drags on the curve arrive in
 * OnControlNotice and TakeCurveLevels pulls them back. Handlers settle the records first, then
 * call MarkEdited, with false while a drag runs and true once it ends, and then Shown. Histograms
 * are counted from a copied bitmap, at once or by a worker that answers through HistogramsCounted.
 */
#include "app/main/models/palettes/tone_palette_model.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

// What the levels panel's fields accept; the eyedroppers never leave them.
constexpr std::int32_t kInBlackMax = 253, kInWhiteMin = 2, kOutBlackMax = 254, kOutWhiteMin = 1;
constexpr std::int32_t kGammaMin = 1, kGammaMax = 9999;  // what a five-character field shows

constexpr bool IsDefault(const core::LevelsSetting& l) { return l == core::LevelsSetting{}; }

// Red is in the lowest byte: channel 1 of 0x332211 gives 0x22.
std::int32_t ChannelByte(std::uint32_t colour, int channel) {
    return static_cast<std::int32_t>((colour >> (8 * channel)) & 0xFF);
}

// Red, green, blue and their mean.
std::array<std::int32_t, 4> Channels(std::uint32_t colour) {
    const std::int32_t r = ChannelByte(colour, 0), g = ChannelByte(colour, 1), b = ChannelByte(colour, 2);
    // The mean drops its fraction, just as the master bin in CountHistograms does: 10, 20 and 31
    // give 20.
    return {r, g, b, (r + g + b) / 3};
}

// Each field is limited on its own, without comparing black with white; KeepInputGap does that
// afterwards.
void HoldToFields(core::LevelsSetting& l) {
    l.inputBlack = std::clamp(l.inputBlack, 0, kInBlackMax);
    l.inputWhite = std::clamp(l.inputWhite, kInWhiteMin, 255);
    l.outputBlack = std::clamp(l.outputBlack, 0, kOutBlackMax);
    l.outputWhite = std::clamp(l.outputWhite, kOutWhiteMin, 255);
}

// After a black or white point: the input white at least two above the input black.
void KeepInputGap(core::LevelsSetting& l) {
    // Black 100 with white 101 moves white to 102. HoldToFields has run before this and holds
    // black to 253, so black plus two still fits in 255.
    if (l.inputWhite <= l.inputBlack + 1) {
        if (l.inputBlack > 253) {
            l.inputWhite = l.inputBlack;
            l.inputBlack -= 2;
        } else {
            l.inputWhite = l.inputBlack + 2;
        }
    }
    // Gamma goes back to neutral even when the gap was already wide enough, so a black or white
    // pick discards what an earlier grey pick set on that record.
    l.gamma = 100;
}

// A zero divisor leaves the value the step just set.
void BlackPoint(core::LevelsSetting& l, std::int32_t h, std::int32_t t) {
    // h is the picked level and t its target. The white end stays fixed and the line from it
    // through (h, t) is extended to the black end: to output 0 when the pixel must get darker,
    // else to input 0. With both whites at 255, h 40 and t 10 give input black 7650 / 245 = 31; h
    // 10 and t 40 give output black 31.
    l.inputBlack = 0;
    l.outputBlack = 0;
    if (h > t) {
        if (const std::int32_t d = l.outputWhite - t; d != 0) l.inputBlack = (l.outputWhite * h - t * l.inputWhite) / d;
    } else {
        if (const std::int32_t d = h - l.inputWhite; d != 0) l.outputBlack = (h * l.outputWhite - l.inputWhite * t) / d;
    }
}

// The mirror of BlackPoint: the black end stays fixed and the line runs up through (h, t). A pixel
// to be darkened lowers the output white, one to be lightened lowers the input white. With both
// blacks at 0, h 200 and t 240 give input white 200 * 255 / 240 = 212.
void WhitePoint(core::LevelsSetting& l, std::int32_t h, std::int32_t t) {
    l.inputWhite = 255;
    l.outputWhite = 255;
    if (h > t) {
        if (const std::int32_t d = h - l.inputBlack; d != 0)
            l.outputWhite = (255 - l.inputBlack) * (t - l.outputBlack) / d + l.outputBlack;
    } else {
        if (const std::int32_t d = t - l.outputBlack; d != 0)
            l.inputWhite = (h - l.inputBlack) * (255 - l.outputBlack) / d + l.inputBlack;
    }
}

} // namespace

void CountHistograms(const core::CDibBitmap* bitmap, ToneHistograms& out) {
    // Cleared before the check, so a missing or unsupported bitmap yields zeros; the histogram
    // work passes in a local it has not filled.
    for (HistogramCounts& counts : out) counts.fill(0);
    if (!bitmap || !bitmap->HasBits() || bitmap->GetBitsPerPixel() != 24) return;
    const core::BitmapSize size = bitmap->GetSize();
    for (int y = 0; y < size.cy; ++y) {
        // Step by the row size, not by three bytes a pixel: DIB rows are padded to four bytes, so
        // 5 pixels take 16 bytes, not 15.
        const std::uint8_t* row = bitmap->GetBits() + static_cast<std::size_t>(y) * bitmap->GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            // The bytes of a 24-bit DIB pixel are stored blue first.
            const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            ++out[core::kRed][static_cast<std::size_t>(r)];
            ++out[core::kGreen][static_cast<std::size_t>(g)];
            ++out[core::kBlue][static_cast<std::size_t>(b)];
            ++out[core::kMaster][static_cast<std::size_t>((r + g + b) / 3)];
        }
    }
}

void ApplyEyedropperToLevels(int command, qt::Rgb pixel, std::uint32_t blackTarget, std::uint32_t whiteTarget,
                             bool colourFilm, LevelsRecords& levels) {
    const std::array<std::int32_t, 4> picked = Channels(pixel);
    if (command == kEyedropperGrey) {
        // The weights add up to 1024, so the shift by 10 divides them out and y stays within 0 to
        // 255. A pick of 200, 180, 160 gives 188200 >> 10 = 183.
        const auto y = static_cast<std::uint8_t>((307 * picked[0] + 604 * picked[1] + 113 * picked[2]) >> 10);
        for (int c = 0; c < 3; ++c) {
            std::int32_t gamma = 100;
            // At y 0 the logarithm is infinite and at 255 the divisor is zero, so both keep the
            // neutral gamma of 100.
            if (y != 0 && y != 255) {
                // A picked 0 counts as 1: the logarithm of 0 has no gamma.
                const double p = std::max(picked[static_cast<std::size_t>(c)], 1);
                // Each channel gets the gamma relating its level to the grey y. With y 183, red
                // 200 gives 73 and blue 160 gives 140. A channel at 255 gives 0, which the clamp
                // raises to 1.
                gamma = static_cast<std::int32_t>(std::trunc(100.0 * std::log(p / 255.0) / std::log(y / 255.0)));
            }
            levels[static_cast<std::size_t>(c)].gamma = std::clamp(gamma, kGammaMin, kGammaMax);
        }
        return;
    }
    if (command != kEyedropperBlack && command != kEyedropperWhite) return;
    const std::array<std::int32_t, 4> target = Channels(command == kEyedropperBlack ? blackTarget : whiteTarget);
    // Colour film moves red, green and blue, each to its own target byte; monochrome film moves
    // only the master record, using the means in picked and target.
    const int first = colourFilm ? 0 : core::kMaster, last = colourFilm ? 2 : core::kMaster;
    for (int c = first; c <= last; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        core::LevelsSetting& l = levels[ci];
        if (command == kEyedropperBlack) BlackPoint(l, picked[ci], target[ci]);
        else WhitePoint(l, picked[ci], target[ci]);
        // The fields are limited first, because KeepInputGap counts on an input black of at most
        // 253.
        HoldToFields(l);
        KeepInputGap(l);
    }
}

TonePaletteModel::TonePaletteModel(PaletteOwner& owner) : PaletteModel(kToneTemplate, {}, owner) {
    core::SetDefaultLevels4(levels_.data());
    curve_.SetLevels(levels_);
}

void TonePaletteModel::Store(core::CCorrectParam& working) const {
    curve_.Store(working);
    // Written after the curve's part, so the palette's own records are what the correction ends up
    // with.
    working.levels = levels_;
}

void TonePaletteModel::Load(const core::CCorrectParam& working) {
    // ResetTone is applied to a copy: monochrome film changes what the palette shows, while the
    // correction passed in keeps its tone.
    core::CCorrectParam copy = working;
    if (!colourFilm_) copy.ResetTone();
    curve_.Load(copy);
    levels_ = copy.levels;
    curve_.SetLevels(levels_);
    ComputeHistograms();
    // Comes after the curves are loaded, since the mode is chosen from whether the current curve
    // is drawn.
    SyncMode();
    RefreshPanels();
}

void TonePaletteModel::ImagesChanged() {
    ComputeHistograms();
    RefreshPanels();
}

// With a worker, histograms_ keeps the old counts until HistogramsCounted arrives, which is why
// that method refreshes the panels again.
void TonePaletteModel::ComputeHistograms() {
    HistogramWork work = HistogramWorkFor(showAfterHistogram_);
    if (histogramWorker_) histogramWorker_(std::move(work));
    else histograms_ = work();
}

void TonePaletteModel::HistogramsCounted(const ToneHistograms& counts) {
    histograms_ = counts;
    RefreshPanels();
}

TonePaletteModel::HistogramWork TonePaletteModel::HistogramWorkFor(bool afterImage) {
    const PaletteImages& images = Images();
    const core::CDibBitmap* source = afterImage ? images.after : images.before;
    if (!source || !source->HasBits() || source->GetBitsPerPixel() != 24) return [] { return ToneHistograms{}; };
    // A std::function must be copyable; the shared pointer lets the work be copied without copying
    // the pixels again.
    auto copy = std::make_shared<core::CDibBitmap>(*source);
    if (afterImage) {
        return [copy] {
            ToneHistograms counts;
            CountHistograms(copy.get(), counts);
            return counts;
        };
    }
    // The balance is read now, on the caller's side, so the work doesn't touch the working
    // correction when it runs later. With no working correction a default one is used.
    core::CCorrectParam balance;
    if (const core::CCorrectParam* working = Working()) balance = *working;
    // The balance is applied in place on the work's own bitmap, so each work is good for one run:
    // a second call would balance the pixels twice.
    return [copy, balance, pivot = images.pivot] {
        core::ApplyBalanceToDib(copy.get(), copy.get(), balance.balanceRed, balance.balanceGreen, balance.balanceBlue,
                                balance.contrast, balance.brightness, pivot, false);
        ToneHistograms counts;
        CountHistograms(copy.get(), counts);
        return counts;
    };
}

void TonePaletteModel::SyncMode() {
    curve_.SetMode(curve_.CurrentCurveIsDrawn() ? qt::kCurveFreehand : qt::kCurveSmooth);
}

void TonePaletteModel::RefreshPanels() {
    if (onPanelsRefresh_) onPanelsRefresh_();
}

void TonePaletteModel::LevelsIntoWorking() {
    // Without a checked-out correction the levels stay in levels_ alone.
    if (core::CCorrectParam* working = Frames().CheckOutCorrection()) working->levels = levels_;
}

void TonePaletteModel::TakeCurveLevels() {
    levels_ = curve_.Levels();
    RefreshPanels();
    LevelsIntoWorking();
}

void TonePaletteModel::SetEyedropper(int command) {
    eyedropper_ = command;
    if (onEyedropperMode_) onEyedropperMode_(command);
}

void TonePaletteModel::CancelEyedroppers() {
    // The state is cleared before the callback, so a callback that asks Eyedropper() already sees
    // none. Nothing is reported when no eyedropper was armed.
    const bool armed = eyedropper_ != kEyedropperNone;
    eyedropper_ = kEyedropperNone;
    if (armed && onEyedropperMode_) onEyedropperMode_(kEyedropperNone);
}

void TonePaletteModel::ClickEyedropper(int buttonId) {
    int command = kEyedropperNone;
    switch (buttonId) {
    case kToneBlackDropper: command = kEyedropperBlack; break;
    case kToneGreyDropper: command = kEyedropperGrey; break;
    case kToneWhiteDropper: command = kEyedropperWhite; break;
    default: return;
    }
    // Clicking the armed button disarms it; clicking another one switches straight over.
    SetEyedropper(eyedropper_ == command ? kEyedropperNone : command);
    Shown();
}

void TonePaletteModel::SelectEntry(int entry) {
    if (entry < 0 || entry > 3) return;
    // Monochrome film has only the master to show, so every valid entry becomes 0.
    if (!colourFilm_) entry = 0;
    CancelEyedroppers();
    entry_ = entry;
    // The channel must change before SyncMode, which looks at the current curve: entry 2 selects
    // channel 1, green.
    curve_.SetChannel(ChannelOfEntry(entry));
    SyncMode();
    RefreshPanels();
    Shown();
}

bool TonePaletteModel::ChannelCommand(int command) {
    const auto found = std::find(kChannelCommands.begin(), kChannelCommands.end(), command);
    if (found == kChannelCommands.end()) return false;
    // The position in the table is the entry, so 32772 selects entry 2. A hidden palette still
    // returns true, but changes nothing.
    if (Visible()) SelectEntry(static_cast<int>(found - kChannelCommands.begin()));
    return true;
}

void TonePaletteModel::ClickSmooth() {
    if (curve_.Mode() == qt::kCurveSmooth) {
        Shown();  // the checked button stays checked
        return;
    }
    CancelEyedroppers();
    // On a false return the levels and the edit state are left alone.
    if (curve_.SetMode(qt::kCurveSmooth)) {
        // The drawing's ends became the output levels.
        TakeCurveLevels();
        MarkEdited(true);
    }
    Shown();
}

void TonePaletteModel::ClickFreehand() {
    if (curve_.Mode() != qt::kCurveFreehand) {
        CancelEyedroppers();
        // Switching to freehand marks no edit by itself; the notices from drawing do.
        curve_.SetMode(qt::kCurveFreehand);
    }
    Shown();
}

void TonePaletteModel::SetShowChannels(bool show) {
    // Asking for the channels on monochrome film leaves them hidden.
    showChannels_ = show && colourFilm_;
    Shown();
}

void TonePaletteModel::SetShowAfterHistogram(bool show) {
    showAfterHistogram_ = show;
    ComputeHistograms();
    RefreshPanels();
    Shown();
}

void TonePaletteModel::AdaptToFilm(bool colourFilm) {
    // Set first, because SelectEntry and Load both read it.
    colourFilm_ = colourFilm;
    for (int c = core::kRed; c <= core::kBlue; ++c) curve_.SetShown(c, colourFilm);
    if (!colourFilm) {
        showChannels_ = false;
        if (entry_ != 0) SelectEntry(0);
    }
    // Monochrome film shows the correction without its colour tone.
    Reload();
}

void TonePaletteModel::PanelNotice(int panelId, int code) {
    (void)panelId;
    switch (code) {
    case kLevelsBeforeChange:
        // The buttons come up; the page's mode is the buttons' business.
        eyedropper_ = kEyedropperNone;
        break;
    case kLevelsValueSet:
        curve_.SetLevels(levels_);
        // A record can show in panel 0 and in its own channel's panel, so a finished value
        // refreshes them all. A drag updates only the curve.
        RefreshPanels();
        MarkEdited(true);
        Shown();
        break;
    case kLevelsDragging:
        curve_.SetLevels(levels_);
        MarkEdited(false);
        Shown();
        break;
    default: break;
    }
}

void TonePaletteModel::OnControlNotice(const ui::ControlNotice& notice) {
    switch (notice.code) {
    case qt::kCurveMouseReleased: MarkEdited(true); break;
    case qt::kCurveChanged: MarkEdited(false); break;
    case qt::kCurveBlackDragged:
    case qt::kCurveWhiteDragged:
        // Levels are taken on every drag notice as well as on release, so panels and working
        // correction follow the pointer; only the release marks the edit with true.
        TakeCurveLevels();
        MarkEdited(false);
        break;
    case qt::kCurveBlackReleased:
    case qt::kCurveWhiteReleased:
        TakeCurveLevels();
        MarkEdited(true);
        break;
    default: return;
    }
    Shown();
}

void TonePaletteModel::ApplyEyedropper(int command, qt::Rgb pixel, bool apply) {
    ApplyEyedropperToLevels(command, pixel, blackTarget_, whiteTarget_, colourFilm_, levels_);
    // Without apply the result stays in levels_; the curve, panels and working correction are not
    // told.
    if (!apply) return;
    LevelsIntoWorking();
    RefreshPanels();
    curve_.SetLevels(levels_);
    MarkEdited(true);
    Shown();
}

void TonePaletteModel::ShowMarker(qt::Rgb pixel, bool show) {
    curve_.SetMarker(pixel, show);
    Shown();
}

void TonePaletteModel::AutoLevels(bool storeNow) {
    const core::CDibBitmap* before = Images().before;
    if (!before) return;
    const core::BitmapSize size = before->GetSize();
    // One ten-thousandth of the pixels plus one, so it is at least 1: 1500 by 1000 pixels give
    // 151, 90 by 100 give 1.
    const std::int32_t clip = size.cx * size.cy / 10000 + 1;
    // Counted here and now: the levels follow from the before image as it is at this click.
    const ToneHistograms counts = HistogramWorkFor(false)();
    core::AutoLevelsFromHistogram(colourFilm_, counts[core::kRed].data(), counts[core::kGreen].data(),
                                  counts[core::kBlue].data(), levels_.data(), clip);
    // While the after histogram is shown, histograms_ belongs to the after image and these counts
    // must not replace it.
    if (!showAfterHistogram_) histograms_ = counts;
    LevelsIntoWorking();
    RefreshPanels();
    CancelEyedroppers();
    curve_.ResetIfNotIdentity();
    curve_.SetLevels(levels_);
    MarkEdited(true);
    // Comes after MarkEdited, so that this change is among the pending ones written.
    if (storeNow) WritePending();
    Shown();
}

void TonePaletteModel::Reset() {
    // All four records and the curves must be at their defaults; one changed record is enough for
    // a full reset.
    const bool atDefaults = std::all_of(levels_.begin(), levels_.end(), IsDefault) && curve_.IsIdentity();
    if (!atDefaults) {
        core::SetDefaultLevels4(levels_.data());
        curve_.ResetIfNotIdentity();
        RefreshPanels();
        CancelEyedroppers();
        LevelsIntoWorking();
        curve_.SetLevels(levels_);
    }
    // Even at the defaults the reset closes a step.
    MarkEditedStepAlways();
    Shown();
}

} // namespace pexora::mainui
