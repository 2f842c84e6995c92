// The parsed command line and the commands that act on it.
#pragma once

#include "CliApp.h"
#include "CommTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::cli {

struct TCliOptions {
    std::string File;
    std::vector<std::string> Targets; // "port:NAME" or "udp:HOST:PORT", in argument order
    std::string BaudText = std::to_string(DEFAULT_BAUD_RATE);
    std::string Trace;
    std::string CommandText = DEFAULT_DOWNLOAD_COMMAND;
    std::string BaseText = DEFAULT_DOWNLOAD_BASE;
    std::string SampleSizeText = "4096";
    bool Quiet = false;
    bool Json = false;
    bool Probe = false;
};

int CmdUpdate(const TCliOptions &options, TCliEnv &env);
int CmdDownload(const TCliOptions &options, TCliEnv &env);
int CmdCheck(const TCliOptions &options, TCliEnv &env);
int CmdSampleImage(const TCliOptions &options, TCliEnv &env);
int CmdPorts(const TCliOptions &options, TCliEnv &env);
int CmdTrace(const TCliOptions &options, TCliEnv &env);

} // namespace qx715::cli
