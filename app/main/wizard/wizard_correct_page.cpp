#include "app/main/wizard/wizard_correct_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

namespace {

using namespace mainui;

constexpr int kJobIcon = 4027;

// The radio button of each mode.
constexpr std::pair<int, std::int32_t> kModeRadios[] = {
    {kWizardNoCorrectionRadio, kNoCorrection},
    {kWizardCorrectionJobRadio, kCorrectionJob},
    {kWizardAutomaticRadio, kAutomaticCorrection},
};

struct CheckValue {
    int control;
    bool WizardCorrectPageModel::*value;
    bool (WizardCorrectPageModel::*enabled)() const;
};
constexpr CheckValue kChecks[] = {
    {kWizardAutoToneCheck, &WizardCorrectPageModel::autoToneCurve, &WizardCorrectPageModel::AutomaticEnabled},
    {kWizardAutoBalanceCheck, &WizardCorrectPageModel::autoColorBalance, &WizardCorrectPageModel::AutomaticEnabled},
    {kWizardAutoHslCheck, &WizardCorrectPageModel::autoHsl, &WizardCorrectPageModel::AutoHslEnabled},
};

} // namespace

CWizardCorrectPage::CWizardCorrectPage(core::CoreContext& context, CWizardSetting& setting, QWidget* parent)
    : CWizardPage(kWizardCorrectTemplate, parent), model_(context, setting) {
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id))
            connect(radio, &QRadioButton::clicked, this, [this] {
                readControls();
                showModel();
            });
    if (auto* button = qt::Control<QPushButton>(*this, kWizardJobButton)) button->setIcon(qt::LoadIcon(kJobIcon));
}

void CWizardCorrectPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showModel();
}

int CWizardCorrectPage::OnWizardNext(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardNext(sheet);
}

int CWizardCorrectPage::OnWizardBack(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardBack(sheet);
}

void CWizardCorrectPage::readControls() {
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id); radio && radio->isChecked()) model_.mode = mode;
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) model_.*check.value = box->isChecked();
}

void CWizardCorrectPage::showModel() {
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id)) radio->setChecked(model_.mode == mode);
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) {
            box->setChecked(model_.*check.value);
            box->setEnabled((model_.*check.enabled)());
        }
    if (auto* label = qt::Control<QLabel>(*this, kWizardJobLabel)) {
        label->setText(QString::fromStdString(model_.JobLabel()));
        label->setEnabled(model_.JobEnabled());
    }
    if (auto* button = qt::Control<QPushButton>(*this, kWizardJobButton)) button->setEnabled(false);
}

} // namespace pexora::app
