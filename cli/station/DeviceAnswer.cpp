// The device test's answer, decoded from the head of a job's trace.
#include "DeviceAnswer.h"

#include "CommTypes.h"
#include "TraceDecode.h"

#include <filesystem>
#include <fstream>

namespace qx715::cli {

std::vector<std::uint8_t> DeviceAnswerFromTrace(const std::string &path) {
    // The device test is the first exchange of every job.
    constexpr std::size_t HEAD = 16 * 1024;
    constexpr std::size_t TAG = 4;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::string head(HEAD, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    for (const TTraceFrame &frame : DecodeTrace(SplitTraceLines(head)).Frames) {
        if (frame.Kind != TTraceKind::tkReceived || frame.Command != CMD_TEST_DEVICE ||
            !frame.HeaderOk || !frame.PayloadOk)
            continue;
        const std::size_t end = FRAME_HEADER_SIZE + frame.Length;
        if (frame.Length < TAG || frame.Bytes.size() < end)
            continue;
        return {frame.Bytes.begin() + FRAME_HEADER_SIZE + TAG, frame.Bytes.begin() + end};
    }
    return {};
}

} // namespace qx715::cli
