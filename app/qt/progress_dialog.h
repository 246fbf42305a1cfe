// The progress dialogs as Qt windows: a thin QDialog over a core::WorkProgress operation, built
// from the operation's template, with the 200 ms timer that ends it once the worker has finished.
// Calls from the worker and the library's threads arrive as queued calls. Enter never ends a
// progress dialog; Enter on the focused Cancel button, Escape and the close box cancel, unless
// the operation cannot be cancelled (optics lock, set-up), which ignores them.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QTimer>
#include <optional>

#include "app/core/scan/device_progress.h"
#include "app/core/scan/work_progress.h"

class QEventLoop;

namespace pexora::qt {

class QtProgressRunner;

class CProgressDialog : public QDialog, public core::ProgressView {
    Q_OBJECT
public:
    CProgressDialog(core::WorkProgress& operation, QWidget* parent = nullptr);

    // ProgressView, from any thread.
    void SetStatusText(const std::string& text) override;
    void EnableCancel(bool enable) override;
    void ShowProgressBar(bool show) override;
    void SetProgress(std::int32_t position, std::int32_t range) override;
    void Hide() override;

    // Shows the dialog and runs until the operation ends; its result.
    int RunLoop();
    core::WorkProgress& operation() const { return operation_; }

    void reject() override;   // Escape and the close box: a cancel, never an immediate end

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs a call on the UI thread: now when already there, else queued.
    void OnUiThread(std::function<void()> call);

private:
    void Tick();

    core::WorkProgress& operation_;
    QTimer timer_;
    QEventLoop* loop_ = nullptr;
    std::optional<int> result_;
    bool shown_ = false;
};

// The manual focus dialog: OK and its own Cancel, the focus scroll bar and the meter.
class CManualFocusDialog final : public CProgressDialog {
    Q_OBJECT
public:
    CManualFocusDialog(core::CManualFocusProgress& operation, QWidget* parent = nullptr);
    void RepaintMeter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::CManualFocusProgress& focus_;
};

// The UI thread of the program's progress dialogs.
class QtProgressRunner final : public core::ProgressRunner {
public:
    explicit QtProgressRunner(QWidget* parent = nullptr) : parent_(parent) {}
    int RunModal(core::WorkProgress& operation) override;
    void Post(std::function<void()> call) override;
    void Send(std::function<void()> call) override;
    bool OnUiThread() const override;

    // The newest open dialog (null when none is open).
    CProgressDialog* Current() const { return current_; }
    const std::optional<QPoint>& RememberedPosition() const { return remembered_; }
    void ForgetPosition() { remembered_.reset(); }

private:
    QWidget* parent_;
    CProgressDialog* current_ = nullptr;
    std::optional<QPoint> remembered_;   // of the scan dialog, for the next one
};

} // namespace pexora::qt
