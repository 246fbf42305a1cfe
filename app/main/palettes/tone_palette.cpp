/*
 * Joins the tone-curve window to its model: clicks, channel commands and the level panels' notices
 * become calls on the model, and ShowMore copies the model's state back into the controls. The
 * curve control and the four level panels work directly on the model's curve, levels and
 * histograms, so the model has to outlive the window. Histogram counting is passed to a worker and
 * its counts are handed back to the model. The window has two widths, without and with the colour
 * channels' panels, and the choice is kept in the preferences from one window to the next.
 */
#include "app/main/palettes/tone_palette.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/core/core_context.h"
#include "app/core/prefs/preferences.h"
#include "app/main/eyedropper_dialog.h"
#include "app/main/levels_panel.h"
#include "app/qt/controls/hover_button.h"
#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/notifications.h"
#include "app/qt/worker_call.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace mainui;

namespace {

struct IconOf {
    int control, icon;
};
constexpr IconOf kIcons[] = {{kToneWidenCheck, 4066},   {kToneSmoothCheck, 4011}, {kToneFreehandCheck, 4039},
                             {kToneBlackDropper, 4007}, {kToneGreyDropper, 4021}, {kToneWhiteDropper, 4078},
                             {kToneAfterHistogramButton, 4069}};

// setChecked emits toggled, so signals are blocked: a state copied from the model must not come
// back as a change by the user. An id without a button is passed over.
void SetChecked(const QWidget& window, int id, bool checked) {
    if (auto* button = qt::Control<QPushButton>(window, id)) {
        const QSignalBlocker quiet(button);
        button->setChecked(checked);
    }
}

// Double-clicking the black or white eyedropper opens the target values.
class DropperDoubleClick final : public QObject {
public:
    // The button is given as parent, so the filter is deleted together with the button it watches.
    DropperDoubleClick(QObject* parent, std::function<void()> open) : QObject(parent), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            open_();
            // The double click is swallowed here, but the first click of the pair has already
            // reached the button and gone to the model as an ordinary eyedropper click.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open_;
};

} // namespace

