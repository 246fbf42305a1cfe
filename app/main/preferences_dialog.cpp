/*
 * Moves preference values between a model and the dialog's controls, and lets the model decide
 * what is enabled and whether OK may close. ShowValues writes model to controls and ReadControls
 * goes the other way, both driven by the same tables of control ids and member pointers. Whatever
 * consults the model or refreshes the controls after a user's change must read the controls first,
 * or edits not yet copied are lost. Controls absent from the template are skipped and their values
 * stay as they were.
 */
#include "app/main/preferences_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/scanner/scanner.h"
#include "app/core/util/documents.h"
#include "app/core/util/file_dialogs.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"

namespace pexora::app {

using namespace mainui;

namespace {

constexpr int kHelpFolder = 9162;   // "Help"

// The check boxes and the value each one shows.
struct CheckBinding {
    int id;
    bool PreferenceValues::*value;
};
// A row here is enough for a check box to be both shown and read back, since the two loops share
// the table.
constexpr CheckBinding kChecks[] = {
    {kPrefAeColourPositive, &PreferenceValues::aeColourPositive},
    {kPrefAfAtScan, &PreferenceValues::afAtScan},
    {kPrefQuitAfterScan, &PreferenceValues::quitAfterScan},
    {kPrefColourMatching, &PreferenceValues::colourMatching},
    {kPrefUseMonitorProfile, &PreferenceValues::useMonitorProfile},
    {kPrefApsRewind, &PreferenceValues::apsRewind},
    {kPrefApsRotate, &PreferenceValues::apsRotate},
};

// The lists and their indexes. A list showing no entry (a word outside its entries) keeps the
// word as it was.
struct ListBinding {
    int id;
    std::int32_t PreferenceValues::*value;
};
constexpr ListBinding kLists[] = {
    {kPrefCaptureMode, &PreferenceValues::captureMode},
    {kPrefMultiSample, &PreferenceValues::multiSample},
    {kPrefOutputSpace, &PreferenceValues::outputSpace},
    {kPrefPreviewSize, &PreferenceValues::previewSize},
};

// Gives the buttons the ids 0 and 1, which are the stored values. The index advances even when a
// button is not found, so the second keeps 1.
QButtonGroup* radioGroup(QDialog& dialog, int first, int second) {
    auto* group = new QButtonGroup(&dialog);
    int index = 0;
    for (int id : {first, second}) {
        if (auto* button = qt::Control<QRadioButton>(dialog, id)) {
            // The button group does the exclusion within its pair, so the exclusion Qt applies
            // among radio buttons of one parent is turned off.
            button->setAutoExclusive(false);
            group->addButton(button, index);
        }
        ++index;
    }
    return group;
}

// A value without a button checks nothing. With 2 stored, checkedId() stays -1, and readChoice
// then leaves the 2 in place.
void showChoice(QButtonGroup& group, std::int32_t value) {
    if (QAbstractButton* button = group.button(value)) button->setChecked(true);
}

void readChoice(const QButtonGroup& group, std::int32_t& value) {
    if (group.checkedId() >= 0) value = group.checkedId();
}

} // namespace

CPrefsDialog::CPrefsDialog(core::CoreContext& context, core::CScanner& scanner, QWidget* parent)
    : QDialog(parent), context_(context), scanner_(scanner),
      model_(context.GetPreferences(), context.modelConfig.ScannerType) {
    // The controls must be built before anything below looks them up by id.
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kPreferencesTemplate))
        qt::BuildDialog(*this, *dialogTemplate);
    negativeAe_ = radioGroup(*this, kPrefNegativeAeAuto, kPrefNegativeAeManual);
    indexMethod_ = radioGroup(*this, kPrefIndexFast, kPrefIndexQuality);
    // clicked is not sent by setChecked, so ShowValues does not start UpdateEnabling through these
    // boxes.
    for (int id : {kPrefColourMatching, kPrefUseMonitorProfile})
        if (auto* box = qt::Control<QAbstractButton>(*this, id))
            connect(box, &QAbstractButton::clicked, this, &CPrefsDialog::UpdateEnabling);
    const std::pair<int, void (CPrefsDialog::*)()> buttons[] = {
        {kPrefProfileLoad, &CPrefsDialog::ChooseProfile}, {kPrefHelp, &CPrefsDialog::OpenHelp},
        {kPrefOk, &CPrefsDialog::accept}, {kPrefCancel, &CPrefsDialog::reject}};
    for (const auto& [id, slot] : buttons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, slot);
    // The order matters: UpdateEnabling begins by reading the controls, and before ShowValues they
    // would overwrite the model with the template's initial state.
    ShowValues();
    UpdateEnabling();
}

