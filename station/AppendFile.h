// Appending a line to a file shared with other writers: opened for appending, the line written
// in one call under the file's lock, so nothing lands between its bytes and, when the file was
// empty, its first line goes in with the line.
#pragma once

#include <string>

namespace qx715 {

// Appends text, preceded by firstText when the file is new or empty. Creates the file. Empty
// on success; otherwise the system's message, and (on POSIX) nothing of text is left in the
// file. Path is UTF-8.
std::string AppendWhole(const std::string &path, const std::string &firstText,
                        const std::string &text);

} // namespace qx715
