// The port list on Windows without Qt: the serial-port device map in the registry, which is
// where Qt SerialPort finds the "COM" names too.
#include "PortList.h"

#include <windows.h>

namespace qx715::cli {

std::vector<std::string> SystemPorts() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return names; // no serial driver has registered a port
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = 256;
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof(data) - sizeof(wchar_t); // room for a terminator
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                      reinterpret_cast<BYTE *>(data), &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        std::string name;
        for (const wchar_t *c = data; *c != 0; ++c)
            name.push_back(static_cast<char>(*c)); // port names are ASCII
        // Only the COM ports the operator knows by name; other drivers' entries stay out.
        if (name.size() >= 3 && (name[0] == 'C' || name[0] == 'c') &&
            (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm'))
            names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

} // namespace qx715::cli
