// Text on a device context in the browser build: drawn from the glyph atlas that the desktop build
// renders with SDL_ttf (compiled in), with SDL_ttf's layout and shading, so that every text is the
// same pixels as on the desktop. Browser build only.
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/draw_internal.h"
#include "platform/errors.h"
#include "platform/glyph_atlas.h"
#include "platform/surface.h"

extern const unsigned char kGlyphAtlas[];
extern const std::size_t kGlyphAtlas_size;

namespace plat {

namespace {

// The atlas, read on first use and kept for the whole run.
const GlyphAtlas& Atlas() {
  static const GlyphAtlas atlas = [] {
    GlyphAtlas a;
    std::string error;
    if (!GlyphAtlas::Parse(kGlyphAtlas, kGlyphAtlas_size, a, error)) Fail("TextOut: the font's atlas: " + error);
    return a;
  }();
  return atlas;
}

}  // namespace

void TextOut(DeviceContext& dc, int x, int y, const std::string& text) {
  Surface& s = internal::HeldSurface(dc, "TextOut");
  const GlyphAtlas& a = Atlas();
  int width = 0;
  const std::vector<uint8_t> line = a.Line(text, width);
  if (width == 0) return;
  const std::array<uint16_t, 256> palette = ShadedPalette(dc.textColor, dc.bkColor);
  // Only the part inside the surface is drawn.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + width, s.width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + a.height, s.height));
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row) {
    const uint8_t* from = line.data() + static_cast<size_t>(row - y) * width + (x0 - x);
    uint16_t* to = s.pixels.data() + static_cast<size_t>(row) * s.width + x0;
    for (int i = 0; i < x1 - x0; ++i) to[i] = palette[from[i]];
  }
  s.changed = true;
}

void TextExtent(const std::string& text, int& width, int& height) {
  const GlyphAtlas& a = Atlas();
  height = a.height;
  width = a.Width(text);
}

}  // namespace plat
