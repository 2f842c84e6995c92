// The port watcher on Linux against a real folder: links come and go one after another and
// several at once, and the folder itself comes and goes under folders that may be missing too.
#include "link/transport/PortWatch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace qx715 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TKind = TPortEvent::TKind;

// Collects the watcher's events; the test waits for the count it expects.
class TEventLog {
public:
    TPortEventHandler Handler() {
        return [this](const TPortEvent &event) {
            std::lock_guard lock(FMutex);
            FEvents.push_back(event);
            FChanged.notify_all();
        };
    }
    // The events once there are count of them (or what came within the wait), taken out.
    std::vector<TPortEvent> Take(std::size_t count, std::chrono::milliseconds wait = 3s) {
        std::unique_lock lock(FMutex);
        FChanged.wait_for(lock, wait, [&] { return FEvents.size() >= count; });
        std::vector<TPortEvent> taken;
        taken.swap(FEvents);
        return taken;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TPortEvent> FEvents;
};

std::multiset<std::string> Texts(const std::vector<TPortEvent> &events) {
    std::multiset<std::string> texts;
    for (const TPortEvent &e : events)
        texts.insert(std::string(e.Kind == TKind::pkPresent    ? "present "
                                 : e.Kind == TKind::pkAppeared ? "+"
                                                               : "-") +
                     e.Name);
    return texts;
}

class PortWatchTest : public ::testing::Test {
protected:
    // Stands for /dev/serial/by-id: missing, like its parent, until the first adapter.
    fs::path Folder() const { return Dir.Path() / "serial" / "by-id"; }
    fs::path Target(const std::string &name) const { return Dir.Path() / name; }
    void Plug(const std::string &link, const std::string &device) {
        fs::create_directories(Folder());
        fs::create_symlink(Target(device), Folder() / link);
    }
    void Unplug(const std::string &link) { fs::remove(Folder() / link); }

