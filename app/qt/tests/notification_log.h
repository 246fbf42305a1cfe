// A parent widget for tests of custom controls: keeps every notification that reaches it.
#pragma once

#include <QWidget>

#include <vector>

#include "app/qt/notifications.h"

namespace pexora::qt::testing {

class NotificationLog : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<Notification> received;

    std::vector<int> Codes(int controlId) const {
        std::vector<int> codes;
        for (const Notification& n : received)
            if (n.controlId == controlId) codes.push_back(n.code);
        return codes;
    }
    void Clear() { received.clear(); }

protected:
    bool event(QEvent* e) override {
        if (e->type() != NotifyEvent::type()) return QWidget::event(e);
        received.push_back(static_cast<NotifyEvent*>(e)->notification());
        return true;
    }
};

} // namespace pexora::qt::testing