// The dialog's placeholders are replaced by the real controls first, then the model's callbacks
// and the signals are connected, and the saved width comes last, because ShowMore needs the curve
// and all the panels.
CLUTPalette::CLUTPalette(core::CoreContext& context, TonePaletteModel& model, QWidget* owner)
    : CPaletteWindow(context, model, kToneTemplate, kToneWindowSlot, owner), model_(model),
      histogramCounter_(qt::PostTo(*this)) {
    for (const IconOf& icon : kIcons)
        if (auto* button = qt::Control<QPushButton>(*this, icon.control)) {
            button->setIcon(qt::LoadIcon(icon.icon));
            // Inside a dialog an auto-default button can be clicked by Enter, which here belongs
            // to the fields.
            button->setAutoDefault(false);
        }
    // The after-histogram button tells when it is held.
    if (QWidget* place = qt::FindControl(*this, kToneAfterHistogramButton)) {
        // The new button takes over the placeholder's id and geometry, so the geometry has to be
        // read before the placeholder is deleted. Once it is gone, a lookup by this id finds only
        // the hover button.
        auto* hover = new qt::CHoverButton(this);
        hover->setIcon(qt::LoadIcon(4069));
        hover->setAutoDefault(false);
        qt::CreateChildControl(*hover, *this, kToneAfterHistogramButton, place->geometry());
        delete place;
    }

    // The curve in its place, over the model's curve.
    curve_ = new qt::CCurveCtrl(model_.Curve());
    curve_->Create(PalettePlace(*this, kToneCurvePlace), *this, kToneCurveControl);
    curve_->SetReadouts(qt::Control<QLabel>(*this, kToneInputReadout), qt::Control<QLabel>(*this, kToneOutputReadout));
    curve_->show();

    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* panel = new CLevelPanel(context, i == 0 ? kLevelPanelTallTemplate : kLevelPanelTemplate, this);
        qt::SetControlId(*panel, kTonePanelIds[i]);
        panel->move(PalettePlace(*this, kTonePanelPlaces[i]).topLeft());
        // Panel 0 starts on the master channel; panels 1, 2 and 3 take channels 0, 1 and 2.
        const int channel = i == 0 ? static_cast<int>(core::kMaster) : static_cast<int>(i) - 1;
        // The panel gets pointers to the model's levels and histogram, not values of its own, so a
        // change in the model needs only a refresh to be seen.
        panel->SetData(&model_.Levels(), &model_.Histograms()[static_cast<std::size_t>(channel)]);
        panel->SetChannel(channel);
        panel->SetHistogramReadout(qt::Control<QLabel>(*this, kToneInputReadout));
        panel->show();
        panels_[i] = panel;
    }
    // Taken while the window still has its template width; after ApplyWidth has narrowed it, the
    // full width could no longer be read from it.
    fullWidth_ = width();
    model_.SetOnPanelsRefresh([this] { RefreshPanels(); });
    // The model supplies the work and this window decides where it runs. The second function
    // receives the finished counts and passes them to the model.
    model_.SetHistogramWorker([this](TonePaletteModel::HistogramWork work) {
        histogramCounter_.Submit(std::move(work), [this](mainui::ToneHistograms& counts) { model_.HistogramsCounted(counts); });
    });

    if (auto* combo = qt::Control<QComboBox>(*this, kToneChannelCombo))
        connect(combo, &QComboBox::activated, this, [this](int entry) { model_.SelectEntry(entry); });
    const auto onClick = [this](int id, auto action) {
        if (auto* button = qt::Control<QPushButton>(*this, id)) connect(button, &QPushButton::clicked, this, action);
    };
    onClick(kToneSmoothCheck, [this] { model_.ClickSmooth(); });
    onClick(kToneFreehandCheck, [this] { model_.ClickFreehand(); });
    for (const int dropper : {kToneBlackDropper, kToneGreyDropper, kToneWhiteDropper})
        onClick(dropper, [this, dropper] { model_.ClickEyedropper(dropper); });
    onClick(kToneWidenCheck, [this] {
        // By the time clicked is emitted the button has already changed over, so isChecked gives
        // the newly chosen state.
        auto* widen = qt::Control<QPushButton>(*this, kToneWidenCheck);
        model_.SetShowChannels(widen && widen->isChecked());
    });
    onClick(kToneAutoButton, [this] { model_.AutoLevels(false); });
    for (const int dropper : {kToneBlackDropper, kToneWhiteDropper})
        if (QWidget* button = qt::FindControl(*this, dropper))
            button->installEventFilter(new DropperDoubleClick(button, [this] {
                CEyedropperDialog dialog(Context(), model_.BlackTarget(), model_.WhiteTarget(), this);
                dialog.exec();
            }));

    // Ctrl+0..3 reach the palette (and its controls) as channel commands.
    accelerators_.Load(this);
    accelerators_.Attach(this);
    // Only children that exist now are attached, so this has to stay after the curve and the
    // panels have been created.
    for (QWidget* child : findChildren<QWidget*>()) accelerators_.Attach(child);

    model_.SetShowChannels(Context().GetPreferences().Word(core::pref::kToneCurveChannels) != 0);
    ShowMore();
}

// Both callbacks capture this window, and the model is only referenced, so they are cleared to
// keep the model from calling into a destroyed palette.
CLUTPalette::~CLUTPalette() {
    Context().GetPreferences().Word(core::pref::kToneCurveChannels) = model_.ShowChannels() ? 1 : 0;
    model_.SetOnPanelsRefresh({});
    model_.SetHistogramWorker({});
}

// The narrow window ends at the left edge of the red group, which cuts off the channel panels
// without moving them.
int CLUTPalette::NarrowWidth() const { return PalettePlace(*this, kToneRedGroup).left(); }

void CLUTPalette::RefreshPanels() {
    for (CLevelPanel* panel : panels_)
        if (panel) panel->Refresh();
}

