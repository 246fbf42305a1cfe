// pexora-easy-shot: the easy program's image view over a preview of the simulated film, with the
// trimming rectangle drawn by a drag with Shift held (the easy rule makes it square), saved as a
// PNG into a folder for people to look at (run under Xvfb by the tests; never compared).
//   pexora-easy-shot FOLDER
// Scene: easy-view-square.
#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "app/easy/easy_selection_rule.h"
#include "app/qt/control_painting.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/tests/simulated_film.h"

namespace {

using namespace pexora;

void Mouse(QWidget* surface, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)), button, held, Qt::ShiftModifier);
    QApplication::sendEvent(surface, &event);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-easy-shot FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    qt::testing::SimulatedFilm film(6);
    core::CDibBitmap preview;
    if (!film.Connected() || !film.IndexScan() || !film.Preview(0) ||
        !film.Store().LoadPreviewBitmap(qt::testing::SimulatedFilm::kFormat, 0, preview)) {
        std::fprintf(stderr, "pexora-easy-shot: no film: %s\n", film.Error().c_str());
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pexora Scan Easy"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new qt::CImageCtrl(nullptr, 2356, true);
    layout->addWidget(view);
    window.resize(480, 360);
    ui::ImageViewModel& model = view->Model();
    model.SetBackground(qt::ToColourRef(qt::AppWorkspaceColour(view->palette())));
    model.SetToolMode(ui::view_tool::kSelection);
    model.SetSelectionDragRule(ui::EasyProgramSelectionRule());
    model.SetImage(std::make_unique<core::CDibBitmap>(&preview));
    window.show();
    model.SetZoomMode(ui::ZoomMode::Fitted, true);
    QApplication::processEvents();

    // A drag down and to the right, taller than wide: with Shift held it comes out square.
    const core::Rect shown = model.GetImageDisplayRect();
    QWidget* surface = view->viewport();
    const QPoint from(shown.left + shown.width() / 4, shown.top + shown.height() / 6);
    const QPoint to(from.x() + shown.width() / 3, shown.bottom - shown.height() / 8);
    Mouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(surface, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(surface, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(surface, QEvent::MouseButtonRelease, to, Qt::NoButton);
    const core::Rect selection = model.Selection();
    std::printf("selection %d,%d-%d,%d\n", selection.left, selection.top, selection.right, selection.bottom);

    if (!qt::harness::SaveScene(window, QString::fromStdString(folder), "easy-view-square")) return 1;
    return selection.width() == selection.height() && !selection.isEmpty() ? 0 : 1;
}
