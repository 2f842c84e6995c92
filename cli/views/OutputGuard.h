// A reporter in front of another that notices once when the output can no longer be written (a
// closed pipe, a hung-up terminal, a full disk): the jobs go on without it.
#pragma once

#include "Reporter.h"

#include <ostream>

namespace qx715::cli {

class TOutputGuard : public TReporter {
public:
    TOutputGuard(TReporter &inner, std::ostream &out, std::ostream &err)
        : FInner(inner), FOut(out), FErr(err) {}
    TProgressNeed ProgressNeed() const override { return FInner.ProgressNeed(); }
    bool Ticks() const override { return FInner.Ticks(); }
    void JobStarted(const TPortRow &row) override;
    void JobProgress(const TPortRow &row) override;
    void JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                  int attempt) override;
    void JobEnded(const TPortRow &row) override;
    void Tick(const std::vector<TPortRow> &rows) override;
    void Note(std::ostream &err, const std::string &line) override;
    void Finish(const std::vector<TPortRow> &rows) override;
    // A warning went to err: some output was lost.
    bool OutputLost() const { return FLost; }

private:
    void Check();

    TReporter &FInner;
    std::ostream &FOut;
    std::ostream &FErr;
    bool FLost = false;
};

} // namespace qx715::cli
