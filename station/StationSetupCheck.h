// The station's places checked before anything is watched or flashed, the same for the command
// line and the production window: each says what is wrong as a typed problem, or nothing.
#pragma once

#include "station/SetupProblem.h"
#include "station/StationSetup.h"
#include "station/platform/AppendFile.h"
#include "station/record/StationLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// A folder that is not there yet is waited for (udev makes by-id with the first adapter); a
// file in its place never becomes one (spWatchNotFolder).
std::optional<TSetupProblem> WatchFolderProblem(const std::string &folder);
// Whether the watched folder is there now.
bool WatchFolderPresent(const std::string &folder);

// The production record: a .csv, .jsonl or .ndjson file, created with its header or opened for
// appending (an older version's header refused). Refused now rather than found out at the
// first row, with instruments flashed and no record of them. On success log holds it.
std::optional<TSetupProblem> StationLogProblem(const std::string &path,
                                               std::optional<TStationLog> &log);

// Each job's trace is named after its adapter and its start, so this names a folder: made
// when missing, and a file must be creatable in it.
std::optional<TSetupProblem> TraceFolderProblem(const std::string &folder);

// Empty when a file can be made in folder (tried with a file made and removed again); else the
// system's reason.
TAppendProblem FolderWriteProblem(const std::string &folder);

// The file's fields of every row: its name as given, its size and its SHA-256.
void SetStationFile(TStationSetup &setup, const std::string &name,
                    const std::vector<std::uint8_t> &bytes);

} // namespace qx715
