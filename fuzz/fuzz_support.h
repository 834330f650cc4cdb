// Shared by the fuzz targets: a scratch folder per process, each input written there as a file,
// and one headless game per process whose boxes are recorded quietly and dropped per input.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace fuzz {

// A headless window whose recorded boxes can be dropped between inputs.
class Platform : public plat::HeadlessPlatform {
 public:
  void ClearBoxes() { boxes_.clear(); }
};

// The process's scratch folder, made on first use and removed at exit.
inline const std::string& Scratch() {
  static const std::string* dir = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("mw_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    auto* kept = new std::string(p.string());  // outlives the exit handler below
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return kept;
  }();
  return *dir;
}

// Writes `size` bytes to `name` in the scratch folder; returns the file's path.
inline std::string WriteFile(const std::string& name, const void* data, size_t size) {
  const std::string path = Scratch() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size)) std::abort();
  std::fclose(f);
  return path;
}

// Stops the run with a message when a property of the reader's result does not hold; the fuzzer
// keeps the input that broke it.
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

// The one game of the process: every surface made, the player set up, the program folder the
// scratch folder. Lives until exit; each target resets what its reader writes.
struct Game {
  Platform plat;
  mw::Game g{plat};
  plat::ImageList startTiles;  // the floor tile list as the load event leaves it

  Game() {
    plat.printBoxes = false;
    plat.SetAppPath(Scratch());
    plat.FixSeed(1);
    plat.Randomize();
    mw::LoadImageLists(g);
    mw::DisplayStart(g);
    mw::InitPlayer(g);
    startTiles = g.imlFloorTiles;
    // The font is opened on first use and kept: open it now, so that no input seems to leak it.
    int w = 0, h = 0;
    plat::TextExtent("Life", w, h);
  }

  // Runs f, taking the close that an error handler ends with; true when the window closed.
  template <typename F>
  bool Closes(F&& f) {
    try {
      f();
    } catch (const plat::ProgramEnded&) {
      return true;
    }
    return false;
  }
};

}  // namespace fuzz
