// Both jobs end to end over a pseudo-terminal and over UDP.
#include "E2eFixture.h"

#include "link/protocol/Frame.h"

#include <fstream>

using namespace qx715;
using namespace qx715::test;

namespace {

// Runs update and download jobs against a simulated instrument and judges them from both ends.
// Update and Download return how the job ended, while Dev shows what arrived: stored bytes,
// current rate and the log of requests. A test picks the link before starting a job, and resets
// Dev between jobs so that counts and memory cover one run. Obs is not reset, so tests that loop
// compare its totals before and after a run.
TEST_F(LinkE2e, UpdatesWriteTheImageAtBothRates) {
    for (const std::int32_t baud : {9600, 115200}) {
        for (const std::size_t size : {1024u, 1000u, 0u}) {
            Dev.Reset();
            UseSerial(baud);
            const auto image = Pattern(size, static_cast<std::uint8_t>(size));
            const TJobEnd end = Update(image);
            ASSERT_TRUE(end.Done) << baud << " baud, " << size << " bytes: " << end.ErrorText;
            // A short last block is stored padded: 1000 bytes are three blocks of 256 and one of
            // 232, so the raw image would not match.
            EXPECT_EQ(Dev.ProgramMemory(), Padded(image)) << baud << " baud, " << size;
            EXPECT_TRUE(Dev.ProgramEnded());
            // Rounds up to whole blocks: 1024 and 1000 bytes both need 4, and an empty image needs
            // none yet must still end programming.
            EXPECT_EQ(CountOf(CMD_WRITE_PROGRAM), static_cast<int>((size + 255) / 256));
            // The link opens at 9600, so only another rate needs a change request.
            EXPECT_EQ(CountOf(CMD_SET_BAUD), baud == 9600 ? 0 : 1) << baud;
        }
    }
}

TEST_F(LinkE2e, RateChangeIsAskedAtTheOldRateAndThePortFollows) {
    UseSerial(115200);
    ASSERT_TRUE(Update(Pattern(512)).Done);
    const auto requests = Dev.Requests();
    // Stops here if the log is too short, because entries 0 and 1 are indexed below and the loop
    // needs at least one request after the change.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].Command, CMD_TEST_DEVICE);
    EXPECT_EQ(requests[0].LineBaud, 9600);
    EXPECT_EQ(requests[1].Command, CMD_SET_BAUD);
    // The new rate travels in the request's address field.
    EXPECT_EQ(requests[1].Address, 115200u);
    EXPECT_EQ(requests[1].LineBaud, 9600);
    for (std::size_t i = 2; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].LineBaud, 115200) << "request " << i;
}

TEST_F(LinkE2e, DownloadSendsBlocksAtBasePlusOffsetAndSwitchesBack) {
    const auto file = Pattern(600, 7);
    for (const std::string base : {"0", "$1000"}) {
        Dev.Reset();
        UseSerial(57600);
        ASSERT_TRUE(Download(&file, base).Done) << base;
        // The dollar sign marks a hexadecimal base, so $1000 is 4096.
        const std::uint32_t b = base == "0" ? 0 : 0x1000;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> blocks;
        for (const auto &r : Dev.Requests())
            if (r.Command == CMD_WRITE_DATA)
                blocks.emplace_back(r.Address, r.Length);
        // 600 bytes split into 256, 256 and 88. With base $1000 they go to 0x1000, 0x1100 and
        // 0x1200, and the short last block is sent unpadded.
        EXPECT_EQ(blocks, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                              {b, 256}, {b + 256, 256}, {b + 512, 88}}));
        const auto data = Dev.DataArea();
        // The data area counts from address 0, so base $1000 gives 4096 + 600 = 4696 bytes. The
        // size must hold before the comparison below reads from offset b.
        ASSERT_EQ(data.size(), b + 600);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), data.begin() + b));
        const auto requests = Dev.Requests();
        EXPECT_EQ(requests.back().Command, CMD_SET_BAUD);
        EXPECT_EQ(requests.back().Address, 9600u) << "back to the opening rate";
        EXPECT_EQ(Dev.Baud(), 9600);
        EXPECT_EQ(Obs.StatusTexts().back(), "DOWNLOAD data");
    }
}

TEST_F(LinkE2e, DownloadEntriesThatSendNothingStillSucceed) {
    const std::vector<std::uint8_t> empty;
    const auto file = Pattern(300);
    struct TCase {
        const char *Name;
        const std::vector<std::uint8_t> *Bytes;
        const char *Caption;
        std::size_t StatusTexts; // new status texts
    };
    for (const TCase c : {TCase{"missing", nullptr, "data", 0}, TCase{"dash", &file, "-", 0},
                          TCase{"empty", &empty, "data", 1}}) {
        Dev.Reset();
        const std::size_t before = Obs.StatusTexts().size();
        ASSERT_TRUE(Download(c.Bytes, "0", c.Caption).Done) << c.Name;
        EXPECT_EQ(CountOf(CMD_WRITE_DATA), 0) << c.Name;
        // The exact list also proves that no other request, such as a rate change, slipped in.
        EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{CMD_TEST_DEVICE, CMD_ISP_CONTROL}))
            << c.Name;
        // An empty file is still announced to the user, while a missing one or a dash caption is
        // passed over silently.
        EXPECT_EQ(Obs.StatusTexts().size() - before, c.StatusTexts) << c.Name;
    }
}

