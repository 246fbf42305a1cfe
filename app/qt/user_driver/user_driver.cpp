/*
 * Plays a script of user actions against the running Qt program and logs how long each step took
 * and how long the event loop stalled meanwhile. RunWithUserDriver builds the driver from
 * environment variables, then runs the program, whose event loop fires the driver's timers.
 * RunCurrent opens the step at index_ and hands it to Try, which either asks to be polled again or
 * advances index_ and schedules the next step before it acts. That order lets later steps run
 * inside a dialog that an earlier one opened. The first failure stops the script, closes the
 * program and decides the exit code.
 */
#include "app/qt/user_driver/user_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/qt/dialog_builder.h"
#include "app/qt/device_wait.h"
#include "app/qt/progress_dialog.h"

namespace pexora::qt::user {
namespace {

// Pause between two tries of a waiting step; wait-idle also derives its quiet time from it, 2 * 20
// = 40 ms.
constexpr int kPollMilliseconds = 20;
// The probe's tick: a gap well above 5 ms means that the event loop was kept from running for
// about that long.
constexpr int kProbeMilliseconds = 5;
// A run that failed and still has not closed after this long ends at once.
constexpr int kCloseGraceMilliseconds = 15000;
// Intermediate mouse moves of a drag, so that the widget sees a path and not one jump.
constexpr int kDragMoves = 8;

std::string Text(const QString& text) { return text.toStdString(); }

// The shown windows, the one in front first.
std::vector<QWidget*> ShownWindows() {
    // A window that is both modal and active can be listed twice by the first loop; searches that
    // stop at the first match are not affected.
    std::vector<QWidget*> windows;
    for (QWidget* front : {QApplication::activePopupWidget(), QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (front && front->isVisible()) windows.push_back(front);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() != Qt::ToolTip && std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    return windows;
}

QWidget* WindowInFront() {
    const auto windows = ShownWindows();
    return windows.empty() ? nullptr : windows.front();
}

// The windows that take input now: the modal window in front alone while there is one.
std::vector<QWidget*> InputWindows() {
    // A popup comes before a modal window: while a menu or a drop-down list is open, controls of
    // the dialog beneath it are not found.
    if (QWidget* popup = QApplication::activePopupWidget()) return {popup};
    if (QWidget* modal = QApplication::activeModalWidget()) return {modal};
    return ShownWindows();
}

// The shown control with that id in a window that takes input, or null.
QWidget* ShownControl(int id) {
    for (QWidget* window : InputWindows()) {
        // The window itself may carry the id. Among its descendants the visibility test also skips
        // controls on tab pages that are not in front, since a widget counts as visible only if
        // its ancestors are.
        if (HasControlId(*window) && ControlId(*window) == id) return window;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->isVisible() && HasControlId(*child) && ControlId(*child) == id) return child;
    }
    return nullptr;
}

// Looks through all top-level windows, so a progress dialog behind another window still counts as
// work under way.
bool ProgressDialogOpen() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<CProgressDialog*>(window)) return true;
    return false;
}

// The first window of that type in front-to-back order, so of two message boxes the one in front
// is taken.
template <typename Window>
Window* Shown() {
    for (QWidget* window : ShownWindows())
        if (auto* typed = qobject_cast<Window*>(window)) return typed;
    return nullptr;
}

Qt::KeyboardModifiers Modifiers(std::uint8_t bits) {
    Qt::KeyboardModifiers modifiers;
    if (bits & kShift) modifiers |= Qt::ShiftModifier;
    if (bits & kCtrl) modifiers |= Qt::ControlModifier;
    if (bits & kAlt) modifiers |= Qt::AltModifier;
    return modifiers;
}

// Coordinates are the control's own. "click 1010 at 40 30" gives (40, 30), and a click without
// numbers gives the centre. A drag reads its end with first = 2: numbers 10 20 110 120 give (110,
// 120).
QPoint PointOf(const QWidget& control, const Step& step, std::size_t first = 0) {
    if (step.numbers.size() < first + 2) return control.rect().center();
    return {step.numbers[first], step.numbers[first + 1]};
}

// Where the mouse lands at a point of a control: the innermost widget there (a scroll area's
// viewport), as for a real pointer, and the point in its coordinates.
struct Target {
    QWidget* widget;
    QPoint point;
};
// If a viewport starts at (1, 1) in its control, the point (40, 30) becomes (39, 29) in the
// viewport. Where no child lies under the point, the control itself is the target.
Target MouseTarget(QWidget& control, QPoint point) {
    QWidget* inner = control.childAt(point);
    if (!inner) return {&control, point};
    return {inner, inner->mapFrom(&control, point)};
}

QString Describe(const QWidget& window) {
    const QString title = window.windowTitle();
    return title.isEmpty() ? QString::fromLatin1(window.metaObject()->className()) : "\"" + title + "\"";
}

// For error messages: says which windows were searched when a control was not found.
std::string InputWindowNames() {
    std::string names;
    for (QWidget* window : InputWindows()) names += (names.empty() ? "" : ", ") + Text(Describe(*window));
    return names.empty() ? "none" : names;
}

// An item written "&Save index" in the program is matched and logged as "Save index", as the user
// reads it.
QString WithoutMnemonic(QString text) { return text.remove('&'); }

// The text a control shows to the user.
QString ShownText(const QWidget& control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    if (auto* combo = qobject_cast<const QComboBox*>(&control)) return combo->currentText();
    if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return WithoutMnemonic(button->text());
    return control.windowTitle();
}

// The button words the script parser accepts, mapped to the box's standard buttons.
const std::vector<std::pair<std::string_view, QMessageBox::StandardButton>> kMessageButtons{
    {"ok", QMessageBox::Ok}, {"cancel", QMessageBox::Cancel}, {"yes", QMessageBox::Yes}, {"no", QMessageBox::No}};

} // namespace

