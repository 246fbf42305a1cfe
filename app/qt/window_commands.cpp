/*
 * Carries command ids to the window as CommandEvents, handled on the window's own thread whichever
 * thread calls.
 */
#include "app/qt/window_commands.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace pexora::qt {

void WindowCommands::Send(std::int32_t id) {
    const auto deliver = [this, id] {
        CommandEvent event(id);
        QCoreApplication::sendEvent(&window_, &event);
    };
    // A blocking queued call from the window's own thread would deadlock, so that thread delivers
    // directly.
    if (QThread::currentThread() == window_.thread()) deliver();
    else QMetaObject::invokeMethod(&window_, deliver, Qt::BlockingQueuedConnection);
}

// The event is on the heap because the queue takes ownership and deletes it after delivery.
void WindowCommands::Post(std::int32_t id) { QCoreApplication::postEvent(&window_, new CommandEvent(id)); }

} // namespace pexora::qt
