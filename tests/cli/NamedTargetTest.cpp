// What each --port and --udp value is read as, and the words a refused one is refused with.
#include "cli/run/NamedTarget.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

using namespace cli;

constexpr TTargetOption PORT = TTargetOption::toPort;
constexpr TTargetOption UDP = TTargetOption::toUdp;

// Labels a failed case with the option as typed; whatever is not PORT is shown as --udp.
std::string Shown(const TGivenTarget &given) {
    return (given.Option == PORT ? "--port " : "--udp ") + given.Text;
}

// The expected value fixes both the kind of target and its fields. A peer keeps the whole text,
// the host without brackets, the port as typed and the port as a number, so "h:05000" holds
// "05000" beside 5000. A scope such as "%eth0" stays part of the host.
TEST(NamedTarget, EveryAcceptedForm) {
    struct TCase {
        TGivenTarget Given;
        TNamedTarget Named;
    } cases[] = {
        {{PORT, "/dev/ttyUSB0"}, TNamedPort{"/dev/ttyUSB0"}},
        {{PORT, "COM3"}, TNamedPort{"COM3"}},
        {{PORT, "/tmp/\xE4\xB8\xB2\xE5\x8F\xA3 1"}, TNamedPort{"/tmp/\xE4\xB8\xB2\xE5\x8F\xA3 1"}},
        // Only the word itself asks for the search; a port may be called anything else.
        {{PORT, "auto"}, TNamedAutoPort{}},
        {{PORT, "Auto"}, TNamedPort{"Auto"}},
        {{PORT, "./auto"}, TNamedPort{"./auto"}},
        {{PORT, "by-id:usb-FTDI_*"}, TNamedById{"by-id:usb-FTDI_*", "usb-FTDI_*"}},
        {{PORT, "by-id:"}, TNamedById{"by-id:", ""}},
        // The folder of the links is a path like any other, not a pattern.
        {{PORT, "/dev/serial/by-id/usb-FTDI_1"}, TNamedPort{"/dev/serial/by-id/usb-FTDI_1"}},
        {{UDP, "192.168.1.20:5000"}, TNamedPeer{"192.168.1.20:5000", "192.168.1.20", "5000", 5000}},
        {{UDP, "instrument.lan:1"}, TNamedPeer{"instrument.lan:1", "instrument.lan", "1", 1}},
        {{UDP, "h:65535"}, TNamedPeer{"h:65535", "h", "65535", 65535}},
        {{UDP, "h:05000"}, TNamedPeer{"h:05000", "h", "05000", 5000}},
        {{UDP, "[::1]:5000"}, TNamedPeer{"[::1]:5000", "::1", "5000", 5000}},
        {{UDP, "[fe80::1%eth0]:53070"},
         TNamedPeer{"[fe80::1%eth0]:53070", "fe80::1%eth0", "53070", 53070}},
    };
    for (const TCase &c : cases) {
        std::string problem;
        const auto target = ParseTarget(c.Given, problem);
        // Stops the test here on a refusal, since the next line dereferences target; problem then
        // says why it was refused.
        ASSERT_TRUE(target) << Shown(c.Given) << ": " << problem;
        // The comparison covers the alternative as well as its fields, so a port name read as a
        // by-id pattern fails even when the text is the same. The index in the message tells which
        // alternative came out.
        EXPECT_EQ(*target, c.Named) << Shown(c.Given) << " read as alternative " << target->index();
    }
}

// Messages are compared whole, as they repeat the value given. "localhost:" is followed by the
// message's own colon, hence the two colons, and " 80" keeps its space. Control characters in the
// value are written out, as \x1B is here. 99999999999 does not fit in 32 bits and must still be
// refused, not wrapped into range.
TEST(NamedTarget, TheRefusedFormsAndTheirMessages) {
    // Added where the shape of the value is wrong; a port number out of range gets the allowed
    // range instead.
    const std::string FORM = " (HOST:PORT, such as 192.168.1.20:5000 or [::1]:5000)";
    struct TCase {
        TGivenTarget Given;
        std::string Problem;
    } cases[] = {
        {{PORT, ""}, "--port needs a port name"},
        {{UDP, ""}, "--udp : the port is missing" + FORM},
        {{UDP, "localhost"}, "--udp localhost: the port is missing" + FORM},
        {{UDP, "auto"}, "--udp auto: the port is missing" + FORM},
        {{UDP, "localhost:"}, "--udp localhost:: the port is missing" + FORM},
        {{UDP, ":5000"}, "--udp :5000: the host is missing" + FORM},
        {{UDP, "::1:5000"}, "--udp ::1:5000: an IPv6 address goes in brackets: [::1]:5000"},
        {{UDP, "[::1:5000"}, "--udp [::1:5000: an IPv6 address goes in brackets" + FORM},
        {{UDP, "[]:5000"}, "--udp []:5000: an IPv6 address goes in brackets" + FORM},
        {{UDP, "h:0"}, "--udp h:0: the port 0 is not a number from 1 to 65535"},
        {{UDP, "h:65536"}, "--udp h:65536: the port 65536 is not a number from 1 to 65535"},
        {{UDP, "h:-1"}, "--udp h:-1: the port -1 is not a number from 1 to 65535"},
        {{UDP, "h:+80"}, "--udp h:+80: the port +80 is not a number from 1 to 65535"},
        {{UDP, "h:80x"}, "--udp h:80x: the port 80x is not a number from 1 to 65535"},
        {{UDP, "h: 80"}, "--udp h: 80: the port  80 is not a number from 1 to 65535"},
        {{UDP, "h\x1B]0;x\a:5000x"},
         "--udp h\\x1B]0;x\\x07:5000x: the port 5000x is not a number from 1 to 65535"},
        {{UDP, "h:99999999999"},
         "--udp h:99999999999: the port 99999999999 is not a number from 1 to 65535"},
    };
    for (const TCase &c : cases) {
        std::string problem;
        EXPECT_FALSE(ParseTarget(c.Given, problem)) << Shown(c.Given);
        EXPECT_EQ(problem, c.Problem) << Shown(c.Given);
    }
}

// The list mixes both options, so a parser that grouped ports and peers separately would fail the
// comparison.
TEST(NamedTarget, AListKeepsItsOrderAndStopsAtTheFirstRefused) {
    std::string problem;
    const auto parsed =
        ParseTargets({{UDP, "10.0.0.2:7"}, {PORT, "/dev/ttyS1"}, {PORT, "by-id:x*"}}, problem);
    ASSERT_TRUE(parsed) << problem;
    EXPECT_EQ(*parsed,
              (std::vector<TNamedTarget>{TNamedPeer{"10.0.0.2:7", "10.0.0.2", "7", 7},
                                         TNamedPort{"/dev/ttyS1"}, TNamedById{"by-id:x*", "x*"}}));

    // The second and third entries are both unacceptable. The message must be about "a", the
    // earlier one, and the valid first entry must not make the list succeed. Calling rfind with
    // position 0 tests for a prefix.
    EXPECT_FALSE(ParseTargets({{PORT, "/dev/ttyS1"}, {UDP, "a"}, {PORT, ""}}, problem));
    EXPECT_EQ(problem.rfind("--udp a: the port is missing", 0), 0u) << problem;
}

} // namespace
} // namespace qx715::test
