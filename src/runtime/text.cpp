// Text on a device context, the same on every backend: the embedded DejaVu Sans Bold at 13 points
// from its glyph atlas (TextAtlas), laid out and shaded between the text and background colours by
// SDL_ttf's rules, reduced to RGB565 and cached by string.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/draw_internal.h"
#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"
#include "runtime/surface.h"

namespace plat {
namespace {

constexpr size_t kCacheSize = 64;  // the stat box alone draws three strings a frame

// A string drawn once, in RGB565, ready to copy.
struct Rendered {
  std::string text;
  uint16_t fg = 0, bg = 0;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint64_t lastUse = 0;
};

// The cache of drawn strings, kept for the whole run.
struct TextCache {
  std::vector<Rendered> cache;
  uint64_t clock = 0;

  // The cached drawing of `text` in these colours, made now if it is not there.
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

  static Rendered Render(const std::string& text, uint32_t fgRef, uint32_t bgRef) {
    const GlyphAtlas& atlas = TextAtlas();
    Rendered out;
    out.text = text;
    out.height = atlas.height;
    const std::vector<uint8_t> line = atlas.Line(text, out.width);
    if (out.width == 0) return out;
    const std::array<uint16_t, 256> palette = ShadedPalette(fgRef, bgRef);
    out.pixels.resize(line.size());
    for (size_t i = 0; i < line.size(); ++i) out.pixels[i] = palette[line[i]];
    return out;
  }
};

TextCache& Cache() {
  static TextCache cache;
  return cache;
}

}  // namespace

void TextOut(DeviceContext& dc, int x, int y, const std::string& text) {
  Surface& s = internal::HeldSurface(dc, "TextOut");
  const Rendered& r = Cache().Get(text, dc.textColor, dc.bkColor);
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
  const GlyphAtlas& atlas = TextAtlas();
  height = atlas.height;
  width = atlas.Width(text);
}

}  // namespace plat