// Opens the log and the screenshot folder but starts no step; Start does that. A driver without
// steps can therefore exist just to report a failure. If the log cannot be opened, log_ is null
// and Log does nothing.
UserDriver::UserDriver(std::vector<Step> steps, DriverFiles files, ProgramHooks hooks)
    : steps_(std::move(steps)), files_(std::move(files)), hooks_(std::move(hooks)) {
    if (!files_.log.empty()) log_ = std::fopen(files_.log.c_str(), "w");
    if (!files_.shots.empty()) QDir().mkpath(QString::fromStdString(files_.shots));
    // A precise timer, because lateness of the timer itself would be counted as a stall of the
    // program.
    probe_.setInterval(kProbeMilliseconds);
    probe_.setTimerType(Qt::PreciseTimer);
    connect(&probe_, &QTimer::timeout, this, &UserDriver::ProbeTick);
}

UserDriver::~UserDriver() {
    // The time the program takes to end after its windows have closed is not the user's.
    if (stepOpen_) EndStep();
    // index_ moves on before a step's action runs, so the count includes a last step whose action
    // was started, but not one that failed while waiting.
    std::ostringstream summary;
    summary << (failed_ ? "failed" : Finished() ? "done" : "ended before the script's end") << ": " << index_ << " of "
            << steps_.size() << " steps, worst gap " << sessionWorst_ << " ms";
    Log(summary.str());
    if (log_) std::fclose(log_);
}

// Returns null when no script is named, and the program then runs as usual. A script that cannot
// be read or parsed still gives a driver, already failed, so that the caller can stop before the
// program starts.
std::unique_ptr<UserDriver> UserDriver::FromEnvironment(ProgramHooks hooks) {
    const char* script = std::getenv("PEXORA_USER_SCRIPT");
    if (!script || !*script) return nullptr;
    DriverFiles files;
    const char* log = std::getenv("PEXORA_USER_LOG");
    files.log = log && *log ? log : std::string(script) + ".log";
    if (const char* shots = std::getenv("PEXORA_USER_SHOTS")) files.shots = shots;

    std::ifstream in(script);
    std::ostringstream text;
    text << in.rdbuf();
    std::unique_ptr<UserDriver> driver;
    // A file that did not open leaves its error on `in`. An empty file sets the fail state of
    // `text` instead, so it passes here and goes to the parser.
    if (!in) {
        driver = std::make_unique<UserDriver>(std::vector<Step>{}, files, std::move(hooks));
        driver->Fail(std::string("the script ") + script + " cannot be read");
        return driver;
    }
    auto parsed = ParseScript(text.str());
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
        driver = std::make_unique<UserDriver>(std::vector<Step>{}, files, std::move(hooks));
        driver->Fail(std::string(script) + ":" + std::to_string(error->line) + ": " + error->message);
        return driver;
    }
    driver = std::make_unique<UserDriver>(std::move(std::get<std::vector<Step>>(parsed)), files, std::move(hooks));
    driver->Start();
    return driver;
}

