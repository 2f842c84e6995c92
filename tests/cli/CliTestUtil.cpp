// In-process runs and image helpers for the command-line tests.
#include "CliTestUtil.h"

#include "link/protocol/Frame.h"

#include <sstream>

namespace qx715::test {

TCliRun RunInProcess(const std::vector<std::string> &args,
                     std::function<std::vector<std::string>()> ports,
                     const std::string &adapterFolder) {
    // The vector keeps pointers into the strings of args, so args must stay unchanged until RunCli
    // returns.
    std::vector<const char *> argv{"qx715"};
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out, err;
    cli::TCliEnv env{out, err};
    env.ListPorts = std::move(ports);
    env.AdapterFolder = adapterFolder;
    TCliRun run;
    run.Exit = cli::RunCli(static_cast<int>(argv.size()), argv.data(), env);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

// Needs at least 12 bytes; a tail shorter than four bytes is not summed. The field is zeroed first
// so its old value does not count. The sum wraps at 32 bits: if the other words add up to 5,
// 0xFFFFFFFB is stored.
void BalanceWordSum(std::vector<std::uint8_t> &bytes) {
    PutLe32(bytes.data() + 8, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        sum += GetLe32(bytes.data() + i);
    PutLe32(bytes.data() + 8, 0u - sum);
}

} // namespace qx715::test
