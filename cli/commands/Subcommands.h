// The subcommands of qx715, one file each; the top-level app registers them in this order,
// which is the order of the help's list.
#pragma once

#include "cli/commands/Command.h"

#include <memory>

namespace qx715::cli {

std::unique_ptr<TCommand> MakeUpdateCommand();
std::unique_ptr<TCommand> MakeDownloadCommand();
std::unique_ptr<TCommand> MakeCheckCommand();
std::unique_ptr<TCommand> MakeSampleImageCommand();
std::unique_ptr<TCommand> MakePortsCommand();
std::unique_ptr<TCommand> MakeTraceCommand();
std::unique_ptr<TCommand> MakeReportCommand();

} // namespace qx715::cli
