// The tone controls as widgets off screen: the tone curve's square window, an inner point dragged
// with the mouse onto its neighbour and back, its read-outs, cursors and notices; the histogram's
// painted bars, line and frame at chosen pixels and its level read-out; the level slider dragged
// with the mouse and painted.
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/histogram/histogram_ctrl.h"
#include "app/qt/level_slider/level_slider.h"
#include "app/qt/tests/notification_log.h"

namespace pexora::qt {
namespace {

using testing::NotificationLog;

QImage picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int countColour(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour) ++n;
    return n;
}

void showHost(QWidget& host, QSize size) {
    host.resize(size);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
}

// Tone curve ------------------------------------------------------------------------------------

constexpr int kCurveId = 9113;

TEST(CurveCtrl, IsSquareWithAnInteriorThatIsAMultipleOfEight) {
    NotificationLog host;
    CCurveCtrl curve;
    curve.Create(QRect(5, 6, 203, 40), host, kCurveId);
    EXPECT_EQ(curve.geometry(), QRect(5, 6, 202, 202));
    // Placed at once, before the window is shown (a marker set now lands on the curve).
    EXPECT_EQ(curve.Model().PixelOf(255, 255), (PixelPoint{201, 1}));
    showHost(host, {400, 400});
    curve.resize(300, 180);
    EXPECT_EQ(curve.size(), QSize(180, 180));
}

TEST(CurveCtrl, CursorFollowsTheMode) {
    CCurveCtrl curve;
    EXPECT_EQ(curve.cursor().shape(), Qt::CrossCursor);
    curve.SetMode(kCurveFreehand);
    EXPECT_EQ(curve.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(curve.cursor().pixmap().size(), QSize(32, 32));   // our cursor 2231
    curve.SetMode(kCurveDisplayOnly);
    EXPECT_EQ(curve.cursor().shape(), Qt::ArrowCursor);
}

// The red curve on a control 258 pixels square: level v at pixel 1 + 256 v / 255 across and
// 257 - 256 v / 255 down.
class CurveDrag : public ::testing::Test {
protected:
    NotificationLog host;
    CCurveCtrl* curve = new CCurveCtrl;
    QLabel* in = new QLabel(&host);
    QLabel* out = new QLabel(&host);
    const QColor red{192, 0, 0};

    void SetUp() override {
        showHost(host, {300, 300});
        curve->Create(QRect(0, 0, 256, 256), host, kCurveId);
        curve->SetChannel(core::kRed);
        curve->SetReadouts(in, out);
        ASSERT_EQ(curve->size(), QSize(258, 258));
    }
    QPoint pixelOf(CurvePointXY p) const {
        const PixelPoint at = curve->Model().PixelOf(p.x, p.y);
        return {at.x, at.y};
    }
    const std::vector<CurvePointXY>& points() const { return curve->Model().Points(core::kRed); }
    // The 5 x 5 square of a point is painted in full.
    bool squareShown(CurvePointXY p) {
        const QPoint at = pixelOf(p);
        return countColour(picture(*curve), QRect(at.x() - 2, at.y() - 2, 5, 5), red) == 25;
    }
};

TEST_F(CurveDrag, AnInnerPointDraggedOntoItsNeighbourDisappearsAndComesBackAtAFreePlace) {
    // Two clicks on the straight line add two inner points.
    QTest::mouseClick(curve, Qt::LeftButton, {}, QPoint(65, 157));
    QTest::mouseClick(curve, Qt::LeftButton, {}, QPoint(129, 129));
    ASSERT_EQ(points().size(), 4u);
    const CurvePointXY left = points()[1], dragged = points()[2];
    EXPECT_TRUE(squareShown(left));
    EXPECT_TRUE(squareShown(dragged));
    host.Clear();

    // Onto the left neighbour: the point is taken out, its square and the read-outs go.
    QTest::mousePress(curve, Qt::LeftButton, {}, pixelOf(dragged));
    EXPECT_EQ(in->text(), "");
    QTest::mouseMove(curve, pixelOf(dragged) + QPoint(0, 10));
    EXPECT_EQ(in->text().toInt(), points()[2].x);   // the point follows the mouse
    QTest::mouseMove(curve, pixelOf(left));
    EXPECT_EQ(points().size(), 3u);
    EXPECT_TRUE(curve->Model().PointRemoved());
    EXPECT_FALSE(squareShown(dragged));
    EXPECT_TRUE(squareShown(left));
    EXPECT_EQ(in->text(), "");
    EXPECT_EQ(out->text(), "");

    // Still held: dragged to a free place, it comes back there.
    QTest::mouseMove(curve, QPoint(180, 100));
    ASSERT_EQ(points().size(), 4u);
    EXPECT_FALSE(curve->Model().PointRemoved());
    const CurvePointXY back = points()[2];
    EXPECT_EQ(back.x, curve->Model().ValueX(180));
    EXPECT_TRUE(squareShown(back));
    EXPECT_EQ(in->text().toInt(), back.x);
    EXPECT_EQ(out->text().toInt(), back.y);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, QPoint(180, 100));

    EXPECT_EQ(host.Codes(kCurveId), (std::vector<int>{1026, 1026, 1026, 1026, 1025}));
    EXPECT_EQ(curve->Model().CurveTables()[core::kRed], CurveTableFromPoints(points()));
}

TEST_F(CurveDrag, TheBlackEndDragsTheLevelsAndTellsTheParent) {
    QTest::mousePress(curve, Qt::LeftButton, {}, QPoint(2, 256));
    QTest::mouseMove(curve, pixelOf({40, 20}));
    QTest::mouseRelease(curve, Qt::LeftButton, {}, pixelOf({40, 20}));
    EXPECT_EQ(curve->Model().Levels()[core::kRed].inputBlack, curve->Model().ValueX(pixelOf({40, 20}).x()));
    EXPECT_EQ(curve->Model().Levels()[core::kRed].outputBlack, curve->Model().ValueY(pixelOf({40, 20}).y()));
    EXPECT_EQ(host.Codes(kCurveId), (std::vector<int>{1027, 1028, 1025}));
}

// Histogram -------------------------------------------------------------------------------------

constexpr int kHistogramId = 2143;

// A control 258 x 52: the interior is x 1..257 and y 1..51, 50 high; bin b fills x from
// 1 + 256 b / 255 to before 1 + 256 (b + 1) / 255 (bins 10, 20, 128 and 200 are the columns
// x = 11, 21, 129 and 201). 12800 counts make a peak of 100.
class HistogramPaint : public ::testing::Test {
protected:
    NotificationLog host;
    CHistogramCtrl* histogram = new CHistogramCtrl;
    HistogramBins bins{};
    const QColor blue{0, 0, 192};
    QColor face;

