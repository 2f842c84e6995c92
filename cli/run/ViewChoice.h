// The view the options ask for, sized to the terminal: JSON Lines with --json, live rows on a
// terminal (unless --quiet), plain lines otherwise.
#pragma once

#include "CliApp.h"
#include "JobViews.h"
#include "LinkOptions.h"

#include <memory>

namespace qx715::cli {

std::unique_ptr<TStationView> ChosenView(const TLinkOptions &o, TCliEnv &env, TJobViewOptions view);

} // namespace qx715::cli
