// The wizard-settings save dialog (template 3055) over mainui::WizardSetSaveModel: one edit for
// the name, at most 27 characters, OK only while it holds one. The dialog opens where it was last
// closed (window slot 13) and remembers that place however it closes.
#pragma once

#include <QDialog>

#include <string>

#include "app/main/models/wizard_set_save_model.h"

class QLineEdit;
class QPushButton;

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

class CWizardSetSaveDialog final : public QDialog {
    Q_OBJECT
public:
    // The edit starts with name, which takes the entered name when the dialog ends with OK.
    CWizardSetSaveDialog(core::CoreContext& context, std::string& name, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::CoreContext& context_;
    mainui::WizardSetSaveModel model_;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace pexora::app
