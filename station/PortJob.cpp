// What each of a job's events means for its port's row.
#include "station/PortJob.h"

#include "link/protocol/CommTypes.h"
#include "station/DeviceAnswer.h"
#include "station/platform/PortHint.h"
#include "station/rules/ExitStatus.h"
#include "station/rules/PowerCycleAdvice.h"
#include "station/text/DisplayText.h"

#include <type_traits>

namespace qx715 {

TJobRequest EngineRequest(const TJobRequest &request, const TLinkSettings &link,
                          const std::string &tracePath, std::int32_t baud) {
    TJobRequest engine;
    engine.Job = request.Job;
    engine.Image = request.Image;
    engine.Entries = request.Entries;
    engine.Settings = link;
    engine.Settings.BaudRate = baud;
    engine.TracePath = tracePath;
    return engine;
}

namespace {

// After "Device not ack" at the device test: the usual reasons why nothing answered.
std::string SilentDeviceHint(bool serial) {
    if (!serial)
        return "nothing answered: check that the instrument is switched on and on the network, "
               "and its address and port";
    return "nothing answered: check the cable, that the instrument is switched on, that this is "
           "its port, and that it listens at " +
           std::to_string(LINK_OPEN_BAUD) +
           " baud (after a job that failed at another rate, power-cycle it)";
}

} // namespace

bool PortGone(const TLinkSettings &link) {
    return !link.IsUdp() && !GatherPortFacts(link.PortName).Exists;
}

std::optional<TStationWarning> JobWarningOf(const std::string &label, const std::string &trace,
                                            const TJobEvent &event) {
    TStationWarning warning;
    warning.Subject = label;
    warning.Path = trace;
    if (const auto *notSaved = std::get_if<TJobTraceNotSaved>(&event)) {
        warning.Kind = TStationWarningKind::swTraceNotSaved;
        warning.Path = notSaved->Path;
        warning.Detail = notSaved->Reason;
        return warning;
    }
    const auto *said = std::get_if<TJobWarning>(&event);
    if (!said)
        return std::nullopt;
    warning.Detail = said->Text;
    switch (said->Kind) {
    case TJobWarningKind::jwSlowPort:
        warning.Kind = TStationWarningKind::swSlowPort;
        break;
    case TJobWarningKind::jwNoEcho:
        warning.Kind = TStationWarningKind::swNoEcho;
        break;
    case TJobWarningKind::jwTraceReplaced:
        warning.Kind = TStationWarningKind::swTraceReplaced;
        break;
    }
    return warning;
}

void EndRow(TPortRow &row, const TJobEvent &end, TClock::time_point at, std::uint8_t jobCode,
            const TLinkSettings &link, std::int32_t baud) {
    const auto *failed = std::get_if<TJobFailed>(&end);
    const auto *succeeded = std::get_if<TJobDone>(&end);
    row.Ended = at;
    // Progress reports are throttled; the count of a failed job must be what the instrument
    // acknowledged, not the last report.
    row.BytesSent = failed ? failed->Acknowledged : succeeded ? succeeded->Acknowledged : 0;
    const bool done = succeeded != nullptr;
    // The engine passes over a file that is gone by the time it looks and calls that success.
    const bool fileMissed = done && jobCode == JOB_DOWNLOAD_FILES && !row.SawFile;
    if (done && !fileMissed) {
        row.State = TRowState::rsDone;
        row.ExitStatus = EXIT_OK;
        return;
    }
    row.State = TRowState::rsFailed;
    row.JobBaud = baud;
    row.Result = failed ? failed->Result : JOB_RESULT_ERROR;
    row.Code = failed ? failed->ErrorCode : ERR_NONE;
    if (failed) {
        row.ErrorText = failed->Text;
        row.CauseKind = failed->Cause.Kind;
        row.Cause = failed->Cause.Code;
    }
    if (fileMissed) {
        row.ErrorText = "the file was not sent: it was gone when the job looked for it";
        row.CauseKind = TCauseKind::ckFile;
        row.Cause = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    // The engine's own text for it is kept letter for letter for the window.
    if (row.Code == ERR_CANCELLED)
        row.ErrorText = "cancelled";
    const bool serial = !link.IsUdp();
    const std::string &port = link.PortName;
    // Looked at once, without opening it, for the two failures that depend on the port.
    const bool portMatters = row.Code == ERR_OPEN_PORT || row.Code == ERR_COMMUNICATION;
    const TPortFacts facts = serial && portMatters ? GatherPortFacts(port) : TPortFacts{};
    // A pulled adapter: the instrument did not answer because its port is gone, which no
    // power cycle of the instrument mends.
    const bool gone = serial && row.Code == ERR_COMMUNICATION && !facts.Exists;
    const TFailureCause cause = failed ? failed->Cause : TFailureCause{};
    // A device file of another kind (/dev/null) refuses the serial set-up as a file does.
    if (row.Code == ERR_OPEN_PORT && serial &&
        (NotASerialPort(port) || cause.Code == std::errc::inappropriate_io_control_operation)) {
        row.ErrorText = NOT_A_SERIAL_PORT_TEXT;
        row.NotSerial = true;
    } else if (row.Code == ERR_OPEN_PORT && serial) {
        row.Hint = PortOpenHint(row.Label, cause, facts);
    } else if (cause.Kind == TCauseKind::ckRate) {
        // Nothing went out at that rate; the same rate would be refused again.
        row.ErrorText = "the port does not take " + std::to_string(cause.Rate) + " baud";
        row.RateRefused = true;
    } else if (gone) {
        row.ErrorText = PORT_WENT_AWAY_TEXT;
    } else if (cause.Kind == TCauseKind::ckNetwork && !cause.Subject.empty()) {
        row.ErrorText = "UDP peer " + cause.Subject + ": " +
                        (cause.Code ? cause.Code.message() : row.ErrorText);
    } else if (row.Code == ERR_TEST_DEVICE) {
        row.Hint = "not the instrument: " + DeviceAnswerText(row.DeviceAnswer);
    } else if (row.Code == ERR_COMMUNICATION && row.DeviceAnswer.empty() && !row.RateChangeSent) {
        row.Hint = SilentDeviceHint(serial);
    }
    if (row.Hint.empty())
        row.Hint = PowerCycleAdvice({serial, baud, row.RateChangeSent, row.RateChangeAcked,
                                     row.Code == ERR_CANCELLED, gone || row.RateRefused});
    row.ExitStatus = JobExitStatus(row.Result, row.Code);
}

} // namespace qx715
