/*
 * Implements the off-screen surface, which draws into an image and copies it to the target when
 * destroyed, and the digit height.
 */
#include "app/qt/drawing.h"

#include <QFontMetrics>

namespace pexora::qt {

COffscreenDC::COffscreenDC(QPainter& target, const QRect& rect)
    : target_(target), rect_(rect), image_(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->translate(-rect.topLeft());
}

COffscreenDC::~COffscreenDC() {
    // The painter has to finish with the image before the image is drawn on the target.
    painter_->end();
    if (!rect_.isEmpty()) target_.drawImage(rect_.topLeft(), image_);
}

int GetDigitsTextHeight(const QFont& font, QPaintDevice* device) {
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    return metrics.boundingRect(QRect(), Qt::TextSingleLine, QStringLiteral("123")).height();
}

} // namespace pexora::qt
