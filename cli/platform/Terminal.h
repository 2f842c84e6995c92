// What the command line needs to know about its terminal.
#pragma once

#include <cstddef>

namespace qx715::cli {

bool StdoutIsTerminal();
// Columns of the terminal on standard output; 80 when unknown.
std::size_t TerminalColumns();

} // namespace qx715::cli
