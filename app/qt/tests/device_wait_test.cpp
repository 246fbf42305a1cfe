// A wait for the device on the user-interface thread: an event loop that serves the windows for
// the whole pause, in which the user driver plays no step.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <variant>

#include "app/qt/device_wait.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/user_driver/user_driver.h"

namespace pexora::qt {
namespace {

TEST(DeviceWait, TheWindowIsServedForTheWholePauseAndThePlayedUserActsOnlyAfterIt) {
    QWidget window;
    auto* button = new QPushButton("OK", &window);
    SetControlId(*button, 7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0, clicksInsideTheWait = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        if (DeviceWaitUnderWay()) ++clicksInsideTheWait;
    });
    auto steps = std::get<std::vector<user::Step>>(user::ParseScript("click 7\n"));
    user::UserDriver driver(std::move(steps), {}, {});

    EventLoopClock clock(platform::realClock());
    harness::LatencyProbe probe;
    driver.Start();   // its click is due at once, inside the wait
    probe.Start();
    QElapsedTimer took;
    took.start();
    clock.sleep(600);
    const qint64 elapsed = took.elapsed();
    probe.Stop();
    EXPECT_GE(elapsed, 600);
    EXPECT_LT(probe.WorstGap(), 250);
    EXPECT_GT(probe.Ticks(), 20);
    EXPECT_EQ(clicks, 0) << "the driver acted inside the wait";
    EXPECT_FALSE(DeviceWaitUnderWay());

    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Finished(); }, 3000));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicksInsideTheWait, 0);
    EXPECT_FALSE(driver.Failed());
}

} // namespace
} // namespace pexora::qt
