// Hostile input: junk and foreign datagrams, floods, files that cannot be sent, a held port,
// a trace that cannot be written.
#include "LinkRig.h"
#include "ProcessFigures.h"

#include "link/protocol/Frame.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace qx715;
using namespace qx715::test;
using namespace std::chrono_literals;
using asio::ip::udp;

namespace {

// A UDP peer under the test's control, and a stranger on 127.0.0.2.
class HostilePeer : public ::testing::Test {
protected:
    asio::io_context Io;
    // Port 0 lets the system pick a free port, which SetUp then reads back for the job's settings.
    // The socket needs Io, so Io is declared first.
    udp::socket Peer{Io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    TRecordingObserver Obs;
    TTempDir Temp;
    TJobRequest Req;
    std::unique_ptr<TCommThread> E;
    std::thread Thread;

    void SetUp() override {
        Req.Job = JOB_UPDATE_PROGRAM;
        Req.TracePath = Temp.Folder() + "debug.log";
        Req.Settings = {"TCP/IP", 57600, "127.0.0.1", Peer.local_endpoint().port()};
        Req.Image.assign(256, 0);
        E = std::make_unique<TCommThread>(Obs);
    }
    void TearDown() override {
        // The thread uses Peer and the fixture itself, so it must have ended before they are
        // destroyed. The engine goes next, while the observer it was given still exists.
        if (Thread.joinable())
            Thread.join();
        E.reset();
    }
    // Answers the first request with what reply makes of the client's address.
    void OnFirstRequest(const std::function<void(const udp::endpoint &client)> &reply) {
        // reply is captured by value because the thread outlives this call. The receive has no
        // time limit: a test that calls this must also start a job, or the join in TearDown waits
        // forever. Only one request is read, so later ones meet silence.
        Thread = std::thread([this, reply] {
            std::vector<std::uint8_t> buf(2048);
            udp::endpoint client;
            Peer.receive_from(asio::buffer(buf), client);
            reply(client);
        });
    }
    static std::vector<std::uint8_t> TaggedAnswer(std::size_t size) {
        // The buffer is never shorter than 20 bytes while it is filled, 12 of header and 8 of
        // text, and is cut to size only afterwards. For 11 the header therefore announces 8 bytes
        // of data, but the datagram ends one byte short of the header itself.
        std::vector<std::uint8_t> a(std::max<std::size_t>(size, 20), 0);
        BuildHeader(a.data(), CMD_TEST_DEVICE, 0, static_cast<std::uint16_t>(a.size() - 12));
        std::memcpy(a.data() + 12, "LPC 2138", 8);
        a.resize(size);
        return a;
    }
};

TEST_F(HostilePeer, OversizedShortAndMisstartedDatagramsAreNoAnswer) {
    OnFirstRequest([this](const udp::endpoint &client) {
        // 65507 bytes are the most one UDP datagram over IPv4 can carry: 65535 less 20 for the IP
        // header and 8 for the UDP header.
        Peer.send_to(asio::buffer(TaggedAnswer(65507)), client);
        Peer.send_to(asio::buffer(TaggedAnswer(11)), client);
        auto wrongStart = TaggedAnswer(20);
        // This answer has the right length and contents except for its second byte, so only the
        // check of the header's start can turn it down.
        wrongStart[1] = 0x00;
        Peer.send_to(asio::buffer(wrongStart), client);
    });
    E->StartJob(Req);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION) << end.ErrorText;
    EXPECT_EQ(end.ErrorText, "Device not ack");
}

TEST_F(HostilePeer, AnswerFromAnotherSenderIsIgnored) {
    OnFirstRequest([this](const udp::endpoint &client) {
        udp::socket stranger(Io, udp::endpoint(asio::ip::make_address("127.0.0.2"), 0));
        // The answer is well formed, so the sender's address is the one reason to ignore it. Were
        // it taken, the job would get past the device test.
        stranger.send_to(asio::buffer(TaggedAnswer(20)), client);
    });
    E->StartJob(Req);
    EXPECT_EQ(Obs.WaitEnd().ErrorCode, ERR_COMMUNICATION);
}

TEST_F(HostilePeer, FloodDoesNotGrowMemory) {
    const long before = ResidentKiB();
    OnFirstRequest([this](const udp::endpoint &client) {
        const std::vector<std::uint8_t> junk(1400, 0x55);
        // 20000 times 1400 bytes are 28,000,000, about 27,300 KiB. An engine that queued what it
        // receives could grow far past the 1024 KiB allowed below.
        for (int i = 0; i < 20000; ++i)
            Peer.send_to(asio::buffer(junk), client);
    });
    E->StartJob(Req);
    EXPECT_EQ(Obs.WaitEnd().ErrorCode, ERR_COMMUNICATION);
    if (kResidentMemoryTells) {
        EXPECT_LT(ResidentKiB() - before, 1024) << "KiB more after 27 MB of datagrams";
    }
}

class UnsendableInput : public ::testing::Test {
protected:
    TLinkRig Rig{false, 9600};
};

TEST_F(UnsendableInput, FilesThatCannotBeSentAreRefusedBeforeAnythingGoesOut) {
    const auto sparse = Rig.Temp.Path() / "huge.bin";
    { std::ofstream(sparse).put('x'); }
    // Cut to 32 bits this size would be 1, so a check on a narrowed length would let the file
    // through. The file has to exist before it can be resized, hence the single byte written
    // first.
    std::filesystem::resize_file(sparse, 0x100000001ull); // 4 GiB + 1, sparse
    struct TCase {
        std::string Path;
        const char *Why;
    };
    for (const TCase &c :
         {TCase{Rig.Temp.Path().string(), "not a regular file"},
          TCase{"/dev/zero", "not a regular file"}, TCase{sparse.string(), "larger than 4 GiB"}}) {
        Rig.Dev.Reset();
        Rig.Req.Entries = {{c.Path, "data", "$30", "0"}};
        const TJobEnd end = Rig.Run(JOB_DOWNLOAD_FILES);
        EXPECT_EQ(end.Result, JOB_RESULT_ERROR) << c.Path;
        EXPECT_NE(end.ErrorText.find(c.Why), std::string::npos) << end.ErrorText;
        EXPECT_TRUE(Rig.Dev.Requests().empty()) << c.Path;
    }
}

TEST_F(UnsendableInput, FileWhoseSizeDoesNotHoldIsNotSent) {
    // /proc files say they are empty and are not.
    Rig.Req.Entries = {{"/proc/self/status", "data", "$30", "0"}};
    const TJobEnd end = Rig.Run(JOB_DOWNLOAD_FILES);
    EXPECT_NE(end.ErrorText.find("changed while it was read"), std::string::npos) << end.ErrorText;
    // The mismatch shows only once the file is read, when other requests may already have gone
    // out. So the test asks that no data block was sent, not that nothing was.
    for (const auto &r : Rig.Dev.Requests())
        EXPECT_NE(r.Command, CMD_WRITE_DATA);
}

TEST_F(UnsendableInput, PortHeldByAnotherProgramIsAClearOpenError) {
    const int holder = open(Rig.Pty->Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file, not to the process, so this second open of the port stands
    // in for another program. LOCK_NB makes a lock that is already taken fail at once instead of
    // hanging the test.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Rig.Prepare(JOB_UPDATE_PROGRAM, Pattern(256, 1));
    const TJobEnd end = Rig.Run(JOB_UPDATE_PROGRAM);
    // Closing the only descriptor of this open gives the lock up, which the second run below
    // depends on.
    close(holder);
    EXPECT_EQ(end.ErrorCode, ERR_OPEN_PORT);
    EXPECT_NE(end.ErrorText.find("in use by another program"), std::string::npos) << end.ErrorText;
    EXPECT_TRUE(Rig.Dev.Requests().empty());
    // Released, the port works again.
    EXPECT_TRUE(Rig.Run(JOB_UPDATE_PROGRAM).Done);
}

TEST_F(UnsendableInput, UnwritableTraceNeverStopsTheEndMessage) {
    const auto log = Rig.Temp.Path() / "debug.log";
    Rig.Prepare(JOB_UPDATE_PROGRAM, Pattern(256, 2));
    for (const bool folder : {true, false}) {
        // The second round has to clear away the first one's folder before the link can take its
        // name. On a link, remove_all removes the link and not its target.
        std::filesystem::remove_all(log);
        // A folder cannot be opened as a file, while /dev/full opens and then refuses the data, so
        // both ways of failing are covered.
        if (folder)
            std::filesystem::create_directory(log);
        else
            std::filesystem::create_symlink("/dev/full", log);
        Rig.Dev.Reset();
        EXPECT_TRUE(Rig.Run(JOB_UPDATE_PROGRAM).Done);
    }
    // One failure is reported for each of the two runs, so the loss of the trace is told although
    // both jobs end as done.
    EXPECT_EQ(Rig.Obs.TraceFailures().size(), 2u);
}

} // namespace
