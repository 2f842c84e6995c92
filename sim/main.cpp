// qx715-sim: a simulated instrument on a pseudo-terminal (and UDP when asked) until a signal.
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "sim/UdpSim.h"

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace qx715;
using namespace qx715::sim;
namespace fs = std::filesystem;

// The files are rewritten once the tool has been quiet this long after a write.
constexpr std::chrono::milliseconds SAVE_QUIET{200};

// Turns the command line into options and faults for one simulated device, then serves that device
// over a pseudo-terminal and, if asked, UDP. The main thread runs an asio loop that handles
// signals, the delayed link and the saving of memory to files. A request hook on the device posts
// its work to that loop, so the timers and files are touched by the main thread alone. Stopping
// the loop is the way to a normal end: the hook is cleared, the memory saved a last time and the
// link removed.
const char *const FAULT_HELP =
    "KIND[:COMMAND[:SKIP[:COUNT[:DELAY_MS]]]], KIND one of no-answer, corrupt-header, "
    "corrupt-payload, wrong-tag, noise, late, late-detached (the answers behind it do not wait), "
    "twice (the answer again DELAY_MS later), truncated, unplug; COMMAND -1 for any (0x.. "
    "allowed), COUNT -1 for all; empty fields keep their defaults (any:0:1:0)";

// Splits the text at colons and fills only the fields that are given. For example
// "late:0x20::3:500" gives Command 32, leaves Skip at its default and sets Count 3 and DelayMs
// 500. Bad text throws CLI::ValidationError, which main turns into the usual option error.
TSimFault ParseFault(const std::string &text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // An empty text yields no parts at all. The upper limit also keeps the index into fields below
    // within its four entries.
    if (parts.empty() || parts.size() > 5)
        throw CLI::ValidationError("--fault", "expected " + std::string(FAULT_HELP));

    // Case, dashes and underscores are dropped, so "No-Answer", "no_answer" and "noanswer" all
    // match the same entry.
    std::string kind;
    for (char c : parts[0])
        if (c != '-' && c != '_')
            kind += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char *, TSimFaultKind> kinds[] = {
        {"noanswer", TSimFaultKind::NoAnswer},
        {"corruptheader", TSimFaultKind::CorruptHeader},
        {"corruptpayload", TSimFaultKind::CorruptPayload},
        {"wrongtag", TSimFaultKind::WrongTag},
        {"noise", TSimFaultKind::Noise},
        {"late", TSimFaultKind::Late},
        {"latedetached", TSimFaultKind::LateDetached},
        {"twice", TSimFaultKind::Twice},
        {"truncated", TSimFaultKind::Truncated},
        {"unplug", TSimFaultKind::Unplug}};
    TSimFault fault;
    bool known = false;
    for (const auto &[name, value] : kinds)
        if (kind == name) {
            fault.Kind = value;
            known = true;
        }
    if (!known)
        throw CLI::ValidationError("--fault", "unknown fault kind '" + parts[0] + "'");

    // The order must follow the one in FAULT_HELP, as parts[i] is stored through fields[i - 1].
    int *fields[] = {&fault.Command, &fault.Skip, &fault.Count, &fault.DelayMs};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        // Base 0 lets stoi take 0x.. as hexadecimal, and a leading 0 as octal, so "010" is 8. The
        // count of characters used catches trailing text: "12x" uses 2 of 3 and is refused.
        std::size_t used = 0;
        try {
            *fields[i - 1] = std::stoi(parts[i], &used, 0);
        } catch (const std::exception &) {
            // Zero can't equal the size of a part that isn't empty, so a failed conversion ends in
            // the same error below.
            used = 0;
        }
        if (used != parts[i].size())
            throw CLI::ValidationError("--fault", "'" + parts[i] + "' is not a number");
    }
    return fault;
}

