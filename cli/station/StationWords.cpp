// The station's warnings and set-up problems in the command line's words.
#include "cli/station/StationWords.h"

#include "link/protocol/LinkRate.h"
#include "link/transport/PortWatch.h"
#include "station/text/DisplayText.h"

namespace qx715::cli {

namespace {

// Words the station's warnings and set-up problems, which arrive as a kind plus its values, for
// the terminal. WarningText and SetupProblemText first pass the subject and detail through
// Printable, then choose a sentence by kind, and a kind without a case falls through to a plain
// "subject: detail". WarningLine builds on WarningText and shortens just the no-echo warning to
// the terminal's width. The functions keep no state, and they return text without a final line
// break, which is left to the code that prints it.
std::string RateList(const std::vector<std::int32_t> &rates) {
    std::string text;
    for (const std::int32_t rate : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text;
}

} // namespace

std::string WarningText(const TStationWarning &w) {
    // Names and the system's words are from outside: they must not act on the terminal.
    const std::string subject = Printable(w.Subject);
    const std::string detail = Printable(w.Detail);
    // There is no default label, so a compiler that checks enum switches can point out a new kind
    // without words; until it has some, the return after the switch words it.
    switch (w.Kind) {
    case TStationWarningKind::swSlowPort:
    case TStationWarningKind::swNoEcho:
    case TStationWarningKind::swTraceReplaced:
        return "qx715: warning: " + subject + ": " + detail;
    case TStationWarningKind::swTraceNotSaved:
        return "qx715: warning: " + subject + ": trace not saved to " + Printable(w.Path) + ": " +
               detail;
    case TStationWarningKind::swLogFailing:
        return "qx715: warning: station log " + subject + ": " + detail +
               "; its rows are kept and written once it can take them, and no new job starts "
               "until then";
    case TStationWarningKind::swLogWritten:
        return "qx715: station log " + subject + ": written again, with the rows kept meanwhile";
    // The braces are needed: a later case label may not jump past the initialisation of text.
    case TStationWarningKind::swLogRowsLost: {
        // The rows themselves as the log would hold them: not made printable, they are its bytes.
        std::string text = "qx715: station log " + subject + ": " + std::to_string(w.Count) +
                           " rows could not be written; here they are, as the log would hold "
                           "them:\n" +
                           w.Detail;
        // Takes off the line breaks that end the last row, as the printing code adds its own: rows
        // "a\r\nb\r\n" end as "a\r\nb", with the break between them kept. If Detail is empty, the
        // break after "them:" goes too.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    case TStationWarningKind::swWatchWaiting:
        return "qx715: waiting for " + subject + " to appear";
    case TStationWarningKind::swWatchFound:
        return "qx715: " + subject + " has appeared";
    case TStationWarningKind::swWatchFailed:
        return "qx715: cannot watch " + subject + ": " + detail;
    case TStationWarningKind::swDbAway:
        return "qx715: warning: database " + subject + ": " + detail +
               "; the rows stay in the log and go to the database once it answers";
    // Count is the number of rows still waiting here; its unit changes with the kind, so read it
    // per case.
    case TStationWarningKind::swDbBack:
        return "qx715: database " + subject + ": reached again; " + std::to_string(w.Count) +
               " rows not sent yet";
    // The log is named by Path in this warning; subject and detail are not shown.
    case TStationWarningKind::swDbForeign:
        return "qx715: warning: log " + Printable(w.Path) + ": " + std::to_string(w.Count) +
               " lines are no rows of this version's columns; they do not go to the database";
    case TStationWarningKind::swDbMarkFailed:
        return "qx715: warning: " + Printable(w.Path) + ": " + detail +
               "; after a restart the log's rows are sent again (the table keeps each once)";
    // Count holds seconds here, not rows.
    case TStationWarningKind::swDbNoAnswer:
        return "qx715: warning: database " + subject + ": no answer within " +
               std::to_string(w.Count) + " s at the end; the rows not confirmed stay in the log";
    // Noun, pronoun and verb all follow Count: 1 gives "1 row of the log never sent; it stays in
    // ... and goes", while 3 gives "3 rows of the log never sent; they stay in ... and go".
    case TStationWarningKind::swDbUnsent:
        return "qx715: database " + subject + ": " + std::to_string(w.Count) +
               (w.Count == 1 ? " row of the log never sent; it stays in "
                             : " rows of the log never sent; they stay in ") +
               Printable(w.Path) + (w.Count == 1 ? " and goes" : " and go") +
               " at the station's next start with --db";
    }
    return "qx715: warning: " + subject + ": " + detail;
}

// Unlike WarningText, this adds no "qx715: " in front. Problems of an option start with its name,
// and those of the job's file start with the file's.
std::string SetupProblemText(const TSetupProblem &p) {
    const std::string subject = Printable(p.Subject);
    const std::string detail = Printable(p.Detail);
    switch (p.Kind) {
    case TSetupProblemKind::spNoFile:
        return "no file named";
    case TSetupProblemKind::spFileMissing:
    case TSetupProblemKind::spFileIsFolder:
    case TSetupProblemKind::spFileNotRegular:
    case TSetupProblemKind::spFileTooLarge:
    case TSetupProblemKind::spFileUnreadable:
    case TSetupProblemKind::spFileEmpty:
        return subject + ": " + detail;
    // The reason comes from the image check's own value through ImageCheckMessage; detail only
    // adds to it in brackets.
    case TSetupProblemKind::spImageRefused:
        return subject + ": " + ImageCheckMessage(p.Image) + " (" + detail + ")";
    case TSetupProblemKind::spHashMalformed:
        return "--image-sha256 " + subject + ": " + detail;
    case TSetupProblemKind::spHashMismatch:
        return subject + ": not the approved file: its SHA-256 is " + p.Actual +
               ", --image-sha256 names " + p.Expected;
    case TSetupProblemKind::spRateUnusable:
        return "--baud " + subject + ": " + detail;
    // The figures come from the link's constants, so the message follows when the block size or
    // the answer wait changes. Detail is not used.
    case TSetupProblemKind::spRateTooSlow:
        return "--baud " + subject + ": too slow for the link: a block and its answer (" +
               std::to_string(LINK_EXCHANGE_BYTES) + " bytes of " +
               std::to_string(LINK_BITS_PER_BYTE) + " bits) take longer than the " +
               std::to_string(RESPONSE_TIMEOUT_MS) +
               " ms answer wait; the lowest standard rate that works is " +
               std::to_string(LOWEST_STANDARD_WORKING_BAUD);
    // The rates are listed in the order they arrive: 9600 and 19200 read "9600, 19200". An empty
    // list leaves nothing after "work:".
    case TSetupProblemKind::spRatePortCannotSet:
        return "--baud " + subject + ": " + detail + "; rates that work: " + RateList(p.Rates);
    case TSetupProblemKind::spNoPorts:
        return "name a --port or --udp, or --watch";
    case TSetupProblemKind::spPortsAndWatch:
        return "--watch runs the job on every instrument that appears; it takes no --port or "
               "--udp";
    case TSetupProblemKind::spWatchNotFolder:
        return "--watch " + subject +
               ": not a folder; name the folder that holds the adapters' links (default " +
               DefaultPortWatchFolder() + ")";
    case TSetupProblemKind::spLogFormat:
    case TSetupProblemKind::spLogNotFile:
    case TSetupProblemKind::spLogHeader:
    case TSetupProblemKind::spLogUnwritable:
        return "--log " + subject + ": " + detail;
    // This kind has fixed words and drops detail; other trouble with the trace folder is told by
    // detail in the next case.
    case TSetupProblemKind::spTraceNotFolder:
        return "--trace " + subject +
               ": with --watch, name a folder for the jobs' debug-<adapter>-<time>.log files";
    case TSetupProblemKind::spTraceUnusable:
        return "--trace " + subject + ": " + detail;
    }
    return subject + ": " + detail;
}

std::string WarningLine(const TStationWarning &w, std::size_t columns) {
    // A width of 0 gives the full text. This return also keeps columns at 1 or more below, so
    // columns - 1 cannot wrap around.
    if (w.Kind != TStationWarningKind::swNoEcho || columns == 0)
        return WarningText(w);
    // Nothing is wrong with such an instrument: the line says why a block goes twice and no
    // more, and keeps off the last column, as the rows do.
    const std::string lead = "qx715: note: ";
    const std::string what = ": answers name no block, so one is sent twice";
    // On a narrow terminal the name keeps up to this many columns, and the end of the sentence is
    // cut instead, so the operator can still tell which adapter is meant.
    constexpr std::size_t LEAST_NAME = 16;
    const std::string subject = Printable(w.Subject);
    const std::size_t used = DisplayWidth(lead) + DisplayWidth(what);
    // Compared before subtracting, because the sizes are unsigned and a narrow terminal would
    // otherwise give a huge room. The fixed words take 13 + 45 = 58 columns, so 80 columns leave
    // 79 - 58 = 21 for the name, and 58 or fewer leave 0.
    const std::size_t room = columns - 1 > used ? columns - 1 - used : 0;
    // A name that fits keeps its own width. At 80 columns a name 30 wide is asked for at 21; at 60
    // columns room is 1, so the minimum of 16 applies.
    const std::size_t width = std::min(DisplayWidth(subject), std::max(room, LEAST_NAME));
    const std::string line = lead + FitKeepingEnd(subject, width) + what;
    // Needed when the minimum made the line too long: at 60 columns it comes to 13 + 16 + 45 = 74
    // and is cut to 59.
    return DisplayWidth(line) < columns ? line : CutToWidth(line, columns - 1);
}

} // namespace qx715::cli
