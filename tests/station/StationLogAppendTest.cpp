// The station log shared by parallel jobs and by two stations: threads of this process and two
// other processes append at once, and every line must read back whole, the header once.
#include "station/record/StationLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace qx715::cli {
namespace {

constexpr int THREADS = 8;
constexpr int PROCESSES = 2;
constexpr int LINES_EACH = 150;

// A record long enough (about 3 KiB) that a line written in pieces would show it.
TStationRecord RecordOf(int writer, int line) {
    TStationRecord r;
    r.Time = "2026-12-22T14:05:03+08:00";
    r.Station = "writer " + std::to_string(writer);
    r.Port = "/dev/serial/by-id/usb-hub-" + std::to_string(line);
    r.Job = "update";
    r.File = "fw.bin";
    r.Result = "ok";
    r.ErrorText = std::string(3000, static_cast<char>('a' + writer % 26)) + ", \"end\"";
    r.Bytes = line;
    return r;
}

// Appends from THREADS threads here and PROCESSES children, all let go at one moment.
void AppendFromEverywhere(const TStationLog &log) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char byte;
            ::close(go[1]);
            int failures = ::read(go[0], &byte, 1) == 0 ? 0 : 1;
            for (int i = 0; i < LINES_EACH; ++i)
                failures += log.Append(RecordOf(THREADS + p, i)).empty() ? 0 : 1;
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::atomic<bool> start{false};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            while (!start)
                std::this_thread::yield();
            for (int i = 0; i < LINES_EACH; ++i)
                if (!log.Append(RecordOf(t, i)).empty())
                    ++failures;
        });
    ::close(go[1]); // the children's read returns
    start = true;
    for (std::thread &thread : threads)
        thread.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failures, 0);
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StationLogAppend, CsvLinesFromThreadsAndProcessesNeverMix) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.csv").string());
    AppendFromEverywhere(log);

    const std::string text = ReadAll(log.Path());
    const std::string start = "\xEF\xBB\xBF" + StationCsvHeader();
    ASSERT_EQ(text.rfind(start, 0), 0u);
    std::set<std::string> expected;
    for (int w = 0; w < THREADS + PROCESSES; ++w)
        for (int i = 0; i < LINES_EACH; ++i)
            expected.insert(StationCsvLine(RecordOf(w, i)));
    // No field holds a line end, so each CR LF ends one record.
    std::set<std::string> seen;
    std::size_t lines = 0;
    for (std::size_t at = start.size(); at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a torn line at the end";
        const std::string line = text.substr(at, end - at + 2);
        at = end + 2;
        ++lines;
        ASSERT_TRUE(expected.count(line))
            << "line " << lines << " is no record: " << line.substr(0, 80);
        EXPECT_TRUE(seen.insert(line).second) << "line " << lines << " twice";
    }
    EXPECT_EQ(lines, std::size_t{(THREADS + PROCESSES) * LINES_EACH});
}

TEST(StationLogAppend, JsonLinesFromThreadsAndProcessesNeverMix) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.jsonl").string());
    AppendFromEverywhere(log);

    std::istringstream in(ReadAll(log.Path()));
    std::set<std::pair<std::string, std::int64_t>> seen;
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "a torn line: " << line.substr(0, 80);
        const std::string writer = j["station"];
        const int w = std::stoi(writer.substr(7));
        ASSERT_EQ(line + "\n", StationJsonLine(RecordOf(w, j["bytes"].get<int>())));
        EXPECT_TRUE(seen.insert({writer, j["bytes"].get<std::int64_t>()}).second);
    }
    EXPECT_EQ(seen.size(), std::size_t{(THREADS + PROCESSES) * LINES_EACH});
}

} // namespace
} // namespace qx715::cli

#include <csignal>
#include <sys/resource.h>

namespace qx715::cli {
namespace {

// A disk that fills in the middle of a line (here: a file size limit): nothing of the line stays,
// so the kept row, written again later, is the only copy of it.
TEST(StationLogAppend, ALineThatDoesNotFitLeavesNothingBehind) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.csv").string());
    ASSERT_EQ(log.Append(RecordOf(0, 0)).Text, "");
    const std::string before = ReadAll(log.Path());
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = before.size() + 100; // the next 3 KiB line goes in part way
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string problem = log.Append(RecordOf(0, 1)).Text;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(problem, "") << "the line did not fit";
    EXPECT_EQ(ReadAll(log.Path()), before) << "no torn line";
    ASSERT_EQ(log.Append(RecordOf(0, 1)).Text, "");
    EXPECT_EQ(ReadAll(log.Path()), before + StationCsvLine(RecordOf(0, 1)));
}

} // namespace
} // namespace qx715::cli
