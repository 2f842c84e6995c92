// The rules the port lists share on every system.
#include "link/transport/SerialPorts.h"

#include <cctype>

namespace qx715 {

// Shortens a device path for display, recognises COM names, and orders port names so that digit
// runs compare by value. The functions keep no state and do not call each other.
std::string PortDisplayName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // A path ending in a slash would leave an empty name, so it is returned whole.
    if (slash == std::string_view::npos || slash + 1 == path.size())
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

// Looks at the first three bytes in any letter case: "com7" passes, and so does "COM" alone.
bool IsComName(std::string_view data) {
    if (data.size() < 3)
        return false;
    return std::toupper(static_cast<unsigned char>(data[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(data[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(data[2])) == 'M';
}

bool PortNameLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The cast matters: a negative char passed to isdigit is undefined behaviour.
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Same value with leading zeros compares by length: "01" after "1".
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // One digit is always kept, so "000" becomes "0".
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and no run can overflow: "COM2" sorts before "COM10" because 1 digit is fewer than
            // 2.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            if (ei - i != ej - j)
                return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One name is used up here: the shorter sorts first, and equal names give false, as std::sort
    // requires.
    return a.size() - i < b.size() - j;
}

} // namespace qx715
