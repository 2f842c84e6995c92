// UTF-8 and UTF-16 through the system's converters, which put U+FFFD for what does not convert.
#include "station/record/WideText.h"

#include <windows.h>

namespace qx715 {

std::u16string Utf16Of(const std::string &utf8) {
    // The converter fails on a length of zero, so empty text returns before it is called.
    if (utf8.empty())
        return {};
    // Without a buffer this call only counts; the explicit length keeps a terminating null out of
    // n.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    // wchar_t holds 16 bits on Windows, so units copy one to one and surrogate pairs stay intact.
    return {wide.begin(), wide.end()};
}

std::string Utf8Of(const std::u16string &utf16) {
    if (utf16.empty())
        return {};
    const std::wstring wide(utf16.begin(), utf16.end());
    // Counted first because byte and unit counts differ: the single unit U+4E2D gives n = 3.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

} // namespace qx715
