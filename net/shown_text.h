// Text that came from the network (a chat line, a player's or a car's name), made safe to
// show on an operator's terminal or to write into the trace: no byte of it may move the
// cursor, change the terminal's state or fake a line of its own.
#pragma once

#include <string>
#include <string_view>

// Replaces every control character with '?': C0 (ESC, BEL, backspace, line feed ...), DEL, C1
// written as UTF-8 (U+0080..U+009F), and a byte 0x80..0x9F that is no part of a UTF-8
// character, which a terminal in 8-bit mode takes as C1 (0x9B is its CSI). Other UTF-8 and
// other high bytes (a Latin-1 name) are kept.
std::string ShownText(std::string_view text);
