// The qx715 command line as a function, so tests can run it without a process.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

struct TCliEnv {
    std::ostream &Out;
    std::ostream &Err;
    bool OutIsTty = false;
    std::size_t Width = 80;    // terminal columns when OutIsTty
    bool WatchSignals = false; // Ctrl-C cancels the running jobs
    // The serial ports that `ports` lists and `--port auto` probes; the system's by default.
    std::function<std::vector<std::string>()> ListPorts{};
    // The folder of adapter links that --port by-id: chooses from; the system's when empty
    // (/dev/serial/by-id; Windows: the registry's port list, whatever this says).
    std::string AdapterFolder{};
    // The terminal's columns now, after a resize; Width when empty.
    std::function<std::size_t()> Columns{};
    // The terminal's lines now; unknown (no height to keep to) when empty.
    std::function<std::size_t()> Rows{};
    // Set by RunCli when --json was given: a usage error is then also one JSON line on Out, so
    // a record kept from Out shows the run.
    bool JsonErrors = false;
};

// Parses argv, runs the command and returns the exit status.
int RunCli(int argc, const char *const *argv, TCliEnv &env);

} // namespace qx715::cli
