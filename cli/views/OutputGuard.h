// A view in front of another that notices once when the output can no longer be written (a
// closed pipe, a hung-up terminal, a full disk): the jobs go on without it.
#pragma once

#include "station/StationView.h"

#include <ostream>

namespace qx715::cli {

class TOutputGuard : public TStationView {
public:
    TOutputGuard(TStationView &inner, std::ostream &out, std::ostream &err)
        : FInner(inner), FOut(out), FErr(err) {}
    TProgressNeed ProgressNeed() const override { return FInner.ProgressNeed(); }
    bool Ticks() const override { return FInner.Ticks(); }
    void Appeared(const TStationSlot &slot) override { FInner.Appeared(slot), Check(); }
    void Gone(const TStationSlot &slot) override { FInner.Gone(slot), Check(); }
    void Started(const TStationSlot &slot) override { FInner.Started(slot), Check(); }
    void Progress(const TStationSlot &slot) override { FInner.Progress(slot), Check(); }
    void Retry(const TStationSlot &slot, const TJobRetry &retry) override {
        FInner.Retry(slot, retry), Check();
    }
    void Ended(const TStationSlot &slot) override { FInner.Ended(slot), Check(); }
    void Tick(const std::vector<const TStationSlot *> &slots, const TStationTally &tally) override {
        FInner.Tick(slots, tally), Check();
    }
    void Warn(std::ostream &err, const TStationWarning &warning) override {
        FInner.Warn(err, warning), Check();
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override;
    // A warning went to err: some output was lost.
    bool OutputLost() const { return FLost; }

private:
    void Check();

    TStationView &FInner;
    std::ostream &FOut;
    std::ostream &FErr;
    bool FLost = false;
};

} // namespace qx715::cli
