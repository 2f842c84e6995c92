// What a Windows operator sees of a top-level window, read through Win32 as another program
// would: its frame styles and sizes, or the texts of its child windows (combo box entries
// included). For the window checks under wine.
//   qx715-winprobe frame TITLE   styles, client size, position, owner's title
//   qx715-winprobe box TITLE     the same for an owned window of that title (a message box
//                                captioned like its main window)
//   qx715-winprobe texts TITLE   one line per child window: class, text (and combo entries)
//   qx715-winprobe font FAMILY   the face the system gives for FAMILY at 14 pixels, GB2312
//   qx715-winprobe file EXE      what Explorer shows of a program: its version block's texts,
//                                its icons, its manifest's code page
// Exit status 1 when no visible top-level window has that title.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char *utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::string Utf8(const std::wstring &wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::wstring Text(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

std::wstring ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

struct TFind {
    std::wstring Title;
    bool Owned = false;
    HWND Found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
    auto *find = reinterpret_cast<TFind *>(param);
    if (IsWindowVisible(window) && Text(window) == find->Title &&
        (!find->Owned || GetWindow(window, GW_OWNER) != nullptr)) {
        find->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    const std::wstring cls = ClassOf(child);
    std::printf("%s|%s\n", Utf8(cls).c_str(), Utf8(Text(child)).c_str());
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
        const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(child, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::wstring item(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
            SendMessageW(child, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(item.data()));
            item.resize(wcslen(item.c_str()));
            std::printf("item|%s\n", Utf8(item).c_str());
        }
    }
    return TRUE;
}

void PrintFrame(HWND window) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    RECT client{}, frame{};
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HWND owner = GetWindow(window, GW_OWNER);
    std::printf("caption=%d sysmenu=%d minimizebox=%d maximizebox=%d sizebox=%d dlgframe=%d "
                "dlgmodalframe=%d\n",
                (style & WS_CAPTION) == WS_CAPTION, (style & WS_SYSMENU) != 0,
                (style & WS_MINIMIZEBOX) != 0, (style & WS_MAXIMIZEBOX) != 0,
                (style & WS_THICKFRAME) != 0, (style & WS_DLGFRAME) != 0,
                (exStyle & WS_EX_DLGMODALFRAME) != 0);
    std::printf("client=%ldx%ld frame=%ld,%ld client_origin=%ld,%ld\n", client.right - client.left,
                client.bottom - client.top, frame.left, frame.top, origin.x, origin.y);
    std::printf("owner=%s\n", owner ? Utf8(Text(owner)).c_str() : "");
}

// The face GDI selects when asked for family: the family itself when installed, otherwise
// its substitute.
int PrintFont(const char *family) {
    const std::wstring name = Wide(family);
    HFONT font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, name.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    std::printf("face=%s\n", Utf8(face).c_str());
    return 0;
}

std::wstring VersionText(const std::vector<BYTE> &block, const wchar_t *name) {
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    } *translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translation), &size) ||
        size < sizeof(TTranslation))
        return L"";
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language,
             translation->CodePage, name);
    wchar_t *value = nullptr;
    if (!VerQueryValueW(block.data(), path, reinterpret_cast<void **>(&value), &size))
        return L"";
    return value;
}

int PrintFile(const char *file) {
    const std::wstring path = Wide(file);
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (block.empty() ||
        !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        block.clear();
    for (const wchar_t *name :
         {L"ProductName", L"ProductVersion", L"FileDescription", L"LegalCopyright"})
        std::printf("%s=%s\n", Utf8(name).c_str(),
                    block.empty() ? "" : Utf8(VersionText(block, name)).c_str());
    std::printf("icons=%u\n", ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0));
    std::string manifest;
    if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
            const char *bytes =
                static_cast<const char *>(LockResource(LoadResource(module, found)));
            manifest.assign(bytes, SizeofResource(module, found));
        }
        FreeLibrary(module);
    }
    const std::size_t at = manifest.find("<activeCodePage");
    const std::size_t open = manifest.find('>', at);
    const std::size_t close = manifest.find('<', open);
    std::printf("activeCodePage=%s\n", at == std::string::npos || close == std::string::npos
                                           ? ""
                                           : manifest.substr(open + 1, close - open - 1).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qx715-winprobe frame|box|texts TITLE | font FAMILY\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "font")
        return PrintFont(argv[2]);
    if (command == "file")
        return PrintFile(argv[2]);
    TFind find{Wide(argv[2]), command == "box"};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&find));
    if (!find.Found)
        return 1;
    if (command == "frame" || command == "box")
        PrintFrame(find.Found);
    else
        EnumChildWindows(find.Found, PrintChild, 0);
    std::fflush(stdout);
    return 0;
}
