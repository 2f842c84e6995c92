// The writer of one job's trace (debug.log): its lines in memory and, once named, in a part
// file as the job goes. Not thread-safe: the engine guards it.
#pragma once

#include "link/trace/TraceDumpEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qx715 {

// One job's trace as debug.log holds it: every line followed by CR LF. One text rather than a
// list of strings, so a line costs its own bytes and nothing more. Once StartFile has named the
// file, completed text goes to TracePartPath(path) as the job runs, in large writes made only by
// Fill (the worker, after its request has gone), so memory stays flat however long the job;
// Finish renames the part file to the path, so the file is replaced only by a whole trace.
class TTraceText {
public:
    TTraceText() = default;
    ~TTraceText();
    TTraceText(const TTraceText &) = delete;
    TTraceText &operator=(const TTraceText &) = delete;

    // Empties the trace; a part file still open is closed and removed.
    void Clear();
    // Room for bytes of text; while a file takes the text, only what is kept between writes.
    void Reserve(std::size_t bytes);
    void Add(std::string_view line);
    void AddHexDump(const std::uint8_t *bytes, std::size_t count);
    // Takes the place of bytes that Fill writes later, so lines formatted late keep their order.
    // Text from the first unfilled place on is never written out before it is filled.
    std::size_t Hold(std::size_t bytes);
    void Fill(std::size_t at, std::string_view text);
    // Fill with the entry of count bytes, written straight into the place that Hold took for
    // DumpEntrySize(head, count) bytes.
    void FillDumpEntry(std::size_t at, const TDumpHead &head, const std::uint8_t *bytes,
                       std::size_t count);
    // The text not yet written to the file (all of it when there is no file).
    const std::string &Text() const { return FText; }
    // Every line of the trace, read back from the file as far as it was written there.
    std::vector<std::string> Lines() const;

    // Sends the text from now on to TracePartPath(path). The part files of the same trace left
    // by runs whose process has ended go (a killed run leaves its part until the next run).
    // When the file cannot be created the text stays in memory and Finish saves it in one write.
    void StartFile(const std::string &path);
    // Writes what is left and puts the trace in place at the path given to StartFile, or at
    // path when there was no StartFile. Throws EFileError when the trace could not be saved
    // whole; the part file is not left behind then.
    void Finish(const std::string &path);
    // After Finish: why the saved trace replaced one that another run put in place while this
    // job ran; empty when nobody did. Read once.
    std::string TakeReplacedNote();

private:
    void WriteOut(std::size_t upTo); // the first upTo bytes of FText
    void Filled(std::size_t at);     // the place held at is written
    std::size_t Writable() const;

    std::string FText;
    std::size_t FBase = 0;          // bytes of the trace before FText (written or dropped)
    std::vector<std::size_t> FHeld; // offsets of unfilled Hold places
    std::FILE *FFile = nullptr;
    std::string FPath;     // the trace's own name
    std::string FReadFrom; // where the written part is (the part file, then the trace)
    std::string FProblem;  // the first failed write; nothing more goes to the file then
    // The trace file as StartFile found it, to tell whether another run saved it meanwhile.
    struct TFileMark {
        bool Exists = false;
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Time{};
        bool operator==(const TFileMark &) const = default;
    };
    TFileMark FBefore;
    std::string FReplaced;
};

// The bytes that written text takes in memory at most before Fill writes it out.
constexpr std::size_t TRACE_WRITE_CHUNK = std::size_t{64} * 1024;

// Writes the bytes as they are to a new file at path. Throws EFileError on failure.
void SaveTraceText(const std::string &text, const std::string &path);
// Writes every line followed by CR LF.
void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path);

} // namespace qx715
