// A throwaway PostgreSQL for the database tests: a cluster made in a temporary folder and
// served on a free port of 127.0.0.1, run by an unprivileged user (nobody, when the tests run as
// root, as CI does), stopped and started again at will, removed at the end.
#pragma once

#include "TempDir.h"

#include <string>

namespace qx715::test {

class TPgServer {
public:
    // Makes and starts the cluster; a test that cannot have one fails in its set-up.
    TPgServer();
    ~TPgServer();
    TPgServer(const TPgServer &) = delete;
    TPgServer &operator=(const TPgServer &) = delete;

    // Empty on success, else what went wrong.
    std::string Start();
    std::string Stop();
    // Stops (SIGSTOP) or resumes the server's processes: a server that hangs, its connections
    // open and silent.
    void Freeze(bool frozen);
    // For --db: the Unicode driver, with the login's password.
    std::string Connection() const;
    static constexpr const char *PASSWORD = "Qx-s3cret";
    // psql's unaligned output of sql (rows by line, fields by '|'); "ERROR: ..." when it fails.
    std::string Query(const std::string &sql) const;
    // Why there is no server; empty when there is one.
    const std::string &Problem() const { return FProblem; }

private:
    std::string AsOwner(const std::string &command) const;

    TTempDir FDir;
    int FPort = 0;
    bool FFrozen = false;
    std::string FProblem;
};

} // namespace qx715::test
