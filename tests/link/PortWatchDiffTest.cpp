// The watchers' step from one port list to the next.
#include "link/transport/PortWatchDiff.h"

#include <gtest/gtest.h>

namespace qx715 {
namespace {

using TKind = TPortEvent::TKind;

std::string Text(const TPortEvent &e) {
    const char *kind = e.Kind == TKind::pkPresent    ? "present"
                       : e.Kind == TKind::pkAppeared ? "+"
                                                     : "-";
    return std::string(kind) + e.Name + ">" + e.Device;
}

TEST(PortWatchDiff, ReportsWhatWentThenWhatCame) {
    const struct {
        const char *Name;
        std::vector<TPortEvent> Before, After;
        std::vector<std::string> Events;
    } cases[] = {
        {"nothing changes",
         {{TKind::pkPresent, "a", "/f/a", "/dev/x"}},
         {{TKind::pkPresent, "a", "/f/a", "/dev/x"}},
         {}},
        {"two come at once",
         {},
         {{TKind::pkPresent, "b", "/f/b", "/dev/y"}, {TKind::pkPresent, "a", "/f/a", "/dev/x"}},
         {"+a>/dev/x", "+b>/dev/y"}},
        {"one of two goes",
         {{TKind::pkPresent, "a", "/f/a", "/dev/x"}, {TKind::pkPresent, "b", "/f/b", "/dev/y"}},
         {{TKind::pkPresent, "b", "/f/b", "/dev/y"}},
         {"-a>/dev/x"}},
        {"a link now leads to another device",
         {{TKind::pkPresent, "a", "/f/a", "/dev/x"}},
         {{TKind::pkPresent, "a", "/f/a", "/dev/z"}},
         {"-a>/dev/x", "+a>/dev/z"}},
        {"all go with the folder",
         {{TKind::pkPresent, "a", "/f/a", "/dev/x"}, {TKind::pkPresent, "b", "/f/b", "/dev/y"}},
         {},
         {"-a>/dev/x", "-b>/dev/y"}},
    };
    for (const auto &c : cases) {
        std::map<std::string, TPortEvent> known;
        ReportPortChanges(known, c.Before, TKind::pkPresent, [](const TPortEvent &) {});
        std::vector<std::string> events;
        ReportPortChanges(known, c.After, TKind::pkAppeared,
                          [&](const TPortEvent &e) { events.push_back(Text(e)); });
        EXPECT_EQ(events, c.Events) << c.Name;
        EXPECT_EQ(known.size(), c.After.size()) << c.Name;
    }
}

} // namespace
} // namespace qx715