    void SetUp() override {
        showHost(host, {300, 100});
        histogram->Create(QRect(0, 0, 258, 52), host, kHistogramId);
        histogram->SetColor(0xC00000);
        histogram->SetBins(&bins);
        face = histogram->palette().color(QPalette::Button);
        bins[10] = 50;
        bins[20] = 30;
        bins[200] = 12720;
    }
    int barTop(const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == blue) return y;
        return -1;
    }
};

TEST_F(HistogramPaint, BarsScaleToTheTotalOrToTheFixedDivisor) {
    struct Case {
        const char* what;
        int fixedScale, divisor;
        int top10, top20, top200;   // the first row of each bar
    };
    const Case cases[] = {
        // peak 100: 50 -> 25 rows, 30 -> 15, 12720 -> far over the top, which clips it (the
        // frame's top row included)
        {"peak sum / 128", 0, 50, 26, 36, 0},
        // count / 3, at most the interior's height
        {"fixed scale", 1, 3, 35, 41, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        histogram->SetFixedScale(c.fixedScale);
        histogram->SetScaleDivisor(c.divisor);
        const QImage image = picture(*histogram);
        EXPECT_EQ(barTop(image, 11), c.top10);
        EXPECT_EQ(barTop(image, 21), c.top20);
        EXPECT_EQ(barTop(image, 201), c.top200);
        EXPECT_EQ(image.pixelColor(11, 50), blue);
        EXPECT_EQ(image.pixelColor(11, c.top10 - 1), face);
        EXPECT_EQ(image.pixelColor(150, 30), face);       // an empty bin
        EXPECT_EQ(image.pixelColor(0, 30), QColor(Qt::black));    // the frame
        EXPECT_EQ(image.pixelColor(11, 51), QColor(Qt::black));
        EXPECT_EQ(countColour(image, image.rect(), blue), (51 - c.top10) + (51 - c.top20) + (51 - c.top200));
    }
}

TEST_F(HistogramPaint, OneColourDrawsOneBarClippedAtTheTopAndNoCountsOnlyTheFrame) {
    bins.fill(0);
    bins[128] = 100000;
    QImage image = picture(*histogram);
    EXPECT_EQ(countColour(image, image.rect(), blue), 51);   // column 129 from the top row down
    EXPECT_EQ(barTop(image, 129), 0);
    EXPECT_EQ(image.pixelColor(128, 10), face);
    EXPECT_EQ(image.pixelColor(130, 10), face);

    bins.fill(0);
    image = picture(*histogram);
    const QRect interior(1, 1, 256, 50);
    EXPECT_EQ(countColour(image, image.rect(), QColor(Qt::black)), 2 * 258 + 2 * 50);
    EXPECT_EQ(countColour(image, interior, blue), 0);
    histogram->SetBins(nullptr);
    EXPECT_EQ(countColour(picture(*histogram), image.rect(), QColor(Qt::black)), 2 * 258 + 2 * 50);
}

TEST_F(HistogramPaint, LineRunsThroughTheTopOfEachBin) {
    QImage image(258, 52, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    histogram->Draw(painter, false);
    painter.end();
    EXPECT_EQ(image.pixelColor(11, 26), blue);
    EXPECT_EQ(image.pixelColor(21, 36), blue);
    EXPECT_EQ(image.pixelColor(150, 51), blue);   // empty bins lie on the bottom
    EXPECT_EQ(image.pixelColor(150, 30), face);   // the line mode fills the interior first
}

TEST_F(HistogramPaint, ReadoutShowsTheLevelAtBothEndsAndEmptiesWhenTheMouseLeaves) {
    auto* readout = new QLabel(&host);
    histogram->SetReadout(readout);
    const struct {
        int x;
        const char* shown;
    } moves[] = {{1, "0"}, {129, "128"}, {257, "255"}, {0, ""}, {100, "99"}};
    for (const auto& m : moves) {
        QTest::mouseMove(histogram, QPoint(m.x, 20));
        EXPECT_EQ(readout->text(), m.shown) << m.x;
    }
    QTest::mouseMove(&host, QPoint(280, 80));   // off the control
    EXPECT_EQ(readout->text(), "");
}

// Level slider ----------------------------------------------------------------------------------

TEST(LevelSliderCtrl, DraggingTheBlackHandlePastTheWhiteStopsTwoBelowAndTellsEveryStepThenTheRelease) {
    NotificationLog host;
    showHost(host, {300, 40});
    auto* slider = new CLevelSlider;
    slider->Create(QRect(10, 10, 268, 7), host, 2189);
    slider->SetRange(0, 255, 0, 200, 100);
    slider->SetIcons(4006, 4020, 4077);
    EXPECT_EQ(picture(*slider).pixelColor(0, 6), QColor(Qt::black));   // the black handle at 0

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(6, 3));
    QTest::mouseMove(slider, QPoint(100, 3));
    QTest::mouseMove(slider, QPoint(262, 3));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(262, 3));
    EXPECT_EQ(slider->Values().Low(), 198);
    EXPECT_EQ(slider->Values().Middle(), 200);
    EXPECT_EQ(host.Codes(2189), (std::vector<int>{1025, 1025, 1026}));
    for (const Notification& n : host.received) EXPECT_EQ(n.value, kHandleLow);

    const QImage image = picture(*slider);
    EXPECT_NE(image.pixelColor(0, 6), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(slider->Model().HandleRect(kHandleLow).left, 6), QColor(Qt::black));
}

} // namespace
} // namespace pexora::qt
