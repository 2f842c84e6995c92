// UTF-8 to UTF-16 and back, for the wide ODBC calls: the same on every platform, so a Chinese
// name arrives whole from a PC whose code page is GBK.
#pragma once

#include <string>

namespace qx715 {

// A byte that is no UTF-8 (a port name on Linux need not be) becomes U+FFFD.
std::u16string Utf16Of(const std::string &utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8Of(const std::u16string &utf16);

} // namespace qx715
