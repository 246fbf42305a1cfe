/*
 * Adds an automatic set-up button and two painted pictures to the shared palette window. Sliders,
 * edits, reset and polling stay with CPaletteWindow. Each time that window shows the model again,
 * ShowMore asks for a repaint, and paintEvent then draws the bars the model holds at that moment.
 */
#include "app/main/palettes/hsl_palette.h"

#include <QPainter>
#include <QPushButton>

#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

CHSLPalette::CHSLPalette(core::CoreContext& context, mainui::HslPaletteModel& model, QWidget* owner)
    : CPaletteWindow(context, model, mainui::kHslTemplate, mainui::kHslWindowSlot, owner), model_(model) {
    if (auto* automatic = qt::Control<QPushButton>(*this, mainui::kHslAutoButton))
        connect(automatic, &QPushButton::clicked, this, [this] { model_.AutoSetup(); });
}

void CHSLPalette::paintEvent(QPaintEvent* event) {
    CPaletteWindow::paintEvent(event);
    if (!model_.SourceBar().IsValid()) return;
    QPainter painter(this);
    const QRect arrowPlace = PalettePlace(*this, mainui::kHslBarArrowPlace);
    const QPixmap arrow = qt::LoadIcon(mainui::kHslBarArrowIcon).pixmap(arrowPlace.size());
    // QIcon may return a pixmap smaller than the size asked for, so it is centred by its own size.
    painter.drawPixmap(arrowPlace.center() - QPoint(arrow.width() / 2, arrow.height() / 2), arrow);
    DrawFramedPalettePicture(painter, PalettePlace(*this, mainui::kHslSourceBarPlace), model_.SourceBar());
    DrawFramedPalettePicture(painter, PalettePlace(*this, mainui::kHslPreviewBarPlace), model_.PreviewBar());
}

} // namespace pexora::app
