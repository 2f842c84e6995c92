// The station tests' fixture: the built qx715 watching a folder into which the tests plug and
// pull simulated instruments, as udev does in /dev/serial/by-id, and what they read back.
#pragma once

#include "ByteFile.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/ProgramImage.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace qx715::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Gives the station tests their simulated instruments, the child process that watches them and the
// helpers that read back its results. Make prepares a device behind a pty, PlugIn makes it visible
// as a link, and Start runs the program on the folder of links. The temporary folder holds the
// image, the logs and the links, so tests share no files. Padded, Events, EventsOf and IspStarts
// then turn memory, output and recorded requests into values to compare.
inline std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image) {
    // Rounds up to whole 256-byte blocks: 6000 becomes 24 * 256 = 6144, with 144 bytes of 0xFF. A
    // multiple of 256, or an empty image, stays as it is.
    image.resize((image.size() + 255) / 256 * 256, 0xFF);
    return image;
}

inline std::vector<nlohmann::json> Events(const std::string &out) {
    std::vector<json> events;
    std::istringstream lines(out);
    // A line that isn't JSON makes the parse throw, so the output must come from a run with
    // --json.
    for (std::string line; std::getline(lines, line);)
        events.push_back(json::parse(line));
    return events;
}

inline std::vector<nlohmann::json> EventsOf(const std::vector<nlohmann::json> &events,
                                            const std::string &kind,
                                            const std::string &adapter = {}) {
    std::vector<json> found;
    // With no adapter given, the kind alone decides. An event without an adapter field counts as
    // an empty name and never matches a given one.
    for (const json &e : events)
        if (e["event"] == kind && (adapter.empty() || e.value("adapter", "") == adapter))
            found.push_back(e);
    return found;
}

inline int IspStarts(const sim::TSimDevice &dev) {
    int starts = 0;
    for (const sim::TSimRequest &r : dev.Requests())
        starts += r.Command == CMD_ISP_CONTROL && r.Address == ISP_PROGRAM;
    return starts;
}

inline std::string ReadAll(const fs::path &path) {
    // Binary mode keeps the bytes unchanged, byte order mark included. A file that can't be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One simulated instrument and its link in the watched folder.
struct TPlug {
    // Declared before the pty that is built on it, so it is also destroyed after it.
    sim::TSimDevice Dev;
    std::unique_ptr<sim::TPtySim> Pty;
    fs::path Link;
};

class Station : public ::testing::Test {
protected:
    TTempDir Dir;
    const fs::path Ids = Dir.Path() / "by-id"; // made with the first plug, as udev does
    // A test that wants another image must also write image.bin again, as the program reads the
    // file and the checks use this copy.
    std::vector<std::uint8_t> Image = MakeProgramImage(6000, 6001);

    void SetUp() override { WriteBytes(Dir / "image.bin", Image); }

    std::unique_ptr<TPlug> Make(const std::string &name, bool paced = false,
                                const std::vector<sim::TSimFault> &faults = {}) {
        // Faults and pacing are set before the pty exists, so they hold from the first request on.
        // No link is made here.
        auto plug = std::make_unique<TPlug>();
        sim::TSimOptions options;
        options.Paced = paced;
        plug->Dev.SetOptions(options);
        for (const sim::TSimFault &fault : faults)
            plug->Dev.AddFault(fault);
        plug->Pty = std::make_unique<sim::TPtySim>(plug->Dev);
        plug->Link = Ids / name;
        return plug;
    }
    void PlugIn(TPlug &plug) {
        fs::create_directories(Ids);
        // Throws if the name is taken, so an earlier link has to be removed first.
        fs::create_symlink(plug.Pty->Path(), plug.Link);
    }
    std::unique_ptr<TPlug> Plug(const std::string &name, bool paced = false,
                                const std::vector<sim::TSimFault> &faults = {}) {
        auto plug = Make(name, paced, faults);
        PlugIn(*plug);
        return plug;
    }
    // As a pulled adapter: the link goes and the port's reads fail.
    static void Pull(TPlug &plug) {
        fs::remove(plug.Link);
        plug.Pty->Unplug();
    }
    std::unique_ptr<TChild> Start(std::vector<std::string> extra, bool onTty = false) {
        std::vector<std::string> args = {QX715_EXE, "update", "image.bin", "--watch", Ids.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<TChild>(args, Dir.Path().string(), onTty);
    }
    // Waits until the station's output holds text count times.
    static bool WaitOut(TChild &child, const std::string &text, int count = 1,
                        std::chrono::milliseconds wait = 20s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            const std::string out = child.OutSoFar();
            int seen = 0;
            // Counts the matches in the output since the child's start, not since the last call:
            // waiting for a second event needs a count of 2.
            for (std::size_t at = out.find(text); at != std::string::npos;
                 at = out.find(text, at + 1))
                ++seen;
            if (seen >= count)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

} // namespace qx715::test
