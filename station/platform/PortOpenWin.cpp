// The open try on Windows: the port's device, exclusive as every serial open is.
#include "station/platform/PortOpen.h"

#include <windows.h>

namespace qx715 {

std::error_code TryOpenPort(const std::string &path) {
    const std::string device = path.rfind("\\\\.\\", 0) == 0 ? path : "\\\\.\\" + path;
    const HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(port);
    return {};
}

} // namespace qx715
