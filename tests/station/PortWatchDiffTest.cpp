// The watchers' step from one port list to the next.
#include "PortWatchDiff.h"

#include <gtest/gtest.h>

namespace qx715 {
namespace {

using EKind = TPortEvent::EKind;

// Checks how one port list becomes events against the ports already known. ReportPortChanges runs
// twice on the same map, first with the old list and then with the new, and this function shortens
// the second run's events to strings such as "+a>/dev/x". Losses come before arrivals, and ports
// in name order even when listed as b, a.
std::string Text(const TPortEvent &e) {
    const char *kind = e.Kind == EKind::Present ? "present" : e.Kind == EKind::Appeared ? "+" : "-";
    return std::string(kind) + e.Name + ">" + e.Device;
}

TEST(PortWatchDiff, ReportsWhatWentThenWhatCame) {
    const struct {
        const char *Name;
        std::vector<TPortEvent> Before, After;
        std::vector<std::string> Events;
    } cases[] = {
        {"nothing changes",
         {{EKind::Present, "a", "/f/a", "/dev/x"}},
         {{EKind::Present, "a", "/f/a", "/dev/x"}},
         {}},
        {"two come at once",
         {},
         {{EKind::Present, "b", "/f/b", "/dev/y"}, {EKind::Present, "a", "/f/a", "/dev/x"}},
         {"+a>/dev/x", "+b>/dev/y"}},
        {"one of two goes",
         {{EKind::Present, "a", "/f/a", "/dev/x"}, {EKind::Present, "b", "/f/b", "/dev/y"}},
         {{EKind::Present, "b", "/f/b", "/dev/y"}},
         {"-a>/dev/x"}},
        {"a link now leads to another device",
         {{EKind::Present, "a", "/f/a", "/dev/x"}},
         {{EKind::Present, "a", "/f/a", "/dev/z"}},
         {"-a>/dev/x", "+a>/dev/z"}},
        {"all go with the folder",
         {{EKind::Present, "a", "/f/a", "/dev/x"}, {EKind::Present, "b", "/f/b", "/dev/y"}},
         {},
         {"-a>/dev/x", "-b>/dev/y"}},
    };
    for (const auto &c : cases) {
        std::map<std::string, TPortEvent> known;
        // Fills the map with the starting ports; their events are dropped, since the expected list
        // covers the second step alone.
        ReportPortChanges(known, c.Before, EKind::Present, [](const TPortEvent &) {});
        std::vector<std::string> events;
        ReportPortChanges(known, c.After, EKind::Appeared,
                          [&](const TPortEvent &e) { events.push_back(Text(e)); });
        EXPECT_EQ(events, c.Events) << c.Name;
        // The map must end as large as the new list, or a port that went would stay known and be
        // reported again.
        EXPECT_EQ(known.size(), c.After.size()) << c.Name;
    }
}

} // namespace
} // namespace qx715
