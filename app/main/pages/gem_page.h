// The Digital GEM tab (CGemPage, template 3008): the grain-reduction level, 0-100, in slider 2127
// and box 2124 and in the preferences' GEM level word, which every scan passes on. Every slider
// move (dragging, arrows, page steps) is taken at once, and a typed level outside 0-100 brings
// the framework's range message and is held to the range, so the slider, the box and the word
// always agree. The "Showall" state is kept in preference word 195 while the page is hidden.
#pragma once

#include <memory>

#include "app/main/models/gem_page_model.h"
#include "app/main/pages/main_window_page.h"

class QLineEdit;
class QSlider;

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

class CGemPage final : public MainWindowPage {
    Q_OBJECT
public:
    CGemPage(core::CoreContext& context, QWidget* parent);

    // The preferences were loaded or changed elsewhere: the level is shown from them again.
    void Reload() override;

    const mainui::GemLevelModel& Model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BoxEdited(const QString& text);
    void ShowLevel();

    core::CoreContext& context_;
    std::unique_ptr<mainui::GemLevelModel> model_;
    QSlider* slider_ = nullptr;
    QLineEdit* box_ = nullptr;
    bool showing_ = false;   // the controls are being set from the model
};

} // namespace pexora::app
