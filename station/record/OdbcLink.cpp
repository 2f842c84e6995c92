// The ODBC calls, wide throughout (a driver manager may lack the narrow SQLDriverConnectA).
#include "station/record/OdbcLink.h"

#include "station/record/WideText.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace qx715 {

// The casts between char16_t and SQLWCHAR pointers below rest on this; a driver manager with
// four-byte wide characters would misread each text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide text is UTF-16");

namespace {

// Points into the string's own buffer, so the string must outlive the ODBC call and, for a bound
// parameter, stay unchanged until the execute.
SQLWCHAR *Wide(std::u16string &text) {
    return reinterpret_cast<SQLWCHAR *>(text.data());
}

// SQL_NO_DATA is not a success here, which is how TableListed tells an empty result from a row.
bool Ok(SQLRETURN r) {
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// The first diagnostic record of the handle.
TDbError ErrorOf(SQLSMALLINT type, SQLHANDLE handle, const char *what) {
    // Must run before the handle is freed or used for another call, since either discards its
    // diagnostics. Callers therefore build the error first and clean up afterwards.
    TDbError error;
    // Five characters of SQLSTATE and the closing zero.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (handle != SQL_NULL_HANDLE &&
        Ok(SQLGetDiagRecW(type, handle, 1, state, &native, message,
                          static_cast<SQLSMALLINT>(std::size(message)), &length))) {
        error.State = Utf8Of(std::u16string(reinterpret_cast<const char16_t *>(state), 5));
        // The driver reports the message's full length even when it was cut to fit: 1500 is
        // brought down to the 1023 units the buffer holds beside its zero, and a negative length
        // to 0.
        const auto n = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), std::size(message) - 1);
        error.Message = Utf8Of(std::u16string(reinterpret_cast<const char16_t *>(message), n));
    } else {
        error.Message = std::string(what) + " failed, with no word from the driver";
    }
    // One line: drivers break theirs (libpq's hint comes on a line of its own, led by a TAB).
    for (char &c : error.Message)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!error.Message.empty() && error.Message.back() == ' ')
        error.Message.pop_back();
    return error;
}

// A parameter's buffer, kept until the row has been executed.
struct TBound {
    std::u16string Text;
    std::int64_t Integer = 0;
    double Real = 0;
    SQL_TIMESTAMP_STRUCT Time{};
    // The text's length in bytes, or SQL_NULL_DATA for a NULL; ODBC reads it through its address
    // at the execute.
    SQLLEN Indicator = 0;
};

} // namespace

// Built in the order environment, connection, statement. Connected is kept apart because the
// connection handle exists before the driver has connected it.
struct TOdbcLink::THandles {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    SQLHSTMT Insert = SQL_NULL_HSTMT;
    bool Connected = false;
};

TOdbcLink::TOdbcLink(TOdbcTimeouts timeouts)
    : FTimeouts(timeouts), FHandles(std::make_unique<THandles>()) {}

TOdbcLink::~TOdbcLink() {
    Disconnect();
}

bool TOdbcLink::Connected() const {
    return FHandles->Connected;
}

// Copes with a link at any stage of its building, since each handle is tested first; Connect uses
// it to clean up after its failures.
void TOdbcLink::Disconnect() {
    THandles &h = *FHandles;
    if (h.Insert != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, h.Insert);
    if (h.Connected) {
        // With autocommit off, SQLDisconnect refuses while a transaction is open, so that is
        // rolled back first.
        SQLEndTran(SQL_HANDLE_DBC, h.Dbc, SQL_ROLLBACK);
        SQLDisconnect(h.Dbc);
    }
    if (h.Dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, h.Dbc);
    if (h.Env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, h.Env);
    // Back to null handles, so a second call finds nothing to free.
    h = THandles{};
}

