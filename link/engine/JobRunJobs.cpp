// The jobs: the program update, the download of listed files and the device probe.
#include "link/engine/JobRun.h"

#include "link/protocol/IntText.h"

#include <cstring>
#include <filesystem>

namespace qx715 {

namespace {

// A download entry is passed over when captioned "-" or when its file does not exist; held
// bytes are sent whatever became of their file.
bool PassedOver(const TDownloadEntry &entry) {
    std::error_code ec;
    return entry.Caption == "-" ||
           (!entry.Held && !std::filesystem::exists(std::filesystem::u8path(entry.FileName), ec));
}

} // namespace

void TJobRun::ReserveTrace(std::int64_t size) {
    if (!FTraceOn || size <= 0)
        return;
    // A block's request and its dump, and an answer that comes in one piece.
    constexpr std::size_t PER_BLOCK = 37 + 17 * 81 + 48 + 81;
    FTrace.Reserve(FTrace.Text().size() + static_cast<std::size_t>(size / 256 + 1) * PER_BLOCK);
}

void TJobRun::JobUpdateProgram() {
    ReserveTrace(FData.Size());
    OpenLink(FSettings.PortName, FSettings.BaudRate);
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

void TJobRun::JobDownloadFiles() {
    // A listed file that can never be sent is refused before anything goes out.
    for (const TDownloadEntry &entry : FEntries) {
        if (PassedOver(entry) || entry.Held)
            continue;
        try {
            TMemoryStream::CheckLoadable(entry.FileName);
        } catch (const EFileError &e) {
            // Nothing has been sent: no code of the link's, not even an earlier job's.
            throw EFileError(e.what(), ERR_NONE, e.Cause());
        }
    }
    OpenLink(FSettings.PortName, FSettings.BaudRate);
    StartDataIsp();
    std::uint8_t block[RX_BUFFER_SIZE];
    for (const TDownloadEntry &entry : FEntries) {
        const std::string &caption = entry.Caption;
        if (PassedOver(entry))
            continue;
        const auto command = static_cast<std::uint16_t>(StrToInt(entry.Command));
        const auto base = static_cast<std::uint32_t>(StrToInt(entry.Base));
        if (entry.Held)
            FData.Assign(entry.Bytes);
        else
            FData.LoadFromFile(entry.FileName);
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
        FNotify.JobEvent(TJobFileSent{entry.FileName, caption, FData.Size()});
    }
    ChangeBaudRate(FLinkBaud);
}

void TJobRun::JobProbeDevice() {
    // At the opening rate the link makes no rate change: the instrument is left as it was.
    OpenLink(FSettings.PortName, FLinkBaud);
}

} // namespace qx715
