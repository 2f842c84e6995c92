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
#include "LinkRate.h"
#include "LinkTarget.h"
#include "NumberText.h"
#include "Reporters.h"
#include "TracePlace.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qx715::cli {

namespace {

// Turns the options of update and download into a request, a rate and a list of targets, runs the
// job on them and folds the resulting rows into one exit status. Both commands check the file
// first, then the rate, and the targets last, so a bad rate is refused before any port is probed.
// The helpers print their own usage message and return nothing on a problem, so the caller only
// has to return EXIT_USAGE. While jobs run, their reports pass through TOutputGuard to the
// reporter that MakeReporter chose.
constexpr const char *AUTO_TARGET = "port:auto";

// --port auto: the one port whose device answers with the instrument's tag.
std::optional<std::string> FindTheInstrument(TCliEnv &env) {
    const std::vector<TProbe> probes = ProbePorts(ListPorts(env));
    std::vector<std::string> found;
    std::string probed;
    for (const TProbe &p : probes) {
        if (p.Result == TProbeResult::prInstrument)
            found.push_back(p.Port);
        // Ports without an instrument are listed too, so both failure messages below can show what
        // each probe found.
        probed += "\n  " + p.Port + ": " + ProbeText(p);
    }
    if (found.size() == 1)
        return found.front();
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
        if (!port)
            return std::nullopt;
        // Left out with --json, where this line would end up in the middle of the report.
        if (!o.Quiet && !o.Json)
            env.Out << "--port auto: the instrument is on " << *port << '\n';
        // The options were passed by value, so this replaces the target in the function's own copy
        // and the loop below sees an ordinary port.
        o.Targets = {"port:" + *port};
    }
    std::vector<TJobTarget> targets;
    std::set<std::string> names;
    std::map<std::string, std::string> seen; // what a target reaches, and how it was given
    for (const std::string &given : o.Targets) {
        TJobTarget target;
        if (given.rfind("udp:", 0) == 0) {
            std::string problem;
            const auto udp = UdpTarget(given.substr(4), &problem);
            if (!udp) {
                Usage(env, "--udp " + given.substr(4) + ": " + problem);
                return std::nullopt;
            }
            target.Link = *udp;
        } else {
            // Whatever does not start with "udp:" is taken to start with "port:", whose five
            // characters are cut off: "port:ttyS0" gives "ttyS0", and a bare "port:" gives the
            // empty name refused below.
            const std::string port = given.substr(5);
            if (port.empty()) {
                Usage(env, "--port needs a port name");
                return std::nullopt;
            }
            target.Link = SerialTarget(port);
        }
        // Two jobs on one instrument would garble both.
        const std::string identity = TargetIdentity(target.Link);
        // emplace keeps an existing entry, so on a clash first points to the earlier target and
        // its label. Equal labels mean one name was given twice; different labels mean two names
        // that reach the same place.
        const auto [first, added] = seen.emplace(identity, target.Link.Label);
        if (!added) {
            Usage(env, first->second == target.Link.Label
                           ? target.Link.Label + " is given twice"
                           : first->second + " and " + target.Link.Label +
                                 " are the same instrument; give each port once");
            return std::nullopt;
        }
        // Two ports of the same short name still get a trace each.
        const std::string base = target.Link.DeviceName;
        // Tries the plain name, then numbered ones until the set accepts one: three targets named
        // ttyS0 become ttyS0, ttyS0-2 and ttyS0-3. A numbered name that is already taken is passed
        // over as well.
        for (int n = 2; !names.insert(target.Link.DeviceName).second; ++n)
            target.Link.DeviceName = base + "-" + std::to_string(n);
        targets.push_back(std::move(target));
    }
    // A second pass, because the trace path depends on whether there are several targets, and that
    // is known only once all of them have been accepted.
    for (TJobTarget &target : targets) {
        target.TracePath = TracePathFor(o.Trace, targets.size() > 1, target.Link.DeviceName);
        if (const std::string problem = TraceTargetProblem(o.Trace, target.TracePath);
            !problem.empty()) {
            Usage(env, problem);
            return std::nullopt;
        }
    }
    return targets;
}

