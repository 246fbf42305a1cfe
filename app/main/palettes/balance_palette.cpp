/*
 * Builds the balance palette from its dialog template and keeps its display in step with the
 * model. The constructor swaps a placeholder for the live curve control, then ShowMore sets the
 * enabling and asks for repaints. Painting places the two ramps from the curve's current geometry.
 */
#include "app/main/palettes/balance_palette.h"

#include <QPainter>
#include <QPushButton>

#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {

using namespace mainui;

namespace {

// QRect's two-point constructor includes both corners, while right and bottom here are exclusive:
// left 10 and right 30 give columns 10 to 29, width 20.
QRect ToQRect(const core::Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

} // namespace

CRGBPalette::CRGBPalette(core::CoreContext& context, BalancePaletteModel& model, QWidget* owner)
    : CPaletteWindow(context, model, kBalanceTemplate, kBalanceWindowSlot, owner), model_(model) {
    if (auto* automatic = qt::Control<QPushButton>(*this, kBalanceAutoButton))
        connect(automatic, &QPushButton::clicked, this, [this] { model_.AutoSetup(); });
    // The curve display takes its place's rectangle and id.
    QRect place;
    if (QWidget* holder = qt::FindControl(*this, kBalanceCurvePlace)) {
        place = holder->geometry();
        // Deleted at once, after its geometry is read, so the id finds only the new curve control.
        delete holder;
    }
    curve_ = new qt::CCurveCtrl(model_.Curve());
    curve_->Create(place, *this, kBalanceCurvePlace);
    curve_->setAttribute(Qt::WA_TransparentForMouseEvents);
    curve_->show();
    ShowMore();
}

void CRGBPalette::ShowMore() {
    if (!curve_) return;  // still being built
    for (const int id : kBalanceColourControls)
        if (QWidget* control = qt::FindControl(*this, id)) control->setEnabled(model_.ColourFilm());
    curve_->update();
    update();
}

void CRGBPalette::paintEvent(QPaintEvent* event) {
    CPaletteWindow::paintEvent(event);
    if (!curve_) return;
    const QRect c = curve_->geometry();
    // Left plus width gives the exclusive edge; QRect::right() would be one less.
    const BalanceRamps strips = BalanceRampStrips({c.left(), c.top(), c.left() + c.width(), c.top() + c.height()});
    QPainter painter(this);
    DrawFramedPalettePicture(painter, ToQRect(strips.output), model_.OutputRamp());
    DrawFramedPalettePicture(painter, ToQRect(strips.input), model_.InputRamp());
}

} // namespace pexora::app
