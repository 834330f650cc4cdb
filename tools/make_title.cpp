// make_title PATH: paints the title picture (640x480) and writes it as a 24-bit Windows bitmap.
// The game's name over a meadow with trees, a lake and wandering eyeballs; three identical Start
// buttons on the click zones; the top 32 rows left dark and plain for the status bar.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/paint.h"
#include "assets/pictures.h"
#include "game/values.h"

namespace {

using assets::paint::Canvas;
using assets::paint::Mix;
using assets::paint::Noise;
using assets::paint::Rgb;

// Several painters below use literal figures that assume 480 rows and a 32-row bar, such as 198 =
// 230 - 32 in Sky and 244 = 480 - 236 in Meadow, so a new screen size means changing those too.
constexpr int kWidth = mw::kScreenW, kHeight = mw::kScreenH;
constexpr int kBarRows = mw::kStatusBarH;   // the status bar is painted here during play
constexpr const char* kFont = MW_FONT_TTF;  // data/fonts/DejaVuSans-Bold.ttf

// The three click zones of the title screen, bounds inclusive. All three start the game.
struct Zone {
  int x0, y0, x1, y1;
};
// Each zone is 143 by 34 pixels with its bounds counted in (219 - 77 + 1 = 143). The equal sizes
// are what let Button paint three matching pictures.
constexpr Zone kButtons[3] = {
    {77, 396, 219, 429},
    {253, 396, 395, 429},
    {427, 396, 569, 429},
};

constexpr uint32_t kBarColour = Rgb(10, 12, 20);

// Keeps the status bar rows untouched for whatever draws through it, which is how SoftDisc and
// Text may reach above row 32 without harm. Painters that call Set directly must keep clear of
// those rows themselves.
void Blend(Canvas& c, int x, int y, uint32_t colour, float alpha) {
  if (y < kBarRows || alpha <= 0) return;
  c.Set(x, y, Mix(c.Get(x, y), colour, std::min(alpha, 1.0f)));
}

// A soft-edged disc blended over what is there.
void SoftDisc(Canvas& c, float cx, float cy, float rx, float ry, uint32_t colour, float alpha) {
  // The box is one pixel wider than the disc on each side, so cutting the float bounds to int
  // loses no edge pixels.
  for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
    for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
      // The distance is scaled by the radii, so it is 1 on the rim of any ellipse; this needs rx
      // and ry above zero. The 0.5 measures from pixel centres.
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, d = std::sqrt(dx * dx + dy * dy);
      // Full strength up to d = 0.75, then a linear fade to nothing at the rim. At d = 0.9 the
      // factor is 0.4, so a cloud's 0.55 becomes 0.22.
      if (d < 1) Blend(c, x, y, colour, alpha * std::min(1.0f, (1 - d) * 4));
    }
}

// Paints rows 32 to 229 only. The far hills start no lower than row 230 (base 214 plus amplitude
// 16), so no gap opens between them; lowering those hills means extending the sky.
void Sky(Canvas& c) {
  for (int y = kBarRows; y < 230; ++y) {
    float t = (y - kBarRows) / 198.0f;
    // Squaring t holds the dark blue longer at the top: halfway down, the mix is only a quarter of
    // the way to the pale colour.
    uint32_t row = Mix(Rgb(36, 64, 132), Rgb(186, 214, 236), t * t);
    for (int x = 0; x < kWidth; ++x) c.Set(x, y, row);
  }
  // Each entry is centre x, centre y and scale. A cloud is five overlapping discs 18 * scale
  // apart, with the second and fourth raised 6 pixels; at scale 1 and x = 90 their centres are 54,
  // 72, 90, 108 and 126.
  constexpr float kClouds[][3] = {{90, 200, 1.0f}, {250, 178, 0.7f}, {470, 196, 0.9f}, {590, 170, 0.6f}};
  for (const auto& k : kClouds)
    for (int i = 0; i < 5; ++i)
      SoftDisc(c, k[0] + (i - 2) * 18 * k[2], k[1] - (i % 2) * 6, 26 * k[2], 11 * k[2], Rgb(250, 250, 255), 0.55f);
}

