// The engine's exception family. Everything a job step raises derives from Exception and
// carries its message, which the job frame turns into the error text; a failure of the system
// underneath (a port, a file, a socket) carries its cause too, so that front-ends say it in
// their own words without reading the message. A step that fails on its own account carries
// the job's error code as well.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qx715 {

enum class TCauseKind : std::uint8_t {
    ckNone,
    ckPort,    // a serial port that would not open or set up
    ckFile,    // a file that would not be read or written
    ckNetwork, // the UDP peer or socket
    ckRate,    // an open serial port that cannot be set to the job's rate
};

// What a failure of the system underneath was, and what it concerned.
struct TFailureCause {
    TCauseKind Kind = TCauseKind::ckNone;
    std::error_code Code;  // the system's error; empty when there was none (a wrong kind of file)
    std::string Subject;   // the port's name, the file's path, the peer as host:port
    std::int32_t Rate = 0; // ckRate: the rate the port refused
};

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Exception(const std::string &message, TFailureCause cause)
        : std::runtime_error(message), FCause(std::move(cause)) {}
    // A job step's own failure: code is the error code (ERR_*) the job ends with.
    Exception(const std::string &message, std::int32_t code, TFailureCause cause = {})
        : std::runtime_error(message), FCause(std::move(cause)), FCode(code) {}
    const TFailureCause &Cause() const { return FCause; }
    // Empty when the step did not say: the job then ends with the code of the step it came from.
    std::optional<std::int32_t> Code() const { return FCode; }

private:
    TFailureCause FCause;
    std::optional<std::int32_t> FCode;
};

class ECommunicationException : public Exception {
public:
    using Exception::Exception;
};

class EUserCancelException : public Exception {
public:
    using Exception::Exception;
};

class ESetBaudRateException : public Exception {
public:
    using Exception::Exception;
};

// A port that cannot be opened; raised by the serial layer.
class ECommOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be loaded.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qx715
