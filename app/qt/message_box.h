// The core's messages as Qt message boxes, captioned with the program's title. A message asked
// for on another thread is shown on the user-interface thread, the caller waiting for the answer.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include "app/core/text/message_service.h"

namespace pexora::qt {

// The arrow over a question while a busy cursor is set for the program (start-up shows one).
class ArrowCursor {
public:
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

class QtMessageService final : public core::MessageService {
public:
    QtMessageService(QString caption, QWidget* owner = nullptr) : caption_(std::move(caption)), owner_(owner) {}
    int Show(const core::Message& message) override;

private:
    int showHere(const core::Message& message);
    QString caption_;
    QWidget* owner_;
};

} // namespace pexora::qt
