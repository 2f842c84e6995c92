// qx715: the maintenance tool's command line; everything but the process set-up is in the library.
#include "cli/CliApp.h"
#include "cli/platform/Terminal.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
    // Our texts are UTF-8, Chinese ones among them; the console gets its own code page back.
    const UINT consoleCp = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
#else
    // Output read by `head` or a closed pipe must not end a flash half done: a failed write is
    // an error the reporters notice, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    qx715::cli::TCliEnv env{std::cout, std::cerr, qx715::cli::StdoutIsTerminal(),
                            qx715::cli::TerminalColumns(), true};
    env.Columns = [] { return qx715::cli::TerminalColumns(); };
    env.Rows = [] { return qx715::cli::TerminalRows(); };
    const int status = qx715::cli::RunCli(argc, argv, env);
#ifdef _WIN32
    if (consoleCp != 0)
        SetConsoleOutputCP(consoleCp);
#endif
    return status;
}
