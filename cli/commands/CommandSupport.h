// Small helpers shared by the subcommands: usage errors, file loading, the port list.
#pragma once

#include "cli/CliApp.h"
#include "station/JobFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx715::cli {

// Writes "qx715: text" to standard error and returns the usage exit status.
// With --json, the text also goes to standard output as {"event":"error",...}.
int Usage(TCliEnv &env, const std::string &text);
// Only that JSON line, for a usage error already written to standard error.
void UsageRecord(TCliEnv &env, const std::string &text);

// Loads a whole regular file of at most limit bytes; nothing (and a message on err) when that
// is impossible.
std::optional<std::vector<std::uint8_t>> LoadFile(TCliEnv &env, const std::string &path,
                                                  std::uint64_t limit = 0xFFFFFFFF);

// The injected port list, or the system's.
std::vector<std::string> ListPorts(TCliEnv &env);

} // namespace qx715::cli
