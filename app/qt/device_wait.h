// The user-interface thread's waits for the device. The core waits through its clock's sleep;
// the programs give it this clock, whose sleep on the user-interface thread runs a local event
// loop without user input until the time is up, so the windows keep painting. Any other thread
// sleeps as before.
//
// While such a wait is under way the windows' timers and the user driver's steps, which would
// reach the scanner or the frame store, or start a device operation, from inside the wait, hold
// back: they ask DeviceWaitUnderWay() and skip their turn.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pexora::qt {

class EventLoopClock final : public platform::Clock {
public:
    explicit EventLoopClock(platform::Clock& inner) : inner_(inner) {}
    std::uint32_t tickCount() override { return inner_.tickCount(); }
    void sleep(std::uint32_t milliseconds) override;
    platform::DateTime now() override { return inner_.now(); }

private:
    platform::Clock& inner_;
};

// True on the user-interface thread while an EventLoopClock's sleep runs its loop.
bool DeviceWaitUnderWay();

} // namespace pexora::qt