// Starts from nothing: an earlier link is closed first, and after an error none is left open. With
// forInsert false the table is not touched and no insert is prepared, so Query works but Insert
// answers that it is not connected.
std::optional<TDbError> TOdbcLink::Connect(const std::string &connection, bool forInsert) {
    Disconnect();
    THandles &h = *FHandles;
    // With no environment there is no handle to ask for a diagnostic, so the text is fixed here.
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.Env)))
        return TDbError{"", "no ODBC environment (is the driver manager installed?)", false};
    // The version has to be declared before a connection handle can be allocated. Integer
    // attributes such as this one travel in the pointer argument itself.
    SQLSetEnvAttr(h.Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, h.Env, &h.Dbc))) {
        TDbError error = ErrorOf(SQL_HANDLE_ENV, h.Env, "SQLAllocHandle");
        Disconnect();
        return error;
    }
    // A server that takes the connection and never answers is given up on.
    SQLSetConnectAttrW(h.Dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FTimeouts.Login.count())),
                       0);
    SQLSetConnectAttrW(h.Dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FTimeouts.Query.count())),
                       0);
    std::u16string text = Utf16Of(connection);
    SQLSMALLINT outLength = 0;
    // SQL_DRIVER_NOPROMPT makes an incomplete connection string an error; a driver's dialog would
    // hold up the calling thread.
    const SQLRETURN r =
        SQLDriverConnectW(h.Dbc, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()),
                          nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!Ok(r)) {
        TDbError error = ErrorOf(SQL_HANDLE_DBC, h.Dbc, "SQLDriverConnect");
        Disconnect();
        return error;
    }
    h.Connected = true;
    SQLWCHAR name[128] = {};
    SQLSMALLINT nameLength = 0;
    // SQLGetInfoW counts in bytes, hence the division: PostgreSQL comes back as 20 bytes and makes
    // 10 units. EnsureTable picks the SQL dialect by this name.
    if (Ok(SQLGetInfoW(h.Dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength)))
        FDbmsName = Utf8Of(std::u16string(reinterpret_cast<const char16_t *>(name),
                                          static_cast<std::size_t>(nameLength) / sizeof(SQLWCHAR)));
    // With autocommit off, the rows of one Insert can be committed or rolled back together; in
    // return each statement run here has to end its own transaction.
    if (!Ok(SQLSetConnectAttrW(h.Dbc, SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        TDbError error = ErrorOf(SQL_HANDLE_DBC, h.Dbc, "SQLSetConnectAttr");
        Disconnect();
        return error;
    }
    if (!forInsert)
        return std::nullopt;
    if (std::optional<TDbError> error = EnsureTable()) {
        Disconnect();
        return error;
    }
    return std::nullopt;
}

// Makes the table if the catalog does not list it, then prepares the insert that Insert executes
// for each row. On an error the handles are left for Connect to free.
std::optional<TDbError> TOdbcLink::EnsureTable() {
    THandles &h = *FHandles;
    // Runs one statement in its own transaction; the error, if any.
    const auto run = [&](const std::string &sql) -> std::optional<TDbError> {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.Dbc, &stmt)))
            return ErrorOf(SQL_HANDLE_DBC, h.Dbc, "SQLAllocHandle");
        SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FTimeouts.Query.count())),
                        0);
        std::u16string text = Utf16Of(sql);
        std::optional<TDbError> error;
        // The error is read before the statement is freed, as its diagnostics go with the handle.
        if (!Ok(SQLExecDirectW(stmt, Wide(text), static_cast<SQLINTEGER>(text.size()))))
            error = ErrorOf(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        // The rollback matters after an error: PostgreSQL, for one, refuses further statements in
        // a failed transaction.
        SQLEndTran(SQL_HANDLE_DBC, h.Dbc, error ? SQL_ROLLBACK : SQL_COMMIT);
        return error;
    };
    // A login that may only insert into the table (the usual grant) may neither read nor
    // make it: the catalog says whether it is there, and a failed make is only remembered, for
    // the insert's error should the table really be missing.
    FCreateProblem.clear();
    if (!TableListed()) {
        if (std::optional<TDbError> create = run(CreateTableSql(DialectOf(FDbmsName)))) {
            // SQLSTATE class 08 is a connection error: 08S01 ends the connect here, while a
            // refusal such as 42501 is remembered and the insert is still prepared.
            if (create->State.rfind("08", 0) == 0)
                return create;
            FCreateProblem = create->Message;
        }
    }
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.Dbc, &h.Insert)))
        return ErrorOf(SQL_HANDLE_DBC, h.Dbc, "SQLAllocHandle");
    SQLSetStmtAttrW(h.Insert, SQL_ATTR_QUERY_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FTimeouts.Query.count())), 0);
    std::u16string insert = Utf16Of(InsertSql());
    if (!Ok(SQLPrepareW(h.Insert, Wide(insert), static_cast<SQLINTEGER>(insert.size()))))
        return ErrorOf(SQL_HANDLE_STMT, h.Insert, "SQLPrepare");
    return std::nullopt;
}

