// The level slider (CLevelSlider): a thin track with up to three handles drawn as icons, low,
// middle and high, kept in order with a minimum gap. A drag tells the parent 1025 on every step
// and 1026 when the button is released, the value being the handle (0 low, 1 middle, 2 high).
// All decisions are LevelSliderModel's; this view paints it and forwards the mouse.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>

#include "app/qt/level_slider/level_slider_model.h"

namespace pexora::qt {

class CLevelSlider final : public QWidget, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    explicit CLevelSlider(QWidget* parent = nullptr);

    // A child control at that place with that id.
    void Create(const QRect& rect, QWidget& parent, int id);

    // Stores all five, then clamps from the low side and from the high side.
    void SetRange(std::int32_t minimum, std::int32_t maximum, std::int32_t low, std::int32_t high, std::int32_t middle);
    void SetLow(std::int32_t value);
    void SetHigh(std::int32_t value);
    void SetMiddle(std::int32_t value);
    void SetGap(std::int32_t gap) { model_.Values().SetGap(gap); }
    void ShowHandles(bool low, bool middle, bool high);
    // The handles' pictures: icons of the program, by id.
    void SetIcons(int lowIcon, int middleIcon, int highIcon);

    const LevelSliderValues& Values() const { return model_.Values(); }
    const LevelSliderModel& Model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnControlNotice(const ui::ControlNotice& notice) override;

    LevelSliderModel model_{this};
    std::array<QPixmap, 3> pictures_;   // low, middle, high
};

} // namespace pexora::qt
