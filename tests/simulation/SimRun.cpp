// One simulated job.
#include "SimRun.h"

#include "link/trace/TraceWords.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qx715::simulation {

namespace {

// Turns plans into text and back, and plays one plan as one simulated job. TSimulator::Run resets
// the virtual world with the plan's faults, runs the job over the serial or UDP link, and lets
// JobEvent gather the job's end in FOutcome. Afterwards it adds what the world shows: the
// instrument's memory, the sends, the faults that fired and, on request, the trace's line kinds.
// One simulator serves many plans in turn, so world and outcome start anew on each run. The name
// tables are indexed by enum value for writing and searched for parsing, so their order must
// follow the enums.
constexpr const char *LINKS[] = {"serial9600", "serial57600", "serial115200", "udp"};
constexpr const char *JOBS[] = {"update1", "update2", "update5", "download3"};
constexpr const char *ECHOES[] = {"full",     "control",      "none",     "zero-address",
                                  "previous", "test-command", "test-only"};
// Indexed by TLinkKind. The last entry only fills UDP's place: Run takes DEFAULT_BAUD_RATE there
// instead.
constexpr int RATES[] = {9600, 57600, 115200, 0};

// Repeatable contents, so a run can be compared byte for byte. With seed 3, byte 0 is 51 and byte
// 7 is 201. Without the i / 7 term the bytes would repeat every 256, and data shifted by that much
// would look right.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + i / 7) & 0xFF);
    return bytes;
}

// The default is Download3's size. The constructor writes that many bytes to the data file and Run
// compares the instrument with the same pattern, so size and seed 7 must agree in both places.
std::size_t ImageSize(TJobKind job) {
    switch (job) {
    case TJobKind::Update1:
        return 200;
    case TJobKind::Update2:
        return 400;
    case TJobKind::Update5:
        return 1200;
    default:
        return 600;
    }
}

// Matches the whole name, case included, and gives -1 for an unknown one, which the caller must
// test before casting to an enum.
template <std::size_t N> int IndexOf(const char *const (&names)[N], const std::string &name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    return -1;
}

} // namespace

const char *LinkName(TLinkKind link) {
    return LINKS[static_cast<int>(link)];
}
const char *JobName(TJobKind job) {
    return JOBS[static_cast<int>(job)];
}
const char *EchoName(sim::TSimEcho echo) {
    return ECHOES[static_cast<int>(echo)];
}
bool IsUdp(TLinkKind link) {
    return link == TLinkKind::Udp;
}
double WaitSeconds(TLinkKind link) {
    return IsUdp(link) ? UDP_RECEIVE_TIMEOUT_MS / 1000.0 : RESPONSE_TIMEOUT_MS / 1000.0;
}

// Parse reads this text back, except Origin, which is not written. A plan without faults ends in
// its colon, and Parse takes that as an empty list.
std::string TPlan::Text() const {
    std::string text = std::string(LinkName(Config.Link)) + " " + JobName(Config.Job) + " " +
                       EchoName(Config.Echo) + " :";
    for (std::size_t i = 0; i < Faults.size(); ++i)
        text +=
            (i ? ", " : " ") + std::to_string(Faults[i].Send) + " " + FaultName(Faults[i].Fault);
    return text;
}

// The four leading words are split at white space, so the colon must stand alone: "full :" is
// read, "full:" is refused. One unknown name or malformed fault refuses the whole plan.
std::optional<TPlan> TPlan::Parse(const std::string &text) {
    std::istringstream in(text);
    std::string link, job, echo, colon;
    if (!(in >> link >> job >> echo >> colon) || colon != ":")
        return std::nullopt;
    TPlan plan;
    const int l = IndexOf(LINKS, link), j = IndexOf(JOBS, job), e = IndexOf(ECHOES, echo);
    if (l < 0 || j < 0 || e < 0)
        return std::nullopt;
    plan.Config = {static_cast<TLinkKind>(l), static_cast<TJobKind>(j),
                   static_cast<sim::TSimEcho>(e)};
    std::string item;
    // Reading goes on right behind the colon. For " 3 lost, 7 late1.1" the items are " 3 lost" and
    // " 7 late1.1", and the inner stream skips the leading space. Faults keep the order they are
    // written in.
    while (std::getline(in, item, ',')) {
        std::istringstream one(item);
        TPlannedFault f;
        std::string name;
        if (!(one >> f.Send >> name) || !FaultFromName(name, f.Fault))
            return std::nullopt;
        plan.Faults.push_back(f);
    }
    return plan;
}

