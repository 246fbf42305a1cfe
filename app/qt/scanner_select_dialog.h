// The scanner selection dialog 2450: a thin view over core::ScannerSelectModel, built from its
// template. The list shows one line per scanner with the first selected; OK (2451) or a double
// click in the list (2452) takes the selected line; closing the dialog cancels.
#pragma once

#include <QDialog>

#include "app/core/scanner/scanner_select.h"

namespace pexora::qt {

class CScannerSelectDialog final : public QDialog {
    Q_OBJECT
public:
    CScannerSelectDialog(core::ScannerSelectModel& model, QWidget* parent = nullptr);
    void reject() override;

private:
    void finishWithSelection();
    core::ScannerSelectModel& model_;
};

// Runs the dialog modally for the connection; asked on a worker thread, it is shown on the
// user-interface thread, the worker waiting for the answer.
class QtScannerChooser final : public core::ScannerChooser {
public:
    explicit QtScannerChooser(QWidget* parent = nullptr) : parent_(parent) {}
    int DoModal(core::ScannerSelectModel& model) override;

private:
    QWidget* parent_;
};

} // namespace pexora::qt
