// One running copy per user: the lock and its wait, the raise through the socket only once the
// first copy listens, a lock that dies with a killed process, and a folder others could enter.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/qt/single_instance.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt {
namespace {

namespace fs = std::filesystem;
constexpr const char* kName = "Tavenor Pexora Scan 1.0.0";

class SingleInstanceTest : public ::testing::Test {
protected:
    testing::TempDir root;
    fs::path folder = root / "run";
    void SetUp() override { fs::create_directory(folder, root.path()); ::chmod(folder.c_str(), 0700); }
};

TEST_F(SingleInstanceTest, ASecondCopyWaitsBrieflyAndRaisesTheFirstOnlyOnceItListens) {
    SingleInstance first(kName, folder);
    ASSERT_TRUE(first.Acquire());
    EXPECT_EQ(first.LockPath().filename(), "Tavenor-Pexora-Scan-1.0.0.lock");

    // The first copy is still starting (no main window, not listening): nothing is raised.
    QElapsedTimer waited;
    waited.start();
    SingleInstance early(kName, folder);
    EXPECT_FALSE(early.Acquire());
    EXPECT_GE(waited.elapsed(), 190);
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_FALSE(early.Held());

    int raised = 0;
    ASSERT_TRUE(first.Listen([&] { ++raised; }));
    SingleInstance second(kName, folder);
    EXPECT_FALSE(second.Acquire());
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 2000);
    QTest::qWait(50);
    EXPECT_EQ(raised, 1);

    // Only the request itself raises; anything else said on the socket is ignored.
    {
        QLocalSocket other;
        other.connectToServer(QString::fromStdString(first.SocketPath().string()));
        ASSERT_TRUE(other.waitForConnected(500));
        other.write("nonsense\n");
        other.waitForBytesWritten(500);
        other.disconnectFromServer();
    }
    QTest::qWait(100);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(AskToRaise(first.SocketPath(), std::chrono::milliseconds(200)));
    QTRY_COMPARE_WITH_TIMEOUT(raised, 2, 2000);

    first.Release();
    SingleInstance after(kName, folder);
    EXPECT_TRUE(after.Acquire());
}

TEST_F(SingleInstanceTest, TheLockDiesWithItsProcess) {
    SingleInstance probe(kName, folder);
    const fs::path lock = probe.LockPath();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {   // holds the lock, then waits to be killed
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        const char byte = 1;
        [[maybe_unused]] auto w = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(probe.Acquire(std::chrono::milliseconds(50))) << "the living holder keeps it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    SingleInstance next(kName, folder);
    EXPECT_TRUE(next.Acquire(std::chrono::milliseconds(50))) << "a crash must not lock the user out";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SingleInstanceTest, TheFolderMustBeTheUsersAlone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        bool usable;
    };
    const Case cases[] = {
        {"made afresh", [](const fs::path&) {}, true},
        {"open to others", [](const fs::path& f) { fs::create_directory(f); ::chmod(f.c_str(), 0755); }, false},
        {"a link", [this](const fs::path& f) { fs::create_directory_symlink(folder, f); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path runtime = root / ("xdg" + std::to_string(n++));
        fs::create_directory(runtime);
        c.prepare(runtime / "PexoraScan");
        testing::ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(InstanceFolder().empty(), !c.usable) << c.what;
    }
}

} // namespace
} // namespace pexora::qt
