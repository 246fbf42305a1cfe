/*
 * Asks the platform for the live keyboard state on each call, whatever key events are still
 * waiting.
 */
#include "app/qt/modifier_keys.h"

#include <QGuiApplication>

namespace pexora::qt {

bool QtModifierKeys::ShiftDown() const { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
bool QtModifierKeys::ControlDown() const { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

} // namespace pexora::qt
