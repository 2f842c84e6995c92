// Quoting for the retry line, which the user pastes into the shell.
#include "station/text/ShellQuote.h"

#include "station/text/DisplayText.h"

#include <cstdio>

namespace qx715 {

namespace {

bool IsSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '_':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '@':
    case '%':
    case '+':
    case ',':
#ifdef _WIN32
    case '\\':
#endif
        return true;
    default:
        // Letters of other scripts need no quotes either.
        return static_cast<unsigned char>(c) >= 0x80;
    }
}

} // namespace

std::string ShellQuote(const std::string &arg) {
    bool safe = !arg.empty();
    for (char c : arg)
        safe = safe && IsSafe(c);
    const bool printable = Printable(arg) == arg;
    if (safe && printable)
        return arg;
#ifdef _WIN32
    // cmd has no way to type a control character: it is shown, not pasted raw.
    if (!printable) {
        std::string shown(1, '"');
        return shown.append(Printable(arg)).append(1, '"');
    }
    std::string quoted = "\"";
    for (char c : arg)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + '"';
#else
    // A control or invisible character goes in ANSI-C quotes (bash, zsh, ksh), written out, so
    // the line neither runs it on the terminal nor loses it when pasted.
    if (!printable) {
        std::string quoted = "$'";
        for (std::size_t at = 0; at < arg.size();) {
            const std::size_t n = Utf8SequenceLength(arg, at);
            const std::string piece = arg.substr(at, n ? n : 1);
            char escape[16];
            if (piece == "'" || piece == "\\") {
                quoted += "\\" + piece;
            } else if (Printable(piece) == piece) {
                quoted += piece;
            } else {
                // Byte by byte: the shell puts back exactly these bytes, whatever its locale.
                for (unsigned char byte : piece) {
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    quoted += escape;
                }
            }
            at += n ? n : 1;
        }
        return quoted + '\'';
    }
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + '\'';
#endif
}

std::string ShellCommand(const std::vector<std::string> &args) {
    std::string line;
    for (const std::string &arg : args) {
        if (!line.empty())
            line += ' ';
        line += ShellQuote(arg);
    }
    return line;
}

} // namespace qx715
