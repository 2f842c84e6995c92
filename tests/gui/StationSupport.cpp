// Shared pieces of the station window's tests.
#include "StationSupport.h"

#include <QRegularExpression>

#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"

#include "link/transport/PortWatch.h"

namespace {

class TNoPorts : public qx715::TPortWatcher {
public:
    void Start(qx715::TPortEventHandler) override {}
    void Stop() override {}
};

} // namespace

TStationRig::TStationRig(const TStationStart &start)
    : frmStation(std::make_unique<TfrmStation>(Dir.Path(), Ports, Dialogs, start)) {}

void TStationRig::AttachNothing() {
    frmStation->Bridge().SetPortWatcher([] { return std::make_unique<TNoPorts>(); });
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
    static const QRegularExpression word("[A-Za-z]{2,}");
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        if (!terms.contains(found))
            words << found;
    }
    return words;
}