// Adds to names and rows without clearing them; after an error they may hold what was read up to
// then. A NULL comes out as an empty text.
std::optional<TDbError> TOdbcLink::Query(const std::string &sql, std::vector<std::string> &names,
                                         std::vector<std::vector<std::string>> &rows) {
    THandles &h = *FHandles;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!h.Connected || !Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.Dbc, &stmt)))
        return TDbError{"08003", "not connected", true};
    SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FTimeouts.Query.count())), 0);
    std::u16string text = Utf16Of(sql);
    std::optional<TDbError> error;
    SQLSMALLINT columns = 0;
    if (!Ok(SQLExecDirectW(stmt, Wide(text), static_cast<SQLINTEGER>(text.size()))) ||
        !Ok(SQLNumResultCols(stmt, &columns)))
        error = ErrorOf(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    // ODBC numbers result columns from 1; 0 is the bookmark column.
    for (SQLSMALLINT c = 1; !error && c <= columns; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(c), name,
                        static_cast<SQLSMALLINT>(std::size(name)), &length, &type, &size, &digits,
                        &nullable);
        names.push_back(Utf8Of(std::u16string(
            reinterpret_cast<const char16_t *>(name),
            std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), std::size(name) - 1))));
    }
    while (!error) {
        const SQLRETURN r = SQLFetch(stmt);
        if (r == SQL_NO_DATA)
            break;
        if (!Ok(r)) {
            error = ErrorOf(SQL_HANDLE_STMT, stmt, "SQLFetch");
            break;
        }
        std::vector<std::string> &row = rows.emplace_back();
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            // In pieces: a long text comes in several calls.
            std::u16string value;
            for (;;) {
                SQLWCHAR piece[512];
                SQLLEN got = 0;
                const SQLRETURN g = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR,
                                               piece, sizeof piece, &got);
                if (g == SQL_NO_DATA || !Ok(g) || got == SQL_NULL_DATA)
                    break;
                // A full piece holds 511 units and a zero. A text of 1000 units first reports 2000
                // bytes, over the buffer's 1024, and gives 511; the second call reports 978 bytes
                // and gives the other 489.
                const std::size_t units =
                    got == SQL_NO_TOTAL || static_cast<std::size_t>(got) >= sizeof piece
                        ? std::size(piece) - 1
                        : static_cast<std::size_t>(got) / sizeof(SQLWCHAR);
                value.append(reinterpret_cast<const char16_t *>(piece), units);
                // A cut piece returns SQL_SUCCESS_WITH_INFO; plain success marks the last one.
                if (g == SQL_SUCCESS)
                    break;
            }
            // Converted once all pieces are joined, so a surrogate pair split between two calls
            // stays whole.
            row.push_back(Utf8Of(value));
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    // Even a read opens a transaction with autocommit off; this ends it.
    SQLEndTran(SQL_HANDLE_DBC, h.Dbc, SQL_COMMIT);
    return error;
}

