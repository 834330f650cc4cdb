// The browser's text font: the glyph atlas that the desktop build renders with SDL_ttf, compiled
// in. Browser build only.
#include <cstddef>
#include <string>

#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"

extern const unsigned char kGlyphAtlas[];
extern const std::size_t kGlyphAtlas_size;

namespace plat {

const GlyphAtlas& TextAtlas() {
  static const GlyphAtlas atlas = [] {
    GlyphAtlas a;
    std::string error;
    if (!GlyphAtlas::Parse(kGlyphAtlas, kGlyphAtlas_size, a, error)) Fail("TextOut: the font's atlas: " + error);
    return a;
  }();
  return atlas;
}

}  // namespace plat
