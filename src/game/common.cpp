// The common end of the game's error handlers, the map module's message boxes, and the program
// folder's file names.
#include <string>

#include "game/common.h"

namespace mw {

void FailAndClose(Game& g, const std::string& text, const std::string& title) {
  g.plat.endStatus = 1;  // also when a close from outside comes while the box shows
  g.plat.NoteEnd("Ended by an error: " + (title.empty() ? std::string(plat::kProgramTitle) : title));
  g.plat.MessageBox(text, title, plat::BoxIcon::None);
  g.plat.Close();
}

void ReaderBox(Game& g, const std::string& head, const plat::Error& e, plat::BoxIcon icon) {
  g.plat.MessageBox(head + "\r\n" + e.description, "", icon);
}

std::string AppFile(const Game& g, const std::string& backslashName) {
  std::string name = backslashName;
  for (char& c : name)
    if (c == '\\') c = '/';
  return g.plat.AppPath() + name;
}

}  // namespace mw