// The clock starts before the probe so that the first tick has something to measure from. The
// first step waits for the program's event loop to run the zero timer.
void UserDriver::Start() {
    sinceTick_.start();
    probe_.start();
    Schedule(0);
}

// Each step runs from a timer of its own, so that a step can run inside the modal loop that the
// step before opened (a click that shows a dialog returns only when the dialog has closed).
void UserDriver::Schedule(int milliseconds) {
    // With the driver as the receiver, a pending call is dropped when the driver is destroyed.
    QTimer::singleShot(milliseconds, this, &UserDriver::RunCurrent);
}

void UserDriver::RunCurrent() {
    if (failed_ || Finished()) return;
    // A user cannot act while the window waits for the device: the step comes after the wait.
    if (DeviceWaitUnderWay()) return Schedule(kPollMilliseconds);
    const Step& step = steps_[index_];
    // A waiting step passes here on each poll but is begun once. The previous step is closed only
    // now, so its time includes any device wait that held this one back.
    if (begun_ != index_) {
        if (stepOpen_) EndStep();
        BeginStep(step);
    }
    std::string error;
    const Outcome outcome = Try(step, error);
    // Tested before the outcome, because Try can return Wait together with an error. After Done
    // there is nothing to do: Try has already scheduled the next step.
    if (!error.empty()) return Fail(error);
    if (outcome == Outcome::Wait) {
        // Sleep is exempt since it may be longer than the timeout; it ends by its own duration.
        if (step.verb != Verb::Sleep && stepClock_.elapsed() > timeout_) return Fail("timed out after " + std::to_string(timeout_) + " ms");
        return Schedule(kPollMilliseconds);
    }
}

void UserDriver::BeginStep(const Step& step) {
    stepOpen_ = true;
    begun_ = index_;
    stepClock_.start();
    // The stored time was read from the step clock, which has just restarted, so an old value
    // would be meaningless.
    idleSince_.reset();
    stepWorst_ = 0;
    char number[8];
    std::snprintf(number, sizeof number, "%02zu", index_ + 1);
    openLine_ = std::string(number) + " line " + std::to_string(step.line) + ": " + step.source;
}

// A step's figures run from its start to the next step's start: its action and what the action
// set going until the next step could begin.
void UserDriver::EndStep() {
    // openLine_ may have grown since BeginStep: read and message steps append the text they found.
    std::ostringstream line;
    line << openLine_ << " | " << stepClock_.elapsed() << " ms | worst gap " << stepWorst_ << " ms";
    Log(line.str());
    stepOpen_ = false;
}

