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
    void Retry(const TStationSlot &slot, std::uint16_t command, std::uint32_t address,
               int attempt) override {
        FInner.Retry(slot, command, address, attempt), Check();
    }
    void Ended(const TStationSlot &slot) override { FInner.Ended(slot), Check(); }
    void Tick(const std::vector<const TStationSlot *> &slots, const TStationTally &tally) override {
        FInner.Tick(slots, tally), Check();
    }
    void Note(std::ostream &err, const std::string &line) override {
        FInner.Note(err, line), Check();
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
