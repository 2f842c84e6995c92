// The database connection as the operator gives it: an ODBC connection string
// ("Driver={PostgreSQL Unicode};Server=db;Database=line;UID=qx;PWD=secret") or a DSN's name.
// Its password never leaves it: every text shown or kept comes from the masked form.
#pragma once

#include <string>

namespace qx715 {

// The string to connect with: a text with no '=' is a DSN's name, "DSN=" before it.
std::string ConnectionStringOf(const std::string &given);

// The text with the value of every key that holds a secret (PWD, PASSWORD and keys that end in
// them, in any case) as "***", braces and all; a value whose braces never close is masked to the
// end. A DSN's name as it is.
std::string MaskedConnection(const std::string &given);

// The text with the secret keys left out, for a settings file: what a DSN or the system's
// credential store holds is not written there.
std::string ConnectionWithoutSecrets(const std::string &given);

// True when the text names a secret (the ini would lose it).
bool ConnectionHasSecret(const std::string &given);

} // namespace qx715
