// Watches for serial ports that come and go: on Linux the links in a folder (by default
// /dev/serial/by-id, which udev creates with the first adapter and removes with the last), on
// Windows the registry's serial-port map. Waits blocked while nothing changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx715 {

struct TPortEvent {
    enum class TKind {
        pkPresent, // there when the watch started
        pkAppeared,
        pkGone,
    };
    TKind Kind = TKind::pkPresent;
    std::string Name;   // the entry: a by-id link's name, or "COM3"
    std::string Path;   // what to open: the link's path in the folder, or "COM3"
    std::string Device; // what it leads to: the link's target, or the registry's device name
};

// Must not throw; it holds up the watching, so a slow reaction belongs on another thread.
using TPortEventHandler = std::function<void(const TPortEvent &)>;

// The folder watched when none is given: /dev/serial/by-id (Windows: unused).
std::string DefaultPortWatchFolder();

// The entries of a link folder as the watcher sees them, in name order; empty when the folder
// is missing. Kind is Present. (Windows: the serial-port list.)
std::vector<TPortEvent> ListPortWatchEntries(const std::string &folder);

// What reports the ports that come and go: the system's (TPortWatch), or one a test scripts, so
// that what a station sees does not depend on the machine it runs on (Windows's list holds the
// machine's own ports, COM1 among them, whatever folder was named).
class TPortWatcher {
public:
    virtual ~TPortWatcher() = default;
    // As TPortWatch's.
    virtual void Start(TPortEventHandler handler) = 0;
    virtual void Stop() = 0;
};

class TPortWatch final : public TPortWatcher {
public:
    explicit TPortWatch(std::string folder = DefaultPortWatchFolder());
    ~TPortWatch() override; // stops
    TPortWatch(const TPortWatch &) = delete;
    TPortWatch &operator=(const TPortWatch &) = delete;

    // Reports a Present event for each entry there now (none while the folder is missing)
    // before it returns, on the caller's thread; then starts the watching thread, on which
    // handler gets an Appeared or Gone event for each change, one at a time. An entry whose
    // link is replaced by one to another device is reported Gone, then Appeared. The folder and
    // the folders above it may come and go; when the folder goes, each of its entries is
    // reported Gone. Throws std::system_error when the system refuses the watch. Call once.
    void Start(TPortEventHandler handler) override;
    // Ends the thread at once and returns when it has; no handler call after. Not from the
    // handler. Idempotent.
    void Stop() override;

    struct TImpl;

private:
    std::string FFolder;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715
