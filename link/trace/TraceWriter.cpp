// The streaming writer of one job's trace: text in memory, written out in large chunks to a part
// file that takes the trace's place only when it is whole.
#include "link/trace/TraceWriter.h"

#include "link/protocol/CommExceptions.h"
#include "link/trace/TraceHexDump.h"
#include "link/trace/TraceParts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace qx715 {

namespace {

namespace fs = std::filesystem;

// Trace paths are UTF-8 text, as everywhere in the link.
fs::path PathOf(const std::string &text) {
    return fs::u8path(text);
}

// A text that grows past this while nothing fills its held place is written out anyway, so a
// stream of received bytes with no request of ours cannot pile up.
constexpr std::size_t TRACE_MEMORY_LIMIT = 16 * TRACE_WRITE_CHUNK;

} // namespace

TTraceText::~TTraceText() {
    Clear();
}

void TTraceText::Clear() {
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
        std::error_code ec;
        fs::remove(PathOf(TracePartPath(FPath)), ec);
    }
    FText.clear();
    FBase = 0;
    FHeld.clear();
    FPath.clear();
    FReadFrom.clear();
    FProblem.clear();
}

void TTraceText::Reserve(std::size_t bytes) {
    const bool toFile = FFile || !FReadFrom.empty() || !FProblem.empty();
    FText.reserve(toFile ? std::min(bytes, 2 * TRACE_WRITE_CHUNK) : bytes);
}

void TTraceText::Add(std::string_view line) {
    FText.append(line);
    FText.append("\r\n", 2);
    if (FText.size() > TRACE_MEMORY_LIMIT)
        WriteOut(Writable());
}

void TTraceText::AddHexDump(const std::uint8_t *bytes, std::size_t count) {
    AppendHexDumpText(FText, bytes, count);
}

std::size_t TTraceText::Hold(std::size_t bytes) {
    const std::size_t at = FBase + FText.size();
    FText.append(bytes, ' ');
    if (FHeld.capacity() == 0)
        FHeld.reserve(4);
    FHeld.push_back(at);
    return at;
}

void TTraceText::Fill(std::size_t at, std::string_view text) {
    FText.replace(at - FBase, text.size(), text);
    Filled(at);
}

void TTraceText::FillDumpEntry(std::size_t at, const TDumpHead &head, const std::uint8_t *bytes,
                               std::size_t count) {
    const std::size_t size = DumpEntrySize(head, count);
    if (at < FBase || at - FBase > FText.size() || FText.size() - (at - FBase) < size) {
        // Not a place this text holds: as Fill does with it.
        std::string text;
        AppendDumpEntry(text, head, bytes, count);
        Fill(at, text);
        return;
    }
    PutDumpEntry(FText.data() + (at - FBase), head, bytes, count);
    Filled(at);
}

void TTraceText::Filled(std::size_t at) {
    const auto held = std::find(FHeld.begin(), FHeld.end(), at);
    if (held != FHeld.end())
        FHeld.erase(held);
    if (Writable() >= TRACE_WRITE_CHUNK)
        WriteOut(Writable());
}

std::size_t TTraceText::Writable() const {
    if (!FFile && FProblem.empty())
        return 0;
    std::size_t upTo = FText.size();
    for (const std::size_t at : FHeld)
        upTo = std::min(upTo, at - FBase);
    return upTo;
}

void TTraceText::WriteOut(std::size_t upTo) {
    if (upTo == 0)
        return;
    if (FFile && std::fwrite(FText.data(), 1, upTo, FFile) != upTo) {
        const int err = errno;
        FProblem = "Cannot write file \"" + TracePartPath(FPath) + "\". " + std::strerror(err);
        std::fclose(FFile);
        FFile = nullptr;
        std::error_code ec;
        fs::remove(PathOf(TracePartPath(FPath)), ec);
        FReadFrom.clear();
    }
    // After a failed write the text is dropped as well: the trace can no longer be whole, and
    // memory must stay flat all the same.
    FText.erase(0, upTo);
    FBase += upTo;
}

