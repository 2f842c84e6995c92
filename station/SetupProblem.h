// Why a station cannot start with the operator's choice: a kind, what it concerns, and the
// system's own cause. Each front-end words it for its operator.
#pragma once

#include "link/protocol/ProgramImage.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qx715 {

enum class TSetupProblemKind : std::uint8_t {
    spNoFile,            // no image or data file named
    spFileMissing,       // Subject, the image or data file, is not there
    spFileIsFolder,      // Subject is a folder
    spFileNotRegular,    // Subject is a device, a pipe, ...
    spFileTooLarge,      // Subject has more bytes than a job can send
    spFileUnreadable,    // Subject could not be read whole (Cause when the system said why)
    spImageRefused,      // a program image check refused Subject (Image; Detail: the reason)
    spFileEmpty,         // a data file with nothing to send
    spHashMalformed,     // the approved SHA-256 is not 64 hex digits (Subject: as given)
    spHashMismatch,      // Subject's SHA-256 (Actual) is not the approved one (Expected)
    spRateUnusable,      // Subject: the rate as given, no whole number of baud in range
    spRateTooSlow,       // Subject: a rate at which a block and its answer miss the answer wait
    spRatePortCannotSet, // Subject: a rate the serial layer has not (Rates: those it has)
    spNoPorts,           // fixed ports chosen, and none of them
    spPortsAndWatch,     // ports given beside a watched folder
    spWatchNotFolder,    // Subject: the watched folder, which is a file
    spLogFormat,         // Subject: a log named neither .csv nor .jsonl / .ndjson
    spLogNotFile,        // Subject, the log, is there and no regular file
    spLogHeader,         // Subject's header is another version's (Detail: the difference)
    spLogUnwritable,     // Subject cannot be created or appended to (Cause)
    spTraceNotFolder,    // Subject: the trace folder, which is a file
    spTraceUnusable,     // Subject cannot be made, or nothing can be written in it (Cause)
};

struct TSetupProblem {
    TSetupProblemKind Kind = TSetupProblemKind::spNoFile;
    std::string Subject;   // the path or the value the problem is about
    std::error_code Cause; // the system's error, when something underneath failed
    std::string Detail;    // the system's own words (English), for the terminal or a tooltip
    TImageCheck Image = TImageCheck::icOk; // spImageRefused
    std::string Expected;                  // spHashMismatch: lowercase hex
    std::string Actual;
    std::vector<std::int32_t> Rates; // spRatePortCannotSet: the usual rates that work here
};

inline TSetupProblem SetupProblem(TSetupProblemKind kind, std::string subject, std::string detail,
                                  std::error_code cause = {}) {
    TSetupProblem problem;
    problem.Kind = kind;
    problem.Subject = std::move(subject);
    problem.Detail = std::move(detail);
    problem.Cause = cause;
    return problem;
}

} // namespace qx715
