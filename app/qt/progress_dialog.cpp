/*
 * Runs a work operation behind an application-modal dialog and returns its result. RunModal picks
 * and attaches the dialog, and RunLoop keeps a local event loop going while a timer polls the
 * operation's OnTimer; the first result it yields ends the loop. Cancel, Escape and the window's
 * close button only pass a request to the operation, which decides when to end. Updates from other
 * threads are queued to the dialog's thread. The manual focus variant adds a scroll bar and a
 * painted meter.
 */
#include "app/qt/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

#include "app/core/scan/scan_progress.h"
#include "app/qt/dialog_builder.h"

namespace pexora::qt {

namespace {
bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }
} // namespace

CProgressDialog::CProgressDialog(core::WorkProgress& operation, QWidget* parent)
    : QDialog(parent), operation_(operation) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(operation.DialogId()))
        BuildDialog(*this, *dialogTemplate);
    setWindowModality(Qt::ApplicationModal);
    if (auto* cancel = Control<QPushButton>(*this, core::progress::kCancelButton)) {
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this] { operation_.OnCancel(); });
    }
    // Buttons take Enter themselves; the dialog decides instead.
    for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
    timer_.setInterval(core::progress::kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

// On the dialog's own thread the call runs at once; from another it is queued and the caller goes
// on, so it must capture its data by value. Calls still queued when the dialog is destroyed are
// dropped.
void CProgressDialog::OnUiThread(std::function<void()> call) {
    if (QThread::currentThread() == thread()) call();
    else QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void CProgressDialog::SetStatusText(const std::string& text) {
    OnUiThread([this, text = QString::fromStdString(text)] {
        auto* label = Control<QLabel>(*this, core::progress::kStatusText);
        if (label && label->text() != text) label->setText(text);
    });
}

void CProgressDialog::EnableCancel(bool enable) {
    OnUiThread([this, enable] {
        if (auto* cancel = Control<QPushButton>(*this, core::progress::kCancelButton)) cancel->setEnabled(enable);
    });
}

void CProgressDialog::ShowProgressBar(bool show) {
    OnUiThread([this, show] {
        if (auto* bar = Control<QProgressBar>(*this, core::progress::kProgressBar)) bar->setVisible(show);
    });
}

void CProgressDialog::SetProgress(std::int32_t position, std::int32_t range) {
    OnUiThread([this, position, range] {
        if (auto* bar = Control<QProgressBar>(*this, core::progress::kProgressBar)) {
            // The range goes first because the bar ignores a value outside it: with 0..100 set, a
            // move to 300 of 500 would be lost. A range of 0 shows the busy indicator.
            bar->setRange(0, range);
            bar->setValue(position);
        }
    });
}

// Hides the window only; the timer and the loop go on until OnTimer gives a result.
void CProgressDialog::Hide() {
    OnUiThread([this] { hide(); });
}

int CProgressDialog::RunLoop() {
    show();
    if (!shown_) {
        shown_ = true;
        operation_.OnShown();
    }
    timer_.start();
    QEventLoop loop;
    loop_ = &loop;
    // Tick leaves the loop through loop_, so that is set before exec; a result already stored
    // skips the wait.
    if (!result_) loop.exec();
    loop_ = nullptr;
    timer_.stop();
    hide();
    return *result_;
}

void CProgressDialog::Tick() {
    const auto end = operation_.OnTimer();
    if (!end) return;
    result_ = *end;
    setResult(*end);
    if (loop_) loop_->exit();
}

// QDialog calls this for Escape. The base version is not called, since it would hide the dialog
// while the work is still running.
void CProgressDialog::reject() {
    if (operation_.UserCanCancel()) operation_.OnCancel();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!result_) reject();
}

void CProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event)) return;   // never reaches the default button
    QDialog::keyPressEvent(event);
}

bool CProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        // Enter on the focused Cancel button cancels; on any other button it does nothing.
        if (watched == Control<QPushButton>(*this, core::progress::kCancelButton)) operation_.OnCancel();
        // The key is eaten for every button, so it reaches neither the button's own handling nor
        // the dialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- manual focus ----------------------------------------------------------------------------

