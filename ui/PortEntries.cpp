// The port box's entries.
#include "ui/PortEntries.h"

#include "link/protocol/CommTypes.h"
#include "link/transport/SerialPorts.h"

QVector<TPortEntry> PortEntries(const QStringList &paths, const QString &stored,
                                bool storedExists) {
    const QString net = QString::fromLatin1(qx715::NET_PORT_NAME);
    QVector<TPortEntry> entries;
    // Short names fit the box; the full path, which PORT stores, is the tool tip.
    for (const QString &path : paths)
        entries.push_back(
            {QString::fromStdString(qx715::PortDisplayName(path.toStdString())), path, true});
    if (!stored.isEmpty() && stored != net && PortEntryIndex(entries, stored) < 0) {
        const QString name = QString::fromStdString(qx715::PortDisplayName(stored.toStdString()));
        entries.push_back({storedExists ? name : name + ABSENT_PORT_MARK, stored, storedExists});
    }
    entries.push_back({net, net, true});
    return entries;
}

int PortEntryIndex(const QVector<TPortEntry> &entries, const QString &port) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].Port.compare(port, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
