// Drives windows from inside the modal loops that show them: each step waits for a top-level
// window that matches and, once it is shown, runs its action from within the loop that shows it
// (a message box inside a worker's question, the about box inside the main window's loop). The
// steps run in the order given; a window already shown when its step is added is acted on at once.
#pragma once

#include <QKeySequence>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>

namespace pexora::qt::harness {

class ModalDriver final : public QObject {
    Q_OBJECT
public:
    using Match = std::function<bool(QWidget&)>;
    using Act = std::function<void(QWidget&)>;

    ModalDriver();
    ~ModalDriver() override;

    ModalDriver& When(Match match, Act act);
    // Every step has run.
    bool Done() const { return steps_.empty(); }
    int StepsRun() const { return run_; }

    // Matches: a window of that class; a message box (any).
    template <typename Window>
    static Match Is() {
        return [](QWidget& w) { return qobject_cast<Window*>(&w) != nullptr; };
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Step {
        Match match;
        Act act;
    };
    bool TryFront(QWidget& window);
    std::deque<Step> steps_;
    int run_ = 0;
};

// Actions.
void ClickControl(QWidget& window, int id);
void PressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void AnswerMessageBox(QWidget& box, QMessageBox::StandardButton button);
// A left click in the middle of the window.
void ClickWindow(QWidget& window);

} // namespace pexora::qt::harness
