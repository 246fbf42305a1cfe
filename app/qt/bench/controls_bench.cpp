// The gallery and the image view painting on the off-screen platform, over a film in the
// simulated scanner (index scan and preview made by the core): a whole paint of 40 thumbnails
// read through the frame store as the index page reads them, a row scrolled and the rows it
// uncovers painted, a full-size preview zoomed a step with its paint, and one beat of the
// selection's outline over a zoomed preview.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;
using qt::testing::SimulatedFilm;

SimulatedFilm* gFilm = nullptr;

// Forty label-only items whose thumbnails the frame store reads, as on the index page.
std::unique_ptr<qt::CGalleryCtrl> IndexGallery(int width, int height) {
    auto gallery = std::make_unique<qt::CGalleryCtrl>(nullptr, 2160);
    gallery->resize(width, height);
    ui::GalleryModel& model = gallery->Model();
    gFilm->SupplyThumbnails(model);
    model.SetMultiSelect(true);
    model.SetCellRect({0, 0, 120, 120});
    model.SetLabelInside(false);
    model.SetLabelPosition(1);
    for (int i = 0; i < 40; ++i) model.AddItem(std::to_string(i + 1), false);
    gallery->show();
    model.RecalcLayout(true);
    QApplication::processEvents();
    return gallery;
}

std::unique_ptr<qt::CImageCtrl> PreviewView() {
    auto preview = std::make_unique<core::CDibBitmap>();
    gFilm->Store().LoadPreviewBitmap(SimulatedFilm::kFormat, 0, *preview);
    auto view = std::make_unique<qt::CImageCtrl>(nullptr, 2356, true);
    view->resize(800, 600);
    view->show();
    ui::ImageViewModel& model = view->Model();
    model.SetImage(std::move(preview));
    model.SetZoomMode(ui::ZoomMode::Zoomed, true);
    QApplication::processEvents();
    return view;
}

void BM_GalleryPaint40Thumbnails(benchmark::State& state) {
    const auto gallery = IndexGallery(8 * 120, 5 * 120);   // every cell shows
    for (auto _ : state) gallery->viewport()->repaint();
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_GalleryPaint40Thumbnails)->Unit(benchmark::kMillisecond);

void BM_GalleryScrollARow(benchmark::State& state) {
    const auto gallery = IndexGallery(420, 300);   // 3 columns, 14 rows
    ui::GalleryModel& model = gallery->Model();
    for (auto _ : state) {
        if (model.ScrollPosition() == model.ScrollLimit()) model.ScrollToItem(0);
        else model.ScrollLine(-1);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GalleryScrollARow)->Unit(benchmark::kMillisecond);

void BM_ViewZoomAFullSizePreview(benchmark::State& state) {
    const auto view = PreviewView();
    ui::ImageViewModel& model = view->Model();
    const std::int32_t zooms[] = {10000, 20000, 40000, 80000, 40000, 20000};
    std::size_t next = 0;
    for (auto _ : state) {
        model.SetZoom(zooms[next++ % std::size(zooms)], true);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewZoomAFullSizePreview)->Unit(benchmark::kMillisecond);

void BM_ViewOutlineBeat(benchmark::State& state) {
    const auto view = PreviewView();
    ui::ImageViewModel& model = view->Model();
    model.SetZoom(20000, true);
    const core::BitmapSize size = model.Image()->GetSize();
    model.SetSelection({size.cx / 4, size.cy / 4, size.cx * 3 / 4, size.cy * 3 / 4}, false);
    QApplication::processEvents();
    for (auto _ : state) {
        model.OnTimer(ui::view_timer::kOutline);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewOutlineBeat)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    SimulatedFilm film(6);
    if (!film.Connected() || !film.IndexScan() || !film.Preview(0)) {
        std::fprintf(stderr, "qt_controls_bench: no film: %s\n", film.Error().c_str());
        return 1;
    }
    gFilm = &film;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFilm = nullptr;
    return 0;
}
