// The browser's text font: the glyph atlas that the desktop build renders with SDL_ttf, compiled
// in. Browser build only.
#include <cstddef>

#include "runtime/glyph_atlas.h"

extern const unsigned char kGlyphAtlas[];
extern const std::size_t kGlyphAtlas_size;

namespace plat {

const GlyphAtlas& TextAtlas() { return GlyphAtlas::CompiledIn(kGlyphAtlas, kGlyphAtlas_size); }

}  // namespace plat
