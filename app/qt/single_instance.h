// One running copy of a program per user: a lock file held with flock for the life of the process
// (the kernel lets go of it when the process ends, also after a crash, so nobody is ever locked
// out) and a local socket on which the running copy, once its main window exists, listens for a
// second copy's request to come to the front. Both live in a folder only the user can enter.
#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLocalServer;

namespace pexora::qt {

// $XDG_RUNTIME_DIR/PexoraScan, else /tmp/pexora-<uid>; made when missing. Empty when the folder
// is not a plain folder of this user that nobody else may enter.
std::filesystem::path InstanceFolder();

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // name: the program's instance name; its lock file and socket are named after it.
    explicit SingleInstance(std::string_view name, std::filesystem::path folder = InstanceFolder());
    ~SingleInstance() override;

    // Tries for up to `wait` to become the only running copy; true when it is (the lock is then
    // held until Release). Otherwise the running copy is asked to come to the front, which it
    // does only once it listens, and false is returned. Without a usable folder every copy runs.
    bool Acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(200));
    bool Held() const { return lock_ >= 0; }
    // Starts answering the requests of later copies: each one calls raise, on this thread.
    bool Listen(std::function<void()> raise);
    // Stops listening and lets go of the lock.
    void Release();

    const std::filesystem::path& LockPath() const { return lockPath_; }
    const std::filesystem::path& SocketPath() const { return socketPath_; }

private:
    void Answer();

    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> raise_;
};

// Becomes the only running copy of the program of that name: the held lock, or null when another
// copy runs (it has been asked to come to the front).
std::unique_ptr<SingleInstance> AcquireSingleInstance(std::string_view name, std::filesystem::path folder);

// Asks the copy listening on the socket to come to the front; false when none answers.
bool AskToRaise(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout);

} // namespace pexora::qt
