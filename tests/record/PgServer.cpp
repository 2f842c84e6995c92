// The throwaway server through PostgreSQL's own initdb, pg_ctl and psql.
#include "PgServer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx715::test {

namespace {

namespace fs = std::filesystem;

// Runs a real PostgreSQL 15 cluster by passing shell commands to the server's own tools. The
// constructor picks a port, writes the password file, runs initdb and then Start, and leaves any
// failure text of these in FProblem. Commands go through Output, and those that must run as the
// cluster's owner are first wrapped by AsOwner. The folder and the port stay the same across Stop
// and Start, so the data and the text from Connection outlive a restart.
const std::string BIN = "/usr/lib/postgresql/15/bin/";

// A port nothing listens on now.
int FreePort() {
    // The port in the zeroed address is 0, which lets the kernel choose a free one; getsockname
    // then reads it back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// The command's standard output and error; its exit status in status.
std::string Output(const std::string &command, int &status) {
    std::string out;
    // popen gives one stream, so the shell folds standard error into standard output.
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return "cannot run " + command;
    }
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    // This is a wait status, not the plain exit code (exit 1 reads as 256), so callers compare it
    // only with 0.
    status = ::pclose(pipe);
    return out;
}

} // namespace

TPgServer::TPgServer() : FPort(FreePort()) {
    const fs::path data = FDir.Path() / "data";
    fs::create_directory(data);
    // The unnamed stream closes at the end of the statement, so the password is on disk before
    // initdb reads it.
    std::ofstream(FDir.Path() / "pw") << PASSWORD << '\n';
    if (::geteuid() == 0) {
        // PostgreSQL never runs as root: the cluster belongs to nobody.
        fs::permissions(FDir.Path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // chown does not descend into folders, so each path is named.
        for (const fs::path &path : {FDir.Path(), data, FDir.Path() / "pw"})
            if (::chown(path.c_str(), 65534, 65534) != 0)
                FProblem = "cannot give the cluster's folder to nobody";
    }
    int status = 0;
    const std::string out =
        Output(AsOwner(BIN + "initdb -D " + data.string() + " -U qx715 -A scram-sha-256 --pwfile=" +
                       (FDir.Path() / "pw").string() + " -E UTF8 --no-locale --no-sync"),
               status);
    if (status != 0) {
        FProblem = "initdb failed: " + out;
        return;
    }
    FProblem = Start();
}

TPgServer::~TPgServer() {
    // Stopped processes cannot act on a shutdown signal, so they are resumed first.
    if (FFrozen)
        Freeze(false);
    int status = 0;
    // The status is ignored, since a test may have stopped the server already. FDir is destroyed
    // after this body, so the server goes before its folder.
    Output(AsOwner(BIN + "pg_ctl -D " + (FDir.Path() / "data").string() + " -m immediate stop"),
           status);
}

std::string TPgServer::AsOwner(const std::string &command) const {
    return ::geteuid() == 0 ? "runuser -u nobody -- " + command : command;
}

std::string TPgServer::Start() {
    int status = 0;
    // Without -l the server would inherit the pipe and Output would wait for its end for as long
    // as the server ran. -w returns once connections are accepted.
    const std::string out =
        Output(AsOwner(BIN + "pg_ctl -D " + (FDir.Path() / "data").string() + " -w -l " +
                       (FDir.Path() / "server.log").string() + " -o \"-p " + std::to_string(FPort) +
                       " -k " + FDir.Path().string() +
                       " -c listen_addresses=127.0.0.1 -c fsync=off\" start"),
               status);
    return status == 0 ? std::string() : "pg_ctl start failed: " + out;
}

std::string TPgServer::Stop() {
    int status = 0;
    // Fast: the sessions are cut at once, as a server that goes away does.
    const std::string out = Output(
        AsOwner(BIN + "pg_ctl -D " + (FDir.Path() / "data").string() + " -w -m fast stop"), status);
    return status == 0 ? std::string() : "pg_ctl stop failed: " + out;
}

void TPgServer::Freeze(bool frozen) {
    std::ifstream pidFile(FDir.Path() / "data" / "postmaster.pid");
    std::string postmaster;
    std::getline(pidFile, postmaster);
    // The pid goes into shell commands, so only digits pass.
    if (postmaster.empty() || postmaster.find_first_not_of("0123456789") != std::string::npos)
        return; // not running
    FFrozen = frozen;
    int status = 0;
    std::string children = Output("ps --ppid " + postmaster + " -o pid=", status);
    // A line end would cut the kill command short: "12\n13\n" becomes "12 13 ".
    std::replace(children.begin(), children.end(), '\n', ' ');
    Output(std::string("kill -") + (frozen ? "STOP " : "CONT ") + postmaster + " " + children,
           status);
}

std::string TPgServer::Connection() const {
    return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(FPort) +
           ";Database=postgres;UID=qx715;PWD=" + PASSWORD;
}

std::string TPgServer::Query(const std::string &sql) const {
    const std::string file = (FDir.Path() / "query.sql").string();
    // Going through a file keeps the SQL's quotes away from the shell.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << sql;
    int status = 0;
    // ON_ERROR_STOP makes psql exit with an error at the first failing statement; otherwise the
    // status would stay 0.
    std::string out = Output("PGPASSWORD=" + std::string(PASSWORD) +
                                 " psql -X -q -v ON_ERROR_STOP=1 -At -h 127.0.0.1 -p " +
                                 std::to_string(FPort) + " -U qx715 -d postgres -f " + file,
                             status);
    if (status != 0)
        return "ERROR: " + out;
    // Only the last line end goes, so a single value compares as "1" and rows stay on their own
    // lines.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace qx715::test
