// Appending a line to a file shared with other writers: opened for appending, the line written
// in one call under the file's lock, so nothing lands between its bytes and, when the file was
// empty, its first line goes in with the line.
#pragma once

#include <string>
#include <system_error>
#include <utility>

namespace qx715 {

// Why a write failed: the system's words and its error (empty when it gave none). Empty when
// nothing failed; made from bare words where no error is known.
struct TAppendProblem {
    TAppendProblem() = default;
    TAppendProblem(std::string text, std::error_code cause = {}) // NOLINT: words alone are one
        : Text(std::move(text)), Cause(cause) {}
    std::string Text;
    std::error_code Cause;
    bool empty() const { return Text.empty(); }
};

// Appends text, preceded by firstText when the file is new or empty. Creates the file. Empty
// on success; otherwise the system's message and error, and (on POSIX) nothing of text is left in
// the file. Path is UTF-8.
TAppendProblem AppendWhole(const std::string &path, const std::string &firstText,
                           const std::string &text);

} // namespace qx715
