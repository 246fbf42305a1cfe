/*
 * Runs the program under test as a separate process in a temporary home and gathers what it leaves
 * behind. SetUpHome() has to come first, since it makes the run and output folders and has the
 * registry laid out. Start() hands the script and the output paths over in environment variables,
 * and Wait() turns the end of the process into one number. Play() joins the two and then reads the
 * files, which are named after the run, so runs within one test need different names.
 */
#include "tests/e2e/program_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/support/programs.h"
#include "tests/support/simulated_devices.h"

extern char** environ;

namespace pexora::e2e {

// The fixture writes this result back to QT_QPA_PLATFORM, so a later call, as from ShotsOf(),
// gives the same answer.
const char* ProgramSession::PlatformName() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    return chosen && std::string_view(chosen) == "xcb" ? "xcb" : "offscreen";
}

void ProgramSession::SetUpHome(const std::string& scenarioOptions) {
    fs::create_directory(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::create_directory(out);
    const auto setup = testing::runCommand(std::string(PEXORA_SETUP_PROGRAM) + " 2>&1");
    ASSERT_EQ(setup.exitCode, 0) << setup.out;
    // The scenario's options bring their own leading "&": "&motion=20" is appended right after the
    // path of sim.log.
    const auto endpoint = testing::addScenarioOptions(root / "config/PexoraScan/registry.ini",
                                                      "&logfile=" + simLog.string() + scenarioOptions);
    ASSERT_TRUE(endpoint);
    ASSERT_TRUE(endpoint->starts_with("sim:model8?holder=strip")) << *endpoint;
}

pid_t ProgramSession::Start(const std::string& name, const std::string& script) {
    std::string text = script;
    // A script line "file-name $OUT/scan.tif" thus names scan.tif by its full path in the output
    // folder.
    for (std::size_t at = text.find("$OUT"); at != std::string::npos; at = text.find("$OUT", at))
        text.replace(at, 4, out.string());
    const fs::path scriptFile = root / (name + ".script");
    testing::writeFile(scriptFile, text);
    const std::string shots = ShotsOf(name);
    fs::remove_all(shots);
    // These must be set before the spawn, because the child gets a copy of environ as it stands at
    // that moment.
    testing::ScopedEnv played("PEXORA_USER_SCRIPT", scriptFile.c_str());
    testing::ScopedEnv log("PEXORA_USER_LOG", (root / (name + ".log")).c_str());
    testing::ScopedEnv shotFolder("PEXORA_USER_SHOTS", shots.c_str());
    testing::ScopedEnv trace("PEXORA_TRACE", (root / (name + ".trace")).c_str());

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string outFile = (root / (name + ".out")).string(), errFile = (root / (name + ".err")).string();
    posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {program_.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program_.c_str(), &files, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int ProgramSession::Wait(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop polls about every 10
    // ms.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // An exit status lies between 0 and 255, so -1 stays free for a process ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Played ProgramSession::Play(const std::string& name, const std::string& script, std::chrono::milliseconds limit) {
    Played run;
    run.exitCode = Wait(Start(name, script), limit);
    run.log = LogOf(name);
    run.err = ErrorsOf(name);
    PrintFigures(name, run.log);
    return run;
}

std::string ProgramSession::ShotsOf(const std::string& name) {
    return std::string(PEXORA_E2E_SHOTS) + (std::string_view(PlatformName()) == "xcb" ? "-xcb/" : "/") + name;
}

std::vector<std::string> ProgramSession::FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void ProgramSession::ExpectExifToolValid(const fs::path& file) {
    // With -a exiftool also shows repeated tags, so a second warning is not hidden behind the
    // first.
    const auto validate = testing::runCommand("exiftool -validate -warning -a " + file.string());
    EXPECT_EQ(validate.exitCode, 0) << file;
    EXPECT_EQ(validate.out.find("Warning"), std::string::npos) << file << ":\n" << validate.out;
    EXPECT_NE(validate.out.find("OK"), std::string::npos) << file << ":\n" << validate.out;
}

void ProgramSession::PrintFigures(const std::string& name, const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) std::printf("[ %s ] %s\n", name.c_str(), line.c_str());
}

} // namespace pexora::e2e
