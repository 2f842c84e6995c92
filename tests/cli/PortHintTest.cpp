// The explanations added to a port that could not be opened.
#include "station/platform/PortHint.h"
#include "CliTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

namespace qx715::test {
namespace {

using namespace cli;

// The hint is chosen from the error code and the facts together. Both busy codes lead to the same
// words, and a refused permission gives group advice whichever facts come with it. Other codes
// give no hint with the facts used here.
TEST(PortHint, BusyAndPermissionGetTheirOwnWords) {
    // Told by the cause the serial layer carries, whatever the message says.
    const TPortFacts plain{true, true, "dialout"};
    // Differs from plain in the second flag only. With an empty cause that flag alone decides:
    // locked still yields the group hint, plain yields none.
    const TPortFacts locked{true, false, "dialout"};
    auto port = [](std::errc e) {
        return TFailureCause{TCauseKind::ckPort, std::make_error_code(e), "/dev/ttyUSB0"};
    };
    struct TCase {
        TFailureCause Cause;
        TPortFacts Facts;
        std::string HintHas; // empty: no hint
    } cases[] = {
        {port(std::errc::device_or_resource_busy), plain, "in use by another program"},
        {port(std::errc::resource_unavailable_try_again), plain, "in use by another program"},
        {port(std::errc::permission_denied), locked, "group 'dialout' may open it"},
        {port(std::errc::permission_denied), plain, "sudo usermod -aG dialout $USER"},
        {port(std::errc::operation_not_permitted), plain, "sudo usermod -aG dialout $USER"},
        {TFailureCause{}, locked, "group 'dialout' may open it"},
        {port(std::errc::no_such_file_or_directory), TPortFacts{}, ""},
        {port(std::errc::inappropriate_io_control_operation), plain, ""},
        {TFailureCause{}, plain, ""},
    };
    for (const TCase &c : cases) {
        const std::string hint = PortOpenHint("/dev/ttyUSB0", c.Cause, c.Facts);
        // An empty expectation needs its own branch: find("") succeeds at position 0 in any
        // string, so the search below would accept every hint.
        if (c.HintHas.empty())
            EXPECT_EQ(hint, "") << c.Cause.Code.message();
        else
            EXPECT_NE(hint.find(c.HintHas), std::string::npos)
                << c.Cause.Code.message() << " -> " << hint;
    }
}

// The expected group is read from the file itself with stat, because the group of a new file
// depends on the machine and the user running the test. The path that was not created covers a
// missing port.
TEST(PortHint, FactsNameTheOwningGroup) {
    TTempDir dir;
    WriteBytes(dir / "port", {});
    struct stat st {};
    ASSERT_EQ(stat((dir / "port").c_str(), &st), 0);
    const TPortFacts facts = GatherPortFacts(dir / "port");
    EXPECT_TRUE(facts.Exists);
    EXPECT_TRUE(facts.Accessible);
    EXPECT_EQ(facts.Group, getgrgid(st.st_gid)->gr_name);
    EXPECT_FALSE(GatherPortFacts(dir / "none").Exists);
}

} // namespace
} // namespace qx715::test
