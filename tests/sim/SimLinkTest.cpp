// The simulator as an adapter being plugged and pulled: its link appears in a folder after a
// delay, and SIGUSR1 takes the pty away (reads of the port fail, as on a pulled USB adapter)
// and the link with it.
#include "TempDir.h"
#include "link/protocol/Frame.h"
#include "link/transport/PortWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls done every 5 ms. The deadline is looked at only after done has returned false, so done
// runs at least once even with a wait of zero, and the call may overrun the wait by one sleep and
// one more check.
bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Spawns the simulator and returns its pid. Each caller has to reap it, through Unplug or its own
// waitpid. A null fault leaves the --fault option out altogether.
pid_t StartSim(const fs::path &link, const char *delayMs, const char *fault = nullptr) {
    // Named so that it lives until the spawn: argv keeps only a pointer into its text.
    const std::string linkText = link.string();
    std::vector<const char *> argv = {QX715_SIM_EXE, "--link", linkText.c_str(), "--link-delay",
                                      delayMs};
    if (fault) {
        argv.push_back("--fault");
        argv.push_back(fault);
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t sim = -1;
    EXPECT_EQ(posix_spawn(&sim, QX715_SIM_EXE, nullptr, nullptr, const_cast<char **>(argv.data()),
                          environ),
              0);
    return sim;
}

// Pulls the simulator and reaps it. The status must be a normal exit with 0, so a simulator killed
// by the signal instead of handling it fails here. An ASSERT that fails leaves this helper only;
// the calling test goes on.
void Unplug(pid_t sim) {
    ASSERT_EQ(::kill(sim, SIGUSR1), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(sim, &status, 0), sim);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The watcher sees simulators plugged one after another and pulled, each as its own entry
// leading to its own pty.
TEST(SimLink, TheWatcherSeesSimulatorsComeAndGo) {
    qx715::test::TTempDir dir;
    const fs::path folder = dir.Path() / "by-id";
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> present, devices;
    int gone = 0;
    // Declared after the mutex, the condition and the sets that its callback captures by
    // reference, so it is destroyed before them.
    qx715::TPortWatch watch(folder.string());
    watch.Start([&](const qx715::TPortEvent &event) {
        std::lock_guard lock(mutex);
        if (event.Kind == qx715::TPortEvent::TKind::pkGone) {
            present.erase(event.Name);
            ++gone;
        } else {
            present.insert(event.Name);
            // Devices are not erased when an entry goes, so the set gathers every distinct pty
            // reported during the test.
            devices.insert(event.Device);
        }
        changed.notify_all();
    });
    // Created only after Start, so the watch begins on a folder that does not exist yet.
    fs::create_directory(folder);
    std::vector<pid_t> sims;
    for (const char *delay : {"50", "150", "250"})
        sims.push_back(StartSim(folder / (std::string("usb-Sim_") + delay + "-port0"), delay));
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before the first sleep, so events that came in before this line
        // are not missed.
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return present.size() == 3; }));
        for (const std::string &device : devices)
            EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        // Two names leading to the same pty would collapse into one element and give 2.
        EXPECT_EQ(devices.size(), 3u);
    }
    // The lock's scope has ended, so the callback can take the mutex and record the removal.
    Unplug(sims[1]);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 3s, [&] { return gone == 1; }));
        EXPECT_EQ(present, (std::set<std::string>{"usb-Sim_50-port0", "usb-Sim_250-port0"}));
    }
    Unplug(sims[0]);
    Unplug(sims[2]);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 3s, [&] { return present.empty() && gone == 3; }));
}

// The unplug fault mid-job takes the link away too, as udev would.
TEST(SimLink, TheUnplugFaultTakesTheLinkAway) {
    qx715::test::TTempDir dir;
    const fs::path link = dir.Path() / "usb-Sim_Unplug-port0";
    const pid_t sim = StartSim(link, "0", "unplug:0x20");
    ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }, 3s));
    // Opening follows the link to the pty; O_NOCTTY keeps that pty from becoming the test's
    // controlling terminal.
    const int port = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(port, 0);
    std::uint8_t frame[qx715::FRAME_BUFFER_SIZE];
    const std::uint8_t probe[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', ' '};
    const std::size_t length =
        qx715::BuildRequest(frame, qx715::CMD_TEST_DEVICE, 0, probe, sizeof probe, true);
    ASSERT_EQ(::write(port, frame, length), static_cast<ssize_t>(length));
    // symlink_status looks at the link itself. A plain exists(link) follows it and would already
    // be false for a link left dangling.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(fs::symlink_status(link)); }, 3s))
        << "the link stayed after the unplug";
    ::close(port);
    ::kill(sim, SIGTERM);
    // Reaps the simulator whether the fault or the SIGTERM ended it, so the status is not judged.
    int status = 0;
    EXPECT_EQ(::waitpid(sim, &status, 0), sim);
}

TEST(SimLink, AppearsAfterItsDelayAndVanishesWhenUnplugged) {
    qx715::test::TTempDir dir;
    const fs::path link = dir.Path() / "usb-Sim_QX715_0001-if00-port0";
    // Taken before the spawn, so start-up time can only lengthen the measured delay, not make the
    // link look early.
    const auto started = std::chrono::steady_clock::now();
    const pid_t sim = StartSim(link, "300");
    ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }, 3s)) << "no link";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "the link came early";
    // Stays open across the unplug so that the hang-up can be seen on it; O_NONBLOCK keeps the
    // read at the end from hanging the test.
    const int port = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);

    ASSERT_EQ(::kill(sim, SIGUSR1), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(sim, &status, 0), sim);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Needs no polling: the simulator has been reaped, so whatever it removes on its way out is
    // gone by now.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived the unplug";
    // The master is gone: the port hangs up and its reads fail or end.
    pollfd fd{port, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 1000), 1);
    EXPECT_TRUE(fd.revents & (POLLHUP | POLLERR));
    char byte;
    // Both 0 (end of file) and -1 (error) count as the port being gone.
    EXPECT_LE(::read(port, &byte, 1), 0);
    ::close(port);
}

} // namespace
