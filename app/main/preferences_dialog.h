// The preferences dialog (CPrefsDialog, template 3020, "環境設定"), opened by the main window's
// preferences button: it edits part of the preferences record in place. The colour-matching
// check boxes and the scanner type decide which controls are enabled; the monitor profile is
// chosen with a file dialog that opens again until the scanner accepts the profile or the user
// cancels. OK refuses colour matching through a monitor profile never loaded, otherwise stores
// the values; Cancel leaves the record alone. Either way the window keeps its place in window
// slot 4. The decisions are PreferencesDialogModel's.
#pragma once

#include <QDialog>

#include "app/main/models/preferences_dialog_model.h"

class QButtonGroup;

namespace pexora::core {
class CoreContext;
class CScanner;
} // namespace pexora::core

namespace pexora::app {

class CPrefsDialog final : public QDialog {
    Q_OBJECT
public:
    CPrefsDialog(core::CoreContext& context, core::CScanner& scanner, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

    const mainui::PreferencesDialogModel& Model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();
    void ReadControls();
    void UpdateEnabling();
    void ChooseProfile();
    void OpenHelp();

    core::CoreContext& context_;
    core::CScanner& scanner_;
    mainui::PreferencesDialogModel model_;
    QButtonGroup* negativeAe_ = nullptr;
    QButtonGroup* indexMethod_ = nullptr;
    bool placed_ = false;
};

} // namespace pexora::app
