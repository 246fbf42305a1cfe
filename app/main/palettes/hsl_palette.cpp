#include "app/main/palettes/hsl_palette.h"

#include <QPainter>
#include <QPushButton>

#include "app/qt/dialog_builder.h"
#include "app/qt/dib_draw.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

namespace {

QRect PlaceOf(const QWidget& window, int id) {
    const QWidget* place = qt::FindControl(window, id);
    return place ? place->geometry() : QRect();
}

// A bar inside a black frame on the place's edge.
void DrawFramedBar(QPainter& painter, const QRect& place, const core::CDibBitmap& bar) {
    if (place.isEmpty()) return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(place.adjusted(0, 0, -1, -1));
    if (bar.IsValid()) painter.drawImage(place.adjusted(1, 1, -1, -1), qt::ToQImage(bar));
}

} // namespace

CHSLPalette::CHSLPalette(core::CoreContext& context, mainui::HslPaletteModel& model, QWidget* owner)
    : CPaletteWindow(context, model, mainui::kHslTemplate, mainui::kHslWindowSlot, owner), model_(model) {
    if (auto* automatic = qt::Control<QPushButton>(*this, mainui::kHslAutoButton))
        connect(automatic, &QPushButton::clicked, this, [this] { model_.AutoSetup(); });
}

void CHSLPalette::paintEvent(QPaintEvent* event) {
    CPaletteWindow::paintEvent(event);
    if (!model_.SourceBar().IsValid()) return;
    QPainter painter(this);
    const QRect arrowPlace = PlaceOf(*this, mainui::kHslBarArrowPlace);
    const QPixmap arrow = qt::LoadIcon(mainui::kHslBarArrowIcon).pixmap(arrowPlace.size());
    painter.drawPixmap(arrowPlace.center() - QPoint(arrow.width() / 2, arrow.height() / 2), arrow);
    DrawFramedBar(painter, PlaceOf(*this, mainui::kHslSourceBarPlace), model_.SourceBar());
    DrawFramedBar(painter, PlaceOf(*this, mainui::kHslPreviewBarPlace), model_.PreviewBar());
}

} // namespace pexora::app
