// A clock that counts the time slept on the user-interface thread. Over a manual clock no real
// time passes, so a wait there shows only as a sleep, which the user would see as a frozen window.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace pexora::qt::harness {

class UiThreadSleeps final : public platform::Clock {
public:
    explicit UiThreadSleeps(platform::Clock& inner) : inner_(inner) {}
    std::uint32_t tickCount() override { return inner_.tickCount(); }
    void sleep(std::uint32_t milliseconds) override {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) slept += milliseconds;
        inner_.sleep(milliseconds);
    }
    platform::DateTime now() override { return inner_.now(); }
    std::atomic<std::uint64_t> slept{0};

private:
    platform::Clock& inner_;
};

} // namespace pexora::qt::harness
