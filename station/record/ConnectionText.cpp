// Connection strings read as ODBC reads them: KEY=VALUE pairs between semicolons, a value in
// braces may hold semicolons and doubled closing braces.
#include "station/record/ConnectionText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qx715 {

namespace {

// Offsets into the text as given, so callers cut and copy the original characters and use Key just
// for comparing. Begin <= ValueBegin <= End holds for what Pairs returns.
struct TPair {
    std::size_t Begin = 0;      // the key's first character
    std::size_t ValueBegin = 0; // after the '='
    std::size_t End = 0;        // the separating ';' or the text's end
    std::string Key;            // upper case, without surrounding spaces
};

std::string Upper(std::string text) {
    // The parameter is an unsigned char because toupper is undefined for the negative values that
    // bytes above 127 can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<TPair> Pairs(const std::string &text) {
    std::vector<TPair> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        TPair pair;
        pair.Begin = at;
        const std::size_t equals = text.find_first_of("=;", at);
        // A piece that reaches ';' or the end before any '=' is a key alone: ValueBegin equals
        // End, so it has no value to mask, but its key can still be recognised as a secret.
        if (equals == std::string::npos || text[equals] == ';') {
            pair.End = equals == std::string::npos ? text.size() : equals;
            pair.ValueBegin = pair.End;
            pair.Key = Upper(Trimmed(text.substr(at, pair.End - at)));
            pairs.push_back(pair);
            at = pair.End + 1;
            continue;
        }
        pair.Key = Upper(Trimmed(text.substr(at, equals - at)));
        pair.ValueBegin = equals + 1;
        std::size_t v = text.find_first_not_of(" \t", pair.ValueBegin);
        if (v != std::string::npos && text[v] == '{') {
            // Up to the closing brace that is not doubled; a brace that never closes takes
            // the rest.
            std::size_t c = v + 1;
            // In PWD={a;}}b};UID=qx the scan starts at offset 5, steps over the doubled braces at
            // 7 and 8 and stops at 10. The pair then ends at the ';' at 11, and the one at 6 stays
            // inside the value.
            for (;; ++c) {
                if (c >= text.size())
                    break;
                if (text[c] == '}') {
                    if (c + 1 < text.size() && text[c + 1] == '}') {
                        ++c;
                        continue;
                    }
                    break;
                }
            }
            // Whatever stands between the closing brace and the next ';' still counts as value, so
            // it is masked along with the rest.
            const std::size_t semi = c >= text.size() ? std::string::npos : text.find(';', c);
            pair.End = semi == std::string::npos ? text.size() : semi;
        } else {
            const std::size_t semi = text.find(';', pair.ValueBegin);
            pair.End = semi == std::string::npos ? text.size() : semi;
        }
        pairs.push_back(pair);
        // Goes past the separator; when End is the text's end this lands beyond it and the loop
        // stops.
        at = pair.End + 1;
    }
    return pairs;
}

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Expects the upper-case key that Pairs makes. Matching the end also catches longer names such as
// SSLPASSWORD.
bool IsSecret(const std::string &key) {
    return EndsWith(key, "PWD") || EndsWith(key, "PASSWORD") || EndsWith(key, "PASSPHRASE") ||
           EndsWith(key, "SECRET") || EndsWith(key, "TOKEN");
}

} // namespace

std::string ConnectionStringOf(const std::string &given) {
    return given.find('=') == std::string::npos ? "DSN=" + given : given;
}

std::string MaskedConnection(const std::string &given) {
    if (given.find('=') == std::string::npos)
        return given;
    std::string masked;
    std::size_t copied = 0;
    for (const TPair &pair : Pairs(given)) {
        if (!IsSecret(pair.Key) || pair.ValueBegin >= pair.End)
            continue;
        // Copies everything since the last masked value, key and '=' included:
        // DSN=line;PWD=a;UID=qx becomes DSN=line;PWD=***;UID=qx. The text after the last secret is
        // added at the return.
        masked += given.substr(copied, pair.ValueBegin - copied) + "***";
        copied = pair.End;
    }
    return masked + given.substr(copied);
}

std::string ConnectionWithoutSecrets(const std::string &given) {
    if (given.find('=') == std::string::npos)
        return given;
    std::string kept;
    for (const TPair &pair : Pairs(given)) {
        if (IsSecret(pair.Key))
            continue;
        const std::string part = given.substr(pair.Begin, pair.End - pair.Begin);
        if (Trimmed(part).empty())
            continue;
        // The separator goes in front of each part but the first, so a dropped pair leaves no
        // stray ';': Server=db;PWD=a;;UID=qx gives Server=db;UID=qx.
        kept.append(kept.empty() ? "" : ";").append(part);
    }
    return kept;
}

bool ConnectionHasSecret(const std::string &given) {
    if (given.find('=') == std::string::npos)
        return false;
    const std::vector<TPair> pairs = Pairs(given);
    return std::any_of(pairs.begin(), pairs.end(), [](const TPair &p) { return IsSecret(p.Key); });
}

} // namespace qx715
