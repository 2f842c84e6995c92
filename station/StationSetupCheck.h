// The station's settings checked before anything is watched or flashed, the same for the
// command line and the production window: each says what is wrong, in words, or nothing.
#pragma once

#include "station/StationLog.h"
#include "station/StationRunner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// A folder that is not there yet is waited for (udev makes by-id with the first adapter); a
// file in its place never becomes one.
std::string WatchFolderProblem(const std::string &folder);

// The production record: a .csv, .jsonl or .ndjson file, created with its header or opened for
// appending (an older version's header refused). Refused now rather than found out at the
// first row, with instruments flashed and no record of them. On success log holds it.
std::string StationLogProblem(const std::string &path, std::optional<TStationLog> &log);

// Each job's trace is named after its adapter and its start, so this names a folder: made
// when missing, and a file must be creatable in it.
std::string TraceFolderProblem(const std::string &folder);

// Empty when a file can be made in folder (tried with a file made and removed again); else the
// system's reason.
std::string FolderWriteProblem(const std::string &folder);

// The file's fields of every row: its name as given, its size and its SHA-256.
void SetStationFile(TStationSetup &setup, const std::string &name,
                    const std::vector<std::uint8_t> &bytes);

} // namespace qx715
