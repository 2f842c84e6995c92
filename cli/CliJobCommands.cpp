// update and download: the image or file checks, the targets, then the jobs on every port.
#include "CliCommands.h"

#include "CancelWatch.h"
#include "CliSupport.h"
#include "CommTypes.h"
#include "DeviceProbe.h"
#include "ExitStatus.h"
#include "ImageTools.h"
#include "IntText.h"
#include "JobRunner.h"
#include "LinkTarget.h"
#include "Reporters.h"
#include "TracePlace.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace qx715::cli {

namespace {

constexpr const char *AUTO_TARGET = "port:auto";

// --port auto: the one port whose device answers with the instrument's tag.
std::optional<std::string> FindTheInstrument(TCliEnv &env) {
    const std::vector<TProbe> probes = ProbePorts(ListPorts(env));
    std::vector<std::string> found;
    std::string probed;
    for (const TProbe &p : probes) {
        if (p.Result == TProbeResult::prInstrument) found.push_back(p.Port);
        probed += "\n  " + p.Port + ": " + ProbeText(p);
    }
    if (found.size() == 1) return found.front();
    if (found.empty())
        Usage(env, "--port auto: no instrument found" +
                       (probes.empty() ? std::string(" (no serial ports)") : "; probed:" + probed));
    else
        Usage(env, "--port auto: " + std::to_string(found.size()) +
                       " instruments found, name one with --port:" + probed);
    return std::nullopt;
}

// The targets with their trace files; nothing after a usage message.
std::optional<std::vector<TJobTarget>> MakeTargets(TCliOptions o, TCliEnv &env) {
    if (o.Targets.empty()) {
        Usage(env, "say where the instrument is: --port PORT or --udp HOST:PORT");
        return std::nullopt;
    }
    if (std::find(o.Targets.begin(), o.Targets.end(), AUTO_TARGET) != o.Targets.end()) {
        if (o.Targets.size() > 1) {
            Usage(env, "--port auto finds one instrument; it cannot be combined with other ports");
            return std::nullopt;
        }
        const auto port = FindTheInstrument(env);
        if (!port) return std::nullopt;
        if (!o.Quiet && !o.Json) env.Out << "--port auto: the instrument is on " << *port << '\n';
        o.Targets = {"port:" + *port};
    }
    std::vector<TJobTarget> targets;
    std::set<std::string> seen, names;
    for (const std::string &given : o.Targets) {
        TJobTarget target;
        if (given.rfind("udp:", 0) == 0) {
            const auto udp = UdpTarget(given.substr(4));
            if (!udp) {
                Usage(env, "--udp " + given.substr(4) + ": expected HOST:PORT with PORT 1 to 65535");
                return std::nullopt;
            }
            target.Link = *udp;
        } else {
            const std::string port = given.substr(5);
            if (port.empty()) {
                Usage(env, "--port needs a port name");
                return std::nullopt;
            }
            target.Link = SerialTarget(port);
        }
        if (!seen.insert(target.Link.Label).second) {
            Usage(env, target.Link.Label + " is given twice");
            return std::nullopt;
        }
        // Two ports of the same short name still get a trace each.
        const std::string base = target.Link.DeviceName;
        for (int n = 2; !names.insert(target.Link.DeviceName).second; ++n)
            target.Link.DeviceName = base + "-" + std::to_string(n);
        targets.push_back(std::move(target));
    }
    for (TJobTarget &target : targets) {
        target.TracePath = TracePathFor(o.Trace, targets.size() > 1, target.Link.DeviceName);
        if (const std::string problem = TraceFolderProblem(target.TracePath); !problem.empty()) {
            Usage(env, "--trace " + target.TracePath + ": " + problem);
            return std::nullopt;
        }
    }
    return targets;
}

std::unique_ptr<TReporter> MakeReporter(const TCliOptions &o, TCliEnv &env, const char *jobName,
                                        bool several) {
    TViewOptions view;
    view.JobName = jobName;
    view.Quiet = o.Quiet;
    view.Several = several;
    view.Width = env.Width;
    if (o.Json) return std::make_unique<TJsonReporter>(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet) return std::make_unique<TTtyReporter>(env.Out, env.Err, view);
    return std::make_unique<TPlainReporter>(env.Out, env.Err, view);
}

// Runs the job on all targets; the first failed port in argument order decides the status.
int RunOnTargets(const TJobRequest &request, const std::vector<TJobTarget> &targets,
                 const TCliOptions &o, TCliEnv &env, const char *jobName) {
    const auto reporter = MakeReporter(o, env, jobName, targets.size() > 1);
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> watch;
    if (env.WatchSignals) watch = std::make_unique<TCancelWatch>(queue);
    const std::vector<TPortRow> rows = RunJobs(request, targets, o.Baud, *reporter, queue, env.Err);
    for (const TPortRow &row : rows)
        if (row.ExitStatus != EXIT_OK) return row.ExitStatus;
    return EXIT_OK;
}

} // namespace

int CmdUpdate(const TCliOptions &o, TCliEnv &env) {
    auto image = LoadFile(env, o.File);
    if (!image) return EXIT_USAGE;
    const TImageCheck verdict = CheckProgramImage(image->data(), image->size());
    if (verdict != TImageCheck::icOk) return Usage(env, o.File + ": " + ImageCheckMessage(verdict));
    const auto targets = MakeTargets(o, env);
    if (!targets) return EXIT_USAGE;
    TJobRequest request;
    request.Job = JOB_UPDATE_PROGRAM;
    request.Image = std::move(*image);
    return RunOnTargets(request, *targets, o, env, "update");
}

int CmdDownload(const TCliOptions &o, TCliEnv &env) {
    // The engine passes over a missing file and calls that success; refuse it here.
    if (const std::string problem = RegularFileProblem(o.File); !problem.empty())
        return Usage(env, o.File + ": " + problem);
    const auto command = ParseIntText(o.CommandText);
    if (!command || *command < 0 || *command > 0xFFFF)
        return Usage(env, "--command " + o.CommandText + ": expected an integer 0 to $FFFF");
    if (!ParseIntText(o.BaseText))
        return Usage(env, "--base " + o.BaseText + ": expected an integer such as 0 or $1000");
    const auto targets = MakeTargets(o, env);
    if (!targets) return EXIT_USAGE;
    TJobRequest request;
    request.Job = JOB_DOWNLOAD_FILES;
    request.FilePath = o.File;
    // The engine skips an entry captioned "-", so such a file is captioned by its path.
    request.Caption = std::filesystem::path(o.File).filename().string();
    if (request.Caption == "-" || request.Caption.empty()) request.Caption = "./" + o.File;
    request.Command = o.CommandText;
    request.Base = o.BaseText;
    return RunOnTargets(request, *targets, o, env, "download");
}

} // namespace qx715::cli
