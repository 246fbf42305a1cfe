/*
 * Fills a set of image views with small renderings of the current picture and turns a press on one
 * into a model step. The model asks for new pictures through a callback. Render then copies a
 * reduced source on the user-interface thread, the runner works on that copy, and ShowThumbnails
 * puts the results into the views. Geometry starts from the group box: LayOut places it first, and
 * Cell derives each thumbnail's rectangle from it. The flash state is shared by Flash, paintEvent
 * and the timer.
 */
#include "app/main/palettes/variation_palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>

#include "app/core/core_context.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/worker_call.h"

namespace pexora::app {

using namespace mainui;

namespace {

// QRect::right() is the last column inside the rectangle, while the core rectangle ends one past
// it, so the edges are computed from the width and height. QRect(10, 20, 100, 50) gives right 110
// and bottom 70, where right() would say 109.
core::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const core::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

} // namespace

CVarPalette::CVarPalette(core::CoreContext& context, VariationPaletteModel& model, QWidget* owner)
    : CPaletteWindow(context, model, kVariationTemplate, kVariationWindowSlot, owner), model_(model),
      renderer_(qt::PostTo(*this)) {
    setMinimumSize(kVariationMinWidth, kVariationMinHeight);
    setSizeGripEnabled(true);
    // Read once, before LayOut first moves the group box; every later layout starts from this same
    // top.
    if (const QWidget* group = qt::FindControl(*this, kVariationGroup)) groupTop_ = group->geometry().top();
    captionHeight_ = fontMetrics().height();
    for (int i = 0; i < kVariationMaxThumbnails; ++i) {
        // The control id carries the index, which event() gets back by subtracting
        // kVariationFirstView. The views for the largest mode are all made here, and LayOut shows
        // as many as the mode uses.
        auto* view = new qt::CImageCtrl(this, kVariationFirstView + i);
        view->Model().SetZoomMode(ui::ZoomMode::Fitted, false);
        view->Model().SetBackground(core::rgb(static_cast<std::uint8_t>(palette().color(QPalette::Button).red()),
                                              static_cast<std::uint8_t>(palette().color(QPalette::Button).green()),
                                              static_cast<std::uint8_t>(palette().color(QPalette::Button).blue())));
        view->hide();
        views_[static_cast<std::size_t>(i)] = view;
        auto* caption = new QLabel(this);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->hide();
        captions_[static_cast<std::size_t>(i)] = caption;
    }
    // activated and clicked come from the user alone, so the values ShowMore sets in these
    // controls do not run the handlers again.
    if (auto* combo = qt::Control<QComboBox>(*this, kVariationModeCombo))
        connect(combo, &QComboBox::activated, this, [this](int mode) {
            if (ConfirmEdits()) model_.SetMode(mode);
        });
    if (auto* limits = qt::Control<QCheckBox>(*this, kVariationLimitsCheck))
        connect(limits, &QCheckBox::clicked, this, [this](bool checked) {
            if (ConfirmEdits()) model_.SetShowLimits(checked);
        });
    flashTimer_.setSingleShot(true);
    // At least the whole 200 ms: a coarse timer may fire a little early.
    flashTimer_.setTimerType(Qt::PreciseTimer);
    // The index is cleared before the repaint, so paintEvent finds no frame to draw. The old index
    // is still needed to find the area.
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        const int was = flashing_;
        flashing_ = -1;
        if (was >= 0) update(Cell(was).adjusted(-3, -3, 3, 3));
    });
    model_.SetOnRender([this] { Render(); });
    model_.SetOnFlash([this](int index) { Flash(index); });
    LayOut();
}

// Both callbacks and the render's result handler capture this palette, while the model is only
// referenced, so they are detached before the members go.
CVarPalette::~CVarPalette() {
    model_.SetOnRender({});
    model_.SetOnFlash({});
    renderer_.Cancel();
}

// Follows the group box as it stands now and the model's mode; without a group box the rectangle
// is empty.
QRect CVarPalette::Cell(int index) const {
    const QWidget* group = qt::FindControl(*this, kVariationGroup);
    if (!group) return {};
    return ToQRect(VariationCell(ToRect(group->geometry()), model_.Mode(), index));
}

