// Hands every call on and warns once when standard output fails.
#include "OutputGuard.h"

namespace qx715::cli {

void TOutputGuard::JobStarted(const TPortRow &row) {
    FInner.JobStarted(row), Check();
}

void TOutputGuard::JobProgress(const TPortRow &row) {
    FInner.JobProgress(row), Check();
}

void TOutputGuard::JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                            int attempt) {
    FInner.JobRetry(row, command, address, attempt), Check();
}

void TOutputGuard::JobEnded(const TPortRow &row) {
    FInner.JobEnded(row), Check();
}

void TOutputGuard::Tick(const std::vector<TPortRow> &rows) {
    FInner.Tick(rows), Check();
}

void TOutputGuard::Note(std::ostream &err, const std::string &line) {
    FInner.Note(err, line), Check();
}

void TOutputGuard::Finish(const std::vector<TPortRow> &rows) {
    FInner.Finish(rows);
    FOut.flush();
    Check();
}

void TOutputGuard::Check() {
    if (FLost || FOut)
        return;
    FLost = true;
    FErr << "qx715: warning: standard output cannot be written any more; the jobs go on and "
            "their traces are saved\n"
         << std::flush;
}

} // namespace qx715::cli
