// The trace's timestamp, made for every request and every received chunk.
#include "link/trace/TraceTimestamp.h"

#include "link/trace/LocalTime.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace qx715 {

namespace {

void PutTwo(char *at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

} // namespace

std::string TraceTimestamp() {
    return TraceTimestampAt(std::chrono::system_clock::now());
}

std::string TraceTimestampAt(std::chrono::system_clock::time_point now) {
    std::string text(TRACE_TIMESTAMP_SIZE, ' ');
    PutTraceTimestampAt(text.data(), now);
    return text;
}

void PutTraceTimestampAt(char *out, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Every request and every received chunk is stamped: the local time of a second is worked
    // out once, and the text is put together by hand, not by snprintf.
    thread_local std::time_t cachedSecs = -1;
    thread_local char text[] = " yy-mm-dd hh:nn:ss zzz ";
    if (secs != cachedSecs) {
        std::tm local{};
        PlatformLocalTime(secs, local);
        PutTwo(text + 1, local.tm_year % 100);
        PutTwo(text + 4, local.tm_mon + 1);
        PutTwo(text + 7, local.tm_mday);
        PutTwo(text + 10, local.tm_hour);
        PutTwo(text + 13, local.tm_min);
        PutTwo(text + 16, local.tm_sec);
        cachedSecs = secs;
    }
    text[19] = static_cast<char>('0' + ms / 100);
    PutTwo(text + 20, ms);
    static_assert(sizeof text - 1 == TRACE_TIMESTAMP_SIZE);
    std::memcpy(out, text, TRACE_TIMESTAMP_SIZE);
}

} // namespace qx715
