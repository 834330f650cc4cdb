// The contact sheet of the game's pictures (a tool for whoever draws them).
#pragma once
#include <string>

#include "game/game.h"

namespace mw {
// Writes contact-sheet.png (1x), contact-sheet-4x.png and title.png into `dir`; needs the sheets
// made by the load event. Fails with plat::Error.
void WriteContactSheet(Game& g, const std::string& dir);
}  // namespace mw
