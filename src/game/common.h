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
// One line on standard error for a file the game could not load: the full path tried and the
// cause. When the data folder itself looks wrong (missing, or without the map), a second line
// says where the files were looked for and that --data-dir names another folder (once a run). Boxes are
// shown by the caller as before.
void ReportLoadFailure(Game& g, const std::string& path, const std::string& cause);
// The program folder joined with a name given as "\Name" or "\Dir\Name".
std::string AppFile(const Game& g, const std::string& backslashName);

}  // namespace mw
