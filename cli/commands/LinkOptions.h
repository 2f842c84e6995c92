// The option group of the commands that run a job on instruments (update, download): where the
// job goes, the rate, the trace file and how the jobs are shown.
#pragma once

#include "cli/run/NamedTarget.h"
#include "link/protocol/CommTypes.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qx715::cli {

struct TLinkOptions {
    std::vector<std::string> Ports;    // --port, as CLI11 stores them
    std::vector<std::string> Udps;     // --udp
    std::vector<TGivenTarget> Targets; // --port and --udp as typed, in argument order
    std::string BaudText = std::to_string(DEFAULT_BAUD_RATE);
    std::string Trace;
    bool Quiet = false;
    bool Json = false;
    // The station: --watch [FOLDER], --max, --watch-idle; and its record, --log and --station,
    // which a run on fixed ports takes too.
    bool Watch = false;
    std::string WatchFolder; // empty: the system's
    int Max = 0;
    bool WatchIdle = false;
    std::string Log;
    std::string Db; // --db: an ODBC connection string or a DSN's name
    std::string Station;
    std::string ImageSha256; // --image-sha256: the approved file's hash; empty: not checked
    // The command that runs this job again, without its ports, for the retry line; filled by
    // the command before the run.
    std::vector<std::string> RetryBase;
};

// Adds --port, --udp, --baud, --trace, --quiet and --json to sub; --port and --udp may repeat
// and mix.
void AddLinkOptions(CLI::App &sub, TLinkOptions &options);

// The retry line's start: qx715, the job, its file and the options besides the ports that were
// typed (rate, trace, log, station, and the job's own in extra).
std::vector<std::string> RetryBaseArgs(const TLinkOptions &options, const std::string &jobName,
                                       const std::string &file,
                                       const std::vector<std::string> &extra = {});

// After the parse: --port and --udp in the order they were typed; the exit status follows that
// order.
std::vector<TGivenTarget> TargetsInOrder(const CLI::App &sub);

// CLI11's message for a parse error, with the --json/--quiet conflict in our words.
std::string LinkParseErrorText(const std::string &text, const TLinkOptions &options);

} // namespace qx715::cli
