// JSON lines as --json and the station's log write them: every control character escaped,
// and usage errors recorded on standard output too.
#include "station/text/JsonLine.h"
#include "CliTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qx715::test {
namespace {

TEST(JsonLine, EscapesC0AndC1ControlsAndKeepsOtherText) {
    struct TCase {
        std::string Name, Line;
    } cases[] = {
        {"ttyUSB0", R"({"port":"ttyUSB0"})"},
        {"a\x1b[2Jb", R"({"port":"a\u001b[2Jb"})"},
        {"a\xC2\x9B"
         "2Jb",
         R"({"port":"a\u009b2Jb"})"},
        {"\xC2\x80\xC2\x9F", R"({"port":"\u0080\u009f"})"},
        // U+00A0 and up are text, not controls.
        {"\xC2\xA0\xC2\xB5", "{\"port\":\"\xC2\xA0\xC2\xB5\"}"},
        {"串口", "{\"port\":\"串口\"}"},
        // A byte that is no UTF-8 (the one-byte CSI) cannot pass as it is.
        {"a\x9B"
         "b",
         "{\"port\":\"a\xEF\xBF\xBD"
         "b\"}"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(JsonLine(nlohmann::json{{"port", c.Name}}), c.Line) << c.Line;
}

TEST(JsonLine, UsageErrorsWithJsonAreOneLineOnStandardOutput) {
    const std::vector<std::vector<std::string>> cases = {
        {"update", "/no/such/image.bin", "--port", "/dev/qx715-no-port", "--json"},
        {"update", "--json", "/no/such/image.bin"},
        {"download", "--json", "--frobnicate"},
        {"frobnicate", "--json"},
        {"update", "--json"},
    };
    for (const std::vector<std::string> &args : cases) {
        const TCliRun run = RunInProcess(args);
        std::string shown;
        for (const std::string &a : args)
            shown += a + " ";
        EXPECT_EQ(run.Exit, 2) << shown;
        EXPECT_FALSE(run.Err.empty()) << shown;
        ASSERT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << shown << run.Out;
        const nlohmann::json line = nlohmann::json::parse(run.Out);
        EXPECT_EQ(line["event"], "error") << shown;
        EXPECT_EQ(line["exit_status"], 2) << shown;
        const std::string text = line["error_text"];
        EXPECT_FALSE(text.empty()) << shown;
        EXPECT_NE(run.Err.find(text), std::string::npos) << shown << "\n" << run.Err;
    }
    // Without --json standard output stays empty.
    EXPECT_TRUE(RunInProcess({"update", "/no/such/image.bin", "--port", "P"}).Out.empty());
}

} // namespace
} // namespace qx715::test
