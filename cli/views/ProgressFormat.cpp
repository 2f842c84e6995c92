// Formatting of progress figures; kept free of I/O so the views stay thin.
#include "cli/views/ProgressFormat.h"

#include "station/text/DisplayText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx715::cli {

namespace {
constexpr std::size_t MIN_BAR_WIDTH = 10;
constexpr std::size_t MAX_BAR_WIDTH = 30;
constexpr std::size_t TYPICAL_TAIL = 52; // "  25%  10.0/40.0 KiB  5.0 KiB/s  0:06 left  sending"
} // namespace

int Percent(std::int64_t done, std::int64_t total) {
    if (total <= 0)
        return 0;
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

std::string FormatBytes(std::int64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}

std::string FormatRate(double bytesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
    return text;
}

double RoundedSeconds(double seconds) {
    return std::round(seconds * 1000) / 1000;
}

std::string FormatDuration(double seconds) {
    const long long total = seconds < 0 ? 0 : std::llround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

std::string StateName(const TPortRow &row) {
    switch (row.State) {
    case TRowState::rsWaiting:
        return "waiting";
    case TRowState::rsRunning:
        // Open, device test, rate change, programming mode: no block has gone yet.
        if (row.Done == 0)
            return "connecting";
        return row.Done < row.Total ? "sending" : "finishing";
    case TRowState::rsDone:
        return "done";
    case TRowState::rsFailed:
        return "FAILED";
    }
    return {};
}

std::string FormatBytePair(std::int64_t done, std::int64_t total) {
    char text[48];
    if (total < 1024)
        std::snprintf(text, sizeof text, "%lld/%lld B", static_cast<long long>(done),
                      static_cast<long long>(total));
    else if (total < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f/%.1f KiB", static_cast<double>(done) / 1024,
                      static_cast<double>(total) / 1024);
    else
        std::snprintf(text, sizeof text, "%.2f/%.2f MiB", static_cast<double>(done) / (1024 * 1024),
                      static_cast<double>(total) / (1024 * 1024));
    return text;
}

namespace {

constexpr std::size_t MIN_LABEL_WIDTH = 12;

// A label that is too wide keeps its end after a '~', as the station's rows keep an adapter's:
// the end of a port name is what tells ports apart (/dev/ttyUSB0, /dev/ttyUSB1).
std::string TrimLabel(const std::string &label, std::size_t width) {
    return DisplayWidth(label) <= width ? label : FitKeepingEnd(label, width);
}

} // namespace

std::string BarRow(const TPortRow &row, TClock::time_point now, std::size_t labelWidth,
                   std::size_t width) {
    const int percent = row.State == TRowState::rsDone ? 100 : Percent(row.Done, row.Total);
    std::string label = PadToWidth(Printable(row.Label), labelWidth);
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", percent);
    // Before the first block there is no count to show: the state names the step instead.
    const bool counting = row.Total > 0;
    const std::string bytes = counting ? "  " + FormatBytePair(row.Done, row.Total) : "";
    const double rate = row.Rate(now);
    const std::string rateText = counting ? "  " + FormatRate(rate) : "";
    std::string timeText;
    if (row.State == TRowState::rsRunning && rate > 0 && row.Total > row.Done)
        timeText =
            "  " + FormatDuration(static_cast<double>(row.Total - row.Done) / rate) + " left";
    else if (row.IsOver())
        timeText = "  " + FormatDuration(row.Seconds(now));
    const std::string state = "  " + StateName(row);

    // The bar takes what the terminal leaves beside a typical tail, so it keeps its width
    // while the figures change; a row must never wrap.
    const std::size_t fixed = DisplayWidth(label) + 3 + TYPICAL_TAIL;
    const std::size_t room = width > fixed + 1 ? width - fixed - 1 : 0;
    std::size_t barWidth = std::clamp<std::size_t>(room, MIN_BAR_WIDTH, MAX_BAR_WIDTH);
    bool withRate = true, withTime = true, withBytes = true;
    auto compose = [&] {
        const std::string tail = std::string(" ") + pct + (withBytes ? bytes : "") +
                                 (withRate ? rateText : "") + (withTime ? timeText : "") + state;
        const std::size_t filled = static_cast<std::size_t>(percent) * barWidth / 100;
        const std::string bar = barWidth == 0 ? ""
                                              : " [" + std::string(filled, '#') +
                                                    std::string(barWidth - filled, '.') + "]";
        return label + bar + tail;
    };
    auto fits = [&](const std::string &line) { return width <= 1 || DisplayWidth(line) < width; };
    // On a narrow terminal: the port name is trimmed first, then the figures go one by one,
    // then the bar shrinks; the percentage and the state stay.
    std::string line = compose();
    if (!fits(line)) {
        const std::size_t over = DisplayWidth(line) - (width - 1);
        const std::size_t has = DisplayWidth(label);
        const std::size_t keep = has > over ? has - over : 0;
        label = TrimLabel(label, std::max(keep, MIN_LABEL_WIDTH));
        line = compose();
    }
    for (bool *part : {&withRate, &withTime, &withBytes}) {
        if (fits(line))
            break;
        *part = false;
        line = compose();
    }
    while (!fits(line) && barWidth > 0) {
        barWidth = barWidth > 3 ? barWidth - 1 : 0;
        line = compose();
    }
    if (!fits(line)) {
        const std::size_t over = DisplayWidth(line) - (width - 1);
        const std::size_t has = DisplayWidth(label);
        label = TrimLabel(label, std::max<std::size_t>(has > over ? has - over : 0, 4));
        line = compose();
    }
    if (!fits(line))
        line = CutToWidth(line, width - 1);
    return line;
}

} // namespace qx715::cli

#include "link/protocol/CommTypes.h"

namespace qx715::cli {

std::string CommandName(std::uint16_t command) {
    switch (command) {
    case CMD_TEST_DEVICE:
        return "CMD_TEST_DEVICE";
    case CMD_SET_BAUD:
        return "CMD_SET_BAUD";
    case CMD_WRITE_PROGRAM:
        return "CMD_WRITE_PROGRAM";
    case CMD_ISP_CONTROL:
        return "CMD_ISP_CONTROL";
    case CMD_WRITE_DATA:
        return "CMD_WRITE_DATA";
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(command));
    return text;
}

} // namespace qx715::cli