// Makes one attempt at the step. Wait asks for another poll, and an error text fails the run. A
// path that succeeds calls next() once, before its action; a path that waits or fails must not
// call it, or the script would move on.
UserDriver::Outcome UserDriver::Try(const Step& step, std::string& error) {
    // Schedules the next step before this one's action runs, which may not return before the
    // dialog it opens has closed: the next step then runs inside that dialog's loop.
    // An acting step's screenshot shows the window as the user sees it just before the action.
    const auto next = [this, &step] {
        // Steps that only wait, look or change a setting get no automatic picture.
        const bool acts = step.verb != Verb::WaitWindow && step.verb != Verb::WaitIdle && step.verb != Verb::WaitEnabled &&
                          step.verb != Verb::Sleep && step.verb != Verb::Timeout && step.verb != Verb::Shot &&
                          step.verb != Verb::Read && step.verb != Verb::ShotOf;
        if (acts) Shot(QString("%1-%2").arg(index_ + 1, 2, 10, QChar('0')).arg(QString::fromLatin1(VerbName(step.verb).data())));
        // Advanced after the picture, whose name carries this step's number, and before the
        // action: a dialog's loop would otherwise run the same step again.
        ++index_;
        Schedule(0);
    };
    switch (step.verb) {
    case Verb::Timeout:
        // Holds for the steps that follow, until another timeout step changes it.
        timeout_ = step.numbers.at(0);
        next();
        return Outcome::Done;
    case Verb::Sleep:
        // Checked at each poll, so a sleep of 250 ms ends at the first poll at or after 250 ms.
        if (stepClock_.elapsed() < step.numbers.at(0)) return Outcome::Wait;
        next();
        return Outcome::Done;
    case Verb::Shot:
        Shot(QString::fromStdString(step.text));
        next();
        return Outcome::Done;
    case Verb::WaitWindow: {
        const QString wanted = QString::fromStdString(step.text);
        // The text may be any part of a window title, or else the exact class name of the window.
        for (QWidget* window : ShownWindows())
            if (window->windowTitle().contains(wanted) || wanted == window->metaObject()->className()) {
                next();
                return Outcome::Done;
            }
        return Outcome::Wait;
    }
    case Verb::WaitIdle: {
        // Without a controlsReady hook the controls count as ready.
        const bool idle = !ProgressDialogOpen() && !QApplication::activePopupWidget() &&
                          (!hooks_.controlsReady || hooks_.controlsReady());
        if (!idle) {
            idleSince_.reset();
            return Outcome::Wait;
        }
        // Idle twice in a row, a poll apart: a scan that ends one dialog and opens the next is not idle.
        if (!idleSince_) idleSince_ = stepClock_.elapsed();
        // If the first idle poll comes at 100 ms, polls before 140 ms still wait. A busy poll in
        // between clears the mark and the count starts again.
        if (stepClock_.elapsed() - *idleSince_ < 2 * kPollMilliseconds) return Outcome::Wait;
        next();
        return Outcome::Done;
    }
    case Verb::Quit:
        // Scheduled first, because the request may bring up a question that a later message step
        // has to answer.
        next();
        if (hooks_.requestClose) hooks_.requestClose();
        return Outcome::Done;
    case Verb::Close: {
        QWidget* window = WindowInFront();
        if (!window) return Outcome::Wait;
        next();
        window->close();
        return Outcome::Done;
    }
    case Verb::Key: {
        const QKeySequence keys = QKeySequence::fromString(QString::fromStdString(step.text), QKeySequence::PortableText);
        // Emptiness is tested first, as keys[0] needs an entry. Of a sequence with several
        // combinations just the first is pressed.
        if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
            error = "unknown key \"" + step.text + "\"";
            return Outcome::Done;
        }
        // Keys go to the focused widget, as real ones do; without a visible one, to the window in
        // front.
        QWidget* target = QApplication::focusWidget();
        if (!target || !target->isVisible()) target = WindowInFront();
        if (!target) return Outcome::Wait;
        next();
        QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
        return Outcome::Done;
    }
    case Verb::Menu: {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return Outcome::Wait;
        for (QAction* action : menu->actions())
            if (WithoutMnemonic(action->text()).startsWith(QString::fromStdString(step.text))) {
                // A disabled item is waited for until the timeout, while a missing one fails the
                // step at once.
                if (!action->isEnabled()) return Outcome::Wait;
                next();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return Outcome::Done;
            }
        error = "the menu has no item \"" + step.text + "\"";
        return Outcome::Done;
    }
    case Verb::Message: {
        auto* box = Shown<QMessageBox>();
        if (!box) return Outcome::Wait;
        // Both texts are searched together, so the expected words may come from either.
        const QString said = box->text() + "\n" + box->informativeText();
        if (!said.contains(QString::fromStdString(step.expected))) {
            error = "the message box says \"" + Text(said.trimmed()) + "\", not \"" + step.expected + "\"";
            return Outcome::Done;
        }
        QAbstractButton* button = nullptr;
        for (const auto& [name, standard] : kMessageButtons)
            if (name == step.text) button = box->button(standard);
        if (!button) {
            error = "the message box \"" + Text(said.trimmed()) + "\" has no " + step.text + " button";
            return Outcome::Done;
        }
        // Must precede the click, after which a later step may have replaced openLine_. Line
        // breaks become spaces to keep the log at one line per step.
        openLine_ += " [" + Text(said.trimmed().replace('\n', ' ')) + "]";
        next();
        QTest::mouseClick(button, Qt::LeftButton);
        return Outcome::Done;
    }
    case Verb::FileType:
    case Verb::FileName: {
        auto* dialog = Shown<QFileDialog>();
        if (!dialog) return Outcome::Wait;
        if (step.verb == Verb::FileType) {
            // This name and "fileNameEdit" below are the object names inside Qt's own file dialog;
            // a different dialog would not have them.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            // A match on the start of the entry: "JPEG" finds "JPEG (*.jpg)".
            const int index = types ? types->findText(QString::fromStdString(step.text), Qt::MatchStartsWith) : -1;
            if (index < 0) {
                error = "the file dialog lists no type \"" + step.text + "\"";
                return Outcome::Done;
            }
            next();
            types->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user,
            // so it is sent by hand for slots that listen to it.
            emit types->activated(index);
            return Outcome::Done;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            error = "the file dialog has no name field";
            return Outcome::Done;
        }
        next();
        name->setFocus();
        // With the old name selected, the first character typed replaces it.
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(step.text));
        // The completion list that typing opened is closed as a user would, before Enter.
        if (name->completer() && name->completer()->popup()->isVisible()) name->completer()->popup()->hide();
        QTest::keyClick(name, Qt::Key_Return);
        return Outcome::Done;
    }
    case Verb::Read:
    case Verb::ShotOf: {
        // Looking only: the control need not be enabled.
        QWidget* control = ShownControl(step.id);
        if (!control) {
            // Raised here, before RunCurrent's general timeout, so that the message names the
            // control and the windows searched.
            if (stepClock_.elapsed() > timeout_) error = "no control " + std::to_string(step.id) + " is shown in " + InputWindowNames();
            return Outcome::Wait;
        }
        // The text read ends up in the step's log line, in square brackets.
        if (step.verb == Verb::Read) openLine_ += " [" + Text(ShownText(*control)) + "]";
        else Shot(QString::fromStdString(step.text), control->window());
        next();
        return Outcome::Done;
    }
    case Verb::WaitEnabled:
    case Verb::Click:
    case Verb::DoubleClick:
    case Verb::Drag:
    case Verb::Type:
    case Verb::Tab:
    case Verb::Choose: break;
    }

    // The steps on a control: it is shown and enabled in a window that takes input.
    QWidget* control = ShownControl(step.id);
    if (!control || !control->isEnabled()) {
        if (stepClock_.elapsed() > timeout_)
            error = control ? "control " + std::to_string(step.id) + " stayed disabled"
                            : "no control " + std::to_string(step.id) + " is shown in " + InputWindowNames();
        return Outcome::Wait;
    }
    switch (step.verb) {
    case Verb::WaitEnabled: next(); break;
    case Verb::Click: {
        // The target is worked out before next(), and the click comes last because it may not
        // return until a dialog closes.
        const Target at = MouseTarget(*control, PointOf(*control, step));
        next();
        QTest::mouseClick(at.widget, Qt::LeftButton, Modifiers(step.modifiers), at.point);
        break;
    }
    case Verb::DoubleClick: {
        const Target at = MouseTarget(*control, PointOf(*control, step));
        next();
        QTest::mouseDClick(at.widget, Qt::LeftButton, Modifiers(step.modifiers), at.point);
        break;
    }
    case Verb::Drag: {
        // The widget pressed keeps the mouse until the release, as with a real pointer.
        const Target from = MouseTarget(*control, PointOf(*control, step, 0));
        // Carries the offset between the control and the pressed widget over to the end point.
        // With a viewport at (1, 1), a drag from (10, 20) to (110, 120) has shift (-1, -1) and
        // runs from (9, 19) to (109, 119).
        const QPoint shift = from.point - PointOf(*control, step, 0);
        const QPoint to = PointOf(*control, step, 2) + shift;
        next();
        QTest::mousePress(from.widget, Qt::LeftButton, {}, from.point);
        for (int move = 1; move <= kDragMoves; ++move)
            QTest::mouseMove(from.widget, from.point + (to - from.point) * move / kDragMoves);
        QTest::mouseRelease(from.widget, Qt::LeftButton, {}, to);
        break;
    }
    case Verb::Type:
        next();
        control->setFocus();
        // Selects what is there, so that in a text field the typed text replaces it and is not
        // added to it.
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, QString::fromStdString(step.text));
        break;
    case Verb::Tab: {
        auto* tabs = qobject_cast<QTabWidget*>(control);
        const int index = step.numbers.at(0);
        // Tabs count from 0: "tab 1000 3" means the fourth.
        if (!tabs || index < 0 || index >= tabs->count()) {
            error = "control " + std::to_string(step.id) + " has no tab " + std::to_string(index);
            break;
        }
        if (!tabs->isTabEnabled(index)) return Outcome::Wait;
        next();
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        break;
    }
    case Verb::Choose: {
        auto* combo = qobject_cast<QComboBox*>(control);
        // The whole entry must match, unlike the file type, where its start is enough.
        const int index = combo ? combo->findText(QString::fromStdString(step.text)) : -1;
        if (index < 0) {
            error = "control " + std::to_string(step.id) + " offers no \"" + step.text + "\"";
            break;
        }
        next();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        break;
    }
    default: break;
    }
    return Outcome::Done;
}