void TTraceText::StartFile(const std::string &path) {
    Clear();
    FPath = path;
    RemoveStalePartsOf(path);
    FBefore = {};
    FReplaced.clear();
    std::error_code ec;
    if (fs::is_regular_file(PathOf(path), ec)) {
        FBefore.Exists = true;
        FBefore.Size = fs::file_size(PathOf(path), ec);
        FBefore.Time = fs::last_write_time(PathOf(path), ec);
    }
    const std::string part = TracePartPath(path);
    FFile = std::fopen(part.c_str(), "wb");
    if (!FFile)
        return;
    // Writes are few and large; a buffer of stdio's own would only copy them once more.
    std::setvbuf(FFile, nullptr, _IONBF, 0);
    FReadFrom = part;
    FText.reserve(2 * TRACE_WRITE_CHUNK);
}

namespace {

// Writes the part file's bytes into target, a chunk at a time. Throws EFileError.
void CopyInto(const std::string &part, const std::string &target) {
    std::ifstream in(PathOf(part), std::ios::binary);
    std::FILE *out = std::fopen(target.c_str(), "wb");
    if (!out)
        throw EFileError("Cannot create file \"" + target + "\". " + std::strerror(errno));
    std::vector<char> chunk(TRACE_WRITE_CHUNK);
    bool ok = true;
    while (ok && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        ok = std::fwrite(chunk.data(), 1, n, out) == n;
    }
    const int err = errno;
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        throw EFileError("Cannot write file \"" + target + "\". " +
                         std::strerror(err ? err : errno));
}

} // namespace

void TTraceText::Finish(const std::string &path) {
    const std::string target = FPath.empty() ? path : FPath;
    const std::string part = TracePartPath(target);
    std::error_code ec;
    auto dropPart = [&] {
        if (FFile) {
            std::fclose(FFile);
            FFile = nullptr;
        }
        fs::remove(PathOf(part), ec);
        FReadFrom.clear();
    };
    // A FIFO would block the job's end until someone reads it.
    const fs::file_status leadsTo = fs::status(PathOf(target), ec);
    if (fs::is_fifo(leadsTo) || fs::is_socket(leadsTo)) {
        dropPart();
        throw EFileError("Cannot create file \"" + target + "\". It is not a regular file.");
    }
    // Another run that wrote the same trace meanwhile loses its trace to this one: say so.
    if (!FPath.empty()) {
        TFileMark now;
        if (fs::is_regular_file(PathOf(target), ec)) {
            now.Exists = true;
            now.Size = fs::file_size(PathOf(target), ec);
            now.Time = fs::last_write_time(PathOf(target), ec);
        }
        if (!(now == FBefore))
            FReplaced = "another run saved the trace " + target +
                        " while this job ran; it now holds this job's trace instead";
    }
    if (!FFile && FProblem.empty()) {
        SaveTraceText(FText, target);
        return;
    }
    FHeld.clear();
    WriteOut(FText.size());
    if (FFile && std::fclose(FFile) != 0 && FProblem.empty())
        FProblem = "Cannot write file \"" + part + "\". " + std::strerror(errno);
    FFile = nullptr;
    if (!FProblem.empty()) {
        dropPart();
        throw EFileError(FProblem);
    }
    // A link or a device in the trace's place is written through, as a save always did; only
    // a regular file (or none) is replaced by renaming.
    const fs::file_status link = fs::symlink_status(PathOf(target), ec);
    if (fs::exists(link) && !fs::is_regular_file(link) && !fs::is_directory(link)) {
        try {
            CopyInto(part, target);
        } catch (...) {
            dropPart();
            throw;
        }
        dropPart();
        FReadFrom = target;
        return;
    }
    fs::rename(PathOf(part), PathOf(target), ec);
    if (ec) {
        const std::string reason = ec.message();
        dropPart();
        throw EFileError("Cannot create file \"" + target + "\". " + reason);
    }
    FReadFrom = target;
}

std::string TTraceText::TakeReplacedNote() {
    return std::exchange(FReplaced, {});
}

std::vector<std::string> TTraceText::Lines() const {
    std::string whole;
    if (!FReadFrom.empty() && FBase > 0) {
        std::ifstream in(PathOf(FReadFrom), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
        whole.resize(std::min(whole.size(), FBase));
    }
    whole += FText;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(whole.substr(at));
            break;
        }
        lines.push_back(whole.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void SaveTraceText(const std::string &text, const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int err = errno;
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        throw EFileError("Cannot write file \"" + path + "\". " + std::strerror(err ? err : errno));
}

void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path) {
    TTraceText text;
    for (const std::string &line : lines)
        text.Add(line);
    SaveTraceText(text.Text(), path);
}

} // namespace qx715
