// Accelerators for windows that must react to the main window's shortcuts while they have the
// focus: a key that the table lists is turned into its command and sent to the target window as
// a CommandEvent. A window attaches the helper to itself (or calls Translate from its own event
// handling); keys not in the table go on as usual.
#pragma once

#include <QEvent>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <span>
#include <utility>
#include <vector>

#include "resources/resource_data.h"

namespace pexora::qt {

// A command sent to a window, as a menu or an accelerator would send it.
class CommandEvent : public QEvent {
public:
    explicit CommandEvent(int command) : QEvent(type()), command_(command) {}
    int command() const { return command_; }
    static QEvent::Type type();

private:
    int command_;
};

class CAccelHelper : public QObject {
    Q_OBJECT
public:
    CAccelHelper() = default;
    ~CAccelHelper() override = default;

    // Loads the main program's accelerator table and remembers the target of its commands.
    void Load(QWidget* target, std::span<const resources::Accelerator> table = resources::kMainAccelerators);
    // Sends the key's command to the target; false without a target or table, or for a key the
    // table does not list.
    bool Translate(const QKeyEvent& key);
    // Translates the keys that reach source.
    void Attach(QWidget* source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> target_;
    std::vector<std::pair<QKeySequence, int>> table_;
};

} // namespace pexora::qt
