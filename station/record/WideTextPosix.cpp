// UTF-8 and UTF-16 through iconv.
#include "station/record/WideText.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include <iconv.h>

namespace qx715 {

namespace {

// Converts in, putting replacement (in the target encoding) for each input unit of
// unitSize bytes that does not convert. Each direction's converter is opened once and kept:
// closing it would unload its module while another thread (a job's trace) loads one.
std::string Converted(const char *to, const char *from, const std::string &in,
                      const std::string &replacement, std::size_t unitSize) {
    // Never freed, for a sender thread that may outlive the program's end (a server that hangs).
    static auto &lock = *new std::mutex;
    static auto &converters = *new std::map<std::pair<std::string, std::string>, iconv_t>;
    const std::lock_guard guard(lock);
    iconv_t &cd = converters.try_emplace({to, from}, reinterpret_cast<iconv_t>(-1)).first->second;
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh start: no state from before
    std::string out;
    std::string input = in;
    char *inAt = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char *outAt = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outAt - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (cut short at the end): one unit replaced, and on.
        const std::size_t skip = inLeft < unitSize ? inLeft : unitSize;
        inAt += skip;
        inLeft -= skip;
        out += replacement;
    }
    return out;
}

} // namespace

std::u16string Utf16Of(const std::string &utf8) {
    const std::string bytes = Converted("UTF-16LE", "UTF-8", utf8, std::string("\xFD\xFF", 2), 1);
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

std::string Utf8Of(const std::u16string &utf16) {
    std::string bytes;
    for (char16_t c : utf16) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Converted("UTF-8", "UTF-16LE", bytes, "\xEF\xBF\xBD", 2);
}

} // namespace qx715
