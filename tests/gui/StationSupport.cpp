// Shared pieces of the station window's tests.
#include "StationSupport.h"

#include <QRegularExpression>

#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"

#include "link/transport/PortWatch.h"

namespace {

// Gives the window a fixed set of ports: each path is announced as present from within Start, and
// no event follows, so nothing listed is ever unplugged.
class TListedPorts : public qx715::TPortWatcher {
public:
    explicit TListedPorts(QStringList paths) : FPaths(std::move(paths)) {}
    void Start(qx715::TPortEventHandler handler) override {
        for (const QString &path : FPaths)
            handler(
                {qx715::TPortEvent::TKind::pkPresent, path.toStdString(), path.toStdString(), {}});
    }
    void Stop() override {}

private:
    QStringList FPaths;
};

} // namespace

// The window is built on references to this rig's own members. They are declared before
// frmStation, so they exist before it and outlive it; keep that order.
TStationRig::TStationRig(const TStationStart &start)
    : frmStation(std::make_unique<TfrmStation>(Dir.Path(), Ports, Dialogs, start)) {}

void TStationRig::WatchOnly(const QStringList &paths) {
    // The paths are captured by copy, because the watcher may be made after this call has
    // returned.
    frmStation->Bridge().SetPortWatcher([paths] { return std::make_unique<TListedPorts>(paths); });
}

QString TStationRig::Cell(int row, int column) const {
    const TStationModel &model = frmStation->Model();
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QStringList EnglishWords(QString text, const QStringList &names) {
    for (const QString &name : names)
        if (!name.isEmpty())
            text.remove(name);
    static const QStringList terms = {"SHA",    "csv", "JSON", "Lines", "jsonl",
                                      "ndjson", "max", "USB",  "KB"};
    QStringList words;
    // A single Latin letter is not counted. The terms are matched by case: "max" passes, "Max"
    // would be reported.
    static const QRegularExpression word("[A-Za-z]{2,}");
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        if (!terms.contains(found))
            words << found;
    }
    return words;
}