CManualFocusDialog::CManualFocusDialog(core::CManualFocusProgress& operation, QWidget* parent)
    : CProgressDialog(operation, parent), focus_(operation) {
    using core::FocusScroll;
    if (auto* ok = Control<QPushButton>(*this, core::progress::kFocusOk))
        connect(ok, &QPushButton::clicked, this, [this] { focus_.OnOk(); });
    if (auto* cancel = Control<QPushButton>(*this, core::progress::kFocusCancel))
        connect(cancel, &QPushButton::clicked, this, [this] { focus_.OnCancel(); });
    if (auto* bar = Control<QScrollBar>(*this, core::progress::kFocusScrollBar)) {
        bar->setRange(core::progress::kFocusMin, core::progress::kFocusMax);
        bar->setSingleStep(1);
        bar->setPageStep(4);
        // The signal comes after the slider position has moved but before the value follows, so
        // for Home valueChanged reports 0 and not the left end.
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
            // Home goes to the neutral position, not the left end.
            if (action == QAbstractSlider::SliderToMinimum) bar->setSliderPosition(0);
        });
        connect(bar, &QScrollBar::valueChanged, this,
                [this](int value) { focus_.Scroll(FocusScroll::ThumbPosition, value); });
    }
    if (auto* meter = Control<QFrame>(*this, core::progress::kFocusMeter)) meter->installEventFilter(this);
}

void CManualFocusDialog::RepaintMeter() {
    OnUiThread([this] {
        if (auto* bar = Control<QScrollBar>(*this, core::progress::kFocusScrollBar)) {
            // Without the blocker, setValue would emit valueChanged and hand the position back to
            // Scroll as if the user had moved the bar.
            const QSignalBlocker quiet(bar);
            bar->setValue(focus_.state().position);
        }
        if (auto* meter = Control<QFrame>(*this, core::progress::kFocusMeter)) meter->update();
    });
}

bool CManualFocusDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* meter = Control<QFrame>(*this, core::progress::kFocusMeter);
    if (watched != meter || event->type() != QEvent::Paint) return CProgressDialog::eventFilter(watched, event);
    const core::ManualFocusState state = focus_.state();
    const QRect r = meter->rect();
    // QRect's right and bottom are the last pixels inside, while core::Rect's lie one past them: a
    // meter 100 wide has right() 99 and passes 100.
    const core::MeterBands bands =
        core::FocusMeterBands({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state.peak, state.current);
    auto qrect = [](const core::Rect& b) { return QRect(b.left, b.top, b.width(), b.height()); };
    QPainter painter(meter);
    const QRect frame = qrect(bands.frame);
    painter.setPen(Qt::black);
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    // Drawn after the black lines, white takes the two corners they share, and the frame looks
    // sunken.
    painter.setPen(Qt::white);
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
    if (!bands.white.isEmpty()) painter.fillRect(qrect(bands.white), Qt::white);
    if (!bands.face.isEmpty()) painter.fillRect(qrect(bands.face), palette().button());
    if (!bands.black.isEmpty()) painter.fillRect(qrect(bands.black), Qt::black);
    // True keeps the frame's own painting from following and covering the meter.
    return true;
}

// ---- runner ----------------------------------------------------------------------------------

int QtProgressRunner::RunModal(core::WorkProgress& operation) {
    std::unique_ptr<CProgressDialog> dialog;
    if (auto* focus = dynamic_cast<core::CManualFocusProgress*>(&operation))
        dialog = std::make_unique<CManualFocusDialog>(*focus, parent_);
    else dialog = std::make_unique<CProgressDialog>(operation, parent_);
    // Kept so that a nested run puts the outer dialog back when it ends.
    CProgressDialog* outer = current_;
    current_ = dialog.get();
    const bool remembers = operation.DialogId() == core::progress::kScanDialog;
    if (remembers && remembered_) dialog->move(*remembered_);
    Opened(operation);
    operation.Attach(*dialog);
    operation.MarkStarted();
    operation.OnInitDialog();
    int result = core::kIdCancel;
    // An operation that has asked for its end by now gets that result without RunLoop, so neither
    // its show() nor OnShown happens.
    if (const auto early = operation.EndRequested()) result = *early;
    else result = dialog->RunLoop();
    if (remembers) remembered_ = dialog->pos();
    operation.OnClosed();
    Closed(operation);
    current_ = outer;
    return result;
}

// Queued even from the user-interface thread, so the call runs on a later pass of the event loop,
// not inside Post.
void QtProgressRunner::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

// Returns after the call has run. On the user-interface thread it runs directly, as blocking on
// its own queue would deadlock; another thread must not call this while the user-interface thread
// is waiting for it.
void QtProgressRunner::Send(std::function<void()> call) {
    if (OnUiThread()) call();
    else QMetaObject::invokeMethod(qApp, std::move(call), Qt::BlockingQueuedConnection);
}

bool QtProgressRunner::OnUiThread() const { return QThread::currentThread() == qApp->thread(); }

} // namespace pexora::qt
