// A program started as a user starts it: a home folder and registry of its own in a fresh folder,
// laid out by the set-up command (the simulated model-8 strip as the embedded default), and the
// program run as a process with a user's script played on its windows by the user driver. Each
// run keeps its step log and its screenshots (one per step) under the build's screenshots folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace pexora::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Played {
    int exitCode = -1;   // -1: killed, or did not end in time
    std::string log;     // the driver's step log
    std::string err;     // the program's standard error
};

class ProgramSession : public ::testing::Test {
protected:
    // program: the binary each run starts.
    explicit ProgramSession(std::string program) : program_(std::move(program)) {}

    testing::TempDir root;
    testing::ScopedEnv home{"HOME", root.path().c_str()};
    testing::ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    testing::ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (root / "run").c_str()};
    testing::ScopedEnv registry{"PEXORA_REGISTRY", nullptr};
    // Off screen unless the run is under a display server of its own (xvfb-run sets xcb).
    testing::ScopedEnv platform{"QT_QPA_PLATFORM", PlatformName()};
    fs::path homePath = root / "data/PexoraScan";
    fs::path out = root / "out";
    fs::path simLog = root / "sim.log";

    // Lays the home and the registry out; the simulated scanner gets the scenario's extra options.
    void SetUpHome(const std::string& scenarioOptions = "");

    // Starts the program with the script (its "$OUT" standing for the output folder); the pid.
    pid_t Start(const std::string& name, const std::string& script);
    // The exit status, or -1 when it did not end in time (it is killed then).
    static int Wait(pid_t pid, std::chrono::milliseconds limit);
    // Starts, waits and collects the run.
    Played Play(const std::string& name, const std::string& script, std::chrono::milliseconds limit = 240s);
    // The run's step log and standard error as they stand.
    std::string LogOf(const std::string& name) const { return testing::readFile(root / (name + ".log")); }
    std::string ErrorsOf(const std::string& name) const { return testing::readFile(root / (name + ".err")); }
    // The program's start-up and exit steps (PEXORA_TRACE), one a line after their milliseconds.
    std::string TraceOf(const std::string& name) const { return testing::readFile(root / (name + ".trace")); }

    // The folder of a run's screenshots: screenshots/e2e/NAME, or screenshots/e2e-xcb/NAME under Xvfb.
    static std::string ShotsOf(const std::string& name);
    // The names of the files in a folder, sorted.
    static std::vector<std::string> FilesIn(const fs::path& folder);
    // exiftool -validate -warning finds the file sound and says nothing against it.
    static void ExpectExifToolValid(const fs::path& file);
    // Prints each step's latency figures from a log, for the report.
    static void PrintFigures(const std::string& name, const std::string& log);

private:
    static const char* PlatformName();
    std::string program_;
};

} // namespace pexora::e2e
