// The front-ends' start-up time and memory.
#include "FrontEnds.h"

#include "BenchImage.h"
#include "Child.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace qx715::bench {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Runs the front-ends as child processes and reads their cost from the system's resource usage.
// MeasureCli updates a simulated device from a sample image and accepts the figure only if the
// device's memory hash matches the file. MeasureGui starts the windowed program several times and
// times each start up to its window line. Failures thrown inside either try block come back as
// Error with Ok left false.
constexpr int GUI_STARTS = 5;

std::vector<std::uint8_t> ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TTempDir {
    fs::path Path = fs::temp_directory_path() / ("qx715-bench-fe-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(Path); }
    ~TTempDir() {
        // The error_code form does not throw on a failed removal, which matters in a destructor.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

} // namespace

TFrontEndResult MeasureCli(const TBenchPaths &paths, std::size_t imageBytes) {
    TFrontEndResult r;
    if (access(paths.Cli.c_str(), X_OK) != 0) {
        r.Error = paths.Cli + " is not built";
        return r;
    }
    try {
        // Declared before the children, so it is destroyed after them and the files outlive their
        // users.
        TTempDir dir;
        const std::string image = (dir.Path / "image.bin").string();
        {
            // A separate process makes the image, so that memory is not part of the peak measured
            // for the update.
            TChild make(paths.Cli, {"sample-image", image, "--size", std::to_string(imageBytes)});
            if (!make.Wait(milliseconds(20000)) || make.ExitStatus() != 0)
                throw std::runtime_error("qx715 sample-image failed");
        }
        TChild sim(paths.Dir + "/qx715-bench-sim", {"--unpaced"});
        const std::string pty = sim.ReadLine("PTY ", milliseconds(5000));
        if (pty.empty())
            throw std::runtime_error("the bench instrument did not start");
        // substr(4) drops the "PTY " tag: "PTY /dev/pts/5" gives "/dev/pts/5".
        TChild cli(paths.Cli, {"update", image, "--port", pty.substr(4), "--baud", "115200",
                               "--trace", (dir.Path / "debug.log").string(), "--quiet"});
        if (!cli.Wait(milliseconds(120000)) || cli.ExitStatus() != 0)
            throw std::runtime_error("qx715 update failed (status " +
                                     std::to_string(cli.ExitStatus()) + ")");
        // The instrument prints STATS only after its input closes, so this must come before the
        // ReadLine.
        sim.CloseInput();
        const std::string stats = sim.ReadLine("STATS ", milliseconds(10000));
        sim.Wait(milliseconds(5000));
        const std::vector<std::uint8_t> bytes = ReadFile(image);
        // The hash is printed unsigned and may exceed a signed long long, so FieldInt would not do
        // here.
        if (std::strtoull(Field(stats, "program_hash").c_str(), nullptr, 10) !=
            HashBytes(bytes.data(), bytes.size()))
            throw std::runtime_error("the instrument's memory differs from the image");
        r.PeakMiB = PeakMiB(cli.Usage());
        r.Ok = true;
    } catch (const std::exception &e) {
        r.Error = e.what();
    }
    return r;
}

TFrontEndResult MeasureGui(const TBenchPaths &paths) {
    TFrontEndResult r;
    if (access(paths.Gui.c_str(), X_OK) != 0) {
        r.Error = paths.Gui + " is not built";
        return r;
    }
    try {
        // Declared outside the loop so that one display serves all the starts; its destructor
        // kills the server on every way out.
        std::unique_ptr<TChild> xvfb;
        std::vector<std::string> env{"QX715_STARTUP_PROBE=1"};
        if (std::getenv("DISPLAY") == nullptr) {
            char name[16], socket[40];
            // Gives 70 to 89, so runs side by side seldom share a display: process 1234 takes 84.
            const int display = 70 + static_cast<int>(getpid() % 20);
            std::snprintf(name, sizeof name, ":%d", display);
            std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", display);
            xvfb = std::make_unique<TChild>(
                "/usr/bin/Xvfb",
                std::vector<std::string>{name, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                std::vector<std::string>{}, true);
            // Waits up to 100 times 50 ms, about 5 seconds, for the server's socket to appear.
            for (int i = 0; i < 100 && !fs::exists(socket); ++i)
                std::this_thread::sleep_for(milliseconds(50));
            if (!fs::exists(socket))
                throw std::runtime_error("no display (Xvfb did not start)");
            env.push_back(std::string("DISPLAY=") + name);
        }
        std::vector<double> starts;
        for (int i = 0; i < GUI_STARTS; ++i) {
            TChild gui(paths.Gui, {}, env, true);
            const std::string shown = gui.ReadLine("QX715 WINDOW SHOWN", milliseconds(10000));
            // Taken right after the line arrives, so the program's shutdown is not counted.
            const auto at = std::chrono::steady_clock::now();
            if (shown.empty())
                throw std::runtime_error("qx715-gui has no start-up probe (QX715_STARTUP_PROBE)");
            // Usage is filled in only by Wait, so it must precede PeakMiB.
            gui.Wait(milliseconds(10000));
            starts.push_back(std::chrono::duration<double, std::milli>(at - gui.Started()).count());
            r.PeakMiB = std::max(r.PeakMiB, PeakMiB(gui.Usage()));
        }
        std::sort(starts.begin(), starts.end());
        // With 5 starts this is index 2, the third smallest, so a single slow first start does not
        // set the result.
        r.StartMs = starts[starts.size() / 2];
        r.Ok = true;
    } catch (const std::exception &e) {
        r.Error = e.what();
    }
    return r;
}

} // namespace qx715::bench
