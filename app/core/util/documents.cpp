#include "app/core/util/documents.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/core_context.h"
#include "platform/clock.h"

extern char** environ;

namespace pexora::core {

namespace fs = std::filesystem;

namespace {

// Starts program with its arguments; the program's file is looked up through PATH when
// searchPath is set. errno-style code on failure, 0 on success (pid set).
int start(const std::string& program, const std::vector<std::string>& arguments, bool searchPath, pid_t& pid) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
}

// Reaps the child on a detached waiter, so that it never lingers as a zombie.
void reapLater(pid_t pid) {
    std::thread([pid] {
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts a program that keeps running on its own (a viewer).
int spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath) {
    pid_t pid = 0;
    const int rc = start(program, arguments, searchPath, pid);
    if (rc == 0) reapLater(pid);
    return rc;
}

// The opener hands the document to its viewer and ends; its exit status tells how that went.
// One that has not ended after kOpenerWait has started the viewer in its own process (some
// desktops keep it running as long as the viewer) and counts as having opened the document.
constexpr std::uint32_t kOpenerWait = 10000;
constexpr std::uint32_t kOpenerPoll = 20;
struct OpenerResult {
    bool ended = false;
    int exitCode = 0;   // when ended: the exit code, or -1 after a signal
};
OpenerResult waitForOpener(CoreContext& context, pid_t pid) {
    platform::Clock& clock = context.clock.get();
    const std::uint32_t started = clock.tickCount();
    for (;;) {
        int wstatus = 0;
        const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) return {true, WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
        if (done < 0 && errno != EINTR) return {true, -1};
        if (clock.tickCount() - started >= kOpenerWait) {
            reapLater(pid);
            return {};
        }
        clock.sleep(kOpenerPoll);
    }
}

// Exit codes of the desktop's opener.
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoMethod = 3;

void show(CoreContext& context, int stringId, const std::string& value) {
    context.messages().Show({stringId, FormatText(context.LoadString(stringId), value), kBoxOk});
}

} // namespace

bool OpenDocument(CoreContext& context, const fs::path& path, int* status) {
    if (path.empty()) return false;
    if (status) *status = 0;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        show(context, text::kFileNotFound, path.string());
        return false;
    }
    const fs::path full = fs::absolute(path, ec);
    pid_t pid = 0;
    const int rc = start(kDocumentOpener, {(ec ? path : full).string()}, true, pid);
    if (rc != 0) {
        if (rc == ENOENT || rc == EACCES) {
            context.ShowMessage(text::kNoApplication);
            if (status) *status = 1;
        } else {
            show(context, text::kCannotOpen, path.string());
        }
        return false;
    }
    const OpenerResult result = waitForOpener(context, pid);
    if (!result.ended || result.exitCode == 0) return true;
    if (result.exitCode == kOpenerFileMissing) {
        show(context, text::kFileNotFound, path.string());
    } else if (result.exitCode == kOpenerNoMethod) {
        context.ShowMessage(text::kNoApplication);
        if (status) *status = 1;
    } else {
        show(context, text::kCannotOpen, path.string());
    }
    return false;
}

bool LaunchWithDocument(CoreContext& context, const fs::path& application, const fs::path& document, int* status) {
    if (status) *status = 0;
    if (spawn(application.string(), {document.string()}, false) == 0) return true;
    const std::string name = application.filename().string();
    if (!name.empty() && spawn(name, {document.string()}, true) == 0) return true;
    show(context, text::kApplicationNotFound, application.string());
    if (status) *status = 1;
    return false;
}

} // namespace pexora::core
