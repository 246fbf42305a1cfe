/*
 * Filters the application's events for a window being shown and tests it against the front step
 * only. A match takes the step off the queue and posts its action to the event loop. After the
 * action, the windows already up are tried against the next step, so a chain of steps goes on
 * without a new show event.
 */
#include "app/qt/tests/harness/modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/qt/dialog_builder.h"

namespace pexora::qt::harness {

ModalDriver::ModalDriver() { qApp->installEventFilter(this); }

ModalDriver::~ModalDriver() { qApp->removeEventFilter(this); }

ModalDriver& ModalDriver::When(Match match, Act act) {
    steps_.push_back({std::move(match), std::move(act)});
    // Only a step that becomes the front may look at the windows already up; a later one waits its
    // turn behind it.
    if (steps_.size() == 1)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && TryFront(*window)) break;
    return *this;
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) TryFront(*widget);
    }
    return QObject::eventFilter(watched, event);
}

bool ModalDriver::TryFront(QWidget& window) {
    if (steps_.empty() || !steps_.front().match(window)) return false;
    // Taken off before the action runs, so a second show event cannot match the same step again.
    Act act = std::move(steps_.front().act);
    steps_.pop_front();
    // Queued, so that it runs inside the loop that shows the window.
    QTimer::singleShot(0, &window, [this, act = std::move(act), target = QPointer<QWidget>(&window)] {
        ++run_;
        if (target) act(*target);
        // The next step's window may be up already (shown before this one's action).
        if (!steps_.empty())
            for (QWidget* other : QApplication::topLevelWidgets())
                if (other->isVisible() && TryFront(*other)) break;
    });
    return true;
}

void ClickControl(QWidget& window, int id) {
    if (auto* button = Control<QAbstractButton>(window, id)) button->click();
}

void PressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&window, key, modifiers);
}

void AnswerMessageBox(QWidget& box, QMessageBox::StandardButton button) {
    // Another kind of window, or a box without that button, is left as it is.
    if (auto* message = qobject_cast<QMessageBox*>(&box))
        if (QAbstractButton* b = message->button(button)) b->click();
}

void ClickWindow(QWidget& window) { QTest::mouseClick(&window, Qt::LeftButton, {}, window.rect().center()); }

} // namespace pexora::qt::harness
