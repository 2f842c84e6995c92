// In-process runs and file helpers for the command-line tests.
#include "CliTestUtil.h"

#include "link/protocol/Frame.h"

#include <fstream>
#include <sstream>

namespace qx715::test {

// The helpers let a test run a whole command line without a child process and prepare the files it
// reads. RunInProcess lends the strings in args to RunCli as argv behind a fixed program name, so
// args must outlive the call, and returns the exit status with both captured streams. Image bytes
// go out through WriteBytes, come back through ReadBytes, and BalanceWordSum gives them a valid
// sum.
TCliRun RunInProcess(const std::vector<std::string> &args,
                     std::function<std::vector<std::string>()> ports,
                     const std::string &adapterFolder) {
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

void WriteBytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Needs at least 12 bytes. The word at offset 8 is cleared first so its old value stays out of the
// sum, then takes the negated sum: 5 gives 0xFFFFFFFB. One to three bytes after the last full word
// are not counted.
void BalanceWordSum(std::vector<std::uint8_t> &bytes) {
    PutLe32(bytes.data() + 8, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        sum += GetLe32(bytes.data() + i);
    PutLe32(bytes.data() + 8, 0u - sum);
}

} // namespace qx715::test
