// The three ways of showing jobs: a live bar on a terminal, plain lines, JSON Lines.
#pragma once

#include "Reporter.h"

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace qx715::cli {

struct TViewOptions {
    std::string JobName;    // "update" or "download"
    bool Quiet = false;     // only errors and the result
    bool Several = false;   // more than one port: summary table at the end
    std::size_t Width = 80; // terminal columns, for the bar
    // The terminal's columns now, asked at each redraw so a resized terminal gets rows of its
    // new width; Width when not given.
    std::function<std::size_t()> Columns{};
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };
};

// Plain lines: start, every 10 %, retries, result. No control characters.
class TPlainReporter : public TReporter {
public:
    TPlainReporter(std::ostream &out, std::ostream &err, TViewOptions options);
    TProgressNeed ProgressNeed() const override {
        return FOptions.Quiet ? TProgressNeed::pnNone : TProgressNeed::pnTenths;
    }
    void JobStarted(const TPortRow &row) override;
    void JobProgress(const TPortRow &row) override;
    void JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                  int attempt) override;
    void JobEnded(const TPortRow &row) override;
    void Finish(const std::vector<TPortRow> &rows) override;

private:
    std::ostream &FOut;
    std::ostream &FErr;
    TViewOptions FOptions;
    std::map<std::string, int> FTenths; // last tenth printed, per port
};

// One live row per port, redrawn in place at most ten times a second.
class TTtyReporter : public TReporter {
public:
    TTtyReporter(std::ostream &out, std::ostream &err, TViewOptions options);
    void JobStarted(const TPortRow &) override { FDirty = true; }
    bool Ticks() const override { return true; }
    void JobProgress(const TPortRow &) override { FDirty = true; }
    void JobRetry(const TPortRow &, std::uint16_t, std::uint32_t, int) override { FDirty = true; }
    void JobEnded(const TPortRow &) override { FDirty = true; }
    void Tick(const std::vector<TPortRow> &rows) override;
    void Finish(const std::vector<TPortRow> &rows) override;
    // Printed above the rows, which are drawn anew below it.
    void Note(std::ostream &err, const std::string &line) override;

    int Redraws() const { return FRedraws; }

private:
    void Draw(const std::vector<TPortRow> &rows, TClock::time_point now);

    std::ostream &FOut;
    std::ostream &FErr;
    TViewOptions FOptions;
    bool FDirty = true;
    std::size_t FDrawnRows = 0;
    std::size_t FDrawnWidth = 0;
    TClock::time_point FLastDraw{};
    int FRedraws = 0;
};

// JSON Lines: start, progress at most every 10 %, retry, done or failed, summary.
class TJsonReporter : public TReporter {
public:
    TJsonReporter(std::ostream &out, std::ostream &err, TViewOptions options);
    void JobStarted(const TPortRow &row) override;
    TProgressNeed ProgressNeed() const override { return TProgressNeed::pnTenths; }
    void JobProgress(const TPortRow &row) override;
    void JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                  int attempt) override;
    void JobEnded(const TPortRow &row) override;
    void Finish(const std::vector<TPortRow> &rows) override;

private:
    std::ostream &FOut;
    std::ostream &FErr;
    TViewOptions FOptions;
    std::map<std::string, int> FTenths;
};

// The tenth (0..10) that a progress report has reached; -1 when the total is unknown.
int TenthReached(const TPortRow &row);

} // namespace qx715::cli
