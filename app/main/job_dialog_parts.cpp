/*
 * Builds a job dialog from its resource template and later reaches OK, Cancel and the name edit by
 * control id. The helpers keep no state: a control is looked up again at each call and passed over
 * when the dialog has none. BuildJobDialog must run first, as it creates the controls.
 */
#include "app/main/job_dialog_parts.h"

#include <QPushButton>

#include "app/core/core_context.h"

namespace pexora::app {

namespace {
constexpr int kOkButton = 1, kCancelButton = 2;
}

void BuildJobDialog(QDialog& dialog, int templateId) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(templateId)) qt::BuildDialog(dialog, *dialogTemplate);
    // accept is virtual, so a dialog that overrides it has its own checks run by this connection.
    if (auto* ok = qt::Control<QPushButton>(dialog, kOkButton)) QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (auto* cancel = qt::Control<QPushButton>(dialog, kCancelButton))
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void EnableOk(const QDialog& dialog, bool enable) {
    if (auto* ok = qt::FindControl(dialog, kOkButton)) ok->setEnabled(enable);
}

void CaptionCancelClose(const QDialog& dialog, const core::CoreContext& context) {
    if (auto* cancel = qt::Control<QPushButton>(dialog, kCancelButton))
        cancel->setText(QString::fromStdString(context.LoadString(mainui::kCloseCaption)));
}

void FocusNameEdit(const QDialog& dialog, int editId) {
    if (auto* edit = qt::Control<QLineEdit>(dialog, editId)) {
        edit->setFocus();
        edit->selectAll();
    }
}

} // namespace pexora::app
