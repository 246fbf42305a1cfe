/*
 * Turns listed key presses on the attached widgets into command events for one target. Load sets
 * the target and table, and Attach puts this object in front of a widget's events. A listed key is
 * first claimed at ShortcutOverride, then translated when it returns as a key press.
 */
#include "app/qt/accel_helper.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace pexora::qt {

QEvent::Type CommandEvent::type() {
    // The static registers the type once, so every later call returns the same number.
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

void CAccelHelper::Load(QWidget* target, std::span<const resources::Accelerator> table) {
    target_ = target;
    table_.clear();
    for (const auto& entry : table)
        table_.emplace_back(QKeySequence::fromString(QString::fromUtf8(entry.keys.data(), static_cast<qsizetype>(entry.keys.size())),
                                                     QKeySequence::PortableText),
                            entry.command);
}

bool CAccelHelper::Translate(const QKeyEvent& key) {
    if (!target_ || table_.empty()) return false;
    const QKeySequence pressed(key.keyCombination());
    for (const auto& [sequence, command] : table_) {
        // The first matching entry wins when a key is listed twice.
        if (sequence != pressed) continue;
        CommandEvent event(command);
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(target_, &event);
        return true;
    }
    return false;
}

void CAccelHelper::Attach(QWidget* source) {
    if (source) source->installEventFilter(this);
}

bool CAccelHelper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && Translate(*static_cast<QKeyEvent*>(event))) return true;
    // A listed key must reach this filter as a key press, not be taken as a shortcut first.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const auto& entry : table_)
            if (entry.first == pressed && target_) {
                event->accept();
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pexora::qt
