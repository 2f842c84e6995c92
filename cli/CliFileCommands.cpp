// Commands that need no instrument: check, sample-image, trace; and the port list.
#include "CliCommands.h"

#include "CliSupport.h"
#include "DeviceProbe.h"
#include "ExitStatus.h"
#include "ImageTools.h"
#include "NumberText.h"
#include "PortList.h"
#include "TraceReport.h"

#include <algorithm>

namespace qx715::cli {

// Carries out the commands that inspect or write a file, or list ports, without starting a job.
// Each takes the parsed options, prints its result to env.Out and returns the exit status. A file
// that cannot be loaded or a value out of range ends the command with the usage status before any
// result is printed.
int CmdCheck(const TCliOptions &o, TCliEnv &env) {
    const auto image = LoadFile(env, o.File);
    if (!image)
        return EXIT_USAGE;
    const TImageFacts facts = ExamineImage(*image);
    // The facts are printed for a rejected image too; the reason for the rejection then goes to
    // Err.
    PrintImageReport(env.Out, o.File, facts);
    if (facts.Verdict == TImageCheck::icOk)
        return EXIT_OK;
    env.Err << "qx715: " << o.File << ": " << ImageCheckMessage(facts.Verdict) << '\n';
    return EXIT_USAGE;
}

int CmdSampleImage(const TCliOptions &o, TCliEnv &env) {
    const auto sampleSize = ParseCount(o.SampleSizeText, SAMPLE_MAX_SIZE);
    if (!sampleSize || *sampleSize < IMAGE_MIN_SIZE)
        return Usage(env, "--size " + o.SampleSizeText +
                              ": expected a number of bytes from 256 to " +
                              std::to_string(SAMPLE_MAX_SIZE));
    const auto size = static_cast<std::uint32_t>(*sampleSize);
    const std::vector<std::uint8_t> image = MakeProgramImage(size, size);
    if (const std::string problem = WriteWholeFile(o.File, image); !problem.empty())
        return Usage(env, o.File + ": " + problem);
    env.Out << "wrote " << o.File << " (" << size << " bytes)\n";
    return EXIT_OK;
}

int CmdPorts(const TCliOptions &o, TCliEnv &env) {
    const std::vector<std::string> ports = ListPorts(env);
    if (ports.empty()) {
        // Finding no ports is an answer, not a failure: Out stays empty and the status is success.
        env.Err << "qx715: no serial ports found\n";
        return EXIT_OK;
    }
    if (!o.Probe) {
        for (const std::string &line : PortLines(ports))
            env.Out << line << '\n';
        return EXIT_OK;
    }
    std::size_t width = 0;
    for (const std::string &port : ports)
        width = std::max(width, port.size());
    // Pads to the longest name plus two: with a longest name of 12 characters, one of 10 gets 4
    // spaces. Each probed name must be among ports, or the unsigned subtraction would wrap.
    for (const TProbe &p : ProbePorts(ports))
        env.Out << p.Port << std::string(width - p.Port.size() + 2, ' ') << ProbeText(p) << '\n';
    return EXIT_OK;
}

int CmdTrace(const TCliOptions &o, TCliEnv &env) {
    const auto bytes = LoadFile(env, o.File);
    if (!bytes)
        return EXIT_USAGE;
    PrintTrace(env.Out, DecodeTrace(SplitTraceLines(std::string(bytes->begin(), bytes->end()))));
    return EXIT_OK;
}

} // namespace qx715::cli
