// The trace's text encoding: GBK (code page 936), the encoding of its own Chinese words.
#pragma once

#include <string>

namespace qx715 {

// A name (a port's) as the trace writes it: in GBK, like every other text of the trace. A
// character that GBK cannot hold is written as "<U+XXXX>", a byte that is no UTF-8 as "<XX>".
std::string TraceName(const std::string &utf8);

// A trace text (GBK) in UTF-8, for showing it; a byte that is no GBK shows as "<XX>".
std::string TraceTextAsUtf8(const std::string &gbk);

} // namespace qx715
