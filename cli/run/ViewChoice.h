// The view the options ask for, sized to the terminal: JSON Lines with --json, live rows on a
// terminal (unless --quiet), plain lines otherwise.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "cli/views/JobViews.h"

#include <memory>

namespace qx715::cli {

std::unique_ptr<TStationView> ChosenView(const TLinkOptions &o, TCliEnv &env, TJobViewOptions view);

} // namespace qx715::cli
