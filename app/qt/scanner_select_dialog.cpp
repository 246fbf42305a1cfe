/*
 * Shows the model's scanner names in a list and hands the choice back through the model; the
 * dialog's result only says whether one was taken. Row changes go straight to the model, so OK
 * merely asks it to confirm.
 */
#include "app/qt/scanner_select_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QMetaObject>
#include <QThread>
#include <QPushButton>

#include "app/qt/dialog_builder.h"
#include "app/qt/message_box.h"

namespace pexora::qt {

CScannerSelectDialog::CScannerSelectDialog(core::ScannerSelectModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(core::kScannerSelectDialog))
        BuildDialog(*this, *dialogTemplate);
    auto* list = Control<QListWidget>(*this, core::kScannerSelectList);
    auto* ok = Control<QPushButton>(*this, core::kScannerSelectOk);
    if (!list || !ok) return;

    for (const std::string& name : model_.names()) list->addItem(QString::fromStdString(name));
    model_.Initialise();
    list->setCurrentRow(model_.selection());
    // Connected after the list is filled and its row set, so the model hears only later changes.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) { model_.Select(row); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { finishWithSelection(); });
    connect(ok, &QPushButton::clicked, this, [this] { finishWithSelection(); });
}

void CScannerSelectDialog::finishWithSelection() {
    // A refusal goes to QDialog::reject, passing over the override here, so Close does not follow
    // Ok.
    if (model_.Ok() == core::kIdOk) accept();
    else QDialog::reject();
}

void CScannerSelectDialog::reject() {
    model_.Close();
    QDialog::reject();
}

int QtScannerChooser::DoModal(core::ScannerSelectModel& model) {
    const auto run = [this, &model] {
        const ArrowCursor arrow;
        CScannerSelectDialog dialog(model, parent_);
        return dialog.exec() == QDialog::Accepted ? core::kIdOk : core::kIdCancel;
    };
    if (QThread::currentThread() == qApp->thread()) return run();
    int answer = core::kIdCancel;
    // The worker blocks until run has finished, which lets the lambda use its locals by reference;
    // the user-interface thread must not be waiting for this worker meanwhile.
    QMetaObject::invokeMethod(qApp, [&] { answer = run(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace pexora::qt
