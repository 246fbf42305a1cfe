// What the four job dialogs share: building from the template with OK and Cancel wired, OK's
// enabling, the name edit of the two naming dialogs (27 characters, OK only with a name, the
// focus on it with its text selected) and Cancel's caption once a job was renamed or deleted.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>

#include <string>

#include "app/main/models/job_names.h"
#include "app/qt/dialog_builder.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

void BuildJobDialog(QDialog& dialog, int templateId);
void EnableOk(const QDialog& dialog, bool enable);
// Cancel reads "閉じる": what the dialog did to the stored jobs stays whatever the user does next.
void CaptionCancelClose(const QDialog& dialog, const core::CoreContext& context);
void FocusNameEdit(const QDialog& dialog, int editId);

// The name edit shows the model's name, takes at most 27 characters and keeps the model's name
// and OK's enabling up to date as the user types.
template <typename NameModel>
void ConnectNameEdit(QDialog& dialog, int editId, NameModel& model) {
    if (auto* edit = qt::Control<QLineEdit>(dialog, editId)) {
        edit->setMaxLength(mainui::kJobNameMaxChars);
        edit->setText(QString::fromStdString(model.Name()));
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&dialog, &model](const QString& text) {
            model.SetName(text.toStdString());
            EnableOk(dialog, model.OkEnabled());
        });
    }
    EnableOk(dialog, model.OkEnabled());
}

} // namespace pexora::app
