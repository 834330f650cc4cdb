// The desktop's text font: the glyph atlas rendered with SDL_ttf at build time (make_font_atlas),
// compiled in as the browser's is, so that the game does not load SDL_ttf and FreeType; and SDL's
// own expansion of RGB565.
#include <SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"

extern const unsigned char kGlyphAtlas[];
extern const std::size_t kGlyphAtlas_size;

namespace plat {

const GlyphAtlas& TextAtlas() { return GlyphAtlas::CompiledIn(kGlyphAtlas, kGlyphAtlas_size); }

std::vector<uint8_t> DesktopRgbOf565() {
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
  std::vector<uint8_t> rgb(all.size() * 3);
  if (SDL_ConvertPixels(65536, 1, SDL_PIXELFORMAT_RGB565, all.data(), 65536 * 2, SDL_PIXELFORMAT_RGB24, rgb.data(),
                        65536 * 3) != 0)
    Fail(std::string("SDL_ConvertPixels: ") + SDL_GetError());
  return rgb;
}

}  // namespace plat
