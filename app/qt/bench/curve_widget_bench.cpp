// One drag step of the tone-curve control as the user sees it: a mouse move reaches the widget,
// the model moves the point, solves and samples the spline, composes the channel with its levels
// and builds the scene, and the window repaints through its off-screen surface. Off screen, with
// the style and font the tests pin.
#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include "app/qt/curve/curve_ctrl.h"

namespace {

using namespace pexora;

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A curve of five inner points on the master channel with levels and a gamma, its fourth point
// held with the mouse; each step moves it by a pixel and repaints.
void BM_CurveWidgetDragStep(benchmark::State& state) {
    QWidget host;
    host.resize(280, 280);
    auto* curve = new qt::CCurveCtrl;
    curve->Create(QRect(8, 8, 256, 256), host, 9113);
    core::CCorrectParam record;
    record.levels[core::kMaster] = {12, 240, 4, 250, 140};
    curve->SetLevels(record.levels);
    host.show();
    QApplication::processEvents();

    const qt::CurveModel& model = curve->Model();
    for (auto [x, y] : {std::pair{40, 30}, {80, 90}, {120, 140}, {170, 180}, {210, 230}}) {
        const qt::PixelPoint display = model.DisplayOf(core::kMaster, {x, y});
        const qt::PixelPoint at = model.PixelOf(display.x, display.y);
        sendMouse(*curve, QEvent::MouseButtonPress, {at.x, at.y}, Qt::LeftButton);
        sendMouse(*curve, QEvent::MouseButtonRelease, {at.x, at.y}, Qt::NoButton);
    }
    const qt::PixelPoint held = model.PixelOf(model.DisplayOf(core::kMaster, model.Points(core::kMaster)[4]).x, 120);
    sendMouse(*curve, QEvent::MouseButtonPress, {held.x, held.y}, Qt::LeftButton);
    if (model.DragIndex() != 4) state.SkipWithError("the press did not take the point");

    int step = 0;
    for (auto _ : state) {
        sendMouse(*curve, QEvent::MouseMove, {held.x + (step & 1), held.y + step % 7}, Qt::LeftButton);
        curve->repaint();
        ++step;
    }
    if (model.PointRemoved()) state.SkipWithError("the point fell out of the curve");
    sendMouse(*curve, QEvent::MouseButtonRelease, {held.x, held.y}, Qt::NoButton);
}
BENCHMARK(BM_CurveWidgetDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
