// The station window's unlocking password, kept in the ini as a salted hash
// ("pbkdf2-sha256:ITERATIONS:SALT:KEY", hex). It keeps an operator from unlocking by a slip, not
// an attacker with the file: deleting the entry removes the password.
#pragma once

#include <QString>

// A new entry for the password, with a salt of its own.
QString PasswordEntry(const QString &password);

// True when password is the one entry was made from; false for an entry that cannot be read.
bool PasswordMatches(const QString &entry, const QString &password);
