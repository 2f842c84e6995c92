// qx715 trace: a job's trace file decoded, one line per frame, with a footer for the service
// engineer.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/views/TraceReport.h"
#include "station/rules/ExitStatus.h"

#include "cli/commands/ImageTools.h"
#include "link/trace/TraceDecode.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace qx715::cli {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;
// A trace line is a header of a few dozen bytes or a dump line of 79; a port name makes one
// longer, never this long.
constexpr std::size_t MAX_LINE = 16 * 1024;

constexpr const char *TRACE_EXAMPLES = R"(
Examples:
  qx715 trace debug.log
  qx715 trace debug-ttyUSB3.log | grep -E 'repeat|BAD')";

class TTraceCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub =
            app.add_subcommand("trace", "Print a debug.log decoded, one line per frame");
        sub->add_option("FILE", FFile, "Trace file written by a job")->required();
        sub->footer(TRACE_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        if (const std::string problem = RegularFileProblem(FFile); !problem.empty())
            return Usage(env, FFile + ": " + problem);
        std::ifstream in(std::filesystem::u8path(FFile), std::ios::binary);
        if (!in)
            return Usage(env, FFile + ": cannot be read");
        TTracePrinter printer(env.Out);
        TTraceDecoder decoder([&printer](TTraceFrame &&frame) { printer.Frame(frame); });
        // Read a chunk at a time, so a trace of any size takes the same memory; a file whose
        // start holds no trace line is not read further.
        std::string chunk(CHUNK, '\0'), line;
        std::uint64_t read = 0;
        bool longLine = false;
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            const std::string_view bytes(chunk.data(), got);
            read += got;
            for (std::size_t at = 0; at < got;) {
                const std::size_t end = bytes.find("\r\n", at);
                const std::size_t stop = end == std::string_view::npos ? got : end;
                if (!longLine)
                    line.append(chunk, at, stop - at);
                if (line.size() > MAX_LINE) {
                    line.clear();
                    longLine = true; // no trace line is this long: skipped to its end
                }
                if (stop == got)
                    break;
                if (longLine)
                    decoder.Line("\x01"); // counted as a line not understood
                else
                    decoder.Line(line);
                line.clear();
                longLine = false;
                at = stop + 2;
            }
            // A CR at a chunk's end may begin the next chunk's LF.
            if (!line.empty() && line.back() == '\r' && in.peek() == '\n') {
                line.pop_back();
                in.get();
                ++read;
                decoder.Line(line);
                line.clear();
            }
            if (decoder.Recognised() == 0 && read >= CHUNK)
                break;
        }
        if (!line.empty() || longLine)
            decoder.Line(longLine ? std::string("\x01") : line);
        decoder.End();
        if (decoder.Recognised() == 0)
            return Usage(env, FFile + ": not a trace (" +
                                  (read == 0 ? std::string("the file is empty")
                                             : "no line of its start is one a job writes") +
                                  ")");
        printer.Footer(decoder.Unrecognised(), decoder.NoiseBytes());
        return EXIT_OK;
    }

private:
    std::string FFile;
};

} // namespace

std::unique_ptr<TCommand> MakeTraceCommand() {
    return std::make_unique<TTraceCommand>();
}

} // namespace qx715::cli
