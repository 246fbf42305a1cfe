/*
 * Keeps three check boxes, a slider and a number box in step with one model. The check boxes
 * report through toggled and the slider through valueChanged, signals that Qt also emits when code
 * changes a control, so code that writes to them after the handlers are connected blocks their
 * signals first. Next and Back ask the model first and then redraw through leave, which hands the
 * model's answer on unchanged.
 */
#include "app/main/wizard/wizard_ice_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

namespace {

// The icons the main window's buttons of the same three switches show.
struct CheckIcon {
    int control;
    int icon;
};
constexpr CheckIcon kCheckIcons[] = {{mainui::kWizardIceCheck, 4012}, {mainui::kWizardRocCheck, 4050},
                                     {mainui::kWizardGemCheck, 4017}};

} // namespace

CWizardIcePage::CWizardIcePage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent)
    : CWizardPage(mainui::kWizardIceTemplate, parent), model_(context, setting) {
    ice_ = qt::Control<QCheckBox>(*this, mainui::kWizardIceCheck);
    roc_ = qt::Control<QCheckBox>(*this, mainui::kWizardRocCheck);
    gem_ = qt::Control<QCheckBox>(*this, mainui::kWizardGemCheck);
    slider_ = qt::Control<QSlider>(*this, mainui::kWizardGemSlider);
    level_ = qt::Control<QLineEdit>(*this, mainui::kWizardGemLevelBox);
    if (!ice_ || !roc_ || !gem_ || !slider_ || !level_) return;
    for (const CheckIcon& entry : kCheckIcons)
        if (auto* check = qt::Control<QCheckBox>(*this, entry.control)) check->setIcon(qt::LoadIcon(entry.icon));
    // Set before valueChanged is connected, so fitting the slider to its range is not taken for a
    // move by the user.
    slider_->setRange(0, mainui::kWizardGemLevelMaximum);

    connect(ice_, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetIce(on);
        showModel();
    });
    // ROC only informs the model. ICE and GEM also redraw, so that the enabled states of ICE and
    // ROC follow them.
    connect(roc_, &QCheckBox::toggled, this, [this](bool on) { model_.SetRoc(on); });
    connect(gem_, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetGem(on);
        showModel();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        model_.SliderMoved(position);
        // The slider already stands at the new position, so the number box alone has to follow.
        // setText does not emit textEdited, so SetLevelText is not called in return.
        level_->setText(QString::fromStdString(model_.LevelText()));
    });
    connect(level_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.SetLevelText(text.toStdString()); });
    connect(level_, &QLineEdit::editingFinished, this, [this] {
        model_.LevelBoxLeft();
        // The slider follows the box only once editing is finished. Without the blocker its
        // valueChanged would pass the position back to SliderMoved as if the user had dragged it.
        const QSignalBlocker block(slider_);
        slider_->setValue(model_.SliderPosition());
    });
}

void CWizardIcePage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showModel();
}

int CWizardIcePage::leave(int answer) {
    // A level refused keeps the page; a stored one shows as stored.
    showModel();
    return answer;
}

void CWizardIcePage::showModel() {
    if (!ice_ || !roc_ || !gem_ || !slider_ || !level_) return;
    // Without these, the first setChecked that changes a box would write to the model and start a
    // nested showModel before the remaining controls were set.
    const QSignalBlocker blockIce(ice_), blockRoc(roc_), blockGem(gem_), blockSlider(slider_);
    ice_->setChecked(model_.Ice());
    ice_->setEnabled(model_.IceEnabled());
    roc_->setChecked(model_.Roc());
    roc_->setEnabled(model_.RocEnabled());
    gem_->setChecked(model_.Gem());
    slider_->setValue(model_.SliderPosition());
    level_->setText(QString::fromStdString(model_.LevelText()));
}

} // namespace pexora::app
