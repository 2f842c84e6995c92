// The connection's password: masked wherever it is shown, left out of a settings file.
#include "station/record/ConnectionText.h"

#include <gtest/gtest.h>

namespace qx715 {
namespace {

// The key is matched in either case and with spaces around it, and the mask takes the whole value
// up to its semicolon. In {a;b}}c} the semicolon sits inside braces and }} is an escaped brace, so
// the value ends at the last }. A brace never closed masks the rest, UID included.
TEST(ConnectionText, ThePasswordIsMaskedHoweverItIsWritten) {
    const struct {
        const char *Given, *Masked;
    } cases[] = {
        {"Driver={PostgreSQL Unicode};Server=db;UID=qx;PWD=secret",
         "Driver={PostgreSQL Unicode};Server=db;UID=qx;PWD=***"},
        {"pwd=secret;Server=db", "pwd=***;Server=db"},
        {"Server=db; Password = secret ;UID=qx", "Server=db; Password =***;UID=qx"},
        {"Server=db;PWD={a;b}}c};UID=qx", "Server=db;PWD=***;UID=qx"},
        {"Server=db;PWD={never closed;UID=qx", "Server=db;PWD=***"},
        {"Server=db;SSLPassword=k;Token=t", "Server=db;SSLPassword=***;Token=***"},
        {"Server=db;PWD=", "Server=db;PWD="},
        {"Server=db;UID=pwd", "Server=db;UID=pwd"},
        {"LineDsn", "LineDsn"},
        {"DSN=LineDsn", "DSN=LineDsn"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskedConnection(c.Given), c.Masked) << c.Given;
        // Holds apart from the table: a wrong expected text there still cannot let the word
        // through.
        const std::string masked = MaskedConnection(c.Given);
        EXPECT_EQ(masked.find("secret"), std::string::npos) << c.Given;
    }
}

// A secret goes together with its separator, so PWD={a;b};Server=db; leaves Server=db with no
// semicolon at either end.
TEST(ConnectionText, ASettingsFileKeepsAllButTheSecrets) {
    const struct {
        const char *Given, *Kept;
        bool Secret;
    } cases[] = {
        {"Driver={X};Server=db;UID=qx;PWD=secret", "Driver={X};Server=db;UID=qx", true},
        {"PWD={a;b};Server=db;", "Server=db", true},
        {"Server=db;UID=qx", "Server=db;UID=qx", false},
        {"LineDsn", "LineDsn", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConnectionWithoutSecrets(c.Given), c.Kept) << c.Given;
        EXPECT_EQ(ConnectionHasSecret(c.Given), c.Secret) << c.Given;
    }
}

// Text that already holds key=value pairs passes through unchanged.
TEST(ConnectionText, ANameWithoutEqualsIsADsn) {
    EXPECT_EQ(ConnectionStringOf("LineDsn"), "DSN=LineDsn");
    EXPECT_EQ(ConnectionStringOf("Driver={X};Server=db"), "Driver={X};Server=db");
}

} // namespace
} // namespace qx715
