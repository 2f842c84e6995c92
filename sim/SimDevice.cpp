// The simulated instrument's protocol core.
#include "sim/SimDevice.h"

#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstring>

namespace qx715::sim {

namespace {

// Header as the tool builds it: start, marker, XOR byte over bytes 0..9, zero, sane length.
bool HeaderValid(const std::uint8_t *h) {
    return h[0] == FRAME_START && h[1] == FRAME_MARKER && h[11] == 0 &&
           XorBytes(h, FRAME_HEADER_SIZE) == 0 && GetLe16(h + 8) <= MAX_REQUEST_PAYLOAD;
}

bool IsControl(std::uint16_t command) {
    return command == CMD_TEST_DEVICE || command == CMD_SET_BAUD || command == CMD_ISP_CONTROL ||
           command == CMD_WRITE_PROGRAM;
}

// False when the block reaches past the limit.
bool Store(std::vector<std::uint8_t> &memory, std::uint32_t address, const std::uint8_t *bytes,
           std::size_t length) {
    const std::size_t end = static_cast<std::size_t>(address) + length;
    if (end > SIM_MEMORY_LIMIT)
        return false;
    if (memory.size() < end)
        memory.resize(end, 0xFF);
    std::copy(bytes, bytes + length, memory.begin() + address);
    return true;
}

} // namespace

std::vector<TSimAnswer> TSimDevice::FeedSerial(const std::uint8_t *bytes, std::size_t length,
                                               std::int32_t lineBaud) {
    std::vector<TSimAnswer> answers;
    std::vector<TSimRequest> done;
    {
        std::lock_guard lock(FMutex);
        FRx.insert(FRx.end(), bytes, bytes + length);
        std::size_t pos = 0;
        for (;;) {
            while (pos < FRx.size() && FRx[pos] != FRAME_START)
                ++pos;
            if (FRx.size() - pos < FRAME_HEADER_SIZE)
                break;
            const std::uint8_t *frame = FRx.data() + pos;
            if (!HeaderValid(frame)) {
                ++pos;
                continue;
            }
            const std::size_t n = GetLe16(frame + 8);
            const std::size_t total = FRAME_HEADER_SIZE + n + (n > 0 ? 1 : 0);
            if (FRx.size() - pos < total)
                break;
            // A bad check may mean lost bytes, so the next frame can start inside this one.
            if (n > 0 && XorBytes(frame + FRAME_HEADER_SIZE, n + 1) != 0) {
                ++pos;
                continue;
            }
            if (auto answer = HandleLocked(frame, true, lineBaud, done))
                answers.push_back(std::move(*answer));
            pos += total;
        }
        FRx.erase(FRx.begin(), FRx.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    Notify(done);
    return answers;
}

std::optional<TSimAnswer> TSimDevice::FeedDatagram(const std::uint8_t *bytes, std::size_t length) {
    std::optional<TSimAnswer> answer;
    std::vector<TSimRequest> done;
    {
        std::lock_guard lock(FMutex);
        if (length < FRAME_HEADER_SIZE || !HeaderValid(bytes) ||
            length != FRAME_HEADER_SIZE + GetLe16(bytes + 8))
            return std::nullopt;
        answer = HandleLocked(bytes, false, 0, done);
    }
    Notify(done);
    return answer;
}

std::optional<TSimAnswer> TSimDevice::HandleLocked(const std::uint8_t *frame, bool serial,
                                                   std::int32_t lineBaud,
                                                   std::vector<TSimRequest> &done) {
    if (FUnplugged)
        return std::nullopt;
    const std::uint16_t command = GetLe16(frame + 2);
    const std::uint32_t address = GetLe32(frame + 4);
    const std::uint16_t length = GetLe16(frame + 8);
    const std::uint8_t *payload = frame + FRAME_HEADER_SIZE;

    TSimRequest request;
    request.Command = command;
    request.Address = address;
    request.Length = length;
    request.Payload.assign(payload, payload + length);
    request.Baud = FBaud;
    request.LineBaud = lineBaud;
    request.Time = TSimClock::now();

    const THits hits = MatchFaultsLocked(command);
    std::optional<TSimAnswer> answer;
    if (hits.FUnplug) {
        FUnplugged = true;
        answer = TSimAnswer{};
        answer->Unplug = true;
    } else if (!hits.FNoAnswer && ApplyLocked(command, address, payload, length)) {
        answer = BuildAnswer(command, address, serial, hits);
        request.Answered = true;
        // The answer still goes out at the old rate; only then does the device switch.
        if (command == CMD_SET_BAUD && address > 0)
            FBaud = static_cast<std::int32_t>(address);
        // The finished update restarts the instrument, which comes up at the opening rate.
        if (command == CMD_ISP_CONTROL && address == ISP_END_PROGRAM && FProgramEnded)
            FBaud = LINK_OPEN_BAUD;
    }
    // A request that was lost on the way was never received.
    if (!hits.FNoAnswer) {
        FPrevCommand = command;
        FPrevAddress = address;
    }
    FRequests.push_back(request);
    done.push_back(std::move(request));
    return answer;
}

TSimDevice::THits TSimDevice::MatchFaultsLocked(std::uint16_t command) {
    THits hits;
    for (TRule &rule : FRules) {
        const TSimFault &f = rule.FFault;
        if (f.Command != -1 && f.Command != command)
            continue;
        const int index = rule.FSeen++;
        if (index < f.Skip || (f.Count >= 0 && index >= f.Skip + f.Count))
            continue;
        ++rule.FHits;
        switch (f.Kind) {
        case TSimFaultKind::NoAnswer:
            hits.FNoAnswer = true;
            break;
        case TSimFaultKind::CorruptHeader:
            hits.FCorruptHeader = true;
            break;
        case TSimFaultKind::CorruptPayload:
            hits.FCorruptPayload = true;
            break;
        case TSimFaultKind::WrongTag:
            hits.FWrongTag = true;
            break;
        case TSimFaultKind::Noise:
            hits.FNoise = true;
            break;
        case TSimFaultKind::Late:
            hits.FDelayMs = std::max(hits.FDelayMs, f.DelayMs);
            break;
        case TSimFaultKind::Truncated:
            hits.FTruncated = true;
            break;
        case TSimFaultKind::Unplug:
            hits.FUnplug = true;
            break;
        case TSimFaultKind::LateDetached:
            hits.FDelayMs = std::max(hits.FDelayMs, f.DelayMs);
            hits.FDetached = true;
            break;
        case TSimFaultKind::Twice:
            hits.FTwice = true;
            hits.FRepeatMs = std::max(hits.FRepeatMs, f.DelayMs);
            break;
        }
    }
    return hits;
}

bool TSimDevice::ApplyLocked(std::uint16_t command, std::uint32_t address,
                             const std::uint8_t *payload, std::size_t length) {
    if (command == CMD_ISP_CONTROL) {
        if (address == ISP_PROGRAM || address == ISP_DATA) {
            FIspMode = static_cast<int>(address);
            if (address == ISP_PROGRAM)
                FProgramEnded = false;
        } else if (address == ISP_END_PROGRAM && FIspMode == static_cast<int>(ISP_PROGRAM)) {
            FProgramEnded = true;
            FIspMode = SIM_ISP_NONE;
        }
        return true;
    }
    if (command == CMD_WRITE_PROGRAM)
        return FIspMode == static_cast<int>(ISP_PROGRAM) &&
               Store(FProgram, address, payload, length);
    const bool dataMode = FIspMode == static_cast<int>(ISP_DATA);
    if (command == CMD_WRITE_DATA && !dataMode)
        return false;
    if (dataMode && !IsControl(command) && length > 0)
        return Store(FData, address, payload, length);
    return true;
}

TSimAnswer TSimDevice::BuildAnswer(std::uint16_t command, std::uint32_t address, bool serial,
                                   const THits &hits) const {
    std::vector<std::uint8_t> payload;
    if (command == CMD_TEST_DEVICE) {
        const char *tag = hits.FWrongTag ? SIM_WRONG_TAG : SIM_DEVICE_ANSWER;
        payload.assign(tag, tag + sizeof SIM_DEVICE_ANSWER);
    }
    const std::size_t m = payload.size();
    TSimAnswer answer;
    answer.Frame.resize(FRAME_HEADER_SIZE);
    std::uint16_t echoedCommand = command;
    std::uint32_t echoedAddress = address;
    switch (FOptions.Echo) {
    case TSimEcho::Full:
        break;
    case TSimEcho::None:
        echoedCommand = 0;
        echoedAddress = 0;
        break;
    case TSimEcho::ControlOnly:
        if (command == CMD_WRITE_PROGRAM || !IsControl(command))
            echoedAddress = 0; // a block's answer
        break;
    case TSimEcho::ZeroAddress:
        echoedAddress = 0;
        break;
    case TSimEcho::Previous:
        echoedCommand = FPrevCommand;
        echoedAddress = FPrevAddress;
        break;
    case TSimEcho::TestCommand:
        echoedCommand = CMD_TEST_DEVICE;
        echoedAddress = 0;
        break;
    case TSimEcho::TestOnly:
        echoedCommand = command == CMD_TEST_DEVICE ? CMD_TEST_DEVICE : 0;
        echoedAddress = 0;
        break;
    }
    BuildHeader(answer.Frame.data(), echoedCommand, echoedAddress, static_cast<std::uint16_t>(m));
    answer.Frame.insert(answer.Frame.end(), payload.begin(), payload.end());
    if (serial && m > 0)
        answer.Frame.push_back(XorBytes(payload.data(), m));

    if (hits.FCorruptHeader || (hits.FCorruptPayload && m == 0))
        answer.Frame[10] ^= 0x5A;
    if (hits.FCorruptPayload && m > 0)
        answer.Frame[serial ? answer.Frame.size() - 1 : FRAME_HEADER_SIZE] ^= 0x5A;
    if (hits.FTruncated)
        answer.Frame.resize(std::min(answer.Frame.size(), SIM_TRUNCATED_SIZE));
    if (hits.FNoise)
        answer.Noise.assign(std::begin(SIM_NOISE), std::end(SIM_NOISE));
    answer.SendAt = TSimClock::now() + std::chrono::milliseconds(hits.FDelayMs);
    answer.Detached = hits.FDetached;
    if (hits.FTwice)
        answer.RepeatAt = answer.SendAt + std::chrono::milliseconds(hits.FRepeatMs);
    answer.Baud = FBaud;
    return answer;
}

void TSimDevice::Notify(const std::vector<TSimRequest> &done) {
    if (done.empty())
        return;
    FRequestArrived.notify_all();
    std::function<void(const TSimRequest &)> handler;
    {
        std::lock_guard lock(FMutex);
        handler = FOnRequest;
    }
    if (handler)
        for (const TSimRequest &request : done)
            handler(request);
}

void TSimDevice::AddFault(const TSimFault &fault) {
    std::lock_guard lock(FMutex);
    FRules.push_back(TRule{fault});
}

std::vector<int> TSimDevice::FaultHits() const {
    std::lock_guard lock(FMutex);
    std::vector<int> hits;
    for (const TRule &rule : FRules)
        hits.push_back(rule.FHits);
    return hits;
}

void TSimDevice::ClearFaults() {
    std::lock_guard lock(FMutex);
    FRules.clear();
}

void TSimDevice::SetOptions(const TSimOptions &options) {
    std::lock_guard lock(FMutex);
    FOptions = options;
}

TSimOptions TSimDevice::Options() const {
    std::lock_guard lock(FMutex);
    return FOptions;
}

void TSimDevice::SetOnRequest(std::function<void(const TSimRequest &)> handler) {
    std::lock_guard lock(FMutex);
    FOnRequest = std::move(handler);
}

std::vector<std::uint8_t> TSimDevice::ProgramMemory() const {
    std::lock_guard lock(FMutex);
    return FProgram;
}

std::vector<std::uint8_t> TSimDevice::DataArea() const {
    std::lock_guard lock(FMutex);
    return FData;
}

std::vector<TSimRequest> TSimDevice::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

bool TSimDevice::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FMutex);
    return FRequestArrived.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
}

std::int32_t TSimDevice::Baud() const {
    std::lock_guard lock(FMutex);
    return FBaud;
}

int TSimDevice::IspMode() const {
    std::lock_guard lock(FMutex);
    return FIspMode;
}

bool TSimDevice::ProgramEnded() const {
    std::lock_guard lock(FMutex);
    return FProgramEnded;
}

bool TSimDevice::Unplugged() const {
    std::lock_guard lock(FMutex);
    return FUnplugged;
}

void TSimDevice::Reset() {
    std::lock_guard lock(FMutex);
    FRx.clear();
    FProgram.clear();
    FData.clear();
    FRequests.clear();
    for (TRule &rule : FRules) {
        rule.FSeen = 0;
        rule.FHits = 0;
    }
    FBaud = LINK_OPEN_BAUD;
    FIspMode = SIM_ISP_NONE;
    FProgramEnded = false;
    FUnplugged = false;
    FPrevCommand = 0;
    FPrevAddress = 0;
}

void TSimDevice::SetPrevious(std::uint16_t command, std::uint32_t address) {
    std::lock_guard lock(FMutex);
    FPrevCommand = command;
    FPrevAddress = address;
}

} // namespace qx715::sim