// A failed catalog call also gives false, and EnsureTable then tries to make the table, which it
// can survive.
bool TOdbcLink::TableListed() {
    THandles &h = *FHandles;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.Dbc, &stmt)))
        return false;
    std::u16string name = Utf16Of(std::string(RECORD_TABLE));
    std::u16string kind = u"TABLE";
    // Null catalog and schema leave both open. One fetched row is enough to say that the table is
    // there.
    const bool listed = Ok(SQLTablesW(stmt, nullptr, 0, nullptr, 0, Wide(name),
                                      static_cast<SQLSMALLINT>(name.size()), Wide(kind),
                                      static_cast<SQLSMALLINT>(kind.size()))) &&
                        Ok(SQLFetch(stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLEndTran(SQL_HANDLE_DBC, h.Dbc, SQL_COMMIT);
    return listed;
}

// All rows or none: the commit comes after the last row, and an error at any row rolls back those
// executed before it. No rows at all is a success.
std::optional<TDbError> TOdbcLink::Insert(const std::vector<std::vector<TTableValue>> &rows) {
    THandles &h = *FHandles;
    if (!h.Connected || h.Insert == SQL_NULL_HSTMT)
        return TDbError{"08003", "not connected", true};
    const std::vector<TTableColumn> &columns = TableColumns();
    std::optional<TDbError> error;
    for (const std::vector<TTableValue> &row : rows) {
        // Sized before the first bind and never resized, because the driver keeps the addresses of
        // these buffers until SQLExecute.
        std::vector<TBound> bound(columns.size());
        for (std::size_t i = 0; i < columns.size() && !error; ++i) {
            TBound &b = bound[i];
            // A row shorter than the table is filled up with default values. The value is a
            // temporary that ends with this pass, so the branches copy it into b.
            const TTableValue &value = i < row.size() ? row[i] : TTableValue{};
            const auto number = static_cast<SQLUSMALLINT>(i + 1);
            SQLRETURN r = SQL_SUCCESS;
            if (const auto *text = std::get_if<std::u16string>(&value)) {
                b.Text = *text;
                // In bytes, not characters: abc gives 6.
                b.Indicator = static_cast<SQLLEN>(b.Text.size() * sizeof(char16_t));
                // The declared size is kept at 1 or more, as drivers may refuse a character
                // parameter of size 0.
                r = SQLBindParameter(h.Insert, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                     std::max<SQLULEN>(columns[i].Width, 1), 0, Wide(b.Text),
                                     b.Indicator, &b.Indicator);
            } else if (const auto *integer = std::get_if<std::int64_t>(&value)) {
                b.Integer = *integer;
                r = SQLBindParameter(h.Insert, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT,
                                     0, 0, &b.Integer, 0, nullptr);
            } else if (const auto *real = std::get_if<double>(&value)) {
                b.Real = *real;
                r = SQLBindParameter(h.Insert, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                                     0, &b.Real, 0, nullptr);
            } else if (const auto *time = std::get_if<TTimeValue>(&value)) {
                b.Time.year = static_cast<SQLSMALLINT>(time->Year);
                b.Time.month = static_cast<SQLUSMALLINT>(time->Month);
                b.Time.day = static_cast<SQLUSMALLINT>(time->Day);
                b.Time.hour = static_cast<SQLUSMALLINT>(time->Hour);
                b.Time.minute = static_cast<SQLUSMALLINT>(time->Minute);
                b.Time.second = static_cast<SQLUSMALLINT>(time->Second);
                // 19 is the length of yyyy-mm-dd hh:mm:ss; the fraction stays at the zero that
                // TBound gives it.
                r = SQLBindParameter(h.Insert, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                     SQL_TYPE_TIMESTAMP, 19, 0, &b.Time, 0, nullptr);
            } else {
                b.Indicator = SQL_NULL_DATA;
                // A NULL needs a type too: time columns get a timestamp and the others a wide text
                // of size 1.
                const bool isTime = columns[i].Kind == EColumnKind::ckTime ||
                                    columns[i].Kind == EColumnKind::ckLocal;
                r = SQLBindParameter(h.Insert, number, SQL_PARAM_INPUT,
                                     isTime ? SQL_C_TYPE_TIMESTAMP : SQL_C_WCHAR,
                                     isTime ? SQL_TYPE_TIMESTAMP : SQL_WVARCHAR, isTime ? 19 : 1, 0,
                                     nullptr, 0, &b.Indicator);
            }
            if (!Ok(r))
                error = ErrorOf(SQL_HANDLE_STMT, h.Insert, "SQLBindParameter");
        }
        if (!error && !Ok(SQLExecute(h.Insert)))
            error = ErrorOf(SQL_HANDLE_STMT, h.Insert, "SQLExecute");
        if (error)
            break;
    }
    if (!error && !Ok(SQLEndTran(SQL_HANDLE_DBC, h.Dbc, SQL_COMMIT)))
        error = ErrorOf(SQL_HANDLE_DBC, h.Dbc, "SQLEndTran");
    if (!error)
        return std::nullopt;
    // The error has been read by now, so the rollback cannot wipe its diagnostics.
    SQLEndTran(SQL_HANDLE_DBC, h.Dbc, SQL_ROLLBACK);
    // 42S02 is ODBC's state for a missing table and 42P01 PostgreSQL's own. The reason EnsureTable
    // kept is put in front, since the insert's error alone would not tell why the table is
    // missing.
    if ((error->State == "42S02" || error->State == "42P01") && !FCreateProblem.empty())
        error->Message = "the table " + std::string(RECORD_TABLE) +
                         " is not there, and this login could not make it (" + FCreateProblem +
                         "): " + error->Message;
    SQLUINTEGER dead = SQL_CD_FALSE;
    // If the driver cannot answer, Dead keeps the value it had.
    if (Ok(SQLGetConnectAttrW(h.Dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        error->Dead = dead == SQL_CD_TRUE;
    return error;
}

} // namespace qx715
