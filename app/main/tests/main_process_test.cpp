// bin/pexora-scan as a user starts it, headless, after the set-up command in a home of its own, on
// the simulated model-8 strip: the splash for its minimum, the connection in the simulator's log,
// the main window; a second copy started during the splash ends without raising anything, a third
// started once the main window shows ends at once and raises the first; a termination request
// closes the main window, and the exit step follows: the session deleted (its cache written), the
// library ended.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/programs.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace pexora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ScopedEnv;

struct Step {
    long at;   // milliseconds since the program started
    std::string name;
};

std::vector<Step> ReadTrace(const fs::path& file) {
    std::vector<Step> steps;
    std::istringstream in(testing::readFile(file));
    Step step;
    while (in >> step.at && std::getline(in >> std::ws, step.name)) steps.push_back(step);
    return steps;
}

std::vector<std::string> Names(const std::vector<Step>& steps) {
    std::vector<std::string> names;
    for (const Step& s : steps) names.push_back(s.name);
    return names;
}

long At(const std::vector<Step>& steps, const std::string& name) {
    for (const Step& s : steps)
        if (s.name == name) return s.at;
    return -1;
}

class ProgramProcessTest : public ::testing::Test {
protected:
    testing::TempDir root;
    ScopedEnv home{"HOME", root.path().c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (root / "run").c_str()};
    ScopedEnv registry{"PEXORA_REGISTRY", nullptr};
    ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    fs::path simLog = root / "sim.log";
    fs::path homePath = root / "data/PexoraScan";

    void SetUp() override {
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        const auto setup = testing::runCommand(std::string(PEXORA_SETUP_PROGRAM) + " 2>&1");
        ASSERT_EQ(setup.exitCode, 0) << setup.out;
        // The simulator writes its log where this test can read it.
        const auto endpoint =
            testing::addScenarioOptions(root / "config/PexoraScan/registry.ini", "&logfile=" + simLog.string());
        ASSERT_TRUE(endpoint);
        ASSERT_TRUE(endpoint->starts_with("sim:model8?holder=strip"));
    }

    pid_t Start(const fs::path& trace) {
        ScopedEnv traced("PEXORA_TRACE", trace.c_str());
        char* argv[] = {const_cast<char*>(PEXORA_SCAN_PROGRAM), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, PEXORA_SCAN_PROGRAM, nullptr, nullptr, argv, environ), 0);
        return pid;
    }
    // The exit status, or -1 when it did not end in time (it is killed then).
    static int Wait(pid_t pid, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool WaitForStep(const fs::path& trace, const std::string& name, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (At(ReadTrace(trace), name) >= 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(ProgramProcessTest, SplashConnectionMainWindowOneCopyRaisedAndTheExitOrder) {
    const fs::path first = root / "first.trace", during = root / "during.trace", later = root / "later.trace";
    const pid_t program = Start(first);
    ASSERT_TRUE(WaitForStep(first, "splash shown", 20s));

    // A second copy during the splash: it ends, and nothing is raised (no main window yet).
    EXPECT_EQ(Wait(Start(during), 10s), 0);
    EXPECT_EQ(Names(ReadTrace(during)), (std::vector<std::string>{"another copy runs", "exit"}));

    ASSERT_TRUE(WaitForStep(first, "main window shown", 20s));
    const fs::path sessionCache = homePath / "PQ_BrindlePRO/Prefs/PQ_BrindlePRO.dat";
    ASSERT_TRUE(fs::exists(sessionCache)) << "read and written when the session opened";
    const auto opened = fs::last_write_time(sessionCache);
    const auto started = Clock::now();
    EXPECT_EQ(Wait(Start(later), 10s), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    std::printf("[ figure ] a second copy ended after %lld ms (process start included)\n", static_cast<long long>(took));
    EXPECT_LT(took, 3000);
    EXPECT_EQ(Names(ReadTrace(later)), (std::vector<std::string>{"another copy runs", "exit"}));
    EXPECT_TRUE(WaitForStep(first, "raised", 5s));

    ::kill(program, SIGTERM);
    EXPECT_EQ(Wait(program, 20s), 0);
    const auto steps = ReadTrace(first);
    EXPECT_EQ(Names(steps), (std::vector<std::string>{"splash shown", "connected", "batch queue", "splash closed",
                                                      "preferences", "model tables", "main window shown", "raised",
                                                      "layout saved", "index page closed", "preview page closed",
                                                      "correction page closed", "exposure page closed",
                                                      "scan info written", "preferences saved", "main window closed",
                                                      "session deleted", "library ended", "batch queue destroyed",
                                                      "instance released", "exit"}));
    // The splash stays its 2500 ms, counted from the moment it was on the screen and the step was
    // written; the two steps' times and the splash's tick count are each cut to the millisecond.
    EXPECT_GE(At(steps, "splash closed") - At(steps, "splash shown"), 2500 - 2);
    // The simulator saw the connection; the session's cache was written again when it was deleted.
    const std::string log = testing::readFile(simLog);
    EXPECT_NE(log.find("INQUIRY"), std::string::npos) << log;
    EXPECT_NE(log.find("MODE_SENSE"), std::string::npos) << log;
    EXPECT_GT(fs::last_write_time(sessionCache), opened);
    // The main window's end wrote the settings and the strip's frames.
    EXPECT_EQ(fs::file_size(homePath / "PQ_BrindlePRO/Prefs/Standard/preference.dat"), 1068u);
    EXPECT_TRUE(fs::exists(homePath / "PQ_BrindlePRO/Prefs/Standard/ScanInfo135.cache"));
}

} // namespace
} // namespace pexora
