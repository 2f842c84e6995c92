// The whole-line append on Windows: a handle with append access only, so each write goes to the
// end, and a lock on one byte far past any data (Windows locks are mandatory, so locking the
// lines themselves would keep readers out) keeps the "is it empty" look and the write together.
#include "station/platform/AppendFile.h"

#include <string>

#include <windows.h>

namespace qx715 {

namespace {

std::wstring Wide(const std::string &text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

TAppendProblem LastErrorProblem() {
    const DWORD code = GetLastError();
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return {text, std::error_code(static_cast<int>(code), std::system_category())};
}

} // namespace

TAppendProblem AppendWhole(const std::string &path, const std::string &firstText,
                           const std::string &text) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorProblem();
    TAppendProblem problem;
    OVERLAPPED lockAt{};
    lockAt.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt);
    LARGE_INTEGER size{};
    if (!locked || !GetFileSizeEx(file, &size))
        problem = LastErrorProblem();
    if (problem.empty()) {
        const std::string whole = size.QuadPart == 0 ? firstText + text : text;
        DWORD wrote = 0;
        if (!WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &wrote, nullptr))
            problem = LastErrorProblem();
        else if (wrote != whole.size())
            problem = {"only part of the line was written (disk full?)",
                       std::make_error_code(std::errc::no_space_on_device)};
    }
    if (locked)
        UnlockFileEx(file, 0, 1, 0, &lockAt);
    CloseHandle(file);
    return problem;
}

} // namespace qx715
