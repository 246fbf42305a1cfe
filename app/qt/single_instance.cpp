/*
 * Decides by an flock on a file which copy of the program runs, and lets a later copy reach the
 * running one through a local socket beside it. Acquire comes first; Listen works only while the
 * lock is held, and from then on Answer serves requests from the Qt event loop. AskToRaise is the
 * client end: it sends the bytes of kRaise, which Answer compares. Release undoes both and also
 * runs from the destructor.
 */
#include "app/qt/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace pexora::qt {
namespace {

namespace fs = std::filesystem;

constexpr QByteArrayView kRaise = "raise\n";

// A folder of this user's alone: made when missing, refused when it is a link, another's or open
// to others.
bool PrivateFolder(const fs::path& folder) {
    ::mkdir(folder.c_str(), 0700);
    // lstat looks at the link itself, so a symbolic link fails S_ISDIR whatever it points to. The
    // result of mkdir is not needed, since a folder that already exists has to pass the same
    // checks.
    struct stat info{};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

std::string FileName(std::string_view name) {
    // Both files sit directly in the folder, so a slash or space becomes a dash: a/b c gives
    // a-b-c.
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        safe += plain ? c : '-';
    }
    return safe;
}

// The user id of the process at the other end of a local socket; -1 when it cannot be told.
long PeerUser(qintptr descriptor) {
    struct ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
    return static_cast<long>(credentials.uid);
}

} // namespace

fs::path InstanceFolder() {
    fs::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folder = fs::path(runtime) / "PexoraScan";
    else folder = fs::path("/tmp") / ("pexora-" + std::to_string(::getuid()));
    return PrivateFolder(folder) ? folder : fs::path();
}

SingleInstance::SingleInstance(std::string_view name, fs::path folder) {
    if (folder.empty()) return;
    lockPath_ = folder / (FileName(name) + ".lock");
    socketPath_ = folder / (FileName(name) + ".sock");
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(std::chrono::milliseconds wait) {
    if (lockPath_.empty()) return true;
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;   // nothing to share a lock through: this copy runs
    const auto until = std::chrono::steady_clock::now() + wait;
    // The lock is tried at least once, then about every 10 ms until the time is up, so a copy that
    // is just ending can still hand over.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            AskToRaise(socketPath_, wait);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock_ = fd;
    return true;
}

bool SingleInstance::Listen(std::function<void()> raise) {
    // Acquire can return true without a lock when no folder or lock file is usable; such a copy
    // does not listen.
    if (!Held() || server_) return false;
    raise_ = std::move(raise);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by a copy that ended without cleaning up; the lock says none runs.
    QLocalServer::removeServer(QString::fromStdString(socketPath_.string()));
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Answer);
    return server_->listen(QString::fromStdString(socketPath_.string()));
}

void SingleInstance::Answer() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Only a copy run by the same user may ask.
        if (PeerUser(peer->socketDescriptor()) != static_cast<long>(::getuid())) {
            peer->abort();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // The request may come in pieces: with 4 of its 6 bytes here nothing is read, and the
            // next readyRead looks again.
            if (peer->bytesAvailable() < kRaise.size()) return;
            const QByteArray said = peer->read(kRaise.size());
            peer->disconnectFromServer();
            if (said == kRaise && raise_) raise_();
        });
    }
}

void SingleInstance::Release() {
    // The server goes before the lock: closing it removes the socket file, and after unlocking the
    // next copy may already have put its own there.
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lock_ >= 0) {
        ::flock(lock_, LOCK_UN);
        ::close(lock_);
        lock_ = -1;
    }
}

bool AskToRaise(const fs::path& socketPath, std::chrono::milliseconds timeout) {
    if (socketPath.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath.string()));
    // The timeout applies to connecting and to writing separately, so at 200 ms a call can take
    // about 400 ms.
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return false;
    socket.write(kRaise.data(), kRaise.size());
    const bool sent = socket.waitForBytesWritten(static_cast<int>(timeout.count()));
    socket.disconnectFromServer();
    return sent;
}

std::unique_ptr<SingleInstance> AcquireSingleInstance(std::string_view name, std::filesystem::path folder) {
    auto instance = std::make_unique<SingleInstance>(name, std::move(folder));
    if (!instance->Acquire()) return nullptr;
    return instance;
}

} // namespace pexora::qt
