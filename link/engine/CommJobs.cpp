// The jobs: the program update, the download of listed files and the device probe.
#include "link/engine/CommThread.h"

#include "link/protocol/IntText.h"

#include <cstring>
#include <filesystem>

namespace qx715 {

namespace {

// A download entry is passed over when captioned "-" or when its file does not exist.
bool PassedOver(const std::string &caption, const std::string &path) {
    std::error_code ec;
    return caption == "-" || !std::filesystem::exists(std::filesystem::u8path(path), ec);
}

} // namespace

void TCommThread::ReserveTrace(std::int64_t size) {
    if (!FTraceOn || size <= 0)
        return;
    // A block's request and its dump, and an answer that comes in one piece.
    constexpr std::size_t PER_BLOCK = 37 + 17 * 81 + 48 + 81;
    std::lock_guard<std::mutex> lock(FTraceLock);
    FTrace.Reserve(FTrace.Text().size() + static_cast<std::size_t>(size / 256 + 1) * PER_BLOCK);
}

void TCommThread::JobUpdateProgram() {
    ReserveTrace(FData.Size());
    OpenLink(FPortName, FBaudRate);
    StartProgramIsp();
    std::uint8_t block[RX_BUFFER_SIZE];
    FData.SetPosition(0);
    while (FData.Position() < FData.Size()) {
        const auto address = static_cast<std::uint32_t>(FData.Position());
        // A short last block goes out filled up with 0xFF.
        std::memset(block, 0xFF, BLOCK_SIZE);
        FData.Read(block, BLOCK_SIZE);
        Transact(CMD_WRITE_PROGRAM, address, block, sizeof block, BLOCK_SIZE, 3,
                 FTimings.ResponseWaitMs);
        Report("", static_cast<std::int32_t>(FData.Position()),
               static_cast<std::int32_t>(FData.Size()), false);
    }
    Transact(CMD_ISP_CONTROL, ISP_END_PROGRAM, block, sizeof block, 0, 1, FTimings.ResponseWaitMs);
}

void TCommThread::JobDownloadFiles() {
    // A listed file that can never be sent is refused before anything goes out.
    for (std::size_t i = 0; i < FFileNames.size(); ++i) {
        if (PassedOver(FCaptions.at(i), FFileNames[i]))
            continue;
        try {
            TMemoryStream::CheckLoadable(FFileNames[i]);
        } catch (const EFileError &) {
            FErrorCode = ERR_NONE;
            throw;
        }
    }
    OpenLink(FPortName, FBaudRate);
    StartDataIsp();
    std::uint8_t block[RX_BUFFER_SIZE];
    for (std::size_t i = 0; i < FFileNames.size(); ++i) {
        const std::string &caption = FCaptions.at(i);
        if (PassedOver(caption, FFileNames[i]))
            continue;
        const auto command = static_cast<std::uint16_t>(StrToInt(FCommands.at(i)));
        const auto base = static_cast<std::uint32_t>(StrToInt(FBases.at(i)));
        FData.LoadFromFile(FFileNames[i]);
        ReserveTrace(FData.Size());
        Report("DOWNLOAD " + caption, 0, 0, true);
        FData.SetPosition(0);
        while (FData.Position() < FData.Size()) {
            const std::uint32_t address = base + static_cast<std::uint32_t>(FData.Position());
            const std::size_t count = FData.Read(block, BLOCK_SIZE);
            Transact(command, address, block, sizeof block, count, 3, FTimings.ResponseWaitMs);
            Report("", static_cast<std::int32_t>(FData.Position()),
                   static_cast<std::int32_t>(FData.Size()), false);
        }
        FNotify.JobEvent(TJobFileSent{FFileNames[i], caption, FData.Size()});
    }
    ChangeBaudRate(FLinkBaud);
}

void TCommThread::JobProbeDevice() {
    // At the opening rate the link makes no rate change: the instrument is left as it was.
    OpenLink(FPortName, FLinkBaud);
}

} // namespace qx715
