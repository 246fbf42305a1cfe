#include "app/main/pages/gem_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>

#include "app/core/core_context.h"
#include "app/core/prefs/preferences.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace mainui;

namespace {

constexpr int kCheckIcon = 4018;
constexpr int kShowAllIcon = 4064;

} // namespace

CGemPage::CGemPage(core::CoreContext& context, QWidget* parent)
    : MainWindowPage(parent), context_(context),
      model_(std::make_unique<GemLevelModel>(context.GetPreferences())) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kGemTemplate)) qt::BuildControls(*this, *dialogTemplate);
    slider_ = qt::Control<QSlider>(*this, kGemLevelSlider);
    box_ = qt::Control<QLineEdit>(*this, kGemLevelBox);
    if (slider_) {
        slider_->setRange(kGemLevelMinimum, kGemLevelMaximum);
        slider_->setTickPosition(QSlider::NoTicks);
        // Dragging, arrows, page steps and clicks beside the thumb all end here.
        connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            if (showing_) return;
            model_->SliderMoved(position);
            ShowLevel();
        });
    }
    if (box_) connect(box_, &QLineEdit::textEdited, this, &CGemPage::BoxEdited);
    if (auto* check = qt::Control<QAbstractButton>(*this, kGemCheckButton)) check->setIcon(qt::LoadIcon(kCheckIcon));
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll)) showAll->setIcon(qt::LoadIcon(kShowAllIcon));
    ShowLevel();
}

void CGemPage::Reload() {
    model_ = std::make_unique<GemLevelModel>(context_.GetPreferences());
    ShowLevel();
}

void CGemPage::BoxEdited(const QString& text) {
    if (const auto error = model_->BoxEdited(text.toStdString()))
        context_.messages().Show(FieldErrorMessage(*error, context_.strings()));
    ShowLevel();
}

void CGemPage::ShowLevel() {
    showing_ = true;
    if (slider_) slider_->setValue(model_->Level());
    if (box_) {
        const QString text = QString::fromStdString(model_->BoxText());
        if (box_->text() != text) box_->setText(text);
    }
    showing_ = false;
}

void CGemPage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll))
        showAll->setChecked(context_.GetPreferences().Word(core::pref::kGemShowAll) != 0);
}

void CGemPage::hideEvent(QHideEvent* event) {
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll))
        context_.GetPreferences().Word(core::pref::kGemShowAll) = showAll->isChecked() ? 1 : 0;
    MainWindowPage::hideEvent(event);
}

} // namespace pexora::app