// The rate for the job, or nothing after a usage message. UDP has no rate, so only serial
// targets hold the rate to the rule.
std::optional<std::int32_t> JobBaud(const TCliOptions &o, TCliEnv &env) {
    constexpr std::uint64_t MAX_BAUD = 4'000'000;
    // The limit also keeps the value well inside the signed 32-bit type it is cast to below.
    const auto baud = ParseCount(o.BaudText, MAX_BAUD);
    if (!baud || *baud == 0) {
        Usage(env, "--baud " + o.BaudText + ": expected a rate in baud, a whole number such as " +
                       "57600 or 115200 (at most " + std::to_string(MAX_BAUD) + ")");
        return std::nullopt;
    }
    const auto rate = static_cast<std::int32_t>(*baud);
    // "port:auto" matches this prefix too, so the rule is applied before the actual port is known.
    // One serial target among UDP ones is enough.
    const bool serial = std::any_of(o.Targets.begin(), o.Targets.end(),
                                    [](const std::string &t) { return t.rfind("port:", 0) == 0; });
    if (serial && !LinkRateWorks(rate)) {
        Usage(env, "--baud " + o.BaudText + ": too slow for the link: a block and its answer (" +
                       std::to_string(LINK_EXCHANGE_BYTES) + " bytes of " +
                       std::to_string(LINK_BITS_PER_BYTE) + " bits) take longer than the " +
                       std::to_string(RESPONSE_TIMEOUT_MS) +
                       " ms answer wait; the lowest standard rate that works is " +
                       std::to_string(LOWEST_STANDARD_WORKING_BAUD));
        return std::nullopt;
    }
    return rate;
}

std::unique_ptr<TReporter> MakeReporter(const TCliOptions &o, TCliEnv &env, const char *jobName,
                                        bool several) {
    // The choice runs in order: --json wins over everything, the terminal view needs a terminal
    // and no --quiet, and the plain reporter takes the rest, quiet runs included.
    TViewOptions view;
    view.JobName = jobName;
    view.Quiet = o.Quiet;
    view.Several = several;
    view.Width = env.Width;
    view.Columns = env.Columns;
    if (o.Json)
        return std::make_unique<TJsonReporter>(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet)
        return std::make_unique<TTtyReporter>(env.Out, env.Err, view);
    return std::make_unique<TPlainReporter>(env.Out, env.Err, view);
}

// Hands every call on, and notices once when the output can no longer be written (a closed
// pipe, a hung-up terminal, a full disk): the jobs go on without it.
class TOutputGuard : public TReporter {
public:
    TOutputGuard(TReporter &inner, std::ostream &out, std::ostream &err)
        : FInner(inner), FOut(out), FErr(err) {}
    // The comma runs the inner call first and Check after it, so Check sees the result of what
    // that call has just written.
    void JobStarted(const TPortRow &row) override { FInner.JobStarted(row), Check(); }
    void JobProgress(const TPortRow &row) override { FInner.JobProgress(row), Check(); }
    void JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                  int attempt) override {
        FInner.JobRetry(row, command, address, attempt), Check();
    }
    void JobEnded(const TPortRow &row) override { FInner.JobEnded(row), Check(); }
    void Tick(const std::vector<TPortRow> &rows) override { FInner.Tick(rows), Check(); }
    void Note(std::ostream &err, const std::string &line) override {
        FInner.Note(err, line), Check();
    }
    void Finish(const std::vector<TPortRow> &rows) override {
        FInner.Finish(rows);
        // Buffered text may fail only when it is really written out, so the flush has to come
        // before the last check.
        FOut.flush();
        Check();
    }
    bool OutputLost() const { return FLost; }

private:
    void Check() {
        // A stream that has failed stays failed until it is cleared, so looking after each call is
        // enough to notice it. FLost keeps the warning to a single one.
        if (FLost || FOut)
            return;
        FLost = true;
        FErr << "qx715: warning: standard output cannot be written any more; the jobs go on "
                "and their traces are saved\n"
             << std::flush;
    }

    TReporter &FInner;
    std::ostream &FOut;
    std::ostream &FErr;
    bool FLost = false;
};

