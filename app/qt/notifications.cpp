/*
 * Delivers a control's notice to its parent synchronously, so the parent's changes are already in
 * the event when sendEvent returns and can be handed back to the control.
 */
#include "app/qt/notifications.h"

#include <QCoreApplication>

#include "app/qt/dialog_builder.h"

namespace pexora::qt {

QEvent::Type NotifyEvent::type() {
    // Registered on the first call and kept, so every event carries the same type.
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

Notification NotifyParent(QWidget& control, int code, std::int32_t value, const core::Rect& rect) {
    NotifyEvent event(control, {ControlId(control), code, value, rect, true});
    if (QWidget* parent = control.parentWidget()) QCoreApplication::sendEvent(parent, &event);
    return event.notification();
}

void NotifyParentValue(QWidget& control, int code, std::int32_t value) { NotifyParent(control, code, value); }

void NotifyParent(QWidget& control, const ui::ControlNotice& notice) {
    const auto* rect = std::get_if<core::Rect>(&notice.payload);
    const Notification answer = NotifyParent(control, notice.code, notice.value, rect ? *rect : core::Rect{});
    // Other payloads and a null flag pointer are skipped; without a parent the flag is set to
    // true.
    if (const auto* flag = std::get_if<ui::AcceptFlag*>(&notice.payload); flag && *flag) (*flag)->accepted = answer.accept;
}

} // namespace pexora::qt
