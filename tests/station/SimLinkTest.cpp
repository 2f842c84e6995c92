// The simulator as an adapter being plugged and pulled: its link appears in a folder after a
// delay, and SIGUSR1 takes the pty away (reads of the port fail, as on a pulled USB adapter)
// and the link with it.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the simulator executable as a child process and checks what a port's user sees of it: the
// link appearing, the pty behind it and both going away. The helpers spawn the child, poll for a
// condition and unplug by signal. One test puts TPortWatch over the links of three children, and
// the other two look at the file system and the open port directly. Each child must be collected
// with waitpid by the test that started it. The variable declared here hands the test's own
// environment to the child.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The condition is tested before the deadline, so it is tried at least once even with a wait of
// zero, and once more after the last sleep.
bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(SimLink, AppearsAfterItsDelayAndVanishesWhenUnplugged) {
    qx715::test::TTempDir dir;
    const fs::path link = dir.Path() / "usb-Sim_QX715_0001-if00-port0";
    const std::string linkText = link.string();
    const char *argv[] = {QX715_SIM_EXE,  "--link", linkText.c_str(),
                          "--link-delay", "300",    nullptr};
    pid_t sim = -1;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(
        posix_spawn(&sim, QX715_SIM_EXE, nullptr, nullptr, const_cast<char **>(argv), environ), 0);

    ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }, 3s)) << "no link";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "the link came early";
    const int port = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);

    ASSERT_EQ(::kill(sim, SIGUSR1), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(sim, &status, 0), sim);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived the unplug";
    // The master is gone: the port hangs up and its reads fail or end.
    pollfd fd{port, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 1000), 1);
    EXPECT_TRUE(fd.revents & (POLLHUP | POLLERR));
    char byte;
    EXPECT_LE(::read(port, &byte, 1), 0);
    ::close(port);
}

} // namespace
