// The few calls that differ between POSIX and Windows; one implementation file for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx715 {

// De-asserts DTR and RTS on an open serial handle. Devices without modem lines (a
// pseudo-terminal) refuse the request; that is not an error.
void PlatformClearModemLines(long long nativeHandle);

// Takes the open port for this process alone. False when another program holds it.
// (Windows opens serial ports exclusively already.)
bool PlatformLockPort(long long nativeHandle);
// Gives the port up again before it is closed.
void PlatformReleasePort(long long nativeHandle);

// Writes what an open, non-blocking serial handle takes at once, and returns the count: 0
// when it takes nothing now, on an error, or where the platform has no such write (Windows).
// The caller queues the rest.
std::size_t PlatformWriteNow(long long nativeHandle, const std::uint8_t *bytes, std::size_t length);

// Asks the port to hand over received bytes at once: the driver's low-latency mode where it
// allows it, and a USB adapter's latency timer (sysfsRoot/class/tty/<name>/...) set to 1 ms
// where there is one. Empty when done or when there is nothing to lower (a pseudo-terminal);
// otherwise one warning saying what stays slow and how to fix it. A refusal is no error.
std::string PlatformLowLatency(long long nativeHandle, const std::string &portName,
                               const std::string &sysfsRoot = "/sys");

} // namespace qx715
