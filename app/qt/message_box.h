// The core's messages as Qt message boxes, captioned with the program's title. A message asked
// for on another thread is shown on the user-interface thread, the caller waiting for the answer.
#pragma once

#include <QString>
#include <QWidget>

#include "app/core/text/message_service.h"

namespace pexora::qt {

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