// Rolling hills: a height line from a sum of waves, filled below in one colour.
void Hills(Canvas& c, float base, float amp, float f1, float f2, uint32_t colour, uint32_t rim) {
  for (int x = 0; x < kWidth; ++x) {
    // The weights 0.6 and 0.4 add up to 1, so the line stays within base - amp and base + amp
    // whatever the frequencies.
    float h = base - amp * (0.6f * std::sin(x * f1 + 1.3f) + 0.4f * std::sin(x * f2 + 0.4f));
    // The first two rows of each column take the rim colour, which draws a lit crest along the
    // hill.
    for (int y = static_cast<int>(h); y < kHeight; ++y)
      if (y >= kBarRows) c.Set(x, y, y < static_cast<int>(h) + 2 ? rim : colour);
  }
}

// Repaints every pixel from row 236 down, so hills painted earlier show only above that row, and
// whatever stands on the grass has to be painted afterwards.
void Meadow(Canvas& c) {
  for (int y = 236; y < kHeight; ++y) {
    float t = (y - 236) / 244.0f;
    uint32_t row = Mix(Rgb(86, 150, 64), Rgb(52, 120, 44), t);
    for (int x = 0; x < kWidth; ++x) {
      // Dividing the coordinates gives each block of 3 by 2 pixels one noise value, so the grass
      // varies in patches instead of single dots.
      float n = Noise(x / 3, y / 2, 5);
      uint32_t col = n > 0.8f ? Mix(row, Rgb(150, 200, 90), 0.4f) : n < 0.15f ? Mix(row, Rgb(20, 60, 24), 0.3f) : row;
      c.Set(x, y, col);
    }
  }
  // Grass tufts, larger toward the front.
  for (int i = 0; i < 420; ++i) {
    int x = static_cast<int>(Noise(i, 1, 7) * kWidth), y = 240 + static_cast<int>(Noise(i, 2, 7) * 240);
    // Integer division makes the height grow in steps: 2 pixels at y = 240, 5 at y = 420.
    int h = 2 + (y - 240) / 60;
    uint32_t col = Noise(i, 3, 7) > 0.5f ? Rgb(120, 186, 80) : Rgb(40, 96, 36);
    for (int k = 0; k < h; ++k) {
      c.Set(x, y - k, col);
      // The side blades lean outward as they rise: one pixel from the stem for k = 0 and 1, two
      // for k = 2 and 3.
      c.Set(x - 1 - k / 2, y - k, col);
      c.Set(x + 1 + k / 2, y - k, col);
    }
  }
  // A few flowers.
  constexpr uint32_t kFlowers[] = {Rgb(250, 240, 120), Rgb(255, 255, 255), Rgb(236, 110, 150)};
  for (int i = 0; i < 90; ++i) {
    int x = static_cast<int>(Noise(i, 4, 9) * kWidth), y = 250 + static_cast<int>(Noise(i, 5, 9) * 220);
    uint32_t col = kFlowers[i % 3];
    c.Set(x, y, col);
    c.Set(x + 1, y, col);
    c.Set(x, y + 1, Rgb(255, 200, 60));
  }
}

void Path(Canvas& c) {
  for (int y = 236; y < kHeight; ++y) {
    float t = (y - 236) / 244.0f;
    float centre = 300 + 40 * std::sin(t * 4.2f + 0.5f) + 20 * t;
    // The half width grows from 6 pixels at the horizon to about 70 at the bottom edge, mostly
    // through the squared term, which gives the path its perspective.
    float half = 6 + 58 * t * t + 6 * t;
    for (int x = static_cast<int>(centre - half); x <= static_cast<int>(centre + half); ++x) {
      float n = Noise(x / 2, y / 2, 15);
      uint32_t col = Mix(Rgb(168, 132, 86), Rgb(128, 96, 58), n * 0.7f);
      // 0 on the centre line and 1 at the border; the outer 15 percent is mixed with green so that
      // the path fades into the grass.
      float edge = std::abs(x - centre) / half;
      if (edge > 0.85f) col = Mix(col, Rgb(70, 120, 50), 0.5f);
      c.Set(x, y, col);
    }
  }
}

