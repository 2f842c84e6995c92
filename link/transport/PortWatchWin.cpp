// The port watcher on Windows: a change notification on the registry's serial-port map, and
// the port list read again after each; while the key is missing (no serial driver loaded) the
// list is read once a second until it is there.
#include "link/transport/PortWatch.h"
#include "link/transport/PortWatchDiff.h"
#include "link/transport/SerialPorts.h"

#include <map>
#include <system_error>
#include <thread>

#include <windows.h>

namespace qx715 {

namespace {

constexpr DWORD POLL_MS = 1000;

} // namespace

std::string DefaultPortWatchFolder() {
    return {};
}

std::vector<TPortEvent> ListPortWatchEntries(const std::string &) {
    std::vector<TPortEvent> entries;
    for (const TSerialPort &port : ListSerialPorts())
        entries.push_back({TPortEvent::TKind::pkPresent, port.Name, port.Path, port.Description});
    return entries;
}

struct TPortWatch::TImpl {
    TPortEventHandler Handler;
    HANDLE StopEvent = nullptr;
    HANDLE KeyEvent = nullptr;
    HKEY Key = nullptr;
    std::map<std::string, TPortEvent> Known;
    std::thread Thread;

    ~TImpl() {
        CloseKey();
        if (KeyEvent)
            CloseHandle(KeyEvent);
        if (StopEvent)
            CloseHandle(StopEvent);
    }

    void CloseKey() {
        if (Key)
            RegCloseKey(Key);
        Key = nullptr;
    }

    // Asks for the next change of the key; false when there is no key to ask (it went, or
    // never was), and the caller reads the list again after a second.
    bool Arm() {
        if (!Key && RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0,
                                  KEY_NOTIFY | KEY_QUERY_VALUE, &Key) != ERROR_SUCCESS)
            Key = nullptr;
        if (Key &&
            RegNotifyChangeKeyValue(Key, FALSE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                    KeyEvent, TRUE) != ERROR_SUCCESS)
            CloseKey();
        return Key != nullptr;
    }

    void Resync(TPortEvent::TKind newKind) {
        ReportPortChanges(Known, ListPortWatchEntries({}), newKind, Handler);
    }

    void Run(bool armed) {
        for (;;) {
            const HANDLE handles[2] = {StopEvent, KeyEvent};
            const DWORD woke =
                WaitForMultipleObjects(2, handles, FALSE, armed ? INFINITE : POLL_MS);
            if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
                return;
            armed = Arm();
            Resync(TPortEvent::TKind::pkAppeared);
        }
    }
};

TPortWatch::TPortWatch(std::string folder) : FFolder(std::move(folder)) {}

TPortWatch::~TPortWatch() {
    Stop();
}

void TPortWatch::Start(TPortEventHandler handler) {
    auto impl = std::make_unique<TImpl>();
    impl->Handler = std::move(handler);
    impl->StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl->KeyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!impl->StopEvent || !impl->KeyEvent)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateEvent");
    // Armed before the first read, so a change during it is not lost.
    const bool armed = impl->Arm();
    impl->Resync(TPortEvent::TKind::pkPresent);
    TImpl *raw = impl.get();
    impl->Thread = std::thread([raw, armed] { raw->Run(armed); });
    FImpl = std::move(impl);
}

void TPortWatch::Stop() {
    if (!FImpl)
        return;
    SetEvent(FImpl->StopEvent);
    if (FImpl->Thread.joinable())
        FImpl->Thread.join();
    FImpl.reset();
}

} // namespace qx715
