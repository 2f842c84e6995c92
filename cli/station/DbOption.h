// --db checked against the log it spools through and put into the station's setup, for the
// watched station and a fixed list of ports alike.
#pragma once

#include "cli/commands/LinkOptions.h"
#include "station/StationSetup.h"

#include <string>

namespace qx715::cli {

// Empty when there is no --db or it can be used (then setup has it); else the usage error's
// text, the password masked.
std::string ApplyDbOption(const TLinkOptions &options, TStationSetup &setup);

} // namespace qx715::cli
