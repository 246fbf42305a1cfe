// The tone-curve and levels palette without its window: the four levels records and the tone
// curves of the working correction, the channel the curve and the first levels panel show, the
// histograms of the levels stage's input (or of the after image while its button is held), the
// smooth and freehand modes, the black, grey and white eyedroppers, the automatic set-up from
// the before image's histograms, reset, widening and the film's colour. The curve control's
// model lives here; the Qt view draws it and the four levels panels over the records held here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/levels_panel_model.h"
#include "app/main/models/palettes/palette_model.h"
#include "app/qt/curve/curve_model.h"

namespace pexora::mainui {

enum ToneControl : int {
    kToneBlueGroup = 2018,
    kTonePanel0Group = 2019,
    kToneGreenGroup = 2020,
    kToneRedGroup = 2021,
    kToneAfterHistogramButton = 2006,
    kToneAutoButton = 2007,
    kToneBlackDropper = 2014,
    kToneChannelCombo = 2028,
    kToneSmoothCheck = 2085,
    kToneGreyDropper = 2131,
    kToneInputReadout = 2167,
    kToneOutputReadout = 2227,
    kToneFreehandCheck = 2232,
    kToneWidenCheck = 2305,
    kToneCurvePlace = 2352,
    kToneWhiteDropper = 2364,
    kToneCurveControl = 9113,
};

// The four levels panels: panel 0 shows the combo's channel, panels 1-3 red, green and blue.
inline constexpr std::array<int, 4> kTonePanelIds{9235, 9236, 9234, 9233};
inline constexpr std::array<int, 4> kTonePanelPlaces{kTonePanel0Group, kToneRedGroup, kToneGreenGroup, kToneBlueGroup};

// Eyedropper commands, and the channel commands of Ctrl+0..3 (combo entries 0..3).
inline constexpr int kEyedropperNone = -1;
inline constexpr int kEyedropperBlack = 32769;
inline constexpr int kEyedropperGrey = 32788;
inline constexpr int kEyedropperWhite = 32799;
inline constexpr std::array<int, 4> kChannelCommands{32774, 32773, 32772, 32771};

inline constexpr int kToneTemplate = 3015;
inline constexpr int kToneWindowSlot = 3;
inline constexpr int kToneShowChannelsWord = 183;

// Red, green, blue and master counts.
using ToneHistograms = std::array<HistogramCounts, 4>;

// Counts of a 24-bit bitmap: every pixel adds to its red, green and blue bins and to the master
// bin of (R + G + B) / 3. Anything else counts nothing.
void CountHistograms(const core::CDibBitmap* bitmap, ToneHistograms& out);

// Combo entry 0 is the master channel, 1..3 red, green, blue.
constexpr int ChannelOfEntry(int entry) { return entry == 0 ? core::kMaster : entry - 1; }

class TonePaletteModel final : public PaletteModel, private ui::ControlNoticeSink {
public:
    explicit TonePaletteModel(PaletteOwner& owner);

    // The page's refresh reaches it while hidden, and after its own change while the after
    // histograms are shown.
    bool RefreshedAfterOwnChange() const override { return showAfterHistogram_; }
    bool RefreshedWhileHidden() const override { return true; }
    PaletteKeys Keys() const override { return PaletteKeys::IgnoreEnterEscape; }

    void Reset() override;
    // The automatic set-up (button 2007 with storeNow false; the custom wizard with true, which
    // writes and commits at once).
    void AutoLevels(bool storeNow);
    void ApplyEyedropper(int command, qt::Rgb pixel, bool apply);
    // The page's pixel read-out: the curve marks the pixel's level.
    void ShowMarker(qt::Rgb pixel, bool show);

    // ---- the controls ----
    void SelectEntry(int entry);
    // Ctrl+0..3: the entry when the palette is visible; false when the command is none of them.
    bool ChannelCommand(int command);
    int Entry() const { return entry_; }
    // 2085 and 2232.
    void ClickSmooth();
    void ClickFreehand();
    bool SmoothChecked() const { return curve_.Mode() == qt::kCurveSmooth; }
    // 2014, 2131, 2364: the eyedropper armed, or disarmed when clicked again.
    void ClickEyedropper(int buttonId);
    int Eyedropper() const { return eyedropper_; }
    void CancelEyedroppers();
    // 2305.
    void SetShowChannels(bool show);
    bool ShowChannels() const { return showChannels_; }
    // 2006 held or let go.
    void SetShowAfterHistogram(bool show);
    bool ShowAfterHistogram() const { return showAfterHistogram_; }
    // The film of the page: monochrome hides the colour curves, narrows and shows the master.
    void AdaptToFilm(bool colourFilm);
    bool ColourFilm() const { return colourFilm_; }

    // Notices of the levels panels (by id) while they edit the records held here.
    void PanelNotice(int panelId, int code);

    // ---- what the view shows ----
    qt::CurveModel& Curve() { return curve_; }
    const qt::CurveModel& Curve() const { return curve_; }
    LevelsRecords& Levels() { return levels_; }
    const LevelsRecords& Levels() const { return levels_; }
    const ToneHistograms& Histograms() const { return histograms_; }
    // Counting a full-size preview takes long enough to be felt on the user-interface thread, so
    // the window hands the counting to its worker: the work owns copies of what it counts, and
    // the counts come back through HistogramsCounted. Without a worker they are counted at once.
    using HistogramWork = std::function<ToneHistograms()>;
    void SetHistogramWorker(std::function<void(HistogramWork)> worker) { histogramWorker_ = std::move(worker); }
    void HistogramsCounted(const ToneHistograms& counts);
    std::uint32_t& BlackTarget() { return blackTarget_; }
    std::uint32_t& WhiteTarget() { return whiteTarget_; }
    // The panels are to show the records again (and the other one of a channel, by index).
    void SetOnPanelsRefresh(std::function<void()> refresh) { onPanelsRefresh_ = std::move(refresh); }
    // The page's eyedropper mode: the command, or -1.
    void SetOnEyedropperMode(std::function<void(int)> mode) { onEyedropperMode_ = std::move(mode); }

protected:
    bool HasImages() const override { return Images().before && Images().after; }
    void Store(core::CCorrectParam& working) const override;
    void Load(const core::CCorrectParam& working) override;
    void ImagesChanged() override;

private:
    void OnControlNotice(const ui::ControlNotice& notice) override;
    void ComputeHistograms();
    // The counts the panels show: of the after image, or of the before image through the working
    // correction's balance (the levels stage's input).
    HistogramWork HistogramWorkFor(bool afterImage);
    void SyncMode();
    void RefreshPanels();
    // The curve's levels are the palette's, in the checked-out working correction too.
    void TakeCurveLevels();
    void LevelsIntoWorking();
    void SetEyedropper(int command);

    qt::CurveModel curve_{this};
    LevelsRecords levels_{};
    ToneHistograms histograms_{};
    std::function<void(HistogramWork)> histogramWorker_;
    int entry_ = 0;
    int eyedropper_ = kEyedropperNone;
    bool showChannels_ = false;
    bool showAfterHistogram_ = false;
    bool colourFilm_ = true;
    std::uint32_t blackTarget_ = 0x000000;
    std::uint32_t whiteTarget_ = 0xFFFFFF;
    std::function<void()> onPanelsRefresh_;
    std::function<void(int)> onEyedropperMode_;
};

// The eyedroppers' arithmetic on the four records (exposed for its table of cases).
void ApplyEyedropperToLevels(int command, qt::Rgb pixel, std::uint32_t blackTarget, std::uint32_t whiteTarget,
                             bool colourFilm, LevelsRecords& levels);

} // namespace pexora::mainui