void CLUTPalette::ApplyWidth() {
    const bool widen = model_.ShowChannels();
    // The width is compared as well as the flag, so a window whose width does not yet match its
    // state is still corrected.
    if (widen == widened_ && width() == (widen ? fullWidth_ : NarrowWidth())) return;
    widened_ = widen;
    setFixedWidth(widen ? fullWidth_ : NarrowWidth());
    // Panel 0 is visible at both widths and is left alone. The controls of the others are disabled
    // when cut off, or Tab would lead into fields nobody can see.
    for (std::size_t i = 1; i < panels_.size(); ++i)
        for (QWidget* child : panels_[i]->findChildren<QWidget*>()) child->setEnabled(widen);
}

void CLUTPalette::ShowMore() {
    if (!curve_) return;  // still being built
    const bool colour = model_.ColourFilm();
    if (auto* combo = qt::Control<QComboBox>(*this, kToneChannelCombo)) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(model_.Entry());
        combo->setEnabled(colour);
    }
    // Only the first panel follows the list, and it is pointed at another channel's data only when
    // the entry has changed. Entries and channels are numbered differently, hence ChannelOfEntry.
    if (shownEntry_ != model_.Entry()) {
        shownEntry_ = model_.Entry();
        const int channel = ChannelOfEntry(shownEntry_);
        panels_[0]->SetData(&model_.Levels(), &model_.Histograms()[static_cast<std::size_t>(channel)]);
        panels_[0]->SetChannel(channel);
    }
    SetChecked(*this, kToneSmoothCheck, model_.SmoothChecked());
    SetChecked(*this, kToneFreehandCheck, !model_.SmoothChecked());
    SetChecked(*this, kToneBlackDropper, model_.Eyedropper() == kEyedropperBlack);
    SetChecked(*this, kToneGreyDropper, model_.Eyedropper() == kEyedropperGrey);
    SetChecked(*this, kToneWhiteDropper, model_.Eyedropper() == kEyedropperWhite);
    SetChecked(*this, kToneWidenCheck, model_.ShowChannels());
    // Without colour film there are no separate channels to show or to balance to grey, so both
    // controls are disabled.
    for (const int id : {kToneWidenCheck, kToneGreyDropper})
        if (QWidget* control = qt::FindControl(*this, id)) control->setEnabled(colour);
    ApplyWidth();
    curve_->update();
    for (CLevelPanel* panel : panels_) panel->update();
}

// A command the model does not take, or a notice from an unlisted control, falls through to the
// base class.
bool CLUTPalette::event(QEvent* event) {
    if (event->type() == qt::CommandEvent::type()) {
        if (model_.ChannelCommand(static_cast<qt::CommandEvent*>(event)->command())) return true;
    } else if (event->type() == qt::NotifyEvent::type()) {
        auto* notify = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notify->notification();
        if (n.controlId == kToneAfterHistogramButton) {
            // Code 1025 shows the after histogram and 1026 hides it again. Other codes from this
            // button change nothing but still count as handled.
            if (n.code == 1025 || n.code == 1026) model_.SetShowAfterHistogram(n.code == 1025);
            return true;
        }
        for (const int id : kTonePanelIds)
            if (n.controlId == id) {
                model_.PanelNotice(id, n.code);
                return true;
            }
    }
    return CPaletteWindow::event(event);
}

void CLUTPalette::closeEvent(QCloseEvent* event) {
    // Done before the fields are checked, so an active eyedropper is dropped even when the close
    // is then refused.
    model_.CancelEyedroppers();
    for (CLevelPanel* panel : panels_)
        if (!panel->CheckFields()) {
            event->ignore();
            return;
        }
    CPaletteWindow::closeEvent(event);
}

void CLUTPalette::hideEvent(QHideEvent* event) {
    // Hiding does not have to come from a close, so the eyedroppers are cancelled here as well;
    // after a close this simply runs a second time.
    model_.CancelEyedroppers();
    CPaletteWindow::hideEvent(event);
}

} // namespace pexora::app
