// Maps job outcomes to exit statuses; scripts depend on these numbers.
#include "station/rules/ExitStatus.h"

#include "link/protocol/CommTypes.h"

namespace qx715 {

int JobExitStatus(std::int32_t result, std::int32_t code) {
    if (result == JOB_RESULT_OK)
        return EXIT_OK;
    // Codes beyond the known range still map into 10..255 rather than wrapping.
    const std::int64_t magnitude = code < 0 ? -static_cast<std::int64_t>(code) : code;
    return static_cast<int>(EXIT_JOB_FAILED + (magnitude > 245 ? 245 : magnitude));
}

std::string ErrorCodeName(std::int32_t code) {
    switch (code) {
    case ERR_NONE:
        return "error";
    case ERR_CANCELLED:
        return "cancelled";
    case ERR_COMMUNICATION:
        return "communication error";
    case ERR_START_ISP:
        return "could not enter programming mode";
    case ERR_TEST_DEVICE:
        return "device test failed";
    case ERR_OPEN_PORT:
        return "port open failed";
    default:
        return "error code " + std::to_string(code);
    }
}

} // namespace qx715
