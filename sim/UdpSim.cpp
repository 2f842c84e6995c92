// The simulated instrument's network side.
#include "sim/UdpSim.h"

#include <array>
#include <asio.hpp>
#include <thread>

namespace qx715::sim {

using asio::ip::udp;

// Serves the device over one UDP socket, with a single thread running FIo. Each completed receive
// leaves its bytes in FBuffer and its sender in FSender; Answer feeds them to the device and
// passes the result to SendAt, which sends at once or sets a timer. Only then is the next receive
// started, so the shared buffer and sender stay unchanged while an answer is being worked out.
struct TUdpSim::TImpl {
    TSimDevice &FDevice;
    asio::io_context FIo;
    udp::socket FSocket{FIo};
    udp::endpoint FSender;
    std::array<std::uint8_t, 65536> FBuffer{};
    std::uint16_t FPort = 0;
    std::thread FThread;

    TImpl(TSimDevice &device, const std::string &host, std::uint16_t port) : FDevice(device) {
        udp::resolver resolver(FIo);
        const udp::endpoint local =
            resolver.resolve(udp::v4(), host, std::to_string(port)).begin()->endpoint();
        FSocket.open(local.protocol());
        FSocket.bind(local);
        // Read back from the socket, since a requested port 0 is replaced by the one the system
        // picked.
        FPort = FSocket.local_endpoint().port();
        // Must be pending before the thread starts: run() returns at once when it has no work.
        Receive();
        FThread = std::thread([this] { FIo.run(); });
    }

    ~TImpl() {
        // Late answers still waiting on a timer are dropped. The join has to finish before the
        // socket and buffer the handlers use are destroyed.
        FIo.stop();
        FThread.join();
    }

    void Receive() {
        FSocket.async_receive_from(asio::buffer(FBuffer), FSender,
                                   [this](const std::error_code &error, std::size_t length) {
                                       if (error == asio::error::operation_aborted)
                                           return;
                                       // A failed receive is not answered, but listening goes on.
                                       if (!error)
                                           Answer(length);
                                       Receive();
                                   });
    }

    void Answer(std::size_t length) {
        std::optional<TSimAnswer> answer = FDevice.FeedDatagram(FBuffer.data(), length);
        // An unplugged device just falls silent: the tool sees no answer, not a socket error.
        if (!answer || answer->Unplug)
            return;
        const auto sendAt = answer->SendAt;
        const auto repeatAt = answer->RepeatAt;
        SendAt(sendAt, answer->Noise, answer->Frame);
        // The repeat carries the frame alone, without the noise.
        if (repeatAt)
            SendAt(*repeatAt, {}, answer->Frame);
    }

    void SendAt(TSimClock::time_point at, std::vector<std::uint8_t> noise,
                std::vector<std::uint8_t> frame) {
        // The destination is copied, because the next receive may overwrite FSender before a late
        // answer leaves.
        auto send = [this, to = FSender, noise = std::move(noise), frame = std::move(frame)] {
            std::error_code ignored; // a sender that went away is no concern of the device
            if (!noise.empty())
                FSocket.send_to(asio::buffer(noise), to, 0, ignored);
            FSocket.send_to(asio::buffer(frame), to, 0, ignored);
        };
        if (at <= TSimClock::now()) {
            send();
            return;
        }
        // Each late answer has its own timer, so it holds back none of the others.
        auto timer = std::make_shared<asio::steady_timer>(FIo, at);
        // The handler holds the timer's shared pointer, which keeps it alive until it fires.
        timer->async_wait([timer, send = std::move(send)](const std::error_code &error) {
            if (!error)
                send();
        });
    }
};

TUdpSim::TUdpSim(TSimDevice &device, const std::string &host, std::uint16_t port)
    : FImpl(std::make_unique<TImpl>(device, host, port)) {}

TUdpSim::~TUdpSim() = default;

std::uint16_t TUdpSim::Port() const {
    return FImpl->FPort;
}

} // namespace qx715::sim
