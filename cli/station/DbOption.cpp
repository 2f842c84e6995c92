// --db into the setup.
#include "cli/station/DbOption.h"

#include "station/record/ConnectionText.h"
#include "station/record/DbSetupCheck.h"
#include "station/text/DisplayText.h"

namespace qx715::cli {

// A refused --db returns its message before setup.Db is assigned, so setup stays unchanged; the
// check reads setup.Log, which must therefore be filled in before this call.
std::string ApplyDbOption(const TLinkOptions &o, TStationSetup &setup) {
    if (o.Db.empty())
        return {};
    if (const EDbSetupProblem problem = StationDbCheck(o.Db, setup.Log, o.Station);
        problem != EDbSetupProblem::dpNone)
        return "--db " + Printable(MaskedConnection(o.Db)) + ": " + DbSetupProblemText(problem);
    setup.Db = o.Db;
    return {};
}

} // namespace qx715::cli