void CPrefsDialog::showEvent(QShowEvent* event) {
    // Position and focus are set at the first showing only; a later one leaves the window where it
    // is.
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotPreferences);
        if (QWidget* ok = qt::FindControl(*this, kPrefOk)) ok->setFocus();
    }
    QDialog::showEvent(event);
}

void CPrefsDialog::ShowValues() {
    const PreferenceValues& values = model_.Values();
    for (const CheckBinding& check : kChecks)
        if (auto* box = qt::Control<QAbstractButton>(*this, check.id)) box->setChecked(values.*check.value);
    for (const ListBinding& list : kLists)
        if (auto* combo = qt::Control<QComboBox>(*this, list.id)) combo->setCurrentIndex(values.*list.value);
    // This list is not in kLists, so ReadControls does not copy it back.
    if (auto* ice = qt::Control<QComboBox>(*this, kPrefIce)) ice->setCurrentIndex(model_.IceWord());
    showChoice(*negativeAe_, values.negativeAe);
    showChoice(*indexMethod_, values.indexScanMethod);
    if (auto* title = qt::Control<QLabel>(*this, kPrefProfileTitle))
        title->setText(QString::fromStdString(model_.ProfileTitle()));
}

void CPrefsDialog::ReadControls() {
    PreferenceValues& values = model_.Values();
    for (const CheckBinding& check : kChecks)
        if (auto* box = qt::Control<QAbstractButton>(*this, check.id)) values.*check.value = box->isChecked();
    // An index outside a list's entries shows as -1. A stored 7 in a list of four entries
    // therefore shows nothing and is still 7 after reading.
    for (const ListBinding& list : kLists)
        if (auto* combo = qt::Control<QComboBox>(*this, list.id); combo && combo->currentIndex() >= 0)
            values.*list.value = combo->currentIndex();
    readChoice(*negativeAe_, values.negativeAe);
    readChoice(*indexMethod_, values.indexScanMethod);
}

// Takes the controls' state into the model first, because the enabling is worked out there. The
// focus then goes back to OK, also after a click on one of the two check boxes.
void CPrefsDialog::UpdateEnabling() {
    ReadControls();
    for (const ControlEnabling& control : model_.Enabling())
        if (QWidget* widget = qt::FindControl(*this, control.id)) widget->setEnabled(control.enabled);
    if (QWidget* ok = qt::FindControl(*this, kPrefOk)) ok->setFocus();
}

// Only a cancelled or failed file dialog, or an accepted profile, ends the loop.
void CPrefsDialog::ChooseProfile() {
    core::FileDialogRequest request;
    request.filter = context_.LoadString(kProfileFilterString);
    request.defaultExtension = "ICM";
    // A refused profile has been explained by the scanner's check; the chooser comes back.
    for (;;) {
        std::string path;
        if (context_.fileDialogs().Run(request, path) != core::kFileDialogOk) return;
        if (!scanner_.VerifyMonitorProfile(path)) continue;
        // ShowValues below rewrites the controls from the model, so edits made so far are read in
        // first; otherwise choosing a profile would undo them.
        ReadControls();
        model_.SetProfile(path);
        ShowValues();
        return;
    }
}

void CPrefsDialog::OpenHelp() {
    const auto page = core::GetHomeFolder(context_) / context_.LoadString(kHelpFolder) /
                      context_.LoadString(kPreferencesHelpPage);
    core::OpenDocument(context_, page, nullptr);
}

// A message id from the model means refusal: it is shown and the dialog stays open with the edits,
// its position not yet saved.
void CPrefsDialog::accept() {
    ReadControls();
    if (const std::optional<int> message = model_.Ok(context_.GetPreferences())) {
        context_.ShowMessage(*message);
        return;
    }
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotPreferences);
    QDialog::accept();
}

// Escape and the close box also arrive here through QDialog. The model's Ok is not called, so the
// edits end with the dialog; only the window's place is written.
void CPrefsDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotPreferences);
    QDialog::reject();
}

} // namespace pexora::app
