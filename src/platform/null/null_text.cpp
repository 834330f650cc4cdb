// The text font of the backend without devices: the glyph atlas that the desktop renders with
// SDL_ttf, made at build time (tools/make_font_atlas) and compiled in, as the browser's is.
#include <cstddef>

#include "platform/backend.h"
#include "runtime/glyph_atlas.h"

extern const unsigned char kGlyphAtlas[];
extern const std::size_t kGlyphAtlas_size;

namespace plat {

const GlyphAtlas& TextAtlas() { return GlyphAtlas::CompiledIn(kGlyphAtlas, kGlyphAtlas_size); }

}  // namespace plat
