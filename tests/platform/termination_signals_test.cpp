// The end requests (SIGINT, SIGTERM, SIGHUP): the flag, the first signal
// kept, the notification a waiting thread is woken by, and the dispositions
// restored; and the failed-write signals, which end nothing once caught: a
// write into a closed pipe fails with EPIPE, one past the file-size limit
// with EFBIG, and a program started afterwards gets the default actions back.

#include "platform/termination_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "support/scratch_folder.h"

namespace {

namespace platform = halvex::platform;

std::atomic<int> s_notified{0};

TEST(TerminationSignals, TheFirstRequestIsKeptAndNotified) {
    {
        const platform::TerminationSignals signals(
            [](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &s_notified);
        EXPECT_EQ(platform::termination_requested(), 0);
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        EXPECT_EQ(platform::termination_requested(), SIGHUP);
        EXPECT_EQ(s_notified.load(), 2);
    }
    const platform::TerminationSignals again;
    EXPECT_EQ(platform::termination_requested(), 0) << "cleared by the next one";
    ::raise(SIGINT);
    EXPECT_EQ(platform::termination_requested(), SIGINT);
    EXPECT_EQ(s_notified.load(), 2) << "no notification without a callback";
}

TEST(TerminationSignals, FailedWritesEndNothing) {
    halvex::test::ScratchDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        platform::survive_failed_writes();
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(10);
        ::close(fds[0]);
        if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) ::_exit(11);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(12);
        const int fd = ::open(dir.file("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        static char block[8192];
        if (fd < 0 || ::write(fd, block, sizeof block) != 4096 || ::write(fd, block, 1) != -1 ||
            errno != EFBIG)
            ::_exit(13);
        // A program started now has SIGPIPE's default action again: its
        // write into a closed pipe ends it.
        if (::pipe(fds) != 0) ::_exit(14);
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::execl("/bin/echo", "echo", "x", static_cast<char*>(nullptr));
        ::_exit(15);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

}  // namespace
