// A request to end the program from outside (SIGTERM at the end of a session, SIGINT from a
// terminal), turned into a call on the user-interface thread, so that the program closes its
// main window as its close box would and leaves the scanner and its files in order.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace pexora::qt {

class TerminationRequests final : public QObject {
    Q_OBJECT
public:
    // One per process; request runs on this thread for every signal received.
    explicit TerminationRequests(std::function<void()> request);
    ~TerminationRequests() override;

private:
    std::function<void()> request_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pexora::qt
