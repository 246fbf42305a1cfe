// Time of one render generation of the correction page over a full-size preview of a frame of
// the simulated film: a hue, saturation and selective-colour edit handed to the page until the
// after view shows it (the image worker's render, its delivery and the palettes' refresh), and
// the engine's call alone on the same image. Reports only, never a test.
//   QT_QPA_PLATFORM=offscreen correct_render_bench
#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/main/pages/correct_page.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;

struct Scene {
    qt::testing::SimulatedFilm film;
    std::unique_ptr<app::CPQCorrectPage> page;
    bool ready = false;

    Scene() {
        if (!film.Connected() || !film.IndexScan() || !film.Preview(1)) return;
        film.Store().SetCurrentFrame(qt::testing::SimulatedFilm::kFormat, 1);
        page = std::make_unique<app::CPQCorrectPage>(film.Context(), nullptr, nullptr);
        page->resize(900, 600);
        page->show();
        page->Reload();
        ready = page->BeforeImage() != nullptr;
    }
    void Edit(int step) {
        core::CFrameStore& store = film.Store();
        core::CCorrectParam& working = *store.CheckOutCorrection();
        working.hue = step % 2 ? 25 : -25;
        working.saturation = 30;
        working.selectiveColor[core::kRangeRed] = {-20, 10, 0, 5};
        store.MarkCorrectionChanged(core::changer::kHslPalette, false);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_RenderGeneration(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the simulated film gave no preview");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const std::uint64_t shown = scene.page->RendersShown();
        scene.Edit(++step);
        scene.page->CorrectionEdited(core::changer::kHslPalette);
        while (scene.page->RendersShown() == shown) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const core::BitmapSize size = scene.page->BeforeImage()->GetSize();
    state.counters["pixels"] = static_cast<double>(size.cx) * size.cy;
}
BENCHMARK(BM_RenderGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineAlone(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the simulated film gave no preview");
        return;
    }
    scene.Edit(1);
    const core::CCorrectParam settings = *scene.film.Store().GetWorkingCorrection(qt::testing::SimulatedFilm::kFormat, -1);
    const core::CDibBitmap& before = *scene.page->BeforeImage();
    core::CDibBitmap after(&before);
    for (auto _ : state) core::ApplyCorrectionToDib(true, 8, &before, &after, 128, settings);
}
BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TheScene().page.reset();
    benchmark::Shutdown();
    return 0;
}
