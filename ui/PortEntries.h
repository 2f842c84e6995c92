// The entries of the main window's port box: the ports present, the stored port when it is not
// among them (marked), and the network link, so that the box always shows the port the jobs
// use and every port can be picked again.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct TPortEntry {
    QString Text; // what the box shows
    QString Port; // what picking it stores in PORT: a path, or "TCP/IP"
    bool Present = true;
};

// The mark after a stored port that is not present now.
inline const QString ABSENT_PORT_MARK = QStringLiteral("（未找到）");

// paths: the ports the system lists, in its order; stored: PORT, and whether it is there all
// the same when the list lacks it. The entry equal to stored (letter case ignored) is the one
// to select.
QVector<TPortEntry> PortEntries(const QStringList &paths, const QString &stored, bool storedExists);

// The index of the entry whose port equals port, letter case ignored; -1 when none does.
int PortEntryIndex(const QVector<TPortEntry> &entries, const QString &port);
