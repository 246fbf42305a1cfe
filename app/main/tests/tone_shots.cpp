/*
 * Builds ready-filled windows of the tone correction controls, one for each scene name, from fixed
 * sample data so that a scene comes out the same each time. MakeToneScene maps the name to a
 * builder, which makes a SceneWindow, adds the controls as its children and hands the window to
 * the caller; the eyedropper scenes return the dialog itself. Histogram bins and levels live in
 * the window, because controls are given pointers to them, so the window has to outlive any use of
 * its controls.
 */
#include "app/main/tests/tone_shots.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

#include "app/core/core_context.h"
#include "app/core/correction/tone_table.h"
#include "app/main/eyedropper_dialog.h"
#include "app/main/levels_panel.h"
#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/histogram/histogram_ctrl.h"
#include "app/qt/level_slider/level_slider.h"

namespace pexora::app::shots {
namespace {

// A negative's histogram: a broad hump of mid-tones, a narrow one of highlights and a few
// shadows.
qt::HistogramBins sampleBins(double shift) {
    qt::HistogramBins bins{};
    for (int i = 0; i < 256; ++i) {
        // The broad hump peaks at bin 90 + shift and the narrow one at 205 + shift / 2. With shift
        // 0, bin 90 holds 900, bin 205 holds 700, and the first 20 bins get 120 on top; the sum is
        // cut to a whole number.
        const double a = std::exp(-std::pow((i - 90 - shift) / 38.0, 2)) * 900;
        const double b = std::exp(-std::pow((i - 205 - shift / 2) / 12.0, 2)) * 700;
        const double c = i < 20 ? 120 : 0;
        bins[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(a + b + c);
    }
    return bins;
}

// A window that keeps the data its controls borrow.
class SceneWindow : public QWidget {
public:
    mainui::LevelsRecords levels{};
    std::array<qt::HistogramBins, 4> bins{};
    SceneWindow() {
        core::SetDefaultLevels4(levels.data());
        // The shifts are -9, -3, 3 and 9 for channels 0 to 3, so the broad humps peak at bins 81,
        // 87, 93 and 99 and the channels can be told apart.
        for (std::size_t c = 0; c < bins.size(); ++c) bins[c] = sampleBins(static_cast<double>(c) * 6 - 9);
    }
};

// The histogram control drawn as a line.
class LineHistogram final : public qt::CHistogramCtrl {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        // A one-pixel outline drawn on rect() itself would put its right and bottom edges outside
        // the widget, hence the one pixel less.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        Draw(painter, false);
    }
};

// The list must not hold more points than CurveSetting has room for; the index is not checked
// here.
core::CurveSetting curveOf(std::initializer_list<std::pair<int, int>> points) {
    core::CurveSetting curve;
    curve.count = static_cast<std::int32_t>(points.size());
    std::size_t i = 0;
    for (auto [x, y] : points) curve.points[i++] = core::CurvePoint(x, y);
    return curve;
}

std::unique_ptr<QWidget> curveScene(bool freehand) {
    auto window = std::make_unique<SceneWindow>();
    window->setFixedSize(274, 300);
    auto* curve = new qt::CCurveCtrl;
    curve->Create(QRect(8, 8, 256, 256), *window, 9113);
    auto* in = new QLabel(window.get());
    auto* out = new QLabel(window.get());
    in->setGeometry(40, 272, 40, 20);
    out->setGeometry(130, 272, 40, 20);
    (new QLabel(QString::fromUtf8("入力"), window.get()))->setGeometry(8, 272, 30, 20);
    (new QLabel(QString::fromUtf8("出力"), window.get()))->setGeometry(98, 272, 30, 20);
    curve->SetReadouts(in, out);
    // Written by hand to agree with the master curve below, which passes through (128, 140).
    in->setText("128");
    out->setText("140");

    core::CCorrectParam record;
    record.curves[core::kMaster] = curveOf({{0, 0}, {64, 48}, {128, 140}, {192, 220}, {255, 255}});
    record.curves[core::kRed] = curveOf({{0, 0}, {110, 130}, {255, 255}});
    record.curves[core::kBlue] = curveOf({{0, 0}, {150, 125}, {255, 255}});
    for (int c = 0; c < 4; ++c) {
        std::vector<qt::CurvePointXY> points;
        const core::CurveSetting& s = record.curves[static_cast<std::size_t>(c)];
        // A point is one number with x in the low 16 bits and y above them: (64, 48) is 48 * 65536
        // + 64 = 3145792, which splits back into 64 and 48.
        for (int i = 0; i < s.count; ++i)
            points.push_back({static_cast<std::int32_t>(s.points[static_cast<std::size_t>(i)] & 0xFFFF),
                              static_cast<std::int32_t>(s.points[static_cast<std::size_t>(i)] >> 16)});
        record.curveTable[static_cast<std::size_t>(c)] = qt::CurveTableFromPoints(points);
    }
    record.levels[core::kMaster] = {12, 240, 0, 255, 100};
    if (freehand) {
        // This comes after the loop, which would otherwise overwrite the drawn table. A freehand
        // curve has no points, so the master setting is reset and only its table describes the
        // curve.
        record.curves[core::kMaster] = core::CurveSetting{};
        // One sine period is laid over the diagonal: entry 64 becomes 91 and entry 191 becomes
        // 163, so the lower half is raised and the upper half lowered.
        for (int i = 0; i < 256; ++i)
            record.curveTable[core::kMaster][static_cast<std::size_t>(i)] =
                std::clamp(static_cast<int>(i + 28 * std::sin(i * 6.2832 / 255)), 0, 255);
    }
    curve->Load(record);
    curve->SetLevels(record.levels);
    curve->SetMode(freehand ? qt::kCurveFreehand : qt::kCurveSmooth);
    curve->SetMarker(qt::MakeRgb(120, 100, 90), !freehand);
    return window;
}

std::unique_ptr<QWidget> histogramScene(bool bars) {
    auto window = std::make_unique<SceneWindow>();
    window->setFixedSize(274, 76);
    qt::CHistogramCtrl* histogram = bars ? new qt::CHistogramCtrl : new LineHistogram;
    histogram->Create(QRect(8, 8, 258, 60), *window, 2143);
    histogram->SetColor(bars ? qt::MakeRgb(0, 0, 0) : qt::MakeRgb(0, 0, 192));
    // The pointer leads into the heap-allocated window, so it stays valid when the unique_ptr is
    // moved out to the caller.
    histogram->SetBins(&window->bins[bars ? core::kMaster : core::kBlue]);
    return window;
}

std::unique_ptr<QWidget> sliderScene() {
    auto window = std::make_unique<SceneWindow>();
    window->setFixedSize(284, 40);
    auto* input = new qt::CLevelSlider;
    input->Create(QRect(8, 8, 268, 7), *window, 2189);
    input->SetRange(0, 255, 30, 220, 100);
    input->SetIcons(4006, 4020, 4077);
    auto* output = new qt::CLevelSlider;
    output->Create(QRect(8, 24, 268, 7), *window, 2190);
    output->SetGap(1);
    output->SetRange(0, 255, 10, 245, 128);
    output->SetIcons(4006, 4020, 4077);
    // The output slider switches off the middle one of its three handles, though SetRange above
    // still takes a middle value, 128.
    output->ShowHandles(true, false, true);
    return window;
}

std::unique_ptr<QWidget> panelScene(core::CoreContext& context, int templateId, int channel) {
    auto window = std::make_unique<SceneWindow>();
    auto* panel = new CLevelPanel(context, templateId, window.get());
    // Only this channel departs from the defaults set by the window's constructor. SetData then
    // receives the levels of all channels but the bins of this one alone.
    window->levels[static_cast<std::size_t>(channel)] = {18, 236, 4, 250, 130};
    panel->SetChannel(channel);
    panel->SetData(&window->levels, &window->bins[static_cast<std::size_t>(channel)]);
    // The window takes its size from the panel, so it has to follow the panel's construction.
    window->setFixedSize(panel->size());
    return window;
}

} // namespace

std::unique_ptr<QWidget> MakeToneScene(const std::string& scene, core::CoreContext& context) {
    if (scene == "curve-smooth") return curveScene(false);
    if (scene == "curve-freehand") return curveScene(true);
    if (scene == "histogram-bars") return histogramScene(true);
    if (scene == "histogram-line") return histogramScene(false);
    if (scene == "level-sliders") return sliderScene();
    if (scene == "levels-panel") return panelScene(context, kLevelPanelTemplate, core::kGreen);
    if (scene == "levels-panel-tall") return panelScene(context, kLevelPanelTallTemplate, core::kMaster);
    if (scene == "eyedropper-colour" || scene == "eyedropper-mono") {
        // The film is changed in the caller's context and not set back here, so a scene built
        // later on the same context finds the mono negative.
        if (scene == "eyedropper-mono")
            context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kMonoNegative);
        // Static storage keeps both colours alive after this function returns, as the dialog is
        // used later. They are initialised once and shared by each eyedropper dialog made here.
        static std::uint32_t black = 0x0A141E, white = 0xF0E6DC;
        return std::make_unique<CEyedropperDialog>(context, black, white);
    }
    // An unknown scene name gives null, which the caller has to check for.
    return nullptr;
}

} // namespace pexora::app::shots
