// The port glob on Windows: the shell's name match, as Explorer and cmd.exe match names.
#include "link/transport/PortPattern.h"

#include <string>

#include <windows.h>

#include <shlwapi.h>

namespace qx715 {

namespace {

std::wstring Wide(std::string_view text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace

bool PortGlobMatch(std::string_view pattern, std::string_view text) {
    return PathMatchSpecExW(Wide(text).c_str(), Wide(pattern).c_str(), PMSF_NORMAL) == S_OK;
}

} // namespace qx715
