// The glyph atlas that every backend draws its text from: laid out and shaded from the atlas, every
// text must be the same pixels that SDL_ttf itself paints, and the atlas file must read back as
// written and refuse a damaged one.
#include "runtime/glyph_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/surface.h"

extern const unsigned char kEmbeddedFont[];
extern const std::size_t kEmbeddedFont_size;

namespace {

// What SDL_ttf itself paints for `text` in these colours (shaded, as the game's text always was),
// each pixel reduced to RGB565 as the game reduces colours; its size in `w` x `h`.
std::vector<uint16_t> SdlTtfText(const std::string& text, uint32_t fg, uint32_t bg, int& w, int& h) {
  static TTF_Font* font = [] {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) return static_cast<TTF_Font*>(nullptr);
    return TTF_OpenFontRW(SDL_RWFromConstMem(kEmbeddedFont, static_cast<int>(kEmbeddedFont_size)), 1, 13);
  }();
  w = h = -1;
  if (font == nullptr) return {};
  h = TTF_FontHeight(font);
  w = 0;
  if (text.empty() || TTF_SizeText(font, text.c_str(), &w, nullptr) != 0) return {};
  const SDL_Color f{static_cast<Uint8>(fg), static_cast<Uint8>(fg >> 8), static_cast<Uint8>(fg >> 16), 255};
  const SDL_Color b{static_cast<Uint8>(bg), static_cast<Uint8>(bg >> 8), static_cast<Uint8>(bg >> 16), 255};
  SDL_Surface* s = TTF_RenderText_Shaded(font, text.c_str(), f, b);
  if (s == nullptr) return {};
  std::vector<uint16_t> out(static_cast<size_t>(s->w) * s->h);
  const SDL_Palette* p = s->format->palette;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const SDL_Color c = p->colors[static_cast<const Uint8*>(s->pixels)[y * s->pitch + x]];
      out[static_cast<size_t>(y) * s->w + x] = plat::ToPixel(c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16));
    }
  SDL_UnlockSurface(s);
  if (s->w != w || s->h != h) w = -2;  // the painted size is not the measured one
  SDL_FreeSurface(s);
  return out;
}

// The game's text (TextOut and TextExtent, drawn from the atlas) against SDL_ttf's own painting of
// `text` in the same colours: the number of pixels that differ, or -1 when the sizes differ.
int Differences(const std::string& text, uint32_t fg, uint32_t bg) {
  int w = 0, h = 0, want_w = 0, want_h = 0;
  plat::TextExtent(text, w, h);
  const std::vector<uint16_t> want = SdlTtfText(text, fg, bg, want_w, want_h);
  if (w != want_w || h != want_h || want.size() != static_cast<size_t>(w) * h) return -1;
  plat::Surface s(w + 4, h + 2);
  plat::DeviceContext dc = plat::GetDC(s);
  plat::SetTextColor(dc, fg);
  plat::SetBkColor(dc, bg);
  plat::TextOut(dc, 2, 1, text);
  plat::ReleaseDC(s, dc);
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bad += s.At(x + 2, y + 1) != want[static_cast<size_t>(y) * w + x];
  return bad;
}

const plat::GlyphAtlas& Atlas() {
  static const plat::GlyphAtlas atlas = plat::BuildGlyphAtlas();
  return atlas;
}

// The atlas the programs draw from is the one compiled in at build time: it must be what SDL_ttf
// renders from the embedded font now, every glyph and metric.
TEST(GlyphAtlas, CompiledInAtlasIsSdlTtfsRendering) { EXPECT_EQ(plat::TextAtlas().Serialize(), Atlas().Serialize()); }