TEST_F(LinkE2e, IgnoredCorruptSplitAndNoisyAnswersAreRetriedOrAssembled) {
    struct TCase {
        const char *Name;
        sim::TSimFault Fault;
        bool OneByteChunks;
        int Retries;
    };
    using K = sim::TSimFaultKind;
    // A fault names its kind, the command it hits, how many matching requests to skip and how many
    // to affect. With 1 and 2, the first block is answered, the second is ignored twice, and its
    // third attempt succeeds, hence two retries.
    const TCase cases[] = {
        {"two ignored blocks", {K::NoAnswer, CMD_WRITE_PROGRAM, 1, 2}, false, 2},
        {"corrupt header", {K::CorruptHeader, CMD_WRITE_PROGRAM, 0, 1}, false, 1},
        {"corrupt payload check", {K::CorruptPayload, CMD_WRITE_PROGRAM, 2, 1}, false, 1},
        {"truncated answer", {K::Truncated, CMD_WRITE_PROGRAM, 0, 1}, false, 1},
        {"noise before every answer", {K::Noise, -1, 0, -1}, false, 0},
        {"one-byte chunks", {K::Noise, -1, 0, 0}, true, 0},
        // The late answer is taken by the second attempt of the same block.
        {"answer after the wait", {K::Late, CMD_WRITE_PROGRAM, 0, 1, 700}, false, 1},
    };
    const auto image = Pattern(1024, 3);
    for (const auto &c : cases) {
        Dev.Reset();
        // Reset leaves faults in place, so the previous case's fault has to be removed separately.
        Dev.ClearFaults();
        Dev.AddFault(c.Fault);
        Dev.SetOptions({c.OneByteChunks, false});
        const int retriesBefore = Obs.Retries();
        const TJobEnd end = Update(image);
        ASSERT_TRUE(end.Done) << c.Name << ": " << end.ErrorText;
        // 1024 is a multiple of 256, so no padding enters the comparison.
        EXPECT_EQ(Dev.ProgramMemory(), image) << c.Name;
        EXPECT_EQ(Obs.Retries() - retriesBefore, c.Retries) << c.Name;
    }
}

TEST_F(LinkE2e, TraceRecordsTheWholeExchange) {
    ASSERT_TRUE(Update(Pattern(256)).Done);
    std::ifstream in(Dir / "debug.log", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    // Must stop on an empty log, since the substr at the end would throw.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.rfind("OPEN " + Pty->Path() + " ", 0), 0u) << log.substr(0, 80);
    EXPECT_NE(log.find(std::string("\xB7\xA2\xCB\xCD") + "21" + "\xD7\xD6\xBD\xDA\xCA\xFD\xBE\xDD"),
              std::string::npos)
        << "the device test's 12 + 8 + 1 bytes";
    // 12 header bytes, 256 of payload and 1 check byte. The literal is split because a hex escape
    // would otherwise swallow the digits that follow it.
    EXPECT_NE(log.find("\xB7\xA2\xCB\xCD"
                       "269"),
              std::string::npos);
    EXPECT_NE(log.find("RECEIVE "), std::string::npos);
    EXPECT_NE(log.find("\r\nCLOSE " + Pty->Path() + " "), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(LinkE2e, UdpLinkRunsBothJobsWithoutRateChange) {
    UseUdp();
    // A rate other than the opening one would cause a change request on a serial link; here it
    // must have no effect.
    Req.Settings.BaudRate = 115200;
    const auto image = Pattern(1000, 9);
    const TJobEnd end = Update(image);
    ASSERT_TRUE(end.Done) << end.ErrorText;
    EXPECT_EQ(Dev.ProgramMemory(), Padded(image));
    EXPECT_EQ(CountOf(CMD_SET_BAUD), 0);
    const auto file = Pattern(600, 4);
    Dev.Reset();
    ASSERT_TRUE(Download(&file).Done);
    EXPECT_EQ(Dev.DataArea(), file);
    EXPECT_EQ(CountOf(CMD_SET_BAUD), 0);
    const auto trace = E->TraceLines();
    EXPECT_EQ(trace.front().rfind("UDP IS OPENED AT ", 0), 0u);
    EXPECT_EQ(trace.back().rfind("UDP CLOSED AT ", 0), 0u);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string &l) { return l.rfind("RECEIVE", 0) == 0; }),
              0)
        << "UDP answers are not traced";
}

TEST_F(LinkE2e, UdpRetriesLostDatagrams) {
    UseUdp();
    Dev.AddFault({sim::TSimFaultKind::NoAnswer, CMD_WRITE_PROGRAM, 1, 2});
    const auto image = Pattern(768, 5);
    ASSERT_TRUE(Update(image).Done);
    // 768 bytes fill three blocks exactly, so the image is compared unpadded.
    EXPECT_EQ(Dev.ProgramMemory(), image);
    EXPECT_EQ(Obs.Retries(), 2);
}

} // namespace
