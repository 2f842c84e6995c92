// Shared pieces of the station window's tests.
#include "StationSupport.h"

#include "ui/station/StationModel.h"

// The window is built from Dir, Ports and Dialogs, which the struct declares ahead of frmStation,
// so they also outlive it.
TStationRig::TStationRig(const TStationStart &start)
    : frmStation(std::make_unique<TfrmStation>(Dir.Path(), Ports, Dialogs, start)) {}

QString TStationRig::Cell(int row, int column) const {
    const TStationModel &model = frmStation->Model();
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}