// The game's own texts in the colours it draws them in (status bar, inventory, help, stat box).
TEST(GlyphAtlas, GameTextsMatchTheDesktop) {
  struct Case {
    const char* text;
    uint32_t fg, bg;
  };
  const Case cases[] = {
      {"Life", 0xFF0000, 0x000000},
      {"Mana", 0x00FFFF, 0xFF0000},
      {"=0", 0x00FFFF, 0x000000},
      {"=1234", 0x00FFFF, 0x000000},
      {"Inventory", 0xFFFFFF, 0x000000},
      {"Moss Warden Help", 0x00FFFF, 0xFF0000},
      {"Move character / change selection", 0x00FFFF, 0xFF0000},
      {"<A> Button 1", 0x00FFFF, 0xFF0000},
      {"Help (this screen)", 0x00FFFF, 0xFF0000},
      {"Life: 9 / 24", 0xFFFFFF, 0xFF0000},
      {"Mana: 25 / 50", 0xFFFFFF, 0xFF0000},
  };
  for (const Case& c : cases) EXPECT_EQ(Differences(c.text, c.fg, c.bg), 0) << c.text;
}

// Random Latin-1 texts (every code but 0, overlapping glyphs, spaces, the soft hyphen) in random
// colours: the layout and the palette hold beyond the game's own texts.
TEST(GlyphAtlas, RandomTextsMatchTheDesktop) {
  std::mt19937 rng(20);
  int failures = 0;
  for (int n = 0; n < 1500 && failures < 5; ++n) {
    std::string text(1 + rng() % 24, ' ');
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    const uint32_t fg = rng() & 0xFFFFFF, bg = rng() & 0xFFFFFF;
    const int d = Differences(text, fg, bg);
    if (d != 0) {
      ++failures;
      ADD_FAILURE() << "text #" << n << " differs in " << d << " pixels (-1: in size)";
    }
  }
}

TEST(GlyphAtlas, FileReadsBackAndRefusesDamage) {
  const std::vector<uint8_t> bytes = Atlas().Serialize();
  const plat::Result<plat::GlyphAtlas> read = plat::GlyphAtlas::Parse(bytes.data(), bytes.size());
  ASSERT_TRUE(read) << read.Why();
  const plat::GlyphAtlas& back = *read;
  int w1 = 0, w2 = 0;
  EXPECT_EQ(back.Line("Moss Warden", w1), Atlas().Line("Moss Warden", w2));
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(back.height, 16);
  EXPECT_EQ(back.ascent, 13);

  struct Damage {
    const char* what;
    size_t at;  // byte changed, or the length cut to when `cut`
    bool cut;
    uint8_t value;
  };
  const size_t glyphA = 10 + (static_cast<size_t>('A') - 1) * 10;
  const Damage damages[] = {
      {"cut in the header", 8, true, 0},
      {"cut in the coverage", bytes.size() - 1, true, 0},
      {"wrong magic", 0, false, 'X'},
      {"wrong version", 4, false, 9},
      {"a glyph's offset far out", glyphA + 9, false, 0x7F},
      {"a glyph's width far out", glyphA + 5, false, 0x7F},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = bytes;
    if (d.cut)
      bad.resize(d.at);
    else
      bad[d.at] = d.value;
    const plat::Result<plat::GlyphAtlas> refused = plat::GlyphAtlas::Parse(bad.data(), bad.size());
    EXPECT_FALSE(refused) << d.what;
    EXPECT_FALSE(refused.Why().empty()) << d.what;
  }
}

}  // namespace

// The browser's canvas shows RGB565 as the desktop does.
#include "platform/colours.h"

namespace {

TEST(BrowserColours, ExpandAsSdl) {
  const std::vector<uint8_t> rgb = plat::DesktopRgbOf565();
  ASSERT_EQ(rgb.size(), 65536u * 3);
  int bad = 0;
  for (size_t i = 0; i < 65536; ++i)
    bad += rgb[i * 3] != plat::kExpand5[i >> 11] || rgb[i * 3 + 1] != plat::kExpand6[(i >> 5) & 63] ||
           rgb[i * 3 + 2] != plat::kExpand5[i & 31];
  EXPECT_EQ(bad, 0);
}

}  // namespace
