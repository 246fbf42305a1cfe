// The eyedropper values dialog (CEyedropperDialog, template 3042, "スポイト値設定"): the target
// colours of the black-point and white-point eyedroppers, one level per channel. On monochrome
// film only the two green boxes show, as grey levels. Leaving a box keeps black at least 2 below
// white in its channel; OK checks every box; Cancel closes without checking. The window keeps
// its place in window slot 12. The decisions are EyedropperValuesModel's.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

#include "app/main/models/eyedropper_values_model.h"

class QLineEdit;

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

class CEyedropperDialog final : public QDialog {
    Q_OBJECT
public:
    // Colours as red | green << 8 | blue << 16, black first; written back when OK closes it.
    CEyedropperDialog(core::CoreContext& context, std::uint32_t& black, std::uint32_t& white, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

    const mainui::EyedropperValuesModel& Model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BoxLeft(int boxId);
    // A failed check is shown and its box takes the focus; true then.
    bool ShowError(const std::optional<mainui::FieldError>& error);
    void ShowBoxes();

    core::CoreContext& context_;
    std::uint32_t& black_;
    std::uint32_t& white_;
    mainui::EyedropperValuesModel model_;
    std::array<QLineEdit*, 6> boxes_{};
    bool placed_ = false;
    bool checking_ = false;
    bool leaveFailed_ = false;   // the last box left did not read
};

} // namespace pexora::app
