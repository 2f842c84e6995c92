// Text from outside (adapter and port names, the system's and the engine's messages) made safe
// to print for a person, and measured in the columns a terminal gives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx715 {

// The text with every control character and other non-printing code point written out: a byte
// below 0x20, DEL and a byte that is no UTF-8 as "\xNN", a C1 control, a direction override,
// a zero-width or other format character as "\u{XXXX}". Printable text stays as it is.
std::string Printable(std::string_view text);

// The length of the UTF-8 sequence at text[at]; 0 for a byte that starts none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Columns a printable UTF-8 text takes on a terminal: 2 for wide (East Asian) characters, 0 for
// combining marks, 1 for the rest.
std::size_t DisplayWidth(std::string_view text);

// The text padded with spaces to width columns, or when wider, its end after a '~' (the end
// of a by-id name, the serial number and interface, tells adapters apart). Never splits a
// character; a wide one that does not fit leaves a space.
std::string FitKeepingEnd(std::string_view text, std::size_t width);
// The text's start that fits within width columns, never splitting a character.
std::string CutToWidth(std::string_view text, std::size_t width);
// The text padded with spaces to width columns (as it is when wider).
std::string PadToWidth(std::string_view text, std::size_t width);

} // namespace qx715
