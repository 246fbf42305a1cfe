// The main window's internal commands (32768-32803) as Qt events: a poster queues a CommandEvent
// for the window's thread, a sender has it handled before it goes on. The window handles
// CommandEvent in its event(); keyboard accelerators deliver the same event (accel_helper.h).
#pragma once

#include <QObject>

#include "app/core/frames/main_window_commands.h"
#include "app/qt/accel_helper.h"

namespace pexora::qt {

// The window must outlive every worker that posts or sends to it.
class WindowCommands final : public core::MainWindowCommands {
public:
    explicit WindowCommands(QObject& window) : window_(window) {}
    // On the window's thread the command is handled at once. From another thread the caller
    // waits until the window's thread has handled it, so only a worker that must wait for the
    // answer sends; the window's thread must never be waiting for that worker meanwhile.
    void Send(std::int32_t id) override;
    // Queued for the window's thread; from any thread.
    void Post(std::int32_t id) override;

private:
    QObject& window_;
};

} // namespace pexora::qt
