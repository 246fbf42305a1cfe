// The push button that tells its parent when it is pressed and released (HoverButtonModel):
// 1025 and 1026 arrive as notifications with value 0, before the button's own handling.
#pragma once

#include <QPushButton>

#include "app/qt/controls/hover_button_model.h"

namespace pexora::qt {

class CHoverButton final : public QPushButton, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    explicit CHoverButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    const HoverButtonModel& Model() const { return model_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnControlNotice(const ui::ControlNotice& notice) override;
    HoverButtonModel model_{*this};
};

} // namespace pexora::qt
