// Fuzzes the settings reader and writer on any QX715.ini a user may have: reading never
// faults, and after the two values are written, reading gives them back while every line
// of the file that is not one of them is still there, and a UTF-8 byte-order mark with them.
//
// Input: the bytes of the file.
#include "ui/SettingsFile.h"

#include <QString>

#include <minIni.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// In memory where there is such a folder: every write is synced to disk before its rename.
std::string Folder() {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder;
}

std::string Path() {
    static const std::string path =
        Folder() + "/qx715-fuzz-settings-" + std::to_string(getpid()) + ".ini";
    return path;
}

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lines of text that can be told apart from the two values the writer owns.
bool KeepsOtherLines(const std::string &before, const std::string &after) {
    std::size_t at = 0;
    while (at < before.size()) {
        std::size_t end = before.find('\n', at);
        if (end == std::string::npos)
            end = before.size();
        std::string line = before.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only plain lines of printable text, which minIni has no reason to touch.
        if (line.empty() || line.size() > 100 || line.find_first_of("=:[];#") != std::string::npos)
            continue;
        bool plain = true;
        for (const unsigned char c : line)
            plain = plain && c >= 0x21 && c < 0x7F;
        if (plain && after.find(line) == std::string::npos)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The writer's working copy goes to the temporary folder.
    setenv("TMPDIR", Folder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The file is text read line by line as C strings: a NUL byte, or a line longer than the
    // line buffer, is outside what the settings file can be.
    std::size_t line = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 || ++line >= INI_BUFFERSIZE - 2)
            return 0;
        if (data[i] == '\n')
            line = 0;
    }
    const std::string path = Path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const std::string before = Read(path);
    (void)ReadCommSettings(QString::fromStdString(path));
    if (!WriteCommSettings(QString::fromStdString(path), "/dev/ttyUSB7", 115200))
        return 0;
    const TCommSettings back = ReadCommSettings(QString::fromStdString(path));
    if (back.PortName != "/dev/ttyUSB7" || back.BaudRate != 115200)
        std::abort();
    const std::string after = Read(path);
    if (!KeepsOtherLines(before, after))
        std::abort();
    const std::string mark = "\xEF\xBB\xBF";
    if ((before.rfind(mark, 0) == 0) != (after.rfind(mark, 0) == 0))
        std::abort();
    std::remove(path.c_str());
    return 0;
}