// Only the first failure is reported. Closing stepOpen_ keeps the destructor from logging normal
// figures for the failed step.
void UserDriver::Fail(const std::string& message) {
    if (failed_) return;
    failed_ = true;
    // Empty when the script itself could not be read or parsed, as no step has begun then.
    std::string where = openLine_.empty() ? "" : openLine_ + ": ";
    const std::string line = "FAILED " + where + message;
    std::fprintf(stderr, "%s: user script: %s\n", qPrintable(QCoreApplication::applicationName()), line.c_str());
    stepOpen_ = false;
    Log(line);
    Shot("failed");
    // Windows still open are closed as the user would; a program that does not end in time, at once.
    if (QApplication::instance()) {
        // Put off to the event loop, so that the failing call returns before windows start to
        // close.
        QTimer::singleShot(0, this, [this] {
            for (QWidget* window = QApplication::activeModalWidget(); window && window->isVisible();
                 window = QApplication::activeModalWidget()) {
                window->close();
                // A window that refuses to close stays the active modal one; without this exit the
                // loop would not end.
                if (window->isVisible()) break;
            }
            if (hooks_.requestClose) hooks_.requestClose();
        });
        QTimer::singleShot(kCloseGraceMilliseconds, this, [this] {
            Log("the program did not close after the failure");
            if (log_) std::fflush(log_);
            // Ends the process without running destructors, so the summary line is not written in
            // this case. If the program closes in time, the driver is destroyed and this timer
            // goes with it.
            std::_Exit(kFailedExitCode);
        });
    }
}

