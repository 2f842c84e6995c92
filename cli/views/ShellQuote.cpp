// Quoting for the retry line, which the user pastes into the shell.
#include "ShellQuote.h"

namespace qx715::cli {

namespace {

// Joins arguments into one command line, putting quotes around an argument only when it is empty
// or holds a byte outside a fixed set.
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
    // Bare, an empty argument would vanish between the spaces, so it counts as needing quotes.
    bool safe = !arg.empty();
    for (char c : arg)
        safe = safe && IsSafe(c);
    if (safe)
        return arg;
#ifdef _WIN32
    std::string quoted = "\"";
    for (char c : arg)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + '"';
#else
    std::string quoted = "'";
    // No escape works inside single quotes, so each quote closes the string, adds an escaped quote
    // and opens the string again: it's becomes 'it'\''s'.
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

} // namespace qx715::cli
