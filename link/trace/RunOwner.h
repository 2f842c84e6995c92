// Which run of the program a trace's part file belongs to: its process id, and whether that
// process still runs. POSIX and Windows ask differently.
#pragma once

#include <cstdint>

namespace qx715 {

std::uint64_t CurrentProcessId();
// False only when no process of that id runs any more.
bool ProcessRunning(std::uint64_t id);

} // namespace qx715
