// Process ids on Windows: a process that has ended has no handle to open, or an exit code.
#include "link/trace/RunOwner.h"

#include <windows.h>

namespace qx715 {

std::uint64_t CurrentProcessId() {
    return GetCurrentProcessId();
}

bool ProcessRunning(std::uint64_t id) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

} // namespace qx715
