// What the command line needs to know about its terminal.
#pragma once

#include <cstddef>

namespace qx715::cli {

bool StdoutIsTerminal();
// Columns of the terminal on standard output; 80 when unknown.
std::size_t TerminalColumns();
// Lines of the terminal on standard output; 0 when unknown.
std::size_t TerminalRows();

} // namespace qx715::cli
