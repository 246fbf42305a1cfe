// One drag step of the tone-curve control's model: a point moves, the spline is solved and
// sampled, the channel is composed with its levels (gamma through pow), and the scene the view
// paints is built. The view's own painting comes on top of this.
#include <benchmark/benchmark.h>

#include "app/qt/curve/curve_model.h"

namespace {

using namespace pexora;

qt::CurveModel draggingModel() {
    qt::CurveModel model;
    model.SetClientSize(258, 258);
    std::array<core::LevelsSetting, 4> levels{};
    levels[core::kMaster] = {12, 240, 4, 250, 140};
    model.SetLevels(levels);
    for (auto [x, y] : {std::pair{40, 30}, {80, 90}, {120, 140}, {170, 180}, {210, 230}}) model.AddOrReplacePoint(x, y);
    const qt::PixelPoint at = model.PixelOf(model.DisplayOf(core::kMaster, model.Points(core::kMaster)[3]).x, 0);
    model.MouseDown(at.x, at.y - 100);
    return model;
}

// Moves the dragged point back and forth by a pixel; with `paint`, also builds the scene.
void dragSteps(benchmark::State& state, bool paint) {
    qt::CurveModel model = draggingModel();
    const qt::PixelPoint centre = model.PixelOf(model.DisplayOf(core::kMaster, model.Points(core::kMaster)[3]).x, 150);
    if (model.DragIndex() != 3) state.SkipWithError("the drag did not take the point");
    int step = 0;
    for (auto _ : state) {
        model.MouseMove(centre.x + (step & 1), centre.y + (step % 7));
        ++step;
        benchmark::DoNotOptimize(model.ToneTable());
        if (paint) {
            qt::CurveScene scene = model.Scene();
            benchmark::DoNotOptimize(scene);
        }
    }
}

void BM_CurveDragStep(benchmark::State& state) { dragSteps(state, false); }
BENCHMARK(BM_CurveDragStep);

void BM_CurveDragStepWithScene(benchmark::State& state) { dragSteps(state, true); }
BENCHMARK(BM_CurveDragStepWithScene);

} // namespace

BENCHMARK_MAIN();