void UserDriver::Log(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%s\n", line.c_str());
    // Flushed line by line, so that the log is complete up to the last step even if the process
    // ends abruptly.
    std::fflush(log_);
}

void UserDriver::ProbeTick() {
    // If a handler blocks for 200 ms, the next tick comes late and the gap is about 200 ms. Modal
    // loops run timers too, so an open dialog does not count as a stall.
    const qint64 gap = sinceTick_.restart();
    stepWorst_ = std::max(stepWorst_, gap);
    sessionWorst_ = std::max(sessionWorst_, gap);
}

// The window in front (or the one given) as it shows; the time it takes is the driver's, not the program's.
void UserDriver::Shot(const QString& name, QWidget* of) {
    if (files_.shots.empty()) return;
    if (QWidget* window = of ? of : WindowInFront()) {
        QPixmap shot;
        // On X11 the picture is taken from the screen; elsewhere, or if that yields nothing, the
        // widget is drawn into a pixmap.
        if (QGuiApplication::platformName() == "xcb" && window->screen()) shot = window->screen()->grabWindow(window->winId());
        if (shot.isNull()) shot = window->grab();
        shot.save(QString::fromStdString(files_.shots) + "/" + name + ".png", "PNG");
        ++shots_;
    }
    // Restarted so that the next gap leaves out the time spent on the picture.
    sinceTick_.restart();
}

int RunWithUserDriver(ProgramHooks hooks, const std::function<int()>& run) {
    const auto driver = UserDriver::FromEnvironment(std::move(hooks));
    // A script that failed to load ends here, before the program runs. Otherwise the driver lives
    // until run() has returned, and ExitCode settles the status.
    if (driver && driver->Failed()) return driver->ExitCode(0);
    const int status = run();
    return driver ? driver->ExitCode(status) : status;
}

} // namespace pexora::qt::user
