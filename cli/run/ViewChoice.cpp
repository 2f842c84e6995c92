// The view the options ask for.
#include "cli/run/ViewChoice.h"

namespace qx715::cli {

// Fills in the size callbacks, then takes the first view that matches: JSON wins even on a
// terminal, and a quiet terminal falls through to plain lines.
std::unique_ptr<TStationView> ChosenView(const TLinkOptions &o, TCliEnv &env,
                                         TJobViewOptions view) {
    const std::size_t width = env.Width;
    // The fallback copies the width, so it keeps no reference to env.
    view.Columns = env.Columns ? env.Columns : [width] { return width; };
    if (env.Rows)
        view.Rows = env.Rows;
    if (o.Json)
        return MakeJsonView(env.Out, env.Err, std::move(view));
    if (env.OutIsTty && !o.Quiet)
        return MakeTtyView(env.Out, env.Err, std::move(view));
    return MakePlainView(env.Out, env.Err, std::move(view));
}

} // namespace qx715::cli
