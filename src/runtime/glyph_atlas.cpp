// The glyph atlas's file form, its line layout and SDL_ttf's shaded palette (no SDL here: the
// browser build draws its text with it).
#include "runtime/glyph_atlas.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/surface.h"

namespace plat {

namespace {

// Packs a 256-entry glyph table and its coverage bytes into one flat block, reads such a block
// back, and composes lines of text from it as 8-bit palette indices. Layout is the walk that
// measuring and painting share: Width runs it with a visitor that does nothing, and Line calls
// Width to size its buffer, then runs Layout again to paint, so both passes agree on positions.
// ShadedPalette is separate and supplies the RGB565 colour for an index that Line yields.
constexpr char kMagic[4] = {'M', 'W', 'G', 'A'};
constexpr uint16_t kVersion = 1;

// Keeps the low 16 bits, low byte first. A negative metric survives the trip: -3 is written as FD
// FF, and Parse's int16_t cast turns 0xFFFD back into -3.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Runs from the last byte down so that p[0] ends up lowest: 2C 01 gives (0x01 << 8) | 0x2C = 300.
// The bounds are the caller's to check.
uint32_t Get(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Where each glyph's cell lands on the line, and the line's width, as SDL_ttf measures it: pens
// advance by whole pixels with no kerning; the line starts at the leftmost cell edge or 0.
template <typename Visit>
int Layout(const GlyphAtlas& a, const std::string& text, Visit visit) {
  // `left` can only fall below 0 and `right` only rise above it. A lone glyph with minx -2 and
  // width 8 gives left -2 and right 6, so the line is 8 wide, x starts at 2 and the cell lands in
  // column 0.
  int pen = 0, left = 0, right = 0;
  for (unsigned char c : text) {
    if (c == 0) break;
    const GlyphAtlas::Glyph& g = a.glyphs[c];
    left = std::min(left, pen + g.minx);
    right = std::max(right, pen + g.minx + static_cast<int>(g.width));
    pen += g.advance;
  }
  int x = -left;
  for (unsigned char c : text) {
    if (c == 0) break;
    visit(a.glyphs[c], x + a.glyphs[c].minx);
    x += a.glyphs[c].advance;
  }
  return right - left;
}

}  // namespace

std::vector<uint8_t> GlyphAtlas::Serialize() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put16(out, kVersion);
  Put16(out, static_cast<uint32_t>(height));
  Put16(out, static_cast<uint32_t>(ascent));
  for (size_t c = 1; c < 256; ++c) {
    Put16(out, static_cast<uint16_t>(glyphs[c].minx));
    Put16(out, static_cast<uint16_t>(glyphs[c].advance));
    Put16(out, glyphs[c].width);
    Put32(out, glyphs[c].offset);
  }
  Put32(out, static_cast<uint32_t>(coverage.size()));
  out.insert(out.end(), coverage.begin(), coverage.end());
  return out;
}

Result<GlyphAtlas> GlyphAtlas::Parse(const uint8_t* data, size_t n) {
  constexpr size_t kHead = 10, kGlyph = 10;
  // The length test comes first, so the reads after it stay inside `data`: 10 + 255 * 10 + 4 =
  // 2564 bytes is the smallest file, one with no coverage.
  if (n < kHead + 255 * kGlyph + 4 || std::memcmp(data, kMagic, 4) != 0 || Get(data + 4, 2) != kVersion)
    return Failure{"not a glyph atlas of this version"};
  GlyphAtlas a;
  a.height = static_cast<int>(Get(data + 6, 2));
  a.ascent = static_cast<int>(Get(data + 8, 2));
  if (a.height <= 0 || a.height > 256) return Failure{"a line height out of range"};
  const uint8_t* p = data + kHead;
  for (size_t c = 1; c < 256; ++c, p += kGlyph) {
    a.glyphs[c].minx = static_cast<int16_t>(Get(p, 2));
    a.glyphs[c].advance = static_cast<int16_t>(Get(p + 2, 2));
    a.glyphs[c].width = static_cast<uint16_t>(Get(p + 4, 2));
    a.glyphs[c].offset = Get(p + 6, 4);
  }
  const size_t size = Get(p, 4);
  p += 4;
  // Must match exactly, so trailing bytes are refused as well as a cut-off file.
  if (size != n - static_cast<size_t>(p - data)) return Failure{"the coverage size does not match the file"};
  for (size_t c = 1; c < 256; ++c) {
    const Glyph& g = a.glyphs[c];
    // Testing the offset first keeps `size - g.offset` from wrapping below zero. With size 100,
    // offset 90, width 2 and height 8, the cell needs 16 bytes where 10 remain, and is refused.
    if (g.offset > size || static_cast<size_t>(g.width) * a.height > size - g.offset)
      return Failure{"glyph " + std::to_string(c) + " lies outside the coverage"};
    if (g.minx < -256 || g.minx > 256 || g.advance < -256 || g.advance > 256)
      return Failure{"glyph " + std::to_string(c) + " has metrics out of range"};
  }
  a.coverage.assign(p, p + size);
  return a;
}

const GlyphAtlas& GlyphAtlas::CompiledIn(const uint8_t* data, size_t n) {
  // The static is initialised once; later calls return the same atlas whatever `data` and `n` they
  // pass.
  static const GlyphAtlas atlas = [&] {
    Result<GlyphAtlas> read = Parse(data, n);
    if (!read) Fail("TextOut: the font's atlas: " + read.Why());
    return std::move(*read);
  }();
  return atlas;
}

int GlyphAtlas::Width(const std::string& text) const {
  return Layout(*this, text, [](const Glyph&, int) {});
}

std::vector<uint8_t> GlyphAtlas::Line(const std::string& text, int& width) const {
  width = Width(text);
  std::vector<uint8_t> line(static_cast<size_t>(width) * height, 0);
  Layout(*this, text, [&](const Glyph& g, int x) {
    for (int y = 0; y < height; ++y)
      for (int col = 0; col < g.width; ++col) {
        const int at = x + col;
        if (at < 0 || at >= width) continue;
        // OR keeps the index within 0..255 and makes the result independent of glyph order: 0x80
        // over 0x40 gives 0xC0.
        line[static_cast<size_t>(y) * width + at] |= coverage[g.offset + static_cast<size_t>(y) * g.width + col];
      }
  });
  return line;
}

std::array<uint16_t, 256> ShadedPalette(uint32_t fgRef, uint32_t bgRef) {
  std::array<uint16_t, 256> out{};
  const int fg[3] = {static_cast<int>(fgRef & 0xFF), static_cast<int>((fgRef >> 8) & 0xFF),
                     static_cast<int>((fgRef >> 16) & 0xFF)};
  const int bg[3] = {static_cast<int>(bgRef & 0xFF), static_cast<int>((bgRef >> 8) & 0xFF),
                     static_cast<int>((bgRef >> 16) & 0xFF)};
  for (int i = 0; i < 256; ++i) {
    uint32_t ref = 0;
    for (int ch = 0; ch < 3; ++ch) {
      // Signed arithmetic, since the text may be darker than the background, and the division
      // drops the fraction towards zero. From 200 to 100 at i = 128: -12800 / 255 = -50, so 150.
      // Both ends come out exact.
      const int v = bg[ch] + (i * (fg[ch] - bg[ch])) / 255;
      ref |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * ch);
    }
    out[static_cast<size_t>(i)] = ToPixel(ref);
  }
  return out;
}

}  // namespace plat