    test::TTempDir Dir;
    TEventLog Log;
};

TEST_F(PortWatchTest, ReportsTheLinksThereAtTheStartThenEachComingAndGoing) {
    fs::create_directories(Folder());
    Plug("usb-A-port0", "ttyUSB0");
    Plug("usb-B-port0", "ttyUSB1");
    fs::create_directory(Folder() / "not-a-port"); // a folder is no entry
    TPortWatch watch(Folder().string());
    watch.Start(Log.Handler());
    const std::vector<TPortEvent> present = Log.Take(2);
    EXPECT_EQ(Texts(present),
              (std::multiset<std::string>{"present usb-A-port0", "present usb-B-port0"}));
    EXPECT_EQ(present[0].Path, (Folder() / "usb-A-port0").string());
    EXPECT_EQ(present[0].Device, Target("ttyUSB0").string());

    Plug("usb-C-port0", "ttyUSB2");
    std::vector<TPortEvent> appeared = Log.Take(1);
    ASSERT_EQ(Texts(appeared), std::multiset<std::string>{"+usb-C-port0"});
    EXPECT_EQ(appeared[0].Path, (Folder() / "usb-C-port0").string());
    EXPECT_EQ(appeared[0].Device, Target("ttyUSB2").string());

    Unplug("usb-A-port0");
    EXPECT_EQ(Texts(Log.Take(1)), std::multiset<std::string>{"-usb-A-port0"});
    // udev's way: a link under a dot name, renamed into place. Only the final name counts.
    fs::create_symlink(Target("ttyUSB3"), Folder() / ".#usb-D-port0XXXX");
    fs::rename(Folder() / ".#usb-D-port0XXXX", Folder() / "usb-D-port0");
    EXPECT_EQ(Texts(Log.Take(1)), std::multiset<std::string>{"+usb-D-port0"});
    // An adapter pulled and another plugged under the same name before we look.
    fs::remove(Folder() / "usb-B-port0");
    fs::create_symlink(Target("ttyUSB7"), Folder() / "usb-B-port0");
    EXPECT_EQ(Texts(Log.Take(2)), (std::multiset<std::string>{"-usb-B-port0", "+usb-B-port0"}));
    EXPECT_TRUE(Log.Take(1, 200ms).empty()) << "no event without a change";
}

TEST_F(PortWatchTest, ReportsSeveralPluggedAtOnceEachOnce) {
    TPortWatch watch(Folder().string());
    watch.Start(Log.Handler());
    std::multiset<std::string> plugged, pulled;
    for (int i = 0; i < 8; ++i) {
        Plug("usb-Hub-" + std::to_string(i), "ttyUSB" + std::to_string(i));
        plugged.insert("+usb-Hub-" + std::to_string(i));
        pulled.insert("-usb-Hub-" + std::to_string(i));
    }
    EXPECT_EQ(Texts(Log.Take(8)), plugged);
    for (int i = 0; i < 8; ++i)
        Unplug("usb-Hub-" + std::to_string(i));
    EXPECT_EQ(Texts(Log.Take(8)), pulled);
    EXPECT_TRUE(Log.Take(1, 200ms).empty());
}

TEST_F(PortWatchTest, FollowsTheFolderAsItComesWithTheFirstAdapterAndGoesWithTheLast) {
    TPortWatch watch(Folder().string());
    watch.Start(Log.Handler());
    EXPECT_TRUE(Log.Take(1, 100ms).empty()) << "nothing is there yet";
    for (int round = 0; round < 3; ++round) {
        Plug("usb-A-port0", "ttyUSB0"); // makes serial/ and serial/by-id/ first
        EXPECT_EQ(Texts(Log.Take(1)), std::multiset<std::string>{"+usb-A-port0"}) << round;
        Plug("usb-B-port0", "ttyUSB1");
        EXPECT_EQ(Texts(Log.Take(1)), std::multiset<std::string>{"+usb-B-port0"}) << round;
        fs::remove_all(Dir.Path() / "serial");
        EXPECT_EQ(Texts(Log.Take(2)), (std::multiset<std::string>{"-usb-A-port0", "-usb-B-port0"}))
            << round;
    }
}

TEST_F(PortWatchTest, ReportsWhatAFolderMovedIntoPlaceHolds) {
    TPortWatch watch(Folder().string());
    fs::create_directories(Folder().parent_path());
    watch.Start(Log.Handler());
    const fs::path staged = Dir.Path() / "staged";
    fs::create_directories(staged);
    fs::create_symlink(Target("ttyACM0"), staged / "usb-X-if00");
    fs::create_symlink(Target("ttyACM1"), staged / "usb-Y-if00");
    fs::rename(staged, Folder());
    EXPECT_EQ(Texts(Log.Take(2)), (std::multiset<std::string>{"+usb-X-if00", "+usb-Y-if00"}));
    fs::rename(Folder(), staged);
    EXPECT_EQ(Texts(Log.Take(2)), (std::multiset<std::string>{"-usb-X-if00", "-usb-Y-if00"}));
}

std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto &task : fs::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// The voluntary context switches of the given threads: a thread that wakes while nothing
// changes (a polling loop) adds to them; one blocked in poll() does not.
long ContextSwitches(const std::set<std::string> &threads) {
    long total = 0;
    for (const std::string &id : threads) {
        std::ifstream status(fs::path("/proc/self/task") / id / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

TEST_F(PortWatchTest, SleepsWhileNothingChangesAndStopsAtOnce) {
    fs::create_directories(Folder());
    TPortWatch watch(Folder().string());
    std::thread([] {}).join(); // a sanitizer's runtime starts its own thread with the first one
    const std::set<std::string> others = Threads();
    watch.Start(Log.Handler());
    std::set<std::string> watcher;
    for (const std::string &id : Threads())
        if (!others.count(id))
            watcher.insert(id);
    ASSERT_EQ(watcher.size(), 1u);
    std::this_thread::sleep_for(100ms); // the thread has reached its wait
    const long before = ContextSwitches(watcher);
    std::this_thread::sleep_for(1s);
    const long after = ContextSwitches(watcher);
    EXPECT_EQ(after - before, 0) << "the watcher woke while nothing changed";

    const auto start = std::chrono::steady_clock::now();
    watch.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    Plug("usb-Late-port0", "ttyUSB9");
    EXPECT_TRUE(Log.Take(1, 200ms).empty()) << "an event after Stop";
}

} // namespace
} // namespace qx715
