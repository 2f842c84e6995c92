// The engine's exception family. Everything a job step raises derives from Exception and
// carries only its message; the job frame turns the message into the error text.
#pragma once

#include <stdexcept>
#include <string>

namespace qx715 {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
