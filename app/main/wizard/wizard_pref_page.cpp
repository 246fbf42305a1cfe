/*
 * Moves values between the page's controls and public fields of the model, using tables that pair
 * control ids with member pointers. Edits stay in the controls until readControls collects them,
 * so it must run before anything that uses the model or redraws the page: Next, Back, the profile
 * button and the two check boxes that affect other choices. showModel goes the other way and also
 * applies the enabling rules.
 */
#include "app/main/wizard/wizard_pref_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/qt/dialog_builder.h"

namespace pexora::app {

namespace {

using namespace mainui;

// The check boxes and the model's value each shows.
struct CheckValue {
    int control;
    // A pointer to a member names the field without an object; readControls and showModel apply it
    // to model_. A new entry in kChecks is therefore enough to have its box both read and shown.
    bool WizardPrefPageModel::*value;
};
constexpr CheckValue kChecks[] = {
    {kWizardAutoExposureCheck, &WizardPrefPageModel::autoExposurePositive},
    {kWizardAutoFocusCheck, &WizardPrefPageModel::autoFocus},
    {kWizardColorMatchingCheck, &WizardPrefPageModel::colorMatching},
    {kWizardMonitorProfileCheck, &WizardPrefPageModel::useMonitorProfile},
    {kWizardApsRotateCheck, &WizardPrefPageModel::apsRotate},
};

// The combo boxes that show a model value by position: the field holds the index of the entry, not
// its text, so the order of the entries matters.
struct ComboValue {
    int control;
    std::int32_t WizardPrefPageModel::*value;
};
constexpr ComboValue kCombos[] = {
    {kWizardCaptureModeCombo, &WizardPrefPageModel::captureMode},
    {kWizardMultiSampleCombo, &WizardPrefPageModel::multiSample},
    {kWizardColourSpaceCombo, &WizardPrefPageModel::colourSpace},
};

// The controls each enabling rule governs.
struct Enabling {
    bool (WizardPrefPageModel::*enabled)() const;
    // Unused places are filled with 0, which showModel skips. The rule for automatic exposure
    // holds one id followed by two zeros and so reaches one control, while the rule for negatives
    // fills all three.
    int controls[3];
};
// No control is named under two rules, so their order does not matter. The auto focus box and the
// capture mode list have no rule, and this page does not change whether they are enabled.
constexpr Enabling kEnabling[] = {
    {&WizardPrefPageModel::AutoExposureEnabled, {kWizardAutoExposureCheck}},
    {&WizardPrefPageModel::NegativeExposureEnabled,
     {kWizardNegativeAutoRadio, kWizardNegativeManualRadio, kWizardNegativeLabel}},
    {&WizardPrefPageModel::MultiSampleEnabled, {kWizardMultiSampleCombo, kWizardMultiSampleLabel}},
    {&WizardPrefPageModel::ColorMatchingEnabled, {kWizardColorMatchingCheck, kWizardColorMatchingGroup}},
    {&WizardPrefPageModel::ColourSpaceEnabled, {kWizardColourSpaceCombo, kWizardColourSpaceLabel}},
    {&WizardPrefPageModel::MonitorProfileEnabled, {kWizardMonitorProfileCheck}},
    {&WizardPrefPageModel::ProfileChoiceEnabled, {kWizardProfileLabel, kWizardProfileButton}},
    {&WizardPrefPageModel::ApsRotateEnabled, {kWizardApsRotateCheck, kWizardApsGroup}},
};

} // namespace

CWizardPrefPage::CWizardPrefPage(core::CoreContext& context, core::CScanner& scanner, CWizardSetting& setting,
                                 QWidget* parent)
    : CWizardPage(kWizardPrefTemplate, parent), model_(context, scanner, setting) {
    // Colour matching and the monitor profile change what else can be chosen.
    for (int id : {kWizardColorMatchingCheck, kWizardMonitorProfileCheck})
        if (auto* check = qt::Control<QCheckBox>(*this, id))
            connect(check, &QCheckBox::clicked, this, [this] {
                // The other controls may hold edits the model has not seen yet. Without this read,
                // showModel would put the old values back over them.
                readControls();
                showModel();
            });
    if (auto* button = qt::Control<QPushButton>(*this, kWizardProfileButton))
        connect(button, &QPushButton::clicked, this, [this] {
            // ChooseProfile works on the model, so the page's current choices go in first; the
            // redraw then shows the new profile label.
            readControls();
            model_.ChooseProfile();
            showModel();
        });
}

void CWizardPrefPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showModel();
}

int CWizardPrefPage::OnWizardNext(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardNext(sheet);
}

int CWizardPrefPage::OnWizardBack(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardBack(sheet);
}

void CWizardPrefPage::readControls() {
    // A control that is not on the page leaves its model value untouched.
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) model_.*check.value = box->isChecked();
    // currentIndex is -1 when a list has no current entry, and that value goes into the model as
    // it is.
    for (const ComboValue& combo : kCombos)
        if (auto* list = qt::Control<QComboBox>(*this, combo.control)) model_.*combo.value = list->currentIndex();
    // The manual button alone decides, since the automatic one is its opposite.
    if (auto* manual = qt::Control<QRadioButton>(*this, kWizardNegativeManualRadio))
        model_.negativeManual = manual->isChecked();
}

void CWizardPrefPage::showModel() {
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) box->setChecked(model_.*check.value);
    for (const ComboValue& combo : kCombos)
        if (auto* list = qt::Control<QComboBox>(*this, combo.control)) list->setCurrentIndex(model_.*combo.value);
    // Only the button that applies is checked, and the exclusive pair clears the other one.
    if (auto* radio = qt::Control<QRadioButton>(
            *this, model_.negativeManual ? kWizardNegativeManualRadio : kWizardNegativeAutoRadio))
        radio->setChecked(true);
    if (auto* label = qt::Control<QLabel>(*this, kWizardProfileLabel))
        label->setText(QString::fromStdString(model_.ProfileLabel()));
    for (const Enabling& rule : kEnabling) {
        // The parentheses are required, because a call binds tighter than the member pointer
        // operator.
        const bool enabled = (model_.*rule.enabled)();
        for (int id : rule.controls)
            if (id != 0)
                if (QWidget* control = qt::FindControl(*this, id)) control->setEnabled(enabled);
    }
}

} // namespace pexora::app
