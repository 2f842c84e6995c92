// What a database's answer to a batch means for the spool, by its SQLSTATE alone, whatever the
// database: none is a commit; class 23 (integrity: the unique key) a refusal of rows it has;
// class 08 (connection) or a connection the driver calls dead a lost connection; anything else
// a failure.
#pragma once

#include "station/record/OdbcLink.h"
#include "station/record/SpoolMachine.h"

#include <optional>

namespace qx715 {

inline ESendOutcome SendOutcomeOf(const std::optional<TDbError> &error) {
    if (!error)
        return ESendOutcome::soCommitted;
    if (error->State.rfind("23", 0) == 0)
        return ESendOutcome::soRefusedByKey;
    if (error->Dead || error->State.rfind("08", 0) == 0)
        return ESendOutcome::soConnectionLost;
    return ESendOutcome::soFailed;
}

} // namespace qx715
