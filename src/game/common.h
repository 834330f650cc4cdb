// What every part of the game uses besides the state: the common end of the error handlers, the
// map module's message boxes and the program folder's file names.
#pragma once
#include <string>

#include "game/game.h"

namespace mw {

// An error handler's end: the box with `text` and `title`, then the close (reason 1). The program
// then ends with status 1.
[[noreturn]] void FailAndClose(Game& g, const std::string& text, const std::string& title);
// The box of a map-module reader ("MMap.OpenMap Error" and so on): text, CR LF, the description.
void ReaderBox(Game& g, const std::string& head, const plat::Error& e, plat::BoxIcon icon);
// The program folder joined with a name given as "\Name" or "\Dir\Name".
std::string AppFile(const Game& g, const std::string& backslashName);

}  // namespace mw
