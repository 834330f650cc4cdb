// Builds the glyph atlas of the embedded font through SDL_ttf, one rendering per Latin-1 code, for
// the build's tool (make_font_atlas renders it at build time; every program draws its text from that
// file, compiled in) and the test that holds it to SDL_ttf's own pixels. The game never loads SDL_ttf.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"

extern const unsigned char kEmbeddedFont[];
extern const std::size_t kEmbeddedFont_size;

namespace plat {

namespace {
constexpr int kPointSize = 13;  // as the desktop's text
}

GlyphAtlas BuildGlyphAtlas() {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) Fail(std::string("TTF_Init: ") + TTF_GetError());
  SDL_RWops* rw = SDL_RWFromConstMem(kEmbeddedFont, static_cast<int>(kEmbeddedFont_size));
  TTF_Font* font = rw == nullptr ? nullptr : TTF_OpenFontRW(rw, 1, kPointSize);
  if (font == nullptr) Fail(std::string("TTF_OpenFont: ") + TTF_GetError());
  GlyphAtlas atlas;
  atlas.height = TTF_FontHeight(font);
  atlas.ascent = TTF_FontAscent(font);
  const SDL_Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
  for (int c = 1; c < 256; ++c) {
    GlyphAtlas::Glyph& g = atlas.glyphs[static_cast<size_t>(c)];
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics(font, static_cast<Uint16>(c), &minx, &maxx, &miny, &maxy, &advance) != 0) continue;
    // The single glyph's line starts at the cell's left edge or the pen, whichever is further left.
    g.minx = static_cast<int16_t>(std::min(minx, 0));
    // The advance inside a line, which is not always the glyph's own (the soft hyphen takes none):
    // measured against a glyph that follows it, the control box (its cell is its advance).
    const char pair[3] = {static_cast<char>(c), 1, 0};
    int withNext = 0, next = 0;
    if (TTF_SizeText(font, pair, &withNext, nullptr) != 0 || TTF_SizeText(font, "\x01", &next, nullptr) != 0)
      Fail(std::string("TTF_SizeText: ") + TTF_GetError());
    g.advance = static_cast<int16_t>(withNext - next + g.minx);
    (void)advance;
    g.offset = static_cast<uint32_t>(atlas.coverage.size());
    const char text[2] = {static_cast<char>(c), 0};
    SDL_Surface* s = TTF_RenderText_Shaded(font, text, white, black);
    if (s == nullptr) continue;  // a glyph of no width (the soft hyphen): nothing to draw
    g.width = static_cast<uint16_t>(s->w);
    SDL_LockSurface(s);
    for (int y = 0; y < atlas.height; ++y)
      for (int x = 0; x < s->w; ++x)
        atlas.coverage.push_back(y < s->h ? static_cast<const Uint8*>(s->pixels)[y * s->pitch + x] : 0);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
  }
  TTF_CloseFont(font);
  return atlas;
}

}  // namespace plat
