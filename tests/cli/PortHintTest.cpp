// The explanations added to a port that could not be opened.
#include "PortHint.h"
#include "CliTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

namespace qx715::test {
namespace {

using namespace cli;

TEST(PortHint, BusyAndPermissionGetTheirOwnWords) {
    const TPortFacts plain{true, true, "dialout"};
    const TPortFacts locked{true, false, "dialout"};
    struct TCase {
        std::string ErrorText;
        TPortFacts Facts;
        std::string HintHas; // empty: no hint
    } cases[] = {
        {"Cannot open /dev/ttyUSB0: Device or resource busy", plain, "in use by another program"},
        {"Cannot open /dev/ttyUSB0: Resource temporarily unavailable", plain,
         "in use by another program"},
        {"Cannot open /dev/ttyUSB0: Permission denied", locked, "group 'dialout' may open it"},
        {"Cannot open /dev/ttyUSB0: Permission denied", plain, "sudo usermod -aG dialout $USER"},
        {"Cannot open /dev/ttyUSB0: No such file or directory", TPortFacts{}, ""},
        {"Cannot set up /dev/ttyUSB0: Inappropriate ioctl for device", plain, ""},
    };
    for (const TCase &c : cases) {
        const std::string hint = PortOpenHint("/dev/ttyUSB0", c.ErrorText, c.Facts);
        if (c.HintHas.empty())
            EXPECT_EQ(hint, "") << c.ErrorText;
        else
            EXPECT_NE(hint.find(c.HintHas), std::string::npos) << c.ErrorText << " -> " << hint;
    }
}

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
