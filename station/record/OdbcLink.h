// One connection to the line's database through ODBC's wide calls: connect with a login
// time-out, make the record's table when it is missing (if the login may), and insert rows with
// bound parameters, a batch in one transaction. Every call waits at most its time-out. Not
// thread-safe: one thread uses it.
#pragma once

#include "station/record/RecordTable.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

struct TDbError {
    std::string State;   // the SQLSTATE, five characters ("08001", "23505"); "" when none came
    std::string Message; // the driver's or the server's words
    bool Dead = false;   // the driver says the connection is gone
};

struct TOdbcTimeouts {
    std::chrono::seconds Login{5};
    std::chrono::seconds Query{10};
};

class TOdbcLink {
public:
    explicit TOdbcLink(TOdbcTimeouts timeouts = {});
    ~TOdbcLink();
    TOdbcLink(const TOdbcLink &) = delete;
    TOdbcLink &operator=(const TOdbcLink &) = delete;

    // Connects (a connection string, or "DSN=name"); for inserting (forInsert), then makes
    // sure the table is there and prepares the insert.
    std::optional<TDbError> Connect(const std::string &connection, bool forInsert = true);
    // A query's rows as text (NULL as ""), with its column names in names.
    std::optional<TDbError> Query(const std::string &sql, std::vector<std::string> &names,
                                  std::vector<std::vector<std::string>> &rows);
    // All rows (TableValues each) in one transaction, or none of them.
    std::optional<TDbError> Insert(const std::vector<std::vector<TTableValue>> &rows);
    void Disconnect();
    bool Connected() const;
    // The server's product name, once connected ("PostgreSQL").
    const std::string &DbmsName() const { return FDbmsName; }

private:
    struct THandles;
    std::optional<TDbError> EnsureTable();
    bool TableListed();

    TOdbcTimeouts FTimeouts;
    std::unique_ptr<THandles> FHandles;
    std::string FDbmsName;
    std::string FCreateProblem; // why the table could not be made, when it was tried
};

} // namespace qx715
