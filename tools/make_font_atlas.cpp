// make_font_atlas OUT: writes the glyph atlas of the game's font (every Latin-1 glyph as SDL_ttf
// renders it) for the browser build, which has no SDL_ttf.
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_font_atlas OUT\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = plat::BuildGlyphAtlas().Serialize();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_font_atlas: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const plat::Error& e) {
    std::fprintf(stderr, "make_font_atlas: %s\n", e.description.c_str());
    return 1;
  }
  return 0;
}
