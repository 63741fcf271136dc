#pragma once
// Running as an unprivileged user, and a fixture that puts every binding
// store back to its program-start state; scratch folders come with it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "launcher/binds/store_reset.h"
#include "support/scratch_dir.h"

namespace halvex::testing {

// Runs `fn` as a user who cannot read a file with mode 000: the current user
// when it is not root, else "nobody" in a child process. Returns the child's
// (or the call's) success.
inline bool run_unprivileged(const std::function<void()>& fn) {
    if (::geteuid() != 0) {
        fn();
        return true;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        fn();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every binding store starts each test as a new launcher process has it.
class BindStoreTest : public ::testing::Test {
protected:
    void SetUp() override { launcher::binds::reset_binding_stores(); }
    void TearDown() override { launcher::binds::reset_binding_stores(); }
};

}  // namespace halvex::testing