// The process id and the object's address keep the files of simulators alive at the same time
// apart, as SweepAll has one per thread. The download's data is the same for every plan, so it is
// written only once.
TSimulator::TSimulator() {
    FDataFile = (std::filesystem::temp_directory_path() /
                 ("qx715-simulation-" + std::to_string(::getpid()) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin"))
                    .string();
    FTraceFile = FDataFile + ".log";
    const auto data = Pattern(ImageSize(TJobKind::Download3), 7);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // job reads it.
    std::ofstream(FDataFile, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

// The error_code overload does not throw, and a trace file that was never written is no error to
// it.
TSimulator::~TSimulator() {
    std::error_code ignored;
    std::filesystem::remove(FDataFile, ignored);
    std::filesystem::remove(FTraceFile, ignored);
}

void TSimulator::JobEvent(const TJobEvent &event) {
    // Time stops with the job's end: what the engine does after it is not the job's.
    const double seconds = std::chrono::duration<double>(FWorld.Now() - FWorld.Start()).count();
    if (const auto *failed = std::get_if<TJobFailed>(&event)) {
        FOutcome.Seconds = seconds;
        FOutcome.Ok = false;
        FOutcome.Code = failed->ErrorCode;
        FOutcome.Text = failed->Text;
    } else if (const auto *warning = std::get_if<TJobWarning>(&event)) {
        // Once set it stays set for the run: a later warning of another kind must not clear it.
        FOutcome.Warned = FOutcome.Warned || warning->Kind == TJobWarningKind::jwNoEcho;
    } else if (std::holds_alternative<TJobDone>(event)) {
        FOutcome.Seconds = seconds;
        FOutcome.Ok = true;
    }
}

TOutcome TSimulator::Run(const TPlan &plan, const TRunMode &mode) {
    const bool bare = mode.Bare, log = mode.Log, trace = mode.Trace;
    const TConfig &c = plan.Config;
    const bool udp = IsUdp(c.Link);
    FWorld.KeepLog(log);
    FWorld.KeepView(mode.View);
    FWorld.Reset(udp, c.Echo, static_cast<int>(WaitSeconds(c.Link) * 1000), plan.Faults);
    TLinkTimings timings;
    timings.BareAnswers = bare;

    TJobRequest request;
    const bool update = c.Job != TJobKind::Download3;
    request.Job = update ? JOB_UPDATE_PROGRAM : JOB_DOWNLOAD_FILES;
    const auto image = Pattern(ImageSize(c.Job), 3);
    if (update)
        request.Image = image;
    else
        request.Entries.push_back({FDataFile, "lines", "$30", "0"});
    request.Settings.PortName = udp ? NET_PORT_NAME : "VCOM1";
    request.Settings.BaudRate = udp ? DEFAULT_BAUD_RATE : RATES[static_cast<int>(c.Link)];
    request.Settings.NetHost = "127.0.0.1";
    request.Settings.NetPort = 5000;
    request.TraceOn = trace;
    request.TracePath = FTraceFile;
    // Cleared before the job starts, because JobEvent fills it while the job runs and would
    // otherwise add to the previous plan's result.
    FOutcome = TOutcome();
    FUdpLink.SetReceiveWait(timings.UdpReceiveMs);
    // The event that the job run returns goes through JobEvent too, so an end reported this way is
    // recorded like the others.
    JobEvent(FRun.Run(std::move(request), udp ? static_cast<TTransport &>(FUdpLink) : FSerialLink,
                      timings));

    TOutcome outcome = FOutcome;
    sim::TSimDevice &dev = FWorld.Device();
    if (update) {
        const auto memory = dev.ProgramMemory();
        // Rounds up to whole blocks; an image that already fills its last block gets no extra one.
        const std::size_t padded = (image.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
        // The size is compared before the contents, so std::equal cannot read past a shorter
        // memory, and a block too many fails as well. The loop below then requires 0xFF in the
        // rest of the last block.
        bool whole = dev.ProgramEnded() && memory.size() == padded &&
                     std::equal(image.begin(), image.end(), memory.begin());
        for (std::size_t i = image.size(); whole && i < padded; ++i)
            whole = memory[i] == 0xFF;
        outcome.Holds = whole;
    } else {
        outcome.Holds =
            dev.DataArea() == Pattern(ImageSize(c.Job), 7) && (udp || dev.Baud() == LINK_OPEN_BAUD);
    }
    outcome.Sends = FWorld.Sends();
    outcome.Fired = FWorld.FaultsFired();
    outcome.Log = FWorld.Log();
    if (mode.View)
        outcome.View = FWorld.ToolView();
    if (trace) {
        for (const std::string &line : FRun.TraceLines()) {
            std::string kind;
            // Cuts out the text between prefix and suffix, so a send of 12 gives "S12". The sizeof
            // arithmetic drops the closing zero and holds only while the prefix is a character
            // array, not a pointer.
            if (line.rfind(TRACE_SEND_PREFIX, 0) == 0)
                kind = "S" +
                       line.substr(sizeof TRACE_SEND_PREFIX - 1,
                                   line.find(TRACE_SEND_SUFFIX) - (sizeof TRACE_SEND_PREFIX - 1));
            else if (line.rfind(TRACE_RECEIVE_PREFIX, 0) == 0)
                kind = "R";
            else if (line.rfind(TRACE_OPEN_PREFIX, 0) == 0 || line.rfind(TRACE_UDP_OPENED, 0) == 0)
                kind = "O";
            else if (line.rfind(TRACE_CLOSE_PREFIX, 0) == 0 || line.rfind(TRACE_UDP_CLOSED, 0) == 0)
                kind = "C";
            else if (line.rfind("    ", 0) == 0)
                continue; // a dump line
            else
                kind = line;
            // Dump lines were skipped above, so they do not split a run of chunks: received, dump,
            // received, sent 5, received becomes R, S5, R.
            if (kind == "R" && !outcome.TraceKinds.empty() && outcome.TraceKinds.back() == "R")
                continue;
            outcome.TraceKinds.push_back(kind);
        }
    }
    return outcome;
}

} // namespace qx715::simulation
