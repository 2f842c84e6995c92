// The byte trace: line layouts and the debug.log file.
#include "Trace.h"

#include "CommExceptions.h"
#include "Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qx715 {

const char TRACE_SEND_PREFIX[] = "\xB7\xA2\xCB\xCD"; // 发送
const char TRACE_SEND_SUFFIX[] = "\xD7\xD6\xBD\xDA\xCA\xFD\xBE\xDD"; // 字节数据

std::string TraceTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    PlatformLocalTime(secs, local);
    char text[80];
    std::snprintf(text, sizeof text, " %02d-%02d-%02d %02d:%02d:%02d %03d ", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t start = 0; start < count; start += 16) {
        const std::size_t n = count - start < 16 ? count - start : 16;
        std::string line(79, ' ');
        std::size_t col = 4;
        for (std::size_t i = 0; i < 16; ++i) {
            if (i < n) {
                line[col] = digits[bytes[start + i] >> 4];
                line[col + 1] = digits[bytes[start + i] & 0x0F];
            }
            col += 3;
            if (i == 7 || i == 15)
                col += 3;
        }
        // col is now 58: four spaces, then the character column.
        line[62] = ';';
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = bytes[start + i];
            line[63 + i] = b > 0x20 ? static_cast<char>(b) : ' ';
        }
        lines.push_back(std::move(line));
    }
}

void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    bool ok = true;
    for (const std::string &line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size() ||
            std::fwrite("\r\n", 1, 2, f) != 2) {
            ok = false;
            break;
        }
    }
    const int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
    }
    if (!ok)
        throw EFileError("Cannot write file \"" + path + "\". " + std::strerror(err ? err : errno));
}

} // namespace qx715
