// Drawing helpers: colours given as red | green << 8 | blue << 16, scopes that put a painter's
// pen, font or clipping back when they end, a scope that pauses a timer, an off-screen surface
// that is copied to its target when it ends, and the height of the digits "123" in a font.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace pexora::qt {

class CPenSelect {
public:
    CPenSelect(QPainter& painter, const QPen& pen) : painter_(painter), previous_(painter.pen()) { painter.setPen(pen); }
    ~CPenSelect() { painter_.setPen(previous_); }
    CPenSelect(const CPenSelect&) = delete;
    CPenSelect& operator=(const CPenSelect&) = delete;

private:
    QPainter& painter_;
    QPen previous_;
};

class CFontSelect {
public:
    CFontSelect(QPainter& painter, const QFont& font) : painter_(painter), previous_(painter.font()) { painter.setFont(font); }
    ~CFontSelect() { painter_.setFont(previous_); }
    CFontSelect(const CFontSelect&) = delete;
    CFontSelect& operator=(const CFontSelect&) = delete;

private:
    QPainter& painter_;
    QFont previous_;
};

// Combines a rectangle or region with the clip by operation; when it ends the painter has no
// clipping at all. With a null region nothing is done, now or at the end.
class CClipSelect {
public:
    CClipSelect(QPainter& painter, const QRect& rect, Qt::ClipOperation operation) : painter_(&painter) {
        painter.setClipRect(rect, operation);
    }
    CClipSelect(QPainter& painter, const QRegion* region, Qt::ClipOperation operation)
        : painter_(region ? &painter : nullptr) {
        if (region) painter.setClipRegion(*region, operation);
    }
    ~CClipSelect() {
        if (painter_) painter_->setClipping(false);
    }
    CClipSelect(const CClipSelect&) = delete;
    CClipSelect& operator=(const CClipSelect&) = delete;

private:
    QPainter* painter_;
};

// Stops a running timer and starts it again with the same interval when it ends.
class CTimerPause {
public:
    explicit CTimerPause(QTimer& timer) : timer_(timer), interval_(timer.interval()) { timer.stop(); }
    ~CTimerPause() { timer_.start(interval_); }
    CTimerPause(const CTimerPause&) = delete;
    CTimerPause& operator=(const CTimerPause&) = delete;

private:
    QTimer& timer_;
    int interval_;
};

// Drawing that goes to a memory image first, in the target's coordinates, and is copied to the
// target at the same place when the surface ends.
class COffscreenDC {
public:
    COffscreenDC(QPainter& target, const QRect& rect);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    QPainter& GetDC() { return *painter_; }

private:
    QPainter& target_;
    QRect rect_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
};

// A colour given as red | green << 8 | blue << 16.
inline QColor ToQColor(std::uint32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

// The height in pixels of "123" in the font, measured for the device (the screen when null).
int GetDigitsTextHeight(const QFont& font, QPaintDevice* device = nullptr);

} // namespace pexora::qt
