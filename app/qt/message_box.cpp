/*
 * Shows a message on the user-interface thread and returns OK or Cancel. The thread is tested
 * first because a blocking queued call to the caller's own thread would deadlock.
 */
#include "app/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace pexora::qt {

int QtMessageService::Show(const core::Message& message) {
    if (QThread::currentThread() == qApp->thread()) return showHere(message);
    // Captured by reference, which holds because the call below blocks until showHere has
    // finished.
    int answer = core::kAnswerCancel;
    QMetaObject::invokeMethod(qApp, [&] { answer = showHere(message); }, Qt::BlockingQueuedConnection);
    return answer;
}

int QtMessageService::showHere(const core::Message& message) {
    const ArrowCursor arrow;
    if (message.beep) QApplication::beep();
    QMessageBox box(owner_);
    box.setWindowTitle(caption_);
    box.setText(QString::fromStdString(message.text));
    if (message.boxType == core::kBoxOkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        // Escape or closing an OK-only box therefore answers OK, not Cancel.
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? core::kAnswerOk : core::kAnswerCancel;
}

} // namespace pexora::qt
