// The user driver: plays a script of a user's session (user_script.h) on the program's own windows
// from inside its event loops, as QTest mouse and key events on controls found by id, so that the
// programs can be run end to end as a person runs them. It is active only when the environment
// names a script:
//   PEXORA_USER_SCRIPT  the script
//   PEXORA_USER_LOG     the step log (default: the script's name with ".log" added)
//   PEXORA_USER_SHOTS   a folder for a screenshot of the window in front as each step acts
// Each step waits (up to its timeout) for its window or for its control to be shown and enabled.
// A step that cannot be done in time fails the run: the reason goes to the log and the standard
// error, the program is asked to close and its exit status becomes kFailedExitCode.
// The log has one line a step: its number, its line, what it did, how long it took and the longest
// time the user-interface thread went without serving events meanwhile (a 5 ms probe).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/user_driver/user_script.h"

class QWidget;

namespace pexora::qt::user {

inline constexpr int kFailedExitCode = 3;
inline constexpr int kDefaultTimeoutMilliseconds = 30000;

// What the driver needs from the program it runs in.
struct ProgramHooks {
    std::function<bool()> controlsReady;   // the program takes input (default: always)
    std::function<void()> requestClose;    // ends the program as its main window's close box
};

struct DriverFiles {
    std::string log;
    std::string shots;   // empty: no screenshots
};

class UserDriver final : public QObject {
    Q_OBJECT
public:
    UserDriver(std::vector<Step> steps, DriverFiles files, ProgramHooks hooks);
    ~UserDriver() override;

    // The driver the environment asks for, started; null when it names no script. A script that
    // cannot be read or has a wrong line gives a driver that has already failed.
    static std::unique_ptr<UserDriver> FromEnvironment(ProgramHooks hooks);

    void Start();
    bool Failed() const { return failed_; }
    bool Finished() const { return index_ >= steps_.size(); }
    // The program's exit status with the run's outcome in it.
    int ExitCode(int programExitCode) const { return failed_ ? kFailedExitCode : programExitCode; }
    qint64 WorstGap() const { return sessionWorst_; }

private:
    enum class Outcome { Done, Wait };

    void Schedule(int milliseconds);
    void RunCurrent();
    // Does the step, or tells to wait; an error text fails the run.
    Outcome Try(const Step& step, std::string& error);
    void BeginStep(const Step& step);
    void EndStep();
    void Fail(const std::string& message);
    void Log(const std::string& line);
    void ProbeTick();
    void Shot(const QString& name, QWidget* of = nullptr);

    std::vector<Step> steps_;
    DriverFiles files_;
    ProgramHooks hooks_;
    std::FILE* log_ = nullptr;
    std::size_t index_ = 0;
    std::size_t begun_ = SIZE_MAX;   // the step whose figures are being taken
    bool stepOpen_ = false;
    bool failed_ = false;
    int timeout_ = kDefaultTimeoutMilliseconds;
    QElapsedTimer stepClock_;
    std::optional<qint64> idleSince_;
    // The latency probe: the longest gap between two of its ticks in the step and in the session.
    QTimer probe_;
    QElapsedTimer sinceTick_;
    qint64 stepWorst_ = 0;
    qint64 sessionWorst_ = 0;
    int shots_ = 0;
    std::string openLine_;   // the log line of the step under way
};

// Runs the program (run returns its exit status) with the user's session the environment names,
// if any: the exit status with the session's outcome in it.
int RunWithUserDriver(ProgramHooks hooks, const std::function<int()>& run);

} // namespace pexora::qt::user