// Painted after Path, so the water hides the stretch of path that runs through its left end.
void Lake(Canvas& c) {
  constexpr float cx = 470, cy = 290, rx = 150, ry = 38;
  for (int y = static_cast<int>(cy - ry) - 4; y <= static_cast<int>(cy + ry) + 4; ++y)
    for (int x = static_cast<int>(cx - rx) - 6; x <= static_cast<int>(cx + rx) + 6; ++x) {
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      // Shifts the distance by up to 0.07 either way, which makes the shoreline uneven instead of
      // a perfect ellipse.
      float wobble = 0.04f * std::sin(x * 0.09f) + 0.03f * std::sin(y * 0.3f);
      float d = std::sqrt(dx * dx + dy * dy) + wobble;
      // Three bands follow from d: beyond 1.06 the meadow stays, from 1.0 to 1.06 lies sand, and
      // below that water.
      if (d > 1.06f) continue;
      if (d > 1.0f) {
        c.Set(x, y, Rgb(196, 180, 124));  // sandy shore
        continue;
      }
      float t = (y - (cy - ry)) / (2 * ry);
      uint32_t col = Mix(Rgb(120, 180, 230), Rgb(40, 90, 170), t);
      // Ripples fall only on every fourth row, in dashes of 9 pixels that share one noise value.
      // Adding y * 3 shifts the dashes from row to row so they do not line up in columns.
      if (y % 4 == 0 && Noise((x + y * 3) / 9, y / 4, 17) > 0.72f)
        col = Mix(col, Rgb(200, 228, 250), 0.45f);  // ripples
      c.Set(x, y, col);
    }
  // A sky reflection streak.
  for (int x = 400; x < 540; ++x) Blend(c, x, 274 + (x % 7 == 0), Rgb(255, 255, 255), 0.35f);
}

// A round-crowned tree: trunk, then clusters of leaves, lit from the upper left.
void Tree(Canvas& c, float x, float ground, float size) {
  constexpr uint32_t kTrunk = Rgb(96, 62, 36), kTrunkDark = Rgb(62, 40, 24);
  constexpr uint32_t kOutline = Rgb(18, 40, 22), kLeafDark = Rgb(30, 90, 40), kLeaf = Rgb(52, 134, 56),
                     kLeafLight = Rgb(110, 184, 80);
  // All measures are multiples of size, with (x, ground) at the foot of the trunk. The crown's top
  // is 2.32 sizes up (1.9 + 0.42), about 70 pixels for size 30. The shadow goes first so the trunk
  // stands on it.
  SoftDisc(c, x, ground, size * 0.8f, size * 0.22f, Rgb(20, 50, 20), 0.45f);  // shadow
  c.Fill(static_cast<int>(x - size * 0.12f), static_cast<int>(ground - size * 1.1f), static_cast<int>(x + size * 0.12f),
         static_cast<int>(ground), kTrunk);
  c.Fill(static_cast<int>(x + size * 0.04f), static_cast<int>(ground - size * 1.1f), static_cast<int>(x + size * 0.12f),
         static_cast<int>(ground), kTrunkDark);
  // Offset x, offset y and radius of each leaf cluster, in units of size. The lower clusters reach
  // down to 0.7 sizes above ground, covering the top of the trunk, which is 1.1 sizes tall.
  constexpr float kBlobs[][3] = {
      {0, -1.55f, 0.62f}, {-0.5f, -1.2f, 0.5f}, {0.5f, -1.2f, 0.5f}, {-0.2f, -1.9f, 0.42f}, {0.25f, -1.85f, 0.4f}};
  // Each colour gets its own pass over all clusters. Finishing one cluster at a time would leave
  // dark outlines across the inside of the crown; this way only the outer contour stays visible.
  for (const auto& b : kBlobs)
    c.Ellipse(x + b[0] * size, ground + b[1] * size, b[2] * size + 1.5f, b[2] * size + 1.5f, kOutline);
  for (const auto& b : kBlobs) c.Ellipse(x + b[0] * size, ground + b[1] * size, b[2] * size, b[2] * size, kLeafDark);
  for (const auto& b : kBlobs)
    c.Ellipse(x + (b[0] - 0.08f) * size, ground + (b[1] - 0.08f) * size, b[2] * size * 0.8f, b[2] * size * 0.8f, kLeaf);
  for (const auto& b : kBlobs)
    c.Ellipse(x + (b[0] - 0.16f) * size, ground + (b[1] - 0.16f) * size, b[2] * size * 0.35f, b[2] * size * 0.3f,
              kLeafLight);
}

// A sprite picture scaled up by a whole factor; its black pixels stay transparent.
void PasteScaled(Canvas& c, int x, int y, const assets::Picture& p, int scale) {
  for (int py = 0; py < p.height * scale; ++py)
    for (int px = 0; px < p.width * scale; ++px) {
      // Integer division repeats each source pixel over a scale by scale block: at scale 2, px = 0
      // and px = 1 both read column 0.
      uint32_t col = p.pixels[static_cast<size_t>((py / scale) * p.width + px / scale)];
      if (col != 0 && y + py >= kBarRows) c.Set(x + px, y + py, col);
    }
}

