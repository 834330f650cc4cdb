// The common end of the game's error handlers, the map module's message boxes, and the program
// folder's file names.
#include "game/common.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/paths.h"
#include "runtime/printable.h"

namespace mw {

// The end is noted before the box, so the reason is on record while the box waits. An empty title
// is replaced by the program's title in the note only; the box gets it as it is.
void FailAndClose(Game& g, const std::string& text, const std::string& title) {
  g.plat.endStatus = 1;  // also when a close from outside comes while the box shows
  g.plat.NoteEnd("Ended by an error: " + (title.empty() ? std::string(plat::kProgramTitle) : title));
  g.plat.MessageBox(text, title, plat::BoxIcon::None);
  g.plat.Close();
}

// Unlike FailAndClose this returns, and the caller decides how to go on.
void ReaderBox(Game& g, const std::string& head, const plat::Error& e, plat::BoxIcon icon) {
  g.plat.MessageBox(head + "\r\n" + e.description, "", icon);
}

void ReportLoadFailure(Game& g, const std::string& path, const std::string& cause) {
  std::error_code ec;
  // The error_code form reports a failure in ec instead of throwing; the line then shows the path
  // as it was given.
  const std::filesystem::path full =
      plat::Representable(path) ? std::filesystem::absolute(plat::PathOf(path), ec) : std::filesystem::path();
  const std::string shown = ec || full.empty() ? path : plat::Utf8Of(full);
  std::fprintf(stderr, "mosswarden: cannot load %s: %s\n", plat::Printable(shown).c_str(),
               plat::Printable(cause).c_str());
  const std::string folder = g.plat.AppPath();
  struct stat st {};
  const bool folderThere = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // A missing folder also counts as a missing map, so either one leads to the hint.
  const bool mapThere = folderThere && ::stat((folder + "/DemoMap.map").c_str(), &st) == 0;
  if (!mapThere && !g.dataFolderHinted) {
    g.dataFolderHinted = true;
    std::fprintf(stderr, "mosswarden: the game's files are looked for in %s, %s; --data-dir DIR names another folder\n",
                 plat::Printable(folder).c_str(), folderThere ? "which holds no DemoMap.map" : "which does not exist");
  }
}

// "\Dir\Name" becomes "/Dir/Name". Its leading backslash is the only separator from the folder, so
// a name without one would run into the folder's own name.
std::string AppFile(const Game& g, const std::string& backslashName) {
  std::string name = backslashName;
  for (char& c : name)
    if (c == '\\') c = '/';
  return g.plat.AppPath() + name;
}

}  // namespace mw
