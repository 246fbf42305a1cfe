#include "app/core/util/documents.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/core_context.h"

extern char** environ;

namespace pexora::core {

namespace fs = std::filesystem;

namespace {

// Starts program with its arguments; the program's file is looked up through PATH when
// searchPath is set. The child is reaped by a detached waiter so that it never lingers as a
// zombie. errno-style code on failure, 0 on success.
int spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                              : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return rc;
    std::thread([pid] {
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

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
    const int rc = spawn(kDocumentOpener, {(ec ? path : full).string()}, true);
    if (rc == 0) return true;
    if (rc == ENOENT || rc == EACCES) {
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