// Through a temporary file, so a reader never sees half of it.
void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    const std::string temporary = path + ".tmp";
    {
        // The enclosing block ends before the rename, so the stream is flushed and closed by then.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Returning here skips the rename, so whatever was at path stays as it was.
        if (!out) {
            std::cerr << "qx715-sim: cannot write " << temporary << '\n';
            return;
        }
    }
    // The error_code form reports instead of throwing; an exception here would pass out of
    // io.run() and end the simulator.
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
        std::cerr << "qx715-sim: cannot write " << path << ": " << error.message() << '\n';
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Simulated instrument: answers the device protocol on a pseudo-terminal."};
    app.set_version_flag("--version", "qx715-sim " QX715_VERSION);
    // -1 stands for no UDP, because 0 is a valid request for a port picked by the system.
    int udpPort = -1;
    int linkDelayMs = 0;
    std::string linkPath, programOut, dataOut;
    TSimOptions options;
    bool silent = false, wrongTag = false;
    std::vector<std::string> faultTexts;
    app.add_option("--udp", udpPort, "Also serve UDP on 127.0.0.1:PORT (0: pick one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--link", linkPath, "Symlink to the pty, replaced at start, removed at exit");
    app.add_option("--link-delay", linkDelayMs,
                   "Make the --link this many ms after start, as an adapter being plugged in")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--program-out", programOut, "Program memory is written here");
    app.add_option("--data-out", dataOut, "The data area is written here");
    app.add_flag("--paced", options.Paced, "Bytes cross the line at 10 bits per byte");
    app.add_flag("--one-byte-chunks", options.OneByteChunks, "Answers go out a byte per write");
    app.add_flag("--silent", silent, "Answer nothing");
    app.add_flag("--wrong-tag", wrongTag, "Answer the device test with a wrong tag");
    app.add_option("--fault", faultTexts, FAULT_HELP);
    const std::map<std::string, TSimEcho> echoes{
        {"full", TSimEcho::Full},         {"control", TSimEcho::ControlOnly},
        {"none", TSimEcho::None},         {"zero-address", TSimEcho::ZeroAddress},
        {"previous", TSimEcho::Previous}, {"test-command", TSimEcho::TestCommand},
        {"test-only", TSimEcho::TestOnly}};
    app.add_option("--echo", options.Echo,
                   "What answers carry of the request: full (command and address), control "
                   "(blocks answered with address 0), none (command and address 0), "
                   "zero-address (the command, address 0), previous (the previous request's), "
                   "test-command (0x20 and 0 always) or test-only (the device test's fields for "
                   "the device test, 0 and 0 otherwise)")
        ->transform(CLI::CheckedTransformer(echoes, CLI::ignore_case));
    CLI11_PARSE(app, argc, argv);

    std::vector<TSimFault> faults;
    // ParseFault runs after CLI11_PARSE, outside its handling, so its errors need this catch to
    // get the same message and exit code.
    try {
        for (const std::string &text : faultTexts)
            faults.push_back(ParseFault(text));
    } catch (const CLI::Error &error) {
        return app.exit(error);
    }
    // Any command, none skipped, no limit on the count.
    if (silent)
        faults.push_back({TSimFaultKind::NoAnswer, -1, 0, -1});
    if (wrongTag)
        faults.push_back({TSimFaultKind::WrongTag, CMD_TEST_DEVICE, 0, -1});

    // Installed before anything is announced, so a prompt signal still ends us cleanly.
    asio::io_context io;
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](const std::error_code &, int) { io.stop(); });
    // SIGUSR1 pulls the plug: the pty goes, so the tool's reads fail as on a vanished USB
    // adapter, then the link goes as udev removes it, and the simulator ends.
    asio::signal_set unplugSignal(io, SIGUSR1);

    // Declared before pty and udp so that it outlives them: the UDP thread uses the device until
    // TUdpSim's destructor has joined it.
    TSimDevice device;
    // Options and faults go in before a transport exists, so the first request already meets them.
    device.SetOptions(options);
    for (const TSimFault &fault : faults)
        device.AddFault(fault);

    std::unique_ptr<TPtySim> pty;
    std::unique_ptr<TUdpSim> udp;
    try {
        pty = std::make_unique<TPtySim>(device);
        if (udpPort >= 0)
            udp =
                std::make_unique<TUdpSim>(device, "127.0.0.1", static_cast<std::uint16_t>(udpPort));
        if (!linkPath.empty()) {
            // symlink_status looks at the link itself, so a dangling link left by an earlier run
            // is still recognised and replaced, while a real file or directory at that path is
            // refused.
            const fs::file_status status = fs::symlink_status(linkPath);
            if (fs::exists(status) && !fs::is_symlink(status))
                throw std::runtime_error(linkPath + " exists and is no symlink");
            fs::remove(linkPath);
        }
    } catch (const std::exception &error) {
        std::cerr << "qx715-sim: " << error.what() << '\n';
        return 1;
    }

    // Runs on the main thread only, from saveTimer's handler and once more after io.run() returns.
    auto save = [&] {
        if (!programOut.empty())
            WriteFile(programOut, device.ProgramMemory());
        if (!dataOut.empty())
            WriteFile(dataOut, device.DataArea());
    };
    asio::steady_timer saveTimer(io);
    const bool saves = !programOut.empty() || !dataOut.empty();
    // Several paths can remove the link (an unplug fault, SIGUSR1, the normal end), so finding it
    // already gone is no error.
    auto removeLink = [&linkPath] {
        std::error_code ignored;
        fs::remove(linkPath, ignored);
    };
    if (saves || !linkPath.empty())
        device.SetOnRequest([&](const TSimRequest &request) {
            // An unplugged adapter takes its link with it, as udev removes a by-id link.
            if (!linkPath.empty() && device.Unplugged())
                asio::post(io, removeLink);
            // The device test and the baud command don't restart the quiet period; every other
            // command does, whether or not it changed memory.
            if (!saves || request.Command == CMD_TEST_DEVICE || request.Command == CMD_SET_BAUD)
                return;
            asio::post(io, [&] {
                // Setting a new expiry cancels the pending wait, whose handler then sees an error
                // and doesn't save. Requests at 0, 150 and 300 ms thus lead to one save at about
                // 500 ms.
                saveTimer.expires_after(SAVE_QUIET);
                saveTimer.async_wait([&](const std::error_code &error) {
                    if (!error)
                        save();
                });
            });
        });

    // The link is made only now that the hook that takes it away on an unplug is in place:
    // a tool that finds it at once may unplug us with its first request.
    if (!linkPath.empty() && linkDelayMs == 0) {
        std::error_code linkError;
        fs::create_symlink(pty->Path(), linkPath, linkError);
        if (linkError) {
            std::cerr << "qx715-sim: cannot make " << linkPath << ": " << linkError.message()
                      << '\n';
            return 1;
        }
    }
    asio::steady_timer linkTimer(io);
    if (!linkPath.empty() && linkDelayMs > 0) {
        linkTimer.expires_after(std::chrono::milliseconds(linkDelayMs));
        // A failure here is only reported and the simulator keeps running, whereas without a delay
        // the same failure ends it with code 1.
        linkTimer.async_wait([&](const std::error_code &error) {
            std::error_code linkError;
            if (!error)
                fs::create_symlink(pty->Path(), linkPath, linkError);
            if (linkError)
                std::cerr << "qx715-sim: cannot make " << linkPath << ": " << linkError.message()
                          << '\n';
        });
    }
    unplugSignal.async_wait([&](const std::error_code &error, int) {
        if (error)
            return;
        pty->Unplug();
        if (!linkPath.empty())
            removeLink();
        // Control returns to main after io.run(), so an unplug by signal also gets the final save.
        io.stop();
    });

    std::cout << "PTY " << pty->Path() << '\n';
    if (udp)
        std::cout << "UDP 127.0.0.1:" << udp->Port() << '\n';
    // Output to a pipe is buffered and io.run() blocks next, so without the flush a reader might
    // wait for these lines until the end.
    std::cout.flush();

    // The pending signal waits count as work, so this doesn't return until something stops io.
    io.run();

    // The hook refers to locals such as saveTimer that are destroyed before udp and pty, so it
    // must be gone before main unwinds.
    device.SetOnRequest(nullptr);
    // Catches writes whose quiet period was still running when io stopped.
    save();
    if (!linkPath.empty())
        removeLink();
    return 0;
}
