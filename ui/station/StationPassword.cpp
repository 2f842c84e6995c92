// The password's hash from the core's hash layer (Nettle, BCrypt), its salt from the system.
#include "ui/station/StationPassword.h"

#include "station/platform/Sha256.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace {

const char *const KIND = "pbkdf2-sha256";
constexpr unsigned ITERATIONS = 100'000; // 10 ms here (Nettle): no wait worth seeing
constexpr unsigned MAX_ITERATIONS = 10'000'000;
constexpr int SALT_BYTES = 16;

QByteArray KeyOf(const QString &password, const QByteArray &salt, unsigned iterations) {
    const std::array<std::uint8_t, 32> key =
        qx715::Pbkdf2Sha256(password.toStdString(), salt.toStdString(), iterations);
    return {reinterpret_cast<const char *>(key.data()), static_cast<qsizetype>(key.size())};
}

} // namespace

QString PasswordEntry(const QString &password) {
    QByteArray salt(SALT_BYTES, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SALT_BYTES / 4);
    return QString("%1:%2:%3:%4")
        .arg(KIND)
        .arg(ITERATIONS)
        .arg(QString::fromLatin1(salt.toHex()),
             QString::fromLatin1(KeyOf(password, salt, ITERATIONS).toHex()));
}

bool PasswordMatches(const QString &entry, const QString &password) {
    const QStringList parts = entry.trimmed().split(':');
    if (parts.size() != 4 || parts[0] != KIND)
        return false;
    bool counted = false;
    const unsigned iterations = parts[1].toUInt(&counted);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
    // An entry edited by hand into nonsense matches nothing, nor makes us work for ever.
    if (!counted || iterations == 0 || iterations > MAX_ITERATIONS || salt.isEmpty() ||
        key.size() != 32)
        return false;
    return KeyOf(password, salt, iterations) == key;
}