void CVarPalette::LayOut() {
    auto* reset = qt::FindControl(*this, kPaletteResetButton);
    auto* group = qt::FindControl(*this, kVariationGroup);
    if (!reset || !group) return;
    const VariationLayout layout = LayOutVariation(width(), height(), groupTop_, reset->width(), reset->height());
    reset->setGeometry(ToQRect(layout.resetButton));
    // Must come before the loop, since Cell reads the group box's geometry.
    group->setGeometry(ToQRect(layout.groupBox));
    const int count = ThumbnailCount(model_.Mode());
    for (int i = 0; i < kVariationMaxThumbnails; ++i) {
        qt::CImageCtrl* view = views_[static_cast<std::size_t>(i)];
        QLabel* caption = captions_[static_cast<std::size_t>(i)];
        if (i >= count) {
            view->hide();
            caption->hide();
            continue;
        }
        const QRect cell = Cell(i);
        view->setGeometry(cell);
        // The caption starts on the row just below the cell and is 9 pixels wider on each side: a
        // cell 80 wide has a caption 98 wide.
        caption->setGeometry(cell.left() - 9, cell.bottom() + 1, cell.width() + 18, captionHeight_);
        caption->setText(Context().LoadString(CaptionIdOf(model_.Mode(), i)).c_str());
        view->show();
        caption->show();
    }
}

// Without both a before and an after image the pending render is cancelled and the views are
// emptied. Otherwise one source, made to the first cell's rectangle, serves all thumbnails.
void CVarPalette::Render() {
    const core::CDibBitmap* after = model_.Images().after;
    if (!model_.Images().before || !after) {
        renderer_.Cancel();
        rendering_ = false;
        for (qt::CImageCtrl* view : views_) view->Model().SetImage(nullptr);
        return;
    }
    // The source is made here, where the after image may be read; the render owns its copy.
    VariationRender request = model_.RenderRequest(MakeThumbnailSource(after, ToRect(Cell(0))));
    rendering_ = true;
    // The job captures the request alone and not the palette, so the rendering touches no widget
    // or model.
    renderer_.Submit([request = std::move(request)] { return RenderVariations(request); },
                     [this](std::vector<core::CDibBitmap>& images) { ShowThumbnails(images); });
}

// Takes the bitmaps out of the vector by moving them. Views past the end of the results are
// cleared, so after a change to a mode with 3 images nothing old stays from index 3 on.
void CVarPalette::ShowThumbnails(std::vector<core::CDibBitmap>& images) {
    rendering_ = false;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        if (i < images.size() && images[i].IsValid())
            views_[i]->Model().SetImage(std::make_unique<core::CDibBitmap>(std::move(images[i])));
        else
            views_[i]->Model().SetImage(nullptr);
    }
}

void CVarPalette::Flash(int index) {
    flashing_ = index;
    // repaint draws the frame at once instead of waiting for the event loop. Starting a running
    // timer again gives a new press its full time.
    repaint(Cell(index).adjusted(-3, -3, 3, 3));
    flashTimer_.start(kVariationFlashMilliseconds);
}

// LayOut uses the views without testing them, so nothing may be laid out until they exist.
void CVarPalette::ShowMore() {
    if (!views_[0]) return;  // still being built
    if (auto* combo = qt::Control<QComboBox>(*this, kVariationModeCombo)) {
        combo->setCurrentIndex(model_.Mode());
        combo->setEnabled(model_.ModeEnabled());
    }
    if (auto* limits = qt::Control<QCheckBox>(*this, kVariationLimitsCheck)) limits->setChecked(model_.ShowLimits());
    LayOut();
}

bool CVarPalette::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        auto* notify = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notify->notification();
        const int index = n.controlId - kVariationFirstView;
        if (index >= 0 && index < kVariationMaxThumbnails) {
            // The second press of a quick pair arrives as a double click, so both codes count as a
            // step. Other notices from the views end here too.
            if (n.code == ui::view_notice::kButtonDown || n.code == ui::view_notice::kDoubleClick)
                if (const auto problem = model_.Click(index)) Report(*problem);
            return true;
        }
    }
    return CPaletteWindow::event(event);
}

void CVarPalette::paintEvent(QPaintEvent* event) {
    CPaletteWindow::paintEvent(event);
    if (flashing_ < 0) return;
    // The clicked thumbnail's frame, two pixels wide, until the timer takes it away.
    QPainter painter(this);
    // White combined by exclusive-or inverts what lies beneath: a channel of 240 becomes 15, so
    // the frame shows on light and dark backgrounds.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 2));
    // The frame lies outside the cell, where the child view does not cover it. For a cell starting
    // at x 100 the line is at 98 and its pen reaches 97, the edge of the area that Flash and the
    // timer repaint.
    painter.drawRect(Cell(flashing_).adjusted(-2, -2, 1, 1));
}

void CVarPalette::resizeEvent(QResizeEvent* event) {
    CPaletteWindow::resizeEvent(event);
    LayOut();
    // The source depends on the cell's size, so a new layout needs a new render; a hidden palette
    // skips it.
    if (isVisible()) Render();
}

} // namespace pexora::app
