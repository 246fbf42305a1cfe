// A parent window for the controls' tests: keeps every notification its children send and every
// key that reaches it, and can refuse a label edit as an owner would.
#pragma once

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "app/qt/notifications.h"

namespace pexora::qt::testing {

class NotificationLog : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<Notification> received;
    std::vector<int> keys;
    bool refuseLabels = false;

    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Notification& n : received) codes.push_back(n.code);
        return codes;
    }
    // The codes one control sent.
    std::vector<int> Codes(int controlId) const {
        std::vector<int> codes;
        for (const Notification& n : received)
            if (n.controlId == controlId) codes.push_back(n.code);
        return codes;
    }
    // The codes without the ones named (cursor and paint notices that come with every move).
    std::vector<int> CodesWithout(std::initializer_list<int> noise) const {
        std::vector<int> codes;
        for (const Notification& n : received)
            if (std::find(noise.begin(), noise.end(), n.code) == noise.end()) codes.push_back(n.code);
        return codes;
    }
    int Count(int code) const {
        return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const Notification& n) { return n.code == code; }));
    }
    const Notification* Last(int code) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }
    void Clear() { received.clear(); }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
        if (e->type() != NotifyEvent::type()) return QWidget::event(e);
        auto& notification = static_cast<NotifyEvent*>(e)->notification();
        received.push_back(notification);
        if (notification.code == notify::kGalleryLabelEdited && refuseLabels) notification.accept = false;
        return true;
    }
};

} // namespace pexora::qt::testing
