/*
 * Turns Qt keys, scroll-bar actions and cursor choices into the terms the control models use and
 * back, and runs a nested event loop that holds a control in a private mode. While that loop runs,
 * a filter on the whole application sees key presses before their receivers, offers the known ones
 * to the caller's callback and stops the event loop once the model's loop no longer wants to
 * continue.
 */
#include "app/qt/control_input.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "app/qt/resource_images.h"

namespace pexora::qt {

int VirtualKeyOf(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ui::kKeyReturn;
    case Qt::Key_Escape: return ui::kKeyEscape;
    case Qt::Key_Shift: return ui::kKeyShift;
    case Qt::Key_Control: return ui::kKeyControl;
    default: return 0;
    }
}

std::optional<ui::ScrollAction> ScrollActionOf(int sliderAction) {
    switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepAdd: return ui::ScrollAction::LineForward;
    case QAbstractSlider::SliderSingleStepSub: return ui::ScrollAction::LineBack;
    case QAbstractSlider::SliderPageStepAdd: return ui::ScrollAction::PageForward;
    case QAbstractSlider::SliderPageStepSub: return ui::ScrollAction::PageBack;
    case QAbstractSlider::SliderToMinimum: return ui::ScrollAction::Start;
    case QAbstractSlider::SliderToMaximum: return ui::ScrollAction::End;
    case QAbstractSlider::SliderMove: return ui::ScrollAction::ThumbTrack;
    default: return std::nullopt;
    }
}

void ApplyCursor(QWidget& widget, const ui::CursorChoice& cursor) {
    using ui::CursorShape;
    switch (cursor.shape) {
    case CursorShape::Default: widget.unsetCursor(); return;
    case CursorShape::Arrow: widget.setCursor(Qt::ArrowCursor); return;
    case CursorShape::SizeAll: widget.setCursor(Qt::SizeAllCursor); return;
    // Qt's F diagonal runs from top-left to bottom-right, its B diagonal from top-right to
    // bottom-left.
    case CursorShape::SizeNWSE: widget.setCursor(Qt::SizeFDiagCursor); return;
    case CursorShape::SizeNESW: widget.setCursor(Qt::SizeBDiagCursor); return;
    case CursorShape::SizeNS: widget.setCursor(Qt::SizeVerCursor); return;
    case CursorShape::SizeWE: widget.setCursor(Qt::SizeHorCursor); return;
    case CursorShape::Resource: widget.setCursor(LoadCursor(cursor.resourceId)); return;
    }
}

namespace {

class ModalKeyFilter final : public QObject {
public:
    ModalKeyFilter(QWidget& control, ui::PrivateModalLoop& loop, const std::function<bool(int)>& onKey,
                   QEventLoop& events)
        : control_(&control), loop_(loop), onKey_(onKey), events_(events) {}
    bool ControlAlive() const { return !control_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !ControlAlive()) return QObject::eventFilter(watched, event);
        const int key = VirtualKeyOf(static_cast<QKeyEvent&>(*event));
        // The zero test comes first, so onKey_ hears only of keys that VirtualKeyOf knows; a key
        // it does not use travels on to its receiver.
        if (key == 0 || !onKey_(key)) return false;
        // The callback may just have ended the model's loop; quit lets exec return, and the key
        // that did it stays swallowed.
        if (!loop_.Continue()) events_.quit();
        return true;
    }

private:
    QPointer<QWidget> control_;   // the loop belongs to the control
    ui::PrivateModalLoop& loop_;
    const std::function<bool(int)>& onKey_;
    QEventLoop& events_;
};

} // namespace

int RunPrivateModalLoop(QWidget& control, ui::PrivateModalLoop& loop, const std::function<bool(int key)>& onKey) {
    QEventLoop events;
    // Once the control is gone the filter passes every key by, so without this connection nothing
    // here would end exec.
    QObject::connect(&control, &QObject::destroyed, &events, &QEventLoop::quit);
    ModalKeyFilter filter(control, loop, onKey, events);
    loop.Begin();
    qApp->installEventFilter(&filter);
    events.exec();
    qApp->removeEventFilter(&filter);
    // The loop may have died with the control during exec, so its result is read only after the
    // filter's guarded pointer shows the control alive.
    return filter.ControlAlive() ? loop.Result() : 0;
}

} // namespace pexora::qt
