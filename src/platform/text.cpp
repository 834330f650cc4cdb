// Text on a device context: the embedded DejaVu Sans Bold at 13 points through SDL_ttf, rendered
// antialiased between the text and background colours, reduced to RGB565 and cached by string.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/draw_internal.h"
#include "platform/errors.h"
#include "platform/surface.h"

extern const unsigned char kEmbeddedFont[];
extern const std::size_t kEmbeddedFont_size;

namespace plat {
namespace {

constexpr int kPointSize = 13;
constexpr size_t kCacheSize = 64;  // the stat box alone draws three strings a frame

// A string rendered once, in RGB565, ready to copy.
struct Rendered {
  std::string text;
  uint16_t fg = 0, bg = 0;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint64_t lastUse = 0;
};

// The font and the cache of rendered strings: opened on first use, kept for the whole run.
struct TextRenderer {
  TTF_Font* font = nullptr;
  std::vector<Rendered> cache;
  uint64_t clock = 0;

  ~TextRenderer() {
    if (font != nullptr && TTF_WasInit() > 0) TTF_CloseFont(font);  // not after someone's TTF_Quit
  }

  TTF_Font* Font() {
    if (font != nullptr) return font;
    if (TTF_WasInit() == 0 && TTF_Init() != 0) Fail(std::string("TTF_Init: ") + TTF_GetError());
    SDL_RWops* rw = SDL_RWFromConstMem(kEmbeddedFont, static_cast<int>(kEmbeddedFont_size));
    font = rw == nullptr ? nullptr : TTF_OpenFontRW(rw, 1, kPointSize);
    if (font == nullptr) Fail(std::string("TTF_OpenFont: the embedded font cannot be opened: ") + TTF_GetError());
    return font;
  }

  // The cached rendering of `text` in these colours, made now if it is not there.
  const Rendered& Get(const std::string& text, uint32_t fgRef, uint32_t bgRef) {
    const uint16_t fg = ToPixel(fgRef), bg = ToPixel(bgRef);
    ++clock;
    for (Rendered& r : cache)
      if (r.fg == fg && r.bg == bg && r.text == text) {
        r.lastUse = clock;
        return r;
      }
    Rendered made = Render(text, fgRef, bgRef);
    made.fg = fg;
    made.bg = bg;
    made.lastUse = clock;
    if (cache.size() < kCacheSize) {
      cache.push_back(std::move(made));
      return cache.back();
    }
    auto oldest = std::min_element(cache.begin(), cache.end(),
                                   [](const Rendered& a, const Rendered& b) { return a.lastUse < b.lastUse; });
    *oldest = std::move(made);
    return *oldest;
  }

  Rendered Render(const std::string& text, uint32_t fgRef, uint32_t bgRef) {
    Rendered out;
    out.text = text;
    out.height = TTF_FontHeight(Font());
    if (text.empty()) return out;
    const SDL_Color fg{static_cast<Uint8>(fgRef), static_cast<Uint8>(fgRef >> 8), static_cast<Uint8>(fgRef >> 16), 255};
    const SDL_Color bg{static_cast<Uint8>(bgRef), static_cast<Uint8>(bgRef >> 8), static_cast<Uint8>(bgRef >> 16), 255};
    SDL_Surface* s = TTF_RenderText_Shaded(Font(), text.c_str(), fg, bg);
    if (s == nullptr) Fail(std::string("TextOut: the text cannot be rendered: ") + TTF_GetError());
    // An 8-bit picture: each palette entry is a blend of the two colours; reduce each once.
    uint16_t palette[256] = {};
    const SDL_Palette* p = s->format->palette;
    for (int i = 0; p != nullptr && i < p->ncolors && i < 256; ++i) {
      const SDL_Color c = p->colors[i];
      palette[i] = ToPixel(c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16));
    }
    out.width = s->w;
    out.height = s->h;
    out.pixels.resize(static_cast<size_t>(s->w) * s->h);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
      const Uint8* row = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
      for (int x = 0; x < s->w; ++x) out.pixels[static_cast<size_t>(y) * s->w + x] = palette[row[x]];
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return out;
  }
};

TextRenderer& Text() {
  static TextRenderer renderer;
  return renderer;
}

}  // namespace

void TextOut(DeviceContext& dc, int x, int y, const std::string& text) {
  Surface& s = internal::HeldSurface(dc, "TextOut");
  const Rendered& r = Text().Get(text, dc.textColor, dc.bkColor);
  // Only the part inside the surface is drawn.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + r.width, s.width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + r.height, s.height));
  if (x0 >= x1 || y0 >= y1 || r.pixels.empty()) return;
  for (int row = y0; row < y1; ++row) {
    const uint16_t* from = r.pixels.data() + static_cast<size_t>(row - y) * r.width + (x0 - x);
    std::copy(from, from + (x1 - x0), s.pixels.data() + static_cast<size_t>(row) * s.width + x0);
  }
  s.MarkChanged(y0, y1);
}

void TextExtent(const std::string& text, int& width, int& height) {
  TTF_Font* font = Text().Font();
  height = TTF_FontHeight(font);
  width = 0;
  if (!text.empty() && TTF_SizeText(font, text.c_str(), &width, nullptr) != 0)
    Fail(std::string("TextExtent: the text cannot be measured: ") + TTF_GetError());
}

}  // namespace plat
