// The splash and the about box: the minimum display time on the injectable clock, the picture
// and the message as they are painted, and the waits run with the event loop going (the latency
// probe's worst gap stays small), ended early by a click.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/qt/dialog_builder.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/modal_driver.h"

namespace pexora::qt {
namespace {

constexpr qint64 kWorstGap = 250;   // milliseconds the user-interface thread may go without events

TEST(SplashTiming, WhatIsLeftOfTheMinimum) {
    struct Case {
        const char* what;
        std::uint32_t minimum;
        std::optional<std::uint32_t> shown;
        std::uint32_t now;
        bool clicked;
        std::uint32_t remaining;
    };
    const Case cases[] = {
        {"destroyed 700 ms after it was shown", 2500, 0, 700, false, 1800},
        {"the minimum has passed", 2500, 100, 2700, false, 0},
        {"clicked", 2500, 0, 700, true, 0},
        {"never shown", 2500, std::nullopt, 700, false, 0},
        {"no minimum", 0, 0, 0, false, 0},
        {"the tick count wrapped", 25000, 0xFFFFFF00u, 0x100, false, 25000 - 0x200},
    };
    for (const Case& c : cases) {
        SplashTiming timing(c.minimum);
        if (c.shown) timing.Shown(*c.shown);
        if (c.clicked) timing.Clicked();
        EXPECT_EQ(timing.Remaining(c.now), c.remaining) << c.what;
    }
}

class SplashTest : public ::testing::Test {
protected:
    platform::ManualClock clock{1000};
};

TEST_F(SplashTest, TheSplashIsThePictureInTheMiddleWithItsMessageWhiteAndRightAligned) {
    CSplashDialog splash(clock, kStartupSplashMilliseconds, QString::fromUtf8("セットアップ中です"));
    splash.ShowNow();
    const QSize picture = DialogUnitsToPixels({0, 0, 295, 151}).size();
    EXPECT_EQ(splash.size(), picture);
    EXPECT_EQ(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(FindControl(splash, kSplashOk)->isVisible());

    const QImage shot = splash.grab().toImage();
    const QRect message = FindControl(splash, kSplashMessage)->geometry();
    int left = message.right(), right = message.left();
    for (int y = message.top(); y <= message.bottom(); ++y)
        for (int x = message.left(); x <= message.right(); ++x)
            if (shot.pixelColor(x, y).lightness() > 240) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right, message.right() - 8) << "the message ends at the rectangle's right edge";
    EXPECT_GT(left, message.left() + message.width() / 3) << "and starts well inside it";

    // The about box shows the picture alone.
    CSplashDialog about(clock, kAboutBoxMilliseconds, QString());
    about.show();
    const QImage bare = about.grab().toImage();
    for (int y = message.top(); y <= message.bottom(); ++y)
        for (int x = message.left(); x <= message.right(); ++x)
            ASSERT_LT(bare.pixelColor(x, y).lightness(), 200) << x << "," << y;
}

TEST_F(SplashTest, ItsDestructionWaitsTheRestOfItsMinimumUnlessItWasClicked) {
    CSplashDialog splash(clock, kStartupSplashMilliseconds, "");
    splash.ShowNow();
    clock.advance(700);
    EXPECT_EQ(splash.Remaining(), 1800u);
    QTest::mouseClick(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.Timing().ClosedByClick());
    EXPECT_EQ(splash.Remaining(), 0u);
    EXPECT_FALSE(splash.isVisible()) << "a click closes it at once";
}

// A real wait: the splash stays until its minimum, the event loop runs meanwhile, and a click
// ends the wait.
TEST(SplashWait, DismissWaitsWithTheEventLoopRunningAndAClickEndsIt) {
    platform::RealClock& clock = platform::realClock();
    harness::LatencyProbe probe;
    {
        CSplashDialog splash(clock, 400, "");
        QElapsedTimer waited;
        waited.start();
        splash.ShowNow();
        probe.Start();
        splash.Dismiss();
        probe.Stop();
        EXPECT_GE(waited.elapsed(), 399);   // the whole minimum (to the millisecond of the tick count)
        EXPECT_FALSE(splash.isVisible());
        EXPECT_LT(probe.WorstGap(), kWorstGap);
        std::printf("[ figure ] splash wait: worst gap %lld ms over %d ticks\n", probe.WorstGap(), probe.Ticks());
    }
    CSplashDialog splash(clock, 5000, "");
    splash.ShowNow();
    QTimer::singleShot(100, &splash, [&] { QTest::mouseClick(&splash, Qt::LeftButton); });
    QElapsedTimer waited;
    waited.start();
    splash.Dismiss();
    EXPECT_LT(waited.elapsed(), 2000);
}

// The about box over its owner: a click closes it at once; Enter, Escape and the close command
// close it only once its minimum has passed, the event loop running meanwhile.
TEST(AboutBox, ClosesOnAClickAtOnceAndOnEnterEscapeOrCloseAfterItsMinimum) {
    enum class Way { Click, Enter, Escape, Close };
    const struct {
        Way way;
        bool waits;
    } cases[] = {{Way::Click, false}, {Way::Enter, true}, {Way::Escape, true}, {Way::Close, true}};
    QWidget owner;
    owner.show();
    for (const auto& c : cases) {
        platform::ManualClock clock(5000);
        CSplashDialog about(clock, kAboutBoxMilliseconds, QString(), &owner);
        constexpr std::uint32_t kLeft = 300;   // of the 25 s when the user acts
        QElapsedTimer acted;
        bool visibleAfterAct = false, modal = false;
        harness::LatencyProbe probe;
        harness::ModalDriver driver;
        driver.When(harness::ModalDriver::Is<CSplashDialog>(), [&](QWidget& box) {
            modal = QApplication::activeModalWidget() == &box;
            clock.advance(kAboutBoxMilliseconds - kLeft);
            acted.start();
            probe.Start();
            switch (c.way) {
            case Way::Click: harness::ClickWindow(box); break;
            case Way::Enter: harness::PressKey(box, Qt::Key_Return); break;
            case Way::Escape: harness::PressKey(box, Qt::Key_Escape); break;
            case Way::Close: box.close(); break;
            }
            visibleAfterAct = box.isVisible();
        });
        bool gaveUp = false;   // a box that never closes fails the case instead of hanging
        QTimer::singleShot(5000, &about, [&] {
            gaveUp = true;
            about.hide();
        });
        about.exec();
        probe.Stop();
        EXPECT_FALSE(gaveUp) << static_cast<int>(c.way);
        const qint64 closedAfter = acted.elapsed();
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(modal);
        EXPECT_EQ(visibleAfterAct, c.waits) << static_cast<int>(c.way);
        if (c.waits) {
            EXPECT_GE(closedAfter, kLeft - 20) << static_cast<int>(c.way);
            EXPECT_LT(probe.WorstGap(), kWorstGap);
            std::printf("[ figure ] about box wait: worst gap %lld ms\n", probe.WorstGap());
        } else {
            EXPECT_LT(closedAfter, 200);
        }
    }
}

} // namespace
} // namespace pexora::qt