// Text rendered by SDL_ttf, blended in with a vertical colour gradient.
bool Text(Canvas& c, TTF_Font* font, const std::string& text, int cx, int y, uint32_t top, uint32_t bottom,
          uint32_t outline, int outlineWidth, int shadow) {
  // Uses only the alpha of the white glyph picture as coverage; the colour comes from the caller,
  // either one solid colour or the top-to-bottom gradient, in which case the colour argument is
  // ignored.
  auto draw = [&](SDL_Surface* s, int ox, int oy, bool solid, uint32_t colour) {
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return false;
    for (int py = 0; py < argb->h; ++py) {
      // Pitch is the row length in bytes and may exceed w * 4, so rows are found by byte
      // arithmetic before the cast to 32-bit pixels.
      auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + py * argb->pitch);
      // The max keeps a surface one row high from dividing by zero.
      float t = static_cast<float>(py) / static_cast<float>(std::max(1, argb->h - 1));
      for (int px = 0; px < argb->w; ++px) {
        float a = static_cast<float>(row[px] >> 24) / 255.0f;
        Blend(c, ox + px, oy + py, solid ? colour : Mix(top, bottom, t), a);
      }
    }
    SDL_FreeSurface(argb);
    return true;
  };
  int w = 0, h = 0;
  // Measured while the font has no outline, so x is the left edge of the plain glyphs and the text
  // centres the same with or without one.
  TTF_SizeUTF8(font, text.c_str(), &w, &h);
  int x = cx - w / 2;
  constexpr SDL_Color kWhite = {255, 255, 255, 255};
  bool ok = true;
  if (outlineWidth > 0) {
    TTF_SetFontOutline(font, outlineWidth);
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), kWhite);
    // The outline is a lasting setting of the font; without this reset the fill below and later
    // calls with the same font would come out thick too.
    TTF_SetFontOutline(font, 0);
    if (!s) return false;
    // An outlined surface is larger by outlineWidth on each side, hence the subtraction to line it
    // up with the fill. Shadow, outline and fill must go down in this order; a shadow is drawn
    // only when there is an outline.
    if (shadow > 0) ok = ok && draw(s, x - outlineWidth + shadow, y - outlineWidth + shadow, true, Rgb(12, 20, 16));
    ok = ok && draw(s, x - outlineWidth, y - outlineWidth, true, outline);
    SDL_FreeSurface(s);
  }
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), kWhite);
  if (!s) return false;
  ok = ok && draw(s, x, y, false, 0);
  SDL_FreeSurface(s);
  return ok;
}

// A bevelled mossy-stone button filling one click zone exactly.
void Button(Canvas& c, const Zone& z) {
  constexpr uint32_t kEdge = Rgb(20, 30, 22), kTop = Rgb(112, 150, 96), kBottom = Rgb(52, 82, 50);
  for (int y = z.y0; y <= z.y1; ++y)
    for (int x = z.x0; x <= z.x1; ++x) {
      bool border = x == z.x0 || x == z.x1 || y == z.y0 || y == z.y1;
      float t = static_cast<float>(y - z.y0) / static_cast<float>(z.y1 - z.y0);
      uint32_t col = border ? kEdge : Mix(kTop, kBottom, t);
      // Light on the top and left inner edges and dark on the bottom and right give the raised
      // look. The dark test comes second, so it wins in the two corners where both apply.
      if (!border && (y == z.y0 + 1 || x == z.x0 + 1)) col = Rgb(176, 206, 150);
      if (!border && (y == z.y1 - 1 || x == z.x1 - 1)) col = Rgb(34, 56, 34);
      // Moss flecks, placed the same way on every button so the three look alike.
      if (!border && Noise((x - z.x0) / 2, (y - z.y0) / 2, 41) > 0.9f) col = Mix(col, Rgb(150, 190, 110), 0.35f);
      c.Set(x, y, col);
    }
}

