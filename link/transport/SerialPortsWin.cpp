// The port list on Windows: the values of the registry's serial-port map, read as the
// window always has (all value names first, then each one's data; a value that is not text
// ends the list).
#include "link/transport/SerialPorts.h"

#include <windows.h>

namespace qx715 {

std::vector<TSerialPort> ListSerialPorts() {
    std::vector<TSerialPort> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports; // no serial driver has registered a port
    DWORD count = 0, longestName = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        count = 0;
    std::vector<std::string> names;
    for (DWORD index = 0; index < count; ++index) {
        std::string name(longestName + 1, '\0');
        DWORD length = longestName + 1;
        if (RegEnumValueA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        name.resize(length);
        names.push_back(std::move(name));
    }
    for (const std::string &name : names) {
        DWORD type = 0, bytes = 0;
        std::string data;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
            if (type != REG_SZ && type != REG_EXPAND_SZ)
                break;
            data.assign(bytes + 1, '\0');
            if (RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE *>(data.data()), &bytes) != ERROR_SUCCESS)
                break;
            data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
        }
        if (IsComName(data))
            ports.push_back({data, data, name});
    }
    RegCloseKey(key);
    return ports;
}

} // namespace qx715