// Runs the job on all targets; the first failed port in argument order decides the status.
int RunOnTargets(TJobRequest request, const std::vector<TJobTarget> &targets, std::int32_t baud,
                 const TCliOptions &o, TCliEnv &env, const char *jobName) {
    const auto reporter = MakeReporter(o, env, jobName, targets.size() > 1);
    TOutputGuard guard(*reporter, env.Out, env.Err);
    // The order of these locals matters: they are destroyed in reverse, so the watch ends its
    // thread before the queue it pushes into goes away.
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> watch;
    // Without WatchSignals no handler is installed, and signals keep whatever handling the process
    // already had.
    if (env.WatchSignals)
        watch = std::make_unique<TCancelWatch>(queue);
    const std::vector<TPortRow> rows =
        RunJobs(std::move(request), targets, baud, guard, queue, env.Err);
    // Failed ports are looked at before the lost report, so EXIT_REPORT_LOST comes back only when
    // every job succeeded.
    for (const TPortRow &row : rows)
        if (row.ExitStatus != EXIT_OK)
            return row.ExitStatus;
    // A production log that never reached its file must not pass for a good run.
    if (o.Json && guard.OutputLost())
        return EXIT_REPORT_LOST;
    return EXIT_OK;
}

} // namespace

int CmdUpdate(const TCliOptions &o, TCliEnv &env) {
    auto image = LoadFile(env, o.File, JOB_MAX_BYTES);
    if (!image)
        return EXIT_USAGE;
    // Checked before the rate and the targets, so a rejected image never leads to a port being
    // probed.
    const TImageCheck verdict = CheckProgramImage(image->data(), image->size());
    if (verdict != TImageCheck::icOk)
        return Usage(env, o.File + ": " + ImageCheckMessage(verdict));
    const auto baud = JobBaud(o, env);
    if (!baud)
        return EXIT_USAGE;
    const auto targets = MakeTargets(o, env);
    if (!targets)
        return EXIT_USAGE;
    TJobRequest request;
    request.Job = JOB_UPDATE_PROGRAM;
    // Moves the bytes instead of copying them; image must not be used after this.
    request.Image = std::move(*image);
    return RunOnTargets(std::move(request), *targets, *baud, o, env, "update");
}

int CmdDownload(const TCliOptions &o, TCliEnv &env) {
    // The engine passes over a missing file and calls that success; refuse it here.
    if (const std::string problem = RegularFileProblem(o.File); !problem.empty())
        return Usage(env, o.File + ": " + problem);
    // The limit is what makes the cast to 32 bits further down lossless; the base address below is
    // limited in the same way.
    const auto command = ParseCount(o.CommandText, 0xFFFF);
    if (!command)
        return Usage(env, "--command " + o.CommandText + ": expected a whole number 0 to $FFFF");
    const auto base = ParseCount(o.BaseText, 0xFFFFFFFFu);
    if (!base)
        return Usage(env, "--base " + o.BaseText +
                              ": expected an address 0 to $FFFFFFFF, such as 0 or $1000");
    std::error_code ec;
    // The overload with an error code reports a failure through ec instead of throwing, so it can
    // become a usage message.
    const std::uint64_t size = std::filesystem::file_size(std::filesystem::u8path(o.File), ec);
    if (ec)
        return Usage(env, o.File + ": " + ec.message());
    if (size > JOB_MAX_BYTES)
        return Usage(env, o.File + ": " + TooLargeText());
    // Both values are 64 bits wide here, so the sum does not wrap at 4 GiB. Ending exactly at the
    // top is allowed: base $FFFFFF00 with 256 bytes passes, with 257 it is refused.
    if (*base + size > 0x100000000ull)
        return Usage(env, "--base " + o.BaseText + ": the file's " + std::to_string(size) +
                              " bytes would reach past the end of the 4 GiB address space");
    const auto baud = JobBaud(o, env);
    if (!baud)
        return EXIT_USAGE;
    const auto targets = MakeTargets(o, env);
    if (!targets)
        return EXIT_USAGE;
    TJobRequest request;
    request.Job = JOB_DOWNLOAD_FILES;
    // Only the path goes into the request, whereas update hands over the bytes it has already
    // loaded and checked.
    request.FilePath = o.File;
    // The engine skips an entry captioned "-", so such a file is captioned by its path.
    request.Caption = std::filesystem::path(o.File).filename().string();
    // A file given as "-" is captioned "./-", and "dir/-" becomes "./dir/-".
    if (request.Caption == "-" || request.Caption.empty())
        request.Caption = "./" + o.File;
    // In the engine's own hexadecimal form, which reads every 32-bit value as the same bits.
    request.Command = EngineHexText(static_cast<std::uint32_t>(*command));
    request.Base = EngineHexText(static_cast<std::uint32_t>(*base));
    return RunOnTargets(std::move(request), *targets, *baud, o, env, "download");
}

} // namespace qx715::cli
