#include "app/qt/device_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace pexora::qt {

namespace {

// Set and read on the user-interface thread only.
bool g_underWay = false;

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void EventLoopClock::sleep(std::uint32_t milliseconds) {
    // A wait inside a wait (a call that got through after all) sleeps plainly: one loop at a time.
    if (milliseconds == 0 || !OnUiThread() || g_underWay) {
        inner_.sleep(milliseconds);
        return;
    }
    const std::uint32_t started = inner_.tickCount();
    {
        struct UnderWay {
            UnderWay() { g_underWay = true; }
            ~UnderWay() { g_underWay = false; }
        } underWay;
        QEventLoop loop;
        // A precise timer: a coarse one may end the wait early, and the device would be asked
        // again before its pause between polls.
        QTimer::singleShot(static_cast<int>(milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        // Input stays queued for after the wait: no click may start a device operation inside it.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A loop that ended early (the program quitting) still leaves the pause its full length.
    if (const std::uint32_t spent = inner_.tickCount() - started; spent < milliseconds) inner_.sleep(milliseconds - spent);
}

bool DeviceWaitUnderWay() { return OnUiThread() && g_underWay; }

} // namespace pexora::qt
