// The port watcher on Linux: inotify on the link folder and on the folder above it (or, while
// they are missing, on the nearest folder that exists), so a by-id folder that comes and goes
// with the adapters is followed. The thread sleeps in poll() until a change or Stop().
#include "link/transport/PortWatch.h"
#include "link/transport/PortWatchDiff.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qx715 {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t WATCH_MASK = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::system_error SystemError(const char *what) {
    return std::system_error(errno, std::generic_category(), what);
}

void CloseFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool IsFolder(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

std::string DefaultPortWatchFolder() {
    return "/dev/serial/by-id";
}

std::vector<TPortEvent> ListPortWatchEntries(const std::string &folder) {
    std::vector<TPortEvent> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // udev makes a link under a dot name and renames it into place.
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || fs::is_directory(status))
            continue;
        TPortEvent entry{TPortEvent::TKind::pkPresent, name, it->path().string(),
                         it->path().string()};
        if (fs::is_symlink(status)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(it->path(), linkError);
            if (linkError)
                continue;
            entry.Device = (target.is_absolute() ? target : fs::path(folder) / target)
                               .lexically_normal()
                               .string();
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TPortEvent &a, const TPortEvent &b) { return a.Name < b.Name; });
    return entries;
}

struct TPortWatch::TImpl {
    fs::path Folder;
    TPortEventHandler Handler;
    int Inotify = -1;
    int Wake[2] = {-1, -1};
    std::map<int, fs::path> Watches; // descriptor -> folder it watches
    std::map<std::string, TPortEvent> Known;
    std::thread Thread;

    ~TImpl() {
        CloseFd(Inotify);
        CloseFd(Wake[0]);
        CloseFd(Wake[1]);
    }

    // The folders to watch now: the folder and its parent when it exists, otherwise the
    // nearest folder above it that does.
    std::vector<fs::path> WantedFolders() const {
        if (IsFolder(Folder))
            return {Folder, Folder.parent_path()};
        for (fs::path up = Folder.parent_path(); !up.empty(); up = up.parent_path()) {
            if (IsFolder(up))
                return {up};
            if (up == up.root_path())
                break;
        }
        return {};
    }

    // Watches what WantedFolders names, again until nothing was created in between (a folder
    // made just before its parent's watch would otherwise go unseen).
    void Arm() {
        std::map<int, fs::path> watches;
        std::vector<fs::path> wanted = WantedFolders();
        for (int round = 0; round < 16; ++round) {
            watches.clear();
            for (const fs::path &folder : wanted) {
                const int wd = inotify_add_watch(Inotify, folder.c_str(), WATCH_MASK);
                if (wd >= 0)
                    watches[wd] = folder;
            }
            std::vector<fs::path> now = WantedFolders();
            if (now == wanted)
                break;
            wanted = std::move(now);
        }
        for (const auto &[wd, folder] : Watches)
            if (!watches.count(wd))
                inotify_rm_watch(Inotify, wd); // already gone with its folder: harmless
        Watches = std::move(watches);
    }

    // Whether an inotify event can change what the folder holds or where it is.
    bool Concerns(const inotify_event &event) const {
        if (event.wd < 0 || (event.mask & IN_Q_OVERFLOW))
            return true;
        auto found = Watches.find(event.wd);
        if (found == Watches.end())
            return false;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
            return true;
        const fs::path &watched = found->second;
        if (watched == Folder)
            return true;
        // Above the folder only the next name down the folder's path matters.
        const fs::path rest = Folder.lexically_relative(watched);
        return event.len > 0 && !rest.empty() && rest.begin()->string() == event.name;
    }

    void Resync(TPortEvent::TKind newKind) {
        ReportPortChanges(Known, ListPortWatchEntries(Folder.string()), newKind, Handler);
    }

    // Reads what inotify has; true when any of it concerns the folder.
    bool Drain() {
        alignas(inotify_event) char buffer[4096];
        bool concerns = false;
        for (;;) {
            const ssize_t got = ::read(Inotify, buffer, sizeof buffer);
            if (got <= 0)
                return concerns; // EAGAIN: all read
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                concerns = concerns || Concerns(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void Run() {
        for (;;) {
            pollfd fds[2] = {{Wake[0], POLLIN, 0}, {Inotify, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents)
                return;
            if (Drain()) {
                Arm();
                Resync(TPortEvent::TKind::pkAppeared);
            }
        }
    }
};

TPortWatch::TPortWatch(std::string folder) : FFolder(std::move(folder)) {}

TPortWatch::~TPortWatch() {
    Stop();
}

void TPortWatch::Start(TPortEventHandler handler) {
    auto impl = std::make_unique<TImpl>();
    fs::path folder = fs::absolute(fs::path(FFolder)).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path(); // "by-id/" names the folder "by-id"
    impl->Folder = folder;
    impl->Handler = std::move(handler);
    impl->Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->Inotify < 0)
        throw SystemError("inotify_init1");
    if (::pipe2(impl->Wake, O_CLOEXEC) != 0)
        throw SystemError("pipe2");
    impl->Arm();
    if (impl->Watches.empty())
        throw std::system_error(ENOENT, std::generic_category(),
                                "no folder to watch on the way to " + FFolder);
    impl->Resync(TPortEvent::TKind::pkPresent);
    TImpl *raw = impl.get();
    impl->Thread = std::thread([raw] { raw->Run(); });
    FImpl = std::move(impl);
}

void TPortWatch::Stop() {
    if (!FImpl)
        return;
    const char stop = 's';
    (void)!::write(FImpl->Wake[1], &stop, 1);
    if (FImpl->Thread.joinable())
        FImpl->Thread.join();
    FImpl.reset();
}

} // namespace qx715