bool WriteBmp(const Canvas& c, const std::string& path) {
  // Bitmap rows are padded to a multiple of 4 bytes. A width of 640 gives 1920 and needs no
  // padding; 641 would give 1923, rounded up to 1924.
  const int rowBytes = (c.Width() * 3 + 3) & ~3;
  const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * c.Height());
  std::vector<uint8_t> out;
  // Multi-byte fields are written low byte first, as the format requires, whatever the byte order
  // of the machine.
  auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // BITMAPFILEHEADER
  out.push_back('B'), out.push_back('M');
  u32(14 + 40 + imageBytes);
  u32(0);
  // Offset of the pixel data: 54 bytes, directly after the two headers, since 24-bit pixels need
  // no colour table.
  u32(14 + 40);
  // BITMAPINFOHEADER: positive height, so rows run bottom-up.
  u32(40);
  u32(static_cast<uint32_t>(c.Width()));
  u32(static_cast<uint32_t>(c.Height()));
  u16(1);
  u16(24);
  u32(0);  // BI_RGB
  u32(imageBytes);
  u32(2835), u32(2835);  // 72 dpi
  u32(0), u32(0);
  for (int y = c.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < c.Width(); ++x) {
      uint32_t ref = c.Get(x, y);  // 0x00BBGGRR; a bitmap stores blue, green, red
      out.push_back(static_cast<uint8_t>(ref >> 16)), out.push_back(static_cast<uint8_t>(ref >> 8)),
          out.push_back(static_cast<uint8_t>(ref));
    }
    for (int pad = c.Width() * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  // Binary mode matters on Windows, where text mode would put an extra byte before each pixel byte
  // of value 10.
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

}  // namespace

// Paints back to front on one canvas, each layer covering the last, and writes the file only once
// all text has been drawn. Returns 2 for wrong usage and 1 for any other failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_title OUTPUT.bmp\n");
    return 2;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "make_title: TTF_Init failed: %s\n", TTF_GetError());
    return 1;
  }
  TTF_Font* big = TTF_OpenFont(kFont, 76);
  TTF_Font* label = TTF_OpenFont(kFont, 18);
  TTF_Font* small = TTF_OpenFont(kFont, 12);
  if (!big || !label || !small) {
    std::fprintf(stderr, "make_title: cannot open %s: %s\n", kFont, TTF_GetError());
    return 1;
  }

  Canvas c(kWidth, kHeight);
  c.Fill(0, 0, kWidth - 1, kBarRows - 1, kBarColour);
  Sky(c);
  Hills(c, 214, 16, 0.011f, 0.027f, Rgb(112, 150, 150), Rgb(140, 176, 170));
  Hills(c, 238, 12, 0.017f, 0.041f, Rgb(78, 138, 82), Rgb(104, 164, 96));
  Meadow(c);
  Path(c);
  Lake(c);
  // Trees: a far row along the horizon, then large ones framing the scene.
  for (int i = 0; i < 9; ++i) Tree(c, 20.0f + i * 74 + Noise(i, 0, 3) * 30, 246, 11 + Noise(i, 1, 3) * 4);
  // These go in order of their ground line, 262 to 380, so a nearer tree covers a farther one.
  Tree(c, 470, 262, 16);
  Tree(c, 150, 300, 30);
  Tree(c, 40, 372, 46);
  Tree(c, 612, 380, 44);
  // Two eyeballs on the prowl and the hero looking out over the meadow.
  const auto& people = assets::PeoplePictures();
  const auto& hero = assets::HeroPictures();
  PasteScaled(c, 60, 254, people[4], 2);
  PasteScaled(c, 396, 300, people[2], 2);
  PasteScaled(c, 258, 270, hero[0], 2);

  bool ok = Text(c, big, "Moss Warden", kWidth / 2, 52, Rgb(226, 240, 150), Rgb(86, 160, 60), Rgb(20, 40, 24), 4, 4);
  // Buttons are painted even after a text failure, but ok then skips the remaining labels and the
  // result is discarded below.
  for (const Zone& z : kButtons) {
    Button(c, z);
    // The label centre is 71 pixels right of each zone's left edge (148, 324 and 498), so the text
    // sits alike on all three.
    ok = ok && Text(c, label, "Start", (z.x0 + z.x1 + 1) / 2, z.y0 + 6, Rgb(255, 250, 220), Rgb(236, 220, 150),
                    Rgb(24, 40, 24), 1, 0);
  }
  ok = ok && Text(c, small, "Arrows walk   A sword   S boomerang   I inventory   F1 help   Q quit", kWidth / 2, 446,
                  Rgb(240, 244, 230), Rgb(220, 230, 210), Rgb(16, 32, 18), 1, 0);
  // Fonts have to be closed before TTF_Quit shuts the library down.
  TTF_CloseFont(big);
  TTF_CloseFont(label);
  TTF_CloseFont(small);
  TTF_Quit();
  if (!ok) {
    std::fprintf(stderr, "make_title: text rendering failed: %s\n", TTF_GetError());
    return 1;
  }
  if (!WriteBmp(c, argv[1])) {
    std::fprintf(stderr, "make_title: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
