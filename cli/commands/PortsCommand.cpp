// qx715 ports: the serial ports of this machine, and with --probe which of them hold an
// instrument.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/platform/PortList.h"
#include "station/DeviceProbe.h"
#include "station/rules/ExitStatus.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace qx715::cli {

namespace {

constexpr const char *PORTS_EXAMPLES = R"(
Examples:
  qx715 ports
  qx715 ports --probe
  qx715 update firmware.bin --port auto)";

class TPortsCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub = app.add_subcommand("ports", "List the serial ports");
        sub->add_flag("--probe", FProbe,
                      "Run the device test on each port at 9600 baud and mark the instruments");
        sub->footer(PORTS_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        const std::vector<std::string> ports = ListPorts(env);
        // Having no ports is an answer, not a failure: the note goes to Err, Out stays empty for a
        // script that reads it, and the status is still EXIT_OK.
        if (ports.empty()) {
            env.Err << "qx715: no serial ports found\n";
            return EXIT_OK;
        }
        if (!FProbe) {
            for (const std::string &line : PortLines(ports))
                env.Out << line << '\n';
            return EXIT_OK;
        }
        // The longest name sets the column, so the subtraction below cannot go under zero. With
        // COM3 and COM12 the width is 5: they get 3 and 2 spaces, and both texts start after 7
        // characters.
        std::size_t width = 0;
        for (const std::string &port : ports)
            width = std::max(width, port.size());
        // ProbePorts tests the ports at the same time and returns the results in the order of
        // ports, so nothing is printed until the slowest probe has ended.
        for (const TProbe &p : ProbePorts(ports))
            env.Out << p.Port << std::string(width - p.Port.size() + 2, ' ') << ProbeText(p)
                    << '\n';
        return EXIT_OK;
    }

private:
    // The parser writes here through the reference given to add_flag, so this object must outlive
    // the parsing.
    bool FProbe = false;
};

} // namespace

std::unique_ptr<TCommand> MakePortsCommand() {
    return std::make_unique<TPortsCommand>();
}

} // namespace qx715::cli
