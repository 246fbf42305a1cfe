/*
 * Moves calls between threads through Qt's event queues.
 */
#include "app/qt/worker_call.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace pexora::qt {

PostCall PostTo(QObject& receiver) {
    return [&receiver](std::function<void()> call) {
        QMetaObject::invokeMethod(&receiver, std::move(call), Qt::QueuedConnection);
    };
}

void RunOnWorker(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so a worker that finishes before exec() begins still ends the loop: the quit
        // waits until the loop handles events.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

} // namespace pexora::qt
