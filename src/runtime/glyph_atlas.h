// The text font as a glyph atlas: every Latin-1 glyph of the embedded font as SDL_ttf renders it
// (coverage 0..255 in cells as high as the font), laid out and shaded by SDL_ttf's own rules. Every
// backend draws its text from it (text.cpp); a test holds it to the pixels SDL_ttf paints itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errors.h"

namespace plat {

struct GlyphAtlas {
  struct Glyph {
    int16_t minx = 0;     // left edge of the glyph's cell from the pen, pixels
    int16_t advance = 0;  // pen advance, pixels
    uint16_t width = 0;   // cell width; the cell holds `width` x `height` coverage bytes
    uint32_t offset = 0;  // first byte of the cell in `coverage`
  };
  int height = 0;  // the font's height: every line of text is this many rows
  int ascent = 0;
  std::array<Glyph, 256> glyphs{};  // by Latin-1 code; code 0 ends a text
  std::vector<uint8_t> coverage;

  // The file form (little-endian): "MWGA", version 1, height, ascent, then for codes 1..255 the
  // four glyph fields, then the coverage bytes. Parse checks every size against `n`.
  std::vector<uint8_t> Serialize() const;
  static Result<GlyphAtlas> Parse(const uint8_t* data, size_t n);
  // The atlas compiled into a build (`n` bytes at `data`), read at the first call and kept; fails
  // (Error "TextOut: the font's atlas: ...") when the bytes are not one, and again at the next call.
  static const GlyphAtlas& CompiledIn(const uint8_t* data, size_t n);

  // Width in pixels of `text` drawn as one line (0 for an empty text).
  int Width(const std::string& text) const;
  // The line SDL_ttf renders for `text` in shaded mode: `width` x `height` palette indices
  // (0 background .. 255 full text colour), glyphs OR-ed where their cells overlap.
  std::vector<uint8_t> Line(const std::string& text, int& width) const;
};

// SDL_ttf's shaded palette: index i blends from the background (0) to the text colour (255);
// colours as 0x00BBGGRR references, entries reduced to RGB565.
std::array<uint16_t, 256> ShadedPalette(uint32_t fgRef, uint32_t bgRef);

// The atlas this build draws its text from: the one rendered through SDL_ttf at build time and
// compiled in. Fails (Error) when it cannot be had. The backend defines it (platform/backend.h,
// where the SDL backend's BuildGlyphAtlas is too).
const GlyphAtlas& TextAtlas();

}  // namespace plat
