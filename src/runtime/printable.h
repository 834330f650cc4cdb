// Text from a file (a name it holds, a line of it) as it may be shown on a terminal: control
// characters, and bytes that are not UTF-8, written as escapes, so that no file can move the
// cursor, set the window's title or clear the screen through the game's messages.
#pragma once
#include <string>

namespace plat {

// `text` with each control character (C0, DEL, C1) and each byte that is not part of a UTF-8
// character written as an escape: \t, \n, \r, else \xHH for each byte. Every other character,
// UTF-8 letters included, is kept as it is, so a text without them comes back unchanged.
std::string Printable(const std::string& text);

}  // namespace plat
