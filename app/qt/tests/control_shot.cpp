// pexora-control-shot: shows the gallery and the image view over a film in the simulated
// scanner (its index scan and a preview run by the core) and saves one PNG per scene into a
// folder, for people to look at (run under Xvfb by the tests; never compared pixel for pixel).
//   pexora-control-shot FOLDER
// Scenes: gallery-6 (six frames with Japanese names, two selected), gallery-40 (forty thumbnails
// as the index page shows them, scrolled, a range selected), view-fitted and view-zoomed (the
// preview with a selection, fitted and at 200 %).
#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "app/qt/control_painting.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;
using qt::testing::SimulatedFilm;

const char* const kNames[] = {"夕焼けの海", "山の朝", "祭りの夜", "港町", "雪景色", "桜並木"};

// A window holding one control that fills it.
template <typename Control>
Control& Hold(QWidget& window, Control* control, int width, int height) {
    window.setWindowTitle(QStringLiteral("Pexora Scan"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    window.resize(width, height);
    return *control;
}

bool Save(QWidget& window, const std::string& folder, const char* scene) {
    const std::string path = folder + "/" + scene + ".png";
    if (!qt::harness::SaveScreenshot(window, QString::fromStdString(path))) {
        std::fprintf(stderr, "pexora-control-shot: could not save %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %dx%d\n", path.c_str(), window.width(), window.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-control-shot FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    SimulatedFilm film(6);
    if (!film.Connected() || !film.IndexScan() || !film.Preview(0)) {
        std::fprintf(stderr, "pexora-control-shot: no film: %s\n", film.Error().c_str());
        return 1;
    }
    bool saved = true;

    {   // Six frames with names below them, as a dialog lists correction jobs.
        QWidget window;
        auto& gallery = Hold(window, new qt::CGalleryCtrl(nullptr, 2160), 3 * 140, 2 * 130);
        ui::GalleryModel& model = gallery.Model();
        film.SupplyThumbnails(model);
        model.SetMultiSelect(true);
        model.SetCellRect({0, 0, 140, 130});
        for (const char* name : kNames) model.AddItem(name, false);
        model.RecalcLayout(true);
        model.SetSelected(1, true);
        model.SetSelected(3, true);
        saved &= Save(window, folder, "gallery-6");
    }
    {   // Forty thumbnails as the index page shows them, scrolled down, a range selected.
        QWidget window;
        auto& gallery = Hold(window, new qt::CGalleryCtrl(nullptr, 2160), 420, 300);
        ui::GalleryModel& model = gallery.Model();
        film.SupplyThumbnails(model);
        model.SetMultiSelect(true);
        model.SetCornerResize(false);
        model.SetCellRect({0, 0, 120, 120});
        model.SetLabelInside(false);
        model.SetLabelPosition(1);
        for (int i = 0; i < 40; ++i) model.AddItem((i < 9 ? " " : "") + std::to_string(i + 1), false);
        window.show();
        model.RecalcLayout(true);
        for (int i = 13; i <= 17; ++i) model.SetSelected(i, true);
        model.ScrollToItem(12);
        saved &= Save(window, folder, "gallery-40");
    }
    core::CDibBitmap preview;
    if (!film.Store().LoadPreviewBitmap(SimulatedFilm::kFormat, 0, preview)) return 1;
    const core::BitmapSize size = preview.GetSize();
    const core::Rect selection{size.cx / 5, size.cy / 4, size.cx * 3 / 5, size.cy * 3 / 4};
    for (const bool zoomed : {false, true}) {   // the preview page's view, fitted and at 200 %
        QWidget window;
        auto& view = Hold(window, new qt::CImageCtrl(nullptr, 2356, true), 480, 360);
        ui::ImageViewModel& model = view.Model();
        model.SetBackground(qt::ToColourRef(qt::AppWorkspaceColour(view.palette())));
        model.SetToolMode(ui::view_tool::kSelection);
        model.SetToolCursors(2354, -1, -1);
        model.SetImage(std::make_unique<core::CDibBitmap>(&preview));
        window.show();
        model.SetZoomMode(zoomed ? ui::ZoomMode::Zoomed : ui::ZoomMode::Fitted, true);
        if (zoomed) {
            model.SetZoomLimits(10000, 80000);
            model.SetZoom(20000, true);
        }
        model.SetSelection(selection, false);
        saved &= Save(window, folder, zoomed ? "view-zoomed" : "view-fitted");
    }
    return saved ? 0 : 1;
}
