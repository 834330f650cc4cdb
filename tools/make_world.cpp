// make_world: turns the readable demo world in tools/world (layout.txt, legend.txt) into the
// game's DemoMap.map and MossWarden.tiles, after checking that the world is fenced, walkable
// from the start and roomy enough for the people; --png also paints the whole map to look at.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/values.h"

namespace {

// ---- The game's geometry, as the map loader, floor and game loop use it.
constexpr int kTile = mw::kCellPx;            // tiles are 32x32 pixels
constexpr int kScreenCols = mw::kScreenCols;  // a screen is 20 x 15 cells...
constexpr int kScreenRows = mw::kScreenRows;  // ...of which the bottom row never shows
constexpr int kMinScreensAcross = 3;
constexpr int kMinScreensDown = 3;
constexpr int kMaxTiles = 19;    // the tile strip has room for tiles 1..19
// Pixels on screen (0,0), sprite top-left. CheckStart, CheckHeroReach and WritePng all start from
// this pair, so a new start position changes all three together.
constexpr int kStartGuyX = 192;  // the hero's sprite on the first screen
constexpr int kStartGuyY = 160;
constexpr int kRefX = mw::kHeroRefX;  // his reference point inside the 48x48 sprite
constexpr int kRefY = mw::kHeroRefY;
constexpr int kProbeAhead = 24;   // collision probes: this far ahead...
constexpr int kProbeSide = 16;    // ...and this far to either side
constexpr int kWalk = 8;          // pixels per frame
constexpr int kStartRoom = 2;     // open cells wanted on every side of his 2x2 footprint
constexpr int kPeopleCount = 10;  // people placed at start-up
constexpr int kPeopleMargin = 3;  // their top-left cell lies in 3..W-4 x 3..H-4
// Tested as free * 4 < candidates, which keeps the comparison in whole numbers.
constexpr int kMinFreeShare = 4;  // at least 1 in 4 candidate blocks free
constexpr int kMinOpening = 3;    // cells across an opening between screens
constexpr std::string_view kNoGo = "NoGo";
constexpr const char* kMapFile = "DemoMap.map";
constexpr const char* kTileSetFile = "MossWarden.tiles";
constexpr const char* kMapTitle = "Moss Warden";
constexpr const char* kMapNote = "demo world";
constexpr uint32_t kSeed = 0x4D6F7373u;  // fixed seed of every tile's texture

// ---- Pixels and deterministic noise.
struct Rgb {
  // Channels run on a 0..255 scale but may overshoot at either end while a painter adds and
  // scales; only Quantise brings them back into range.
  double r, g, b;
};

// Plain % keeps the sign of a negative left operand; the second step lifts the result into 0..n-1,
// so Wrap(-1, 32) is 31.
constexpr int Wrap(int v, int n) { return ((v % n) + n) % n; }
// Rounds towards minus infinity: FloorDiv(-1, 32) is -1, where plain division gives 0. The walking
// code needs this so that a pixel just left of or above a screen falls in the neighbouring cell,
// not in cell 0.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// One tile's pixels, row by row. At wraps both coordinates, so a painter may draw over any edge
// and the stroke comes back on the opposite side; this also lets neighbouring copies of the tile
// join without a seam.
struct Tile {
  std::array<Rgb, kTile * kTile> px{};
  Rgb& At(int x, int y) { return px[Wrap(y, kTile) * kTile + Wrap(x, kTile)]; }
  const Rgb& At(int x, int y) const { return px[Wrap(y, kTile) * kTile + Wrap(x, kTile)]; }
};

// Integer hash finaliser; Hash and Unit give a fixed pseudo-random value per (seed, x, y).
uint32_t Mix32(uint32_t h) {
  // Each step can be undone (xor with a shifted copy, multiplication by an odd number), so
  // different inputs always give different outputs. Zero maps to zero.
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}
// x and y go through different steps, so swapping them gives another value. The casts make
// negative coordinates well defined, and the constant added to y keeps the inner hash of y = 0 off
// zero.
uint32_t Hash(uint32_t seed, int x, int y) {
  return Mix32(seed ^ Mix32(static_cast<uint32_t>(x) * 0x9E3779B1u ^ Mix32(static_cast<uint32_t>(y) + 0x632BE5ABu)));
}
// Divides by 2^32, so the result can be 0 but never reaches 1.
double Unit(uint32_t seed, int x, int y) { return Hash(seed, x, y) / 4294967296.0; }
// FNV-1a over the key's bytes, then mixed with kSeed. The texture hangs on the key's spelling
// alone, not on the tile's place in the legend. The cast to unsigned char gives the same hash
// whether char is signed or not.
uint32_t KeySeed(std::string_view key) {
  uint32_t h = 2166136261u;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return Mix32(h ^ kSeed);
}

// Smooth value noise in 0..1 on a lattice every `cell` pixels; repeats every tile.
double Smooth(uint32_t seed, double x, double y, int cell) {
  // Lattice points across one tile: 4 for a cell of 8. The cell size must divide 32 for the
  // pattern to repeat cleanly, and one above 32 would make n zero and Wrap divide by zero.
  const int n = kTile / cell;
  const double fx = x / cell, fy = y / cell;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  double tx = fx - x0, ty = fy - y0;
  // Smoothstep easing: 0.25 becomes 0.15625. The slope is zero at every lattice point, so no
  // creases show where two lattice cells meet.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // Wrapping the lattice index makes the noise tile. With cell 8, x = 31 lies between lattice
  // columns 3 and 4, and column 4 wraps to 0, the column the next tile starts with.
  auto v = [&](int i, int j) { return Unit(seed, Wrap(i, n), Wrap(j, n)); };
  const double top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * tx;
  const double bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * tx;
  return top + (bottom - top) * ty;
}

// A small linear congruential generator whose state is scrambled by Mix32 before use. Each call
// moves the sequence on, so adding or removing one draw in a painter changes everything that
// painter draws after it.
struct Rng {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return Mix32(state);
  }
  // Both ends are included: Range(-1, 1) gives -1, 0 or 1. hi must not be below lo; hi = lo - 1
  // would take a remainder by zero.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  double Real() { return Next() / 4294967296.0; }
};

// Clamps the weight, so callers may pass values outside 0..1 and get a pure end colour. PaintMoss
// and the window glass rely on this.
Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Scale and Add do not clamp, so shading steps can be stacked without losing detail in between.
Rgb Scale(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }
Rgb Add(Rgb c, double d) { return {c.r + d, c.g + d, c.b + d}; }
// Three-stop ramp: dark at 0, mid at 0.5, light at 1.
Rgb Ramp(const Rgb& dark, const Rgb& mid, const Rgb& light, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t < 0.5 ? Mix(dark, mid, t * 2) : Mix(mid, light, t * 2 - 1);
}
// A fixed pseudo-random offset in -amount/2..amount/2 for one pixel or one stone.
double Jitter(uint32_t seed, int x, int y, double amount) { return (Unit(seed, x, y) - 0.5) * amount; }

// ---- Tile painters: every tile is drawn here from its key.
void PaintGrass(Tile& t, uint32_t seed) {
  constexpr Rgb base{78, 140, 56}, light{122, 182, 82}, dark{50, 102, 40};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // The two weights add up to 1, so n stays in 0..1: broad patches from the 8-pixel lattice,
      // finer mottling from the 4-pixel one.
      const double n = Smooth(seed, x, y, 8) * 0.6 + Smooth(seed + 1, x, y, 4) * 0.4;
      // Brightness runs from 0.88 to 1.10 of the base, plus up to 7 levels of grain either way.
      t.At(x, y) = Add(Scale(base, 0.88 + 0.22 * n), Jitter(seed + 2, x, y, 14));
    }
  Rng rng{seed};
  for (int i = 0; i < 48; ++i) {
    const int x = rng.Range(0, 31), y = rng.Range(0, 31), len = rng.Range(2, 4), lean = rng.Range(-1, 1);
    const Rgb c = rng.Real() < 0.55 ? light : dark;
    // A blade grows upwards from its root and fades on the way: weight 0.85 at the root, 0.49 at
    // the fourth pixel. Only the tip moves sideways by lean. Roots near the top edge carry on at
    // the bottom through At.
    for (int k = 0; k < len; ++k) t.At(x + (k == len - 1 ? lean : 0), y - k) = Mix(t.At(x, y - k), c, 0.85 - 0.12 * k);
  }
}

void PaintFlowers(Tile& t, uint32_t seed) {
  // Painting with the grass tile's own seed gives exactly the same background pixels as that tile,
  // so flowers set among grass show no square outline. The rock, the fence and the trees' ground
  // do the same.
  PaintGrass(t, KeySeed("grass"));
  constexpr Rgb petals[] = {{246, 244, 236}, {232, 70, 70}, {160, 116, 232}, {250, 216, 72}, {244, 140, 194}};
  constexpr Rgb heart{236, 188, 48}, leaf{44, 94, 34}, daisy{236, 238, 228};
  Rng rng{seed};
  // Seven flowers on a jittered grid, so a patch of this tile reads as scattered blooms.
  constexpr int spots[7][2] = {{5, 5}, {16, 3}, {26, 8}, {9, 15}, {21, 18}, {5, 26}, {16, 27}};
  for (const auto& s : spots) {
    // Each bloom moves by at most one pixel from its spot, which keeps all seven apart and inside
    // the tile.
    const int cx = s[0] + rng.Range(-1, 1), cy = s[1] + rng.Range(-1, 1);
    const Rgb p = petals[rng.Range(0, 4)];
    // Leaves and stem sit two rows below the centre, where no petal is drawn, so the petals that
    // follow do not cover them.
    t.At(cx - 1, cy + 2) = leaf;
    t.At(cx + 1, cy + 2) = leaf;
    t.At(cx, cy + 2) = Scale(leaf, 0.8);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // Darker corners make the 3x3 block look round; the single pixels added two steps out at
        // the top, left and right finish the petals.
        const bool corner = dx != 0 && dy != 0;
        t.At(cx + dx, cy + dy) = corner ? Scale(p, 0.78) : Add(p, dy < 0 ? 8 : 0);
      }
    t.At(cx, cy - 2) = Scale(p, 0.9);
    t.At(cx - 2, cy) = Scale(p, 0.9);
    t.At(cx + 2, cy) = Scale(p, 0.85);
    // Drawn last, because the 3x3 petal loop has already coloured the centre.
    t.At(cx, cy) = heart;
  }
  for (int i = 0; i < 8; ++i) t.At(rng.Range(0, 31), rng.Range(0, 31)) = daisy;
}

void PaintPath(Tile& t, uint32_t seed) {
  constexpr Rgb base{160, 122, 80}, pebble{196, 174, 134}, shade{112, 84, 56};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const double n = Smooth(seed, x, y, 8) * 0.5 + Smooth(seed + 1, x, y, 4) * 0.5;
      t.At(x, y) = Add(Scale(base, 0.86 + 0.2 * n), Jitter(seed + 2, x, y, 16));
    }
  Rng rng{seed};
  for (int i = 0; i < 10; ++i) {
    const int x = rng.Range(0, 31), y = rng.Range(0, 31), w = rng.Range(1, 2);
    // The jitter is keyed by the pebble's x and number, not by dx, so both pixels of a two-pixel
    // pebble get the same tone.
    for (int dx = 0; dx < w; ++dx) t.At(x + dx, y) = Add(pebble, Jitter(seed, x, i, 20));
    // Shade goes below and to the right of the pebble, in line with light from the upper left,
    // which the stones and trees follow too.
    t.At(x + w, y + 1) = shade;
    t.At(x + w - 1, y + 1) = Mix(shade, base, 0.4);
  }
}

void PaintSand(Tile& t, uint32_t seed) {
  constexpr Rgb base{228, 206, 148}, grain{190, 164, 110}, shine{248, 234, 190};
  constexpr double kTau = 6.283185307179586;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // Ripples repeat every 8 rows, four to a tile, and sway by 2 rows in one full wave across
      // the tile's width. Both periods fit 32 exactly, so the lines run on into the next tile;
      // other periods would have to divide 32 as well.
      const double ripple = std::sin(kTau * (y + 2 * std::sin(kTau * x / kTile)) / 8);
      t.At(x, y) = Add(Scale(base, 0.965 + 0.035 * ripple), Jitter(seed, x, y, 12));
    }
  Rng rng{seed};
  // One speck in three is light: 9 of the 26 use shine, the other 17 grain.
  for (int i = 0; i < 26; ++i) t.At(rng.Range(0, 31), rng.Range(0, 31)) = i % 3 ? grain : shine;
}

void PaintMoss(Tile& t, uint32_t seed) {
  constexpr Rgb base{48, 72, 36}, patch{74, 102, 44}, dot{110, 140, 62}, needle{112, 82, 48};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const double n = Smooth(seed, x, y, 8);
      // The weight is negative for noise below 0.35 and above 1 for noise over about 0.80; Mix
      // clamps both, which leaves areas of pure base and pure patch with a soft border between
      // them.
      t.At(x, y) = Add(Mix(base, patch, (n - 0.35) * 2.2), Jitter(seed + 1, x, y, 12));
    }
  Rng rng{seed};
  for (int i = 0; i < 18; ++i) t.At(rng.Range(0, 31), rng.Range(0, 31)) = dot;
  for (int i = 0; i < 9; ++i) {
    const int x = rng.Range(0, 31), y = rng.Range(0, 31), dir = rng.Range(0, 1) ? 1 : -1;
    // A needle is three pixels on a diagonal, falling to the left or right and getting 8 levels
    // lighter with each step.
    for (int k = 0; k < 3; ++k) t.At(x + k * dir, y + k) = Add(needle, k * 8);
  }
}

void PaintCobbles(Tile& t, uint32_t seed) {
  constexpr Rgb mortar{94, 88, 78}, stone{148, 144, 136};
  // Each 8-pixel row is shifted by its own amount so that joints in neighbouring rows do not line
  // up.
  constexpr int rowOffset[4] = {0, 6, 2, 9};
  // The widths must add up to 32. The walk along the row stops only because of that, and the
  // pattern repeats from tile to tile for the same reason.
  constexpr int widths[3] = {10, 11, 11};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const int row = y / 8, ly = y % 8;
      // Finds the stone under the pixel: in row 0, x = 25 loses 10, then 11, and ends as column 4
      // of stone 2.
      int xx = Wrap(x - rowOffset[row], kTile), s = 0;
      while (xx >= widths[s]) xx -= widths[s++];
      const int w = widths[s];
      // The last column and the eighth row of each stone's box are mortar; the stone itself covers
      // columns 0..w-2 and rows 0..6, and its four corner pixels are given to the mortar too.
      const bool edge = ly == 7 || xx == w - 1;
      const bool roundCorner = (xx == 0 || xx == w - 2) && (ly == 0 || ly == 6);
      if (edge || roundCorner) {
        t.At(x, y) = Add(mortar, Jitter(seed, x, y, 10));
        continue;
      }
      // Keyed by row and stone, not by pixel, so a whole stone shares one tone; the extra jitter
      // on red alone makes some stones warmer than others.
      const double tone = Jitter(seed + 7, row, s, 32);
      Rgb c = Add(stone, tone);
      c.r += Jitter(seed + 8, row, s, 10);
      if (ly == 0 || xx == 0) c = Add(c, 22);
      if (ly == 6 || xx == w - 2) c = Add(c, -24);
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 10));
    }
}

void PaintFlagstones(Tile& t, uint32_t seed) {
  constexpr Rgb slab{180, 172, 150}, grout{92, 114, 62}, crack{140, 132, 116}, moss{98, 128, 62};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // Four slabs of 16 x 16, numbered by sx and sy; lx and ly are the position inside one, with
      // column 15 and row 15 left for grout.
      const int sx = x / 16, sy = y / 16, lx = x % 16, ly = y % 16;
      if (lx == 15 || ly == 15) {
        t.At(x, y) = Mix(grout, Rgb{106, 98, 82}, Unit(seed, x, y));
        continue;
      }
      Rgb c = Add(slab, Jitter(seed + 3, sx, sy, 26));
      c = Scale(c, 0.92 + 0.1 * Smooth(seed + 4, x, y, 8));
      if (lx == 0 || ly == 0) c = Add(c, 14);
      if (lx == 14 || ly == 14) c = Add(c, -18);
      // Moss needs both conditions: a pixel within a few steps of the slab's edge and a noise peak
      // above 0.8. The middle of a slab stays bare.
      const bool nearGrout = lx > 11 || ly > 11 || lx < 2 || ly < 2;
      if (nearGrout && Smooth(seed + 5, x, y, 4) > 0.8) c = Mix(c, moss, 0.7);
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 8));
    }
  Rng rng{seed};
  {  // a faint crack wandering across one slab
    const int sx = rng.Range(0, 1) * 16, sy = rng.Range(0, 1) * 16;
    // The crack starts on the slab's first row and moves down in about two steps out of three,
    // which lets it run sideways at times. The limits on x and y keep it off the grout.
    int x = sx + rng.Range(3, 11), y = sy + 1;
    for (int k = 0; k < 12 && y < sy + 14; ++k) {
      t.At(x, y) = crack;
      y += rng.Range(0, 2) ? 1 : 0;
      x = std::clamp(x + rng.Range(-1, 1), sx + 1, sx + 13);
    }
  }
}

void PaintBridge(Tile& t, uint32_t seed) {
  constexpr Rgb wood{154, 108, 64}, gap{58, 40, 26}, nail{74, 70, 66};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const int plank = y / 8, ly = y % 8;
      // One butt joint per plank, in columns 4..27, so the nails two pixels to either side stay
      // inside the tile.
      const int seam = 4 + static_cast<int>(Hash(seed, plank, 0) % 24);
      if (ly == 7 || x == seam) {
        t.At(x, y) = gap;
        continue;
      }
      // x > seam counts as 0 or 1, which gives the boards left and right of the joint a tint of
      // their own.
      Rgb c = Add(wood, Jitter(seed + 2, plank, x > seam, 26));
      // Stepping through the noise five times faster down the plank than along it stretches the
      // pattern into lengthwise grain; adding the plank number to the seed gives each plank
      // different grain.
      c = Scale(c, 0.86 + 0.22 * Smooth(seed + 3 + plank, x, ly * 5, 8));
      if (ly == 0) c = Add(c, 18);
      if (ly == 6) c = Add(c, -20);
      if ((x == seam - 2 || x == seam + 2) && (ly == 2 || ly == 4)) c = nail;
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 8));
    }
}

void PaintField(Tile& t, uint32_t seed) {
  constexpr Rgb furrow{86, 58, 36}, ridge{132, 92, 56}, leafLight{136, 190, 72}, leafDark{74, 132, 46};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const int ly = y % 8;
      // Height across one 8-row ridge, from 0 in the furrow to 1 at the top. Four ridges fill the
      // tile, so rows of field tiles join up.
      constexpr double profile[8] = {0.0, 0.25, 0.75, 1.0, 0.95, 0.8, 0.5, 0.15};
      t.At(x, y) = Add(Mix(furrow, ridge, profile[ly]), Jitter(seed, x, y, 12));
    }
  Rng rng{seed};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 8; ++k) {
      // Plants stand 4 pixels apart and root on row 4 of each ridge. With x in 1..30, the leaves
      // at x - 1 and x + 1 stay inside the tile.
      const int x = k * 4 + 1 + rng.Range(0, 1), y = row * 8 + 4, h = rng.Range(1, 3);
      for (int i = 0; i < h; ++i) t.At(x, y - i) = leafDark;
      t.At(x - 1, y - h) = leafLight;
      t.At(x + 1, y - h) = leafLight;
      t.At(x, y - h) = Mix(leafLight, leafDark, 0.3);
    }
}

void PaintMarsh(Tile& t, uint32_t seed) {
  constexpr Rgb ground{92, 102, 56}, mud{108, 92, 58}, pool{84, 104, 100};
  constexpr Rgb reed{146, 156, 80}, reedDark{96, 114, 52}, head{116, 74, 40};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      Rgb c = Mix(ground, mud, Smooth(seed, x, y, 16) * 0.8 + Smooth(seed + 2, x, y, 8) * 0.2);
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 8));
    }
  Rng rng{seed};
  for (int i = 0; i < 40; ++i) {  // sedge blades and a few glints of standing water
    const int x = rng.Range(0, 31), y = rng.Range(0, 31);
    // Five of the 40 rounds (0, 8, 16, 24 and 32) become two-pixel glints; the rest draw blades,
    // and those whose number divides by 3 get a third pixel bent to the right.
    if (i % 8 == 0) {
      t.At(x, y) = pool;
      t.At(x + 1, y) = Add(pool, 30);
      continue;
    }
    const Rgb c = i % 2 ? Scale(reed, 0.85) : reedDark;
    t.At(x, y) = c;
    t.At(x, y - 1) = c;
    if (i % 3 == 0) t.At(x + 1, y - 2) = c;
  }
  for (int i = 0; i < 2; ++i) {  // reed tufts, each a fan of stalks, one with a brown head
    // One tuft near the upper left and one near the lower right, so that a stretch of marsh does
    // not show the tufts in straight rows.
    const int bx = 8 + i * 16 + rng.Range(-3, 3), by = 10 + i * 14 + rng.Range(-2, 2);
    for (int s = 0; s < 4; ++s) {
      const int x = bx + s * 2 - 3, h = rng.Range(4, 7);
      for (int k = 0; k < h; ++k) t.At(x + (k > h - 3 ? (s - 1) / 2 : 0), by - k) = s % 2 ? reed : reedDark;
      if (s == 1) {
        // The head takes the two pixels directly above the stalk, whose own pixels end at by - h +
        // 1.
        t.At(x, by - h) = head;
        t.At(x, by - h - 1) = head;
      }
    }
  }
}

void PaintWater(Tile& t, uint32_t seed) {
  constexpr Rgb deep{40, 88, 168}, shallow{62, 124, 200}, crest{156, 200, 238}, trough{32, 70, 144};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const double n = Smooth(seed, x, y, 16) * 0.55 + Smooth(seed + 1, x, y, 8) * 0.45;
      t.At(x, y) = Add(Mix(deep, shallow, n), Jitter(seed + 2, x, y, 6));
    }
  Rng rng{seed};
  for (int i = 0; i < 9; ++i) {
    const int x = rng.Range(0, 31), y = rng.Range(0, 31), len = rng.Range(4, 7);
    for (int k = 0; k < len; ++k) {
      // The inner pixels sit one row higher than the two ends, so each wavelet is a flat arch: a
      // length of 5 uses rows y, y-1, y-1, y-1, y. The dark trough goes right under each crest
      // pixel.
      const int lift = (k > 0 && k < len - 1) ? 1 : 0;
      t.At(x + k, y - lift) = Mix(t.At(x + k, y - lift), crest, 0.8);
      t.At(x + k, y - lift + 1) = Mix(t.At(x + k, y - lift + 1), trough, 0.6);
    }
  }
}

// The ground under a crown: the grass in deep shade, tinted towards `shadow`.
void ShadedGround(Tile& t, const Rgb& shadow) {
  PaintGrass(t, KeySeed("grass"));
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 17) / 22;  // deepest under the trunk
      // Brightness rises from 0.4 of the grass in the middle to 0.7 at 22 pixels out; then 45% of
      // the shadow colour is mixed in.
      t.At(x, y) = Mix(Scale(t.At(x, y), 0.4 + 0.3 * std::min(d, 1.0)), shadow, 0.45);
    }
}

void PaintOak(Tile& t, uint32_t seed) {
  constexpr Rgb shadow{30, 56, 28}, dark{30, 76, 32}, mid{58, 118, 44}, light{106, 166, 64};
  constexpr Rgb bark{86, 60, 34}, shine{146, 198, 92};
  struct Clump {
    double cx, cy, r;
  };
  // Painted in this order, so later clumps overlap earlier ones and the lower pair stands in
  // front.
  constexpr Clump clumps[] = {{9, 9, 8.5}, {23, 9, 8}, {16, 15, 9.5}, {8, 20, 7.5}, {24, 20, 7.5}};
  ShadedGround(t, shadow);
  // The trunk goes down before the crown, so leaves that reach its rows cover it.
  for (int y = 27; y < kTile; ++y)
    for (int x = 14; x < 18; ++x) t.At(x, y) = Add(bark, x == 14 ? 14 : (x == 17 ? -12 : 0));
  int k = 0;
  for (const Clump& c : clumps) {
    ++k;
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < kTile; ++x) {
        const double dx = x + 0.5 - c.cx, dy = y + 0.5 - c.cy, d = std::hypot(dx, dy);
        // Noise moves the outline by up to 0.8 pixels either way, and seed + k gives every clump
        // its own ragged edge.
        const double edge = c.r + 1.6 * (Smooth(seed + k, x, y, 4) - 0.5);
        if (d > edge) continue;
        const double nd = d / c.r;
        // Light falls from the upper left and drops towards the rim. At the centre l is 0.55;
        // halfway out on both axes towards the upper left it is 0.55 + 0.32 - 0.11, about 0.76.
        double l = 0.55 - 0.32 * (dx + dy) / c.r - 0.3 * nd * nd * nd;
        // These seeds do not depend on k, so the leaf texture runs on across all the clumps
        // instead of starting anew in each.
        l += 0.25 * (Smooth(seed + 10, x, y, 4) - 0.5) + Jitter(seed + 11, x, y, 0.2);
        Rgb col = Ramp(dark, mid, light, l);
        // Only the brightest leaves qualify, and of those about 3 in 10, which gives scattered
        // highlights on the lit side.
        if (l > 0.78 && Unit(seed + 12, x, y) < 0.3) col = shine;
        t.At(x, y) = col;
      }
  }
}

void PaintPine(Tile& t, uint32_t seed) {
  constexpr Rgb shadow{28, 54, 34}, dark{22, 66, 48}, mid{38, 102, 64}, light{78, 148, 92}, bark{84, 58, 34};
  ShadedGround(t, shadow);
  for (int y = 25; y < kTile; ++y)
    for (int x = 14; x < 18; ++x) t.At(x, y) = Add(bark, x == 14 ? 14 : 0);
  struct Tier {
    int top, bottom;
    double halfWidth;
  };
  // Three overlapping triangles from the top down. Each later one starts inside the tier above and
  // is painted over it.
  constexpr Tier tiers[] = {{1, 12, 7}, {6, 19, 10.5}, {12, 27, 14}};
  for (const Tier& tier : tiers)
    for (int y = tier.top; y <= tier.bottom; ++y) {
      const double depth = double(y - tier.top) / (tier.bottom - tier.top);
      // The half-width grows from 1 pixel at the tier's tip to halfWidth on its last row.
      const double w = 1 + (tier.halfWidth - 1) * depth;
      for (int x = 0; x < kTile; ++x) {
        const double s = (x + 0.5 - 16) / w;
        // s is -1 and 1 at the nominal edges; the random limit of 0.75 to 1.25 frays them into
        // needles.
        if (std::abs(s) > 1 + (Unit(seed + 3, x, y) - 0.5) * 0.5) continue;
        // Lighter on the left where s is negative, and darker in the last 15% of every tier, which
        // sets it off from the next one.
        double l = 0.6 - 0.35 * s - (depth > 0.85 ? 0.35 : 0) + Jitter(seed + 4, x, y, 0.25);
        if (std::abs(s) > 0.85) l -= 0.15;
        t.At(x, y) = Ramp(dark, mid, light, l);
      }
    }
}

void PaintRock(Tile& t, uint32_t seed) {
  constexpr Rgb dark{80, 78, 76}, mid{138, 134, 126}, light{198, 194, 184};
  constexpr Rgb crack{62, 60, 58}, moss{92, 122, 60};
  PaintGrass(t, KeySeed("grass"));
  Rng rng{seed};
  const double a = rng.Real() * 6.28, b = rng.Real() * 6.28;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // An ellipse set down and to the right of the stone darkens the grass first; the stone then
      // covers most of it and leaves the cast shadow.
      const double sx = (x + 0.5 - 19) / 14.5, sy = (y + 0.5 - 20) / 11.5;
      if (sx * sx + sy * sy < 1) t.At(x, y) = Scale(t.At(x, y), 0.58);
    }
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const double dx = x + 0.5 - 15.5, dy = y + 0.5 - 15, d = std::hypot(dx, dy);
      const double th = std::atan2(dy, dx);
      // The outline wobbles by up to 2.2 pixels around 14.2. The factors on th must be whole
      // numbers, or the outline would jump where atan2 passes from pi to -pi.
      const double r = 14.2 + 1.3 * std::sin(3 * th + a) + 0.9 * std::sin(5 * th + b);
      if (d > r) continue;
      const double nx = dx / r, ny = dy / r;
      double l = 0.58 - 0.3 * (nx + ny) - 0.28 * std::pow(d / r, 4);
      // Rounding down to fifths turns the smooth shading into steps, and the noise shifts where
      // they fall: l = 0.5 gives 0.6 where the noise is 0.6, but 0.4 where it is 0.4.
      l = std::floor(l * 5 + Smooth(seed + 2, x, y, 8) * 0.9) / 5;  // flat faces
      Rgb c = Add(Ramp(dark, mid, light, l), Jitter(seed + 3, x, y, 10));
      if (d > r - 1) c = Scale(c, 0.7);  // a dark rim against the grass
      // ny is negative above the centre, so moss grows on the upper part only.
      if (ny < -0.35 && Smooth(seed + 4, x, y, 4) > 0.62) c = Mix(c, moss, 0.85);
      t.At(x, y) = c;
    }
  // The crack falls one row per step, rows 5 to 14, and drifts at most one column each time; the
  // pixel to its right is lightened like a chipped edge.
  int x = 13 + rng.Range(0, 6), y = 5;
  for (int k = 0; k < 10; ++k) {
    t.At(x, y) = crack;
    t.At(x + 1, y) = Mix(t.At(x + 1, y), light, 0.3);
    ++y;
    x += rng.Range(-1, 1);
  }
}

void PaintRuinWall(Tile& t, uint32_t seed) {
  constexpr Rgb mortar{58, 56, 54}, stone{116, 112, 106}, hole{44, 42, 40}, ivy{58, 100, 44}, ivyLight{90, 138, 58};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const int row = y / 8, ly = y % 8;
      // Odd rows are shifted by half a block. Wrapping first gives both halves of a block that
      // crosses the tile's edge the same number b, and so the same tone.
      const int xx = Wrap(x - (row % 2) * 8, kTile), b = xx / 16, lx = xx % 16;
      if (ly == 7 || lx == 15) {
        t.At(x, y) = Add(mortar, Jitter(seed, x, y, 8));
        continue;
      }
      Rgb c;
      // Keyed by row and block, so about one block in ten is missing as a whole; its bottom row
      // stays as a ledge.
      if (Unit(seed + 5, row, b) < 0.1) {  // a fallen block
        c = ly == 6 ? Scale(stone, 0.7) : hole;
      } else {
        c = Add(stone, Jitter(seed + 6, row, b, 26));
        c = Scale(c, 0.9 + 0.16 * Smooth(seed + 7, x, y, 8));
        // The bevel has two steps, the outermost pixel stronger than the one inside it. Where a
        // lit and a shaded edge meet in a corner, both are added.
        if (ly <= 1 || lx <= 1) c = Add(c, ly == 0 || lx == 0 ? 40 : 24);  // lit top and left edges
        if (ly >= 5 || lx >= 13) c = Add(c, ly == 6 || lx == 14 ? -34 : -18);
      }
      const double green = Smooth(seed + 8, x, y, 8);
      // Ivy is painted over stone and holes alike, but not over mortar, which has left the loop by
      // then. It fills about 70% of the pixels inside a noise peak, so stone shows through.
      if (green > 0.74 && Unit(seed + 9, x, y) < 0.7) c = Unit(seed + 10, x, y) < 0.5 ? ivy : ivyLight;
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 8));
    }
}

void PaintRoof(Tile& t, uint32_t seed) {
  constexpr Rgb clay{174, 74, 52}, groove{112, 42, 32};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      const int row = y / 8, ly = y % 8;
      // Alternate rows are shifted by half a tile's width. Wrap keeps the pattern whole at the
      // edges, and s then picks one tone for each clay tile.
      const int xx = Wrap(x - (row % 2) * 4, kTile), s = xx / 8, lx = xx % 8;
      const bool corner = ly == 7 && (lx == 0 || lx == 7);
      if (lx == 0 || ly == 7 || corner) {
        t.At(x, y) = Add(groove, Jitter(seed, x, y, 10));
        continue;
      }
      Rgb c = Add(clay, Jitter(seed + 2, row, s, 30));
      c = Scale(c, 0.72 + 0.36 * ly / 6.0);  // the tile above shades each row's top
      if (lx == 1) c = Add(c, 12);
      if (lx == 7) c = Add(c, -16);
      t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 8));
    }
}

// The wall and door tiles share plaster, beam, left post and stone base, so they line up side by
// side; door chooses what goes in the middle.
void PaintHouseFront(Tile& t, uint32_t seed, bool door) {
  constexpr Rgb plaster{228, 214, 180}, timber{104, 70, 42}, stone{134, 128, 118}, stoneJoint{94, 90, 84};
  constexpr Rgb glass{92, 132, 170}, glassLight{158, 192, 214}, doorWood{132, 86, 48}, brass{218, 192, 86};
  constexpr Rgb blossom{222, 82, 96}, leaf{70, 120, 50};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      Rgb c = Add(Scale(plaster, 0.94 + 0.07 * Smooth(seed, x, y, 8)), Jitter(seed + 1, x, y, 8));
      // Later tests win: the post overwrites the beam in the corner, and the stone base replaces
      // whatever lies below row 26.
      if (y <= 2) c = Add(timber, y == 0 ? 16 : 0);
      if (x <= 1 && y < 27) c = Add(timber, x == 0 ? 12 : 0);
      if (y >= 27) {
        // Row 29 is the joint between two courses. Upright joints come every 10 pixels, moved by 5
        // in the lower course so that they do not line up.
        const bool joint = y == 29 || (x + (y > 29 ? 5 : 0)) % 10 == 0;
        c = joint ? stoneJoint : Add(stone, Jitter(seed + 2, x / 10, y / 3, 20) + (y == 27 ? 14 : 0));
      }
      t.At(x, y) = c;
    }
  if (door) {
    for (int y = 8; y < kTile; ++y)
      for (int x = 10; x <= 21; ++x) {
        // Skipping two pixels at each end of the first row and one at each end of the second
        // rounds the top and leaves the wall showing there.
        const bool arch = y == 8 && (x < 12 || x > 19);
        const bool arch2 = y == 9 && (x < 11 || x > 20);
        if (arch || arch2) continue;
        const bool frame = x == 10 || x == 21 || y <= 9;
        Rgb c = frame ? timber : Add(doorWood, (x - 10) % 4 == 3 ? -26 : Jitter(seed + 3, x, y, 12));
        t.At(x, y) = c;
      }
    t.At(18, 20) = brass;
    t.At(18, 21) = Scale(brass, 0.7);
    // A doorstep on the last row, two pixels wider than the door on each side; the early return
    // then keeps the window off the door tile.
    for (int x = 8; x <= 23; ++x) t.At(x, 31) = Add(stone, 20);
    return;
  }
  for (int y = 7; y <= 20; ++y)
    for (int x = 9; x <= 22; ++x) {
      const bool frame = x <= 10 || x >= 21 || y <= 8 || y >= 19 || x == 15 || x == 16 || y == 13;
      // The pane darkens along the diagonal, from glassLight at (11,9) to full glass once x + y
      // reaches 30; Mix clamps the rest.
      Rgb c = frame ? Add(timber, (x <= 10 || y <= 8) ? 12 : 0) : Mix(glassLight, glass, (x - 11 + y - 9) / 10.0);
      t.At(x, y) = c;
    }
  for (int x = 8; x <= 23; ++x) {
    t.At(x, 21) = Add(timber, 26);
    t.At(x, 22) = timber;
    t.At(x, 23) = Scale(timber, 0.8);
  }
  // Flowers overwrite the bottom row of the window frame, so this must follow the window. Colours
  // alternate: x = 9 gives the lighter one, x = 11 the plain one.
  for (int x = 9; x <= 22; x += 2) {
    t.At(x, 20) = (x / 2) % 2 ? blossom : Add(blossom, 30);
    t.At(x + 1, 20) = leaf;
  }
}
void PaintHouseWall(Tile& t, uint32_t seed) { PaintHouseFront(t, seed, false); }
void PaintDoor(Tile& t, uint32_t seed) { PaintHouseFront(t, seed, true); }

void PaintFence(Tile& t, uint32_t seed) {
  PaintGrass(t, KeySeed("grass"));
  constexpr Rgb wood{160, 118, 70}, top{196, 152, 98}, under{104, 72, 42};
  // Posts are 16 apart, half a tile, so the spacing stays even from one fence tile to the next;
  // the rails run the full width for the same reason.
  constexpr int posts[2] = {4, 20};
  constexpr int rails[2] = {11, 19};
  // Shadows darken the grass in place, so they come before any wood. Where a rail's and a post's
  // shadow cross, the grass is darkened twice, to about 0.46.
  for (int rail : rails)  // shadows fall down and to the right
    for (int x = 0; x < kTile; ++x)
      for (int y = rail + 3; y <= rail + 4; ++y) t.At(x, y) = Scale(t.At(x, y), 0.68);
  for (int post : posts)
    for (int y = 9; y <= 29; ++y)
      for (int x = post + 4; x <= post + 5; ++x) t.At(x, y) = Scale(t.At(x, y), 0.68);
  for (int rail : rails)
    for (int x = 0; x < kTile; ++x)
      for (int y = rail; y <= rail + 2; ++y)
        t.At(x, y) = Add(y == rail ? top : (y == rail + 2 ? under : wood), Jitter(seed, x, y, 14));
  // Posts come after the rails, which puts them in front.
  for (int post : posts)
    for (int y = 6; y <= 27; ++y)
      for (int x = post; x <= post + 3; ++x) {
        if (y == 6 && (x == post || x == post + 3)) continue;
        Rgb c = Scale(wood, 0.9);
        if (x == post) c = top;
        if (x == post + 3 || y == 27) c = under;
        t.At(x, y) = Add(c, Jitter(seed + 1, x, y, 12));
      }
}

using PaintFn = void (*)(Tile&, uint32_t);
struct Painter {
  const char* key;
  bool looksBlocking;  // must agree with the legend's tag: blocking tiles are "NoGo"
  PaintFn paint;
};
// Links legend keys to painters. The order here does not matter, since tile numbers come from the
// legend's order. A new tile needs a row here and a line in legend.txt with a matching tag.
constexpr Painter kPainters[] = {
    {"grass", false, PaintGrass},
    {"flowers", false, PaintFlowers},
    {"path", false, PaintPath},
    {"sand", false, PaintSand},
    {"moss", false, PaintMoss},
    {"cobbles", false, PaintCobbles},
    {"flagstones", false, PaintFlagstones},
    {"bridge", false, PaintBridge},
    {"field", false, PaintField},
    {"marsh", false, PaintMarsh},
    {"water", true, PaintWater},
    {"oak", true, PaintOak},
    {"pine", true, PaintPine},
    {"rock", true, PaintRock},
    {"ruinwall", true, PaintRuinWall},
    {"roof", true, PaintRoof},
    {"housewall", true, PaintHouseWall},
    {"door", true, PaintDoor},
    {"fence", true, PaintFence},
};

// The pointer refers to the constant table and stays valid for the whole run; an unknown key gives
// nullptr.
const Painter* FindPainter(std::string_view key) {
  for (const Painter& p : kPainters)
    if (key == p.key) return &p;
  return nullptr;
}

// The colour as the game's 16-bit display keeps it (R>>3, G>>2, B>>3), widened back to 8 bits.
struct Colour8 {
  uint8_t r, g, b;
};
// Rounds to the nearest whole number, then clamps: -6.2 becomes 0 and 261 becomes 255. The
// picture, the tile file and the colour check all go through here, so they agree on every pixel.
Colour8 Quantise(Rgb c) {
  auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
  return {byte(c.r), byte(c.g), byte(c.b)};
}
Colour8 As16Bit(Colour8 c) {
  const int r = c.r >> 3, g = c.g >> 2, b = c.b >> 3;
  // Copying the top bits into the empty low bits lets the full range survive: 31 widens to 255 and
  // 0 stays 0. A red of 200 becomes 25, then 200 | 6 = 206.
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2)};
}

// ---- The world as read from tools/world.
struct LegendEntry {
  char symbol;
  std::string key, tag, look;
  int line;
};

// Filled by ReadLegend and then ReadLayout. The accessors check no bounds: x and y must lie inside
// the map, and every cell must hold 1 or more, since tile 0 would index tiles[-1]. A layout with a
// 0 in it fails to load, so the checks never meet one.
struct World {
  std::vector<LegendEntry> tiles;  // tile i+1
  int width = 0, height = 0;
  std::vector<int> cells;  // tile index 1..N, row by row
  int At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x]; }
  bool NoGo(int x, int y) const { return tiles[At(x, y) - 1].tag == kNoGo; }
  char Symbol(int x, int y) const { return tiles[At(x, y) - 1].symbol; }
};

// Collects every broken rule, so that one run can report them all. A non-empty list fails the run;
// cells only decides what is framed, and may hold cells that have no message of their own.
struct Problems {
  std::vector<std::string> list;
  std::vector<std::pair<int, int>> cells;  // cells to mark in the picture
  void Add(std::string s) { list.push_back(std::move(s)); }
  void AddAt(int x, int y, std::string s) {
    cells.emplace_back(x, y);
    Add(std::move(s));
  }
};

std::string Cell(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }
// Whole-number division picks the screen: cell (45,20) lies on screen (2,1).
std::string ScreenOf(int x, int y) {
  return "screen (" + std::to_string(x / kScreenCols) + "," + std::to_string(y / kScreenRows) + ")";
}

// An unreadable file gives nullopt, an empty one an empty list. Reading as binary and dropping a
// final CR gives the same lines for LF and CR LF files.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// legend.txt: one tile per line, "SYMBOL KEY TAG how it looks"; lines starting with // are notes.
bool ReadLegend(const std::filesystem::path& path, World& w, Problems& bad) {
  const auto lines = ReadLines(path);
  if (!lines) {
    bad.Add("cannot read " + path.string());
    return false;
  }
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string& text = (*lines)[i];
    const std::string where = path.filename().string() + " line " + std::to_string(i + 1) + ": ";
    // A note must start in the first column. An indented one is read as an entry and refused,
    // because "//" is not a single character.
    if (text.find_first_not_of(" \t") == std::string::npos || text.rfind("//", 0) == 0) continue;
    std::istringstream in(text);
    LegendEntry e{};
    std::string symbol;
    in >> symbol >> e.key >> e.tag;
    std::getline(in >> std::ws, e.look);
    e.line = static_cast<int>(i + 1);
    // Missing fields leave the tag empty and are caught here. The size is in bytes, so a symbol
    // outside ASCII in UTF-8 is refused as well; ReadLayout looks symbols up byte by byte.
    if (symbol.size() != 1 || e.tag.empty()) {
      bad.Add(where + "expected a one-character symbol, a key and a tag");
      continue;
    }
    e.symbol = symbol[0];
    // TileSetText writes both between quotes, separated by commas and without escaping, so these
    // characters would break the line apart.
    if ((e.key + e.tag).find_first_of("\",") != std::string::npos)
      bad.Add(where + "a key or tag may hold neither quotes nor commas");
    // An unknown key has to fail here, because main calls the painter it finds without testing for
    // null.
    const Painter* p = FindPainter(e.key);
    if (!p)
      bad.Add(where + "no painter draws a tile called '" + e.key + "'");
    else if (p->looksBlocking != (e.tag == kNoGo))
      bad.Add(where + "tile '" + e.key + "' " +
              (p->looksBlocking ? "looks blocking, so its tag must be NoGo"
                                : "looks walkable, so its tag must not be NoGo"));
    for (const LegendEntry& o : w.tiles) {
      if (o.symbol == e.symbol)
        bad.Add(where + "symbol '" + symbol + "' is already used on line " + std::to_string(o.line));
      if (o.key == e.key) bad.Add(where + "key '" + e.key + "' is already used on line " + std::to_string(o.line));
    }
    // Stored even if something was reported, so that later lines are still compared with it. The
    // order of storing sets the tile numbers: the first entry is tile 1.
    w.tiles.push_back(e);
  }
  const auto blocking =
      std::count_if(w.tiles.begin(), w.tiles.end(), [](const LegendEntry& e) { return e.tag == kNoGo; });
  if (w.tiles.size() > static_cast<size_t>(kMaxTiles))
    bad.Add("legend: " + std::to_string(w.tiles.size()) + " tiles, but the tile strip holds at most " +
            std::to_string(kMaxTiles));
  // An empty legend triggers both this message and the next, as both counts are 0.
  if (blocking == 0) bad.Add("legend: no blocking (NoGo) tile");
  if (blocking == static_cast<long>(w.tiles.size())) bad.Add("legend: no walkable tile");
  return bad.list.empty();
}

// layout.txt: the whole map, one character per cell, one map row per line.
bool ReadLayout(const std::filesystem::path& path, World& w, Problems& bad) {
  auto lines = ReadLines(path);
  if (!lines) {
    bad.Add("cannot read " + path.string());
    return false;
  }
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
  // Empty lines at the end are gone by now; one in the middle still counts as a row and is
  // reported for its length.
  w.height = static_cast<int>(lines->size());
  w.width = w.height ? static_cast<int>((*lines)[0].size()) : 0;
  // The smallest world is 60 x 45 cells. An empty file has size 0, which divides evenly, but fails
  // the minimum.
  if (w.width % kScreenCols || w.height % kScreenRows || w.width < kMinScreensAcross * kScreenCols ||
      w.height < kMinScreensDown * kScreenRows) {
    bad.Add("layout: " + std::to_string(w.width) + " x " + std::to_string(w.height) +
            " cells; the world must be whole screens of 20 x 15, at least 3 x 3 of them");
    return false;
  }
  // Maps a byte to its tile number; 0 means the legend has no such symbol, which is why tile
  // numbers start at 1. The casts to unsigned char keep bytes above 127 from becoming negative
  // indexes.
  std::array<int, 256> index{};
  for (size_t i = 0; i < w.tiles.size(); ++i)
    index[static_cast<unsigned char>(w.tiles[i].symbol)] = static_cast<int>(i + 1);
  for (int y = 0; y < w.height; ++y) {
    const std::string& row = (*lines)[y];
    if (static_cast<int>(row.size()) != w.width) {
      bad.Add("layout line " + std::to_string(y + 1) + ": " + std::to_string(row.size()) + " cells, expected " +
              std::to_string(w.width));
      // Skipping a row leaves cells shorter than width * height, but the problem just added makes
      // the function return false, so nothing reads the grid.
      continue;
    }
    for (int x = 0; x < w.width; ++x) {
      const int tile = index[static_cast<unsigned char>(row[x])];
      if (!tile) bad.Add("layout cell " + Cell(x, y) + ": '" + std::string(1, row[x]) + "' is not in the legend");
      w.cells.push_back(tile);
    }
  }
  return bad.list.empty();
}

// ---- The world's rules.
void CheckBorder(const World& w, Problems& bad) {
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) {
      const bool edge = x == 0 || y == 0 || x == w.width - 1 || y == w.height - 1;
      if (edge && !w.NoGo(x, y))
        bad.AddAt(x, y, "border cell " + Cell(x, y) + " is walkable; the world's edge must be NoGo");
    }
}

// A screen's bottom row never shows: it may be walkable only where it leads on into the screen below.
void CheckHiddenRows(const World& w, Problems& bad) {
  // Visits rows 14, 29 and so on. The world's last row is left out, since it has no row below and
  // CheckBorder covers it.
  for (int y = kScreenRows - 1; y < w.height - 1; y += kScreenRows)
    for (int x = 0; x < w.width; ++x)
      if (!w.NoGo(x, y) && w.NoGo(x, y + 1))
        bad.AddAt(x, y,
                  "hidden bottom row of " + ScreenOf(x, y) + ": cell " + Cell(x, y) +
                      " is walkable but leads nowhere (the cell below is NoGo)");
}

// Where a walkable run crosses a screen edge it must be wide enough for the hero's 2x2 footprint.
void CheckOpenings(const World& w, Problems& bad) {
  // across: the edge runs down between columns (true) or along between rows (false).
  auto scan = [&](bool across, int edge) {
    const int count = across ? w.height : w.width;
    int run = 0;
    // The extra round at i == count closes a run that reaches the far end; testing i < count first
    // keeps that round from reading outside the grid.
    for (int i = 0; i <= count; ++i) {
      const int x = across ? edge : i, y = across ? i : edge;
      const int px = across ? x - 1 : x, py = across ? y : y - 1;
      if (i < count && !w.NoGo(px, py) && !w.NoGo(x, y)) {
        ++run;
        continue;
      }
      if (run > 0 && run < kMinOpening) {
        // Points back to the run's first cell: a run over rows 5 and 6 is closed at i = 7, and 7 -
        // 2 is 5.
        const int sx = across ? x : x - run, sy = across ? y - run : y;
        bad.AddAt(sx, sy,
                  "the opening into cell " + Cell(sx, sy) + " across a screen edge is only " + std::to_string(run) +
                      " cells wide (at least " + std::to_string(kMinOpening) + " wanted)");
      }
      run = 0;
    }
  };
  // Inner edges only, starting at column 20; the outer edges belong to CheckBorder.
  for (int x = kScreenCols; x < w.width; x += kScreenCols) scan(true, x);
  for (int y = kScreenRows; y < w.height; y += kScreenRows) scan(false, y);
}

void CheckStart(const World& w, Problems& bad) {
  // Top-left cell of the 2x2 footprint, taken from the probes' side reach. With two cells of room
  // on each side, 6 x 6 cells are tested. There is no bounds check, so the start must stay at
  // least that far from the map's edge.
  const int cx = (kStartGuyX + kRefX - kProbeSide) / kTile, cy = (kStartGuyY + kRefY - kProbeSide) / kTile;
  for (int y = cy - kStartRoom; y <= cy + 1 + kStartRoom; ++y)
    for (int x = cx - kStartRoom; x <= cx + 1 + kStartRoom; ++x)
      if (w.NoGo(x, y)) bad.AddAt(x, y, "start area: cell " + Cell(x, y) + " near the hero's first position is NoGo");
}

// The hero as the game loop moves him: screen, sprite position on it, 8 pixels per frame.
struct Hero {
  // The sprite's top-left in pixels, relative to its own screen; it can go below 0. All four
  // values make up the position that the search tells apart.
  int screenX, screenY, guyX, guyY;
  bool operator==(const Hero&) const = default;
};
struct HeroHash {
  // Different positions may share a hash value; the map then falls back on operator==.
  size_t operator()(const Hero& h) const { return Hash(h.screenX * 64 + h.screenY, h.guyX, h.guyY); }
};

enum class Probe { kOpen, kBlocked, kOffGrid };
Probe ProbeCell(const World& w, int col, int row) {
  // The order of the tests matters. On a map 60 wide, column 61 is off the grid and column 60 is
  // blocked; both must be settled before NoGo, which would read past the cells.
  if (col < 0 || row < 0 || col > w.width || row > w.height) return Probe::kOffGrid;
  if (col == w.width || row == w.height) return Probe::kBlocked;  // the loader's extra column and row hold 0
  return w.NoGo(col, row) ? Probe::kBlocked : Probe::kOpen;
}

// One frame of walking in direction (dx, dy): three probes, a screen flip, an 8-pixel step.
std::optional<Hero> WalkFrame(const World& w, Hero h, int dx, int dy, std::string& error) {
  // The screen's first cell in map coordinates, added so that the probes name cells of the whole
  // map.
  const int tileX = h.screenX * kScreenCols, tileY = h.screenY * kScreenRows;
  int sx = dx, sy = dy, col = 0, row = 0;
  for (int probe = 0; probe < 3; ++probe) {
    // The centre probe comes last on purpose: col and row keep its cell after the loop, and that
    // cell decides whether the screen flips.
    const int side = probe == 0 ? -kProbeSide : (probe == 1 ? kProbeSide : 0);
    // The side offset applies only across the direction of travel. Walking right, the probes lie
    // 24 pixels ahead, at 16 below, 16 above and level with the reference point.
    col = FloorDiv(h.guyX + kRefX + kProbeAhead * sx + side * std::abs(sy), kTile) + tileX;
    row = FloorDiv(h.guyY + kRefY + kProbeAhead * sy - side * std::abs(sx), kTile) + tileY;
    const Probe p = ProbeCell(w, col, row);
    if (p == Probe::kOffGrid) {
      error = "the hero's collision probe reaches cell " + Cell(col, row) + ", outside the map";
      return std::nullopt;
    }
    // With sx and sy at 0, the remaining probes lose both offsets and land on the reference point
    // itself. After a block on either side probe, col and row therefore name the hero's own cell,
    // and the final step moves him nowhere.
    if (p == Probe::kBlocked) sx = sy = 0;
  }
  if (col > tileX + kScreenCols - 1 || col < tileX || row < tileY || row > tileY + kScreenRows - 1) {
    h.screenX = FloorDiv(col, kScreenCols);
    h.screenY = FloorDiv(row, kScreenRows);
    // The sprite's corner, not its reference point, goes to the corner of the cell that was
    // probed. Walking right from screen (0,0) into cell (20,7) gives screen 1 with guyX 0 and guyY
    // 224; the step below then makes guyX 8.
    h.guyX = (col - h.screenX * kScreenCols) * kTile;
    h.guyY = (row - h.screenY * kScreenRows) * kTile;
  }
  h.guyX += kWalk * sx;
  h.guyY += kWalk * sy;
  return h;
}

// Explores every position the hero can walk to; every walkable cell must come under his
// reference point somewhere, and from every position he must be able to walk back to the start.
void CheckHeroReach(const World& w, Problems& bad, size_t& positions) {
  constexpr int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // seen is both the list of positions found and the queue of the breadth-first search; a
  // position's index in it is its number in index, cameFrom and canReturn.
  std::vector<Hero> seen{{0, 0, kStartGuyX, kStartGuyY}};
  std::unordered_map<Hero, int, HeroHash> index{{seen[0], 0}};
  std::vector<std::vector<int>> cameFrom(1);
  std::vector<bool> covered(w.cells.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    // A copy, not a reference: push_back below may move the vector's storage.
    const Hero h = seen[i];
    const int col = FloorDiv(h.guyX + kRefX, kTile) + h.screenX * kScreenCols;
    const int row = FloorDiv(h.guyY + kRefY, kTile) + h.screenY * kScreenRows;
    // Guards the write into covered, since nothing here has proved that the reference point is
    // inside the map.
    if (col >= 0 && row >= 0 && col < w.width && row < w.height)
      covered[static_cast<size_t>(row) * w.width + col] = true;
    for (const auto& s : steps) {
      std::string error;
      const auto next = WalkFrame(w, h, s[0], s[1], error);
      // A probe outside the map ends the check at once, and positions keeps the caller's value.
      if (!next) {
        bad.Add(error);
        return;
      }
      // Offers the next free number; if the position is already known, its old number stays and
      // fresh is false.
      auto [it, fresh] = index.try_emplace(*next, static_cast<int>(seen.size()));
      if (fresh) {
        seen.push_back(*next);
        cameFrom.emplace_back();
      }
      // Recorded for known positions too, because the backward pass needs every way into a
      // position. A blocked step that leaves the hero in place only adds a link to itself, which
      // does no harm.
      cameFrom[it->second].push_back(static_cast<int>(i));
    }
  }
  positions = seen.size();
  // cameFrom[n] lists the positions that step into n: following them back from the start
  // finds every position that can return to it.
  std::vector<bool> canReturn(seen.size());
  std::vector<int> todo{0};
  canReturn[0] = true;
  while (!todo.empty()) {
    const int n = todo.back();
    todo.pop_back();
    // Each position is marked before it is queued, so it is handled once even if the links form
    // loops.
    for (int from : cameFrom[n])
      if (!canReturn[from]) {
        canReturn[from] = true;
        todo.push_back(from);
      }
  }
  int stuck = 0;
  for (size_t i = 0; i < seen.size(); ++i)
    if (!canReturn[i] && ++stuck <= 5)
      bad.AddAt(FloorDiv(seen[i].guyX + kRefX, kTile) + seen[i].screenX * kScreenCols,
                FloorDiv(seen[i].guyY + kRefY, kTile) + seen[i].screenY * kScreenRows,
                "the hero can get stuck: sprite at (" + std::to_string(seen[i].guyX) + "," +
                    std::to_string(seen[i].guyY) + ") on screen (" + std::to_string(seen[i].screenX) + "," +
                    std::to_string(seen[i].screenY) + ")");
  int missed = 0;
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) {
      if (w.NoGo(x, y) || covered[static_cast<size_t>(y) * w.width + x]) continue;
      // The first 12 cells get a message and a frame, the rest only a frame; 15 missed cells end
      // in "and 3 more".
      if (++missed <= 12)
        bad.AddAt(x, y,
                  "walkable cell " + Cell(x, y) + " ('" + std::string(1, w.Symbol(x, y)) + "', " + ScreenOf(x, y) +
                      ") cannot be reached by the hero from the start");
      else
        bad.cells.emplace_back(x, y);
    }
  if (missed > 12) bad.Add("... and " + std::to_string(missed - 12) + " more unreachable walkable cells");
}

// People are dropped at random on free 2x2 blocks with their top-left in 3..W-4 x 3..H-4.
void CheckPeopleRoom(const World& w, Problems& bad, int& free, int& candidates) {
  // Also returns both counts for main's closing line. A 60 x 45 world has 54 x 39 = 2106
  // candidates and so needs 527 free blocks, since 526 * 4 is only 2104. Blocks may overlap.
  free = candidates = 0;
  for (int y = kPeopleMargin; y <= w.height - kPeopleMargin - 1; ++y)
    for (int x = kPeopleMargin; x <= w.width - kPeopleMargin - 1; ++x) {
      ++candidates;
      if (!w.NoGo(x, y) && !w.NoGo(x + 1, y) && !w.NoGo(x, y + 1) && !w.NoGo(x + 1, y + 1)) ++free;
    }
  if (free < kPeopleCount || free * kMinFreeShare < candidates)
    bad.Add("only " + std::to_string(free) + " of " + std::to_string(candidates) +
            " places for people are free 2x2 blocks; the world needs more open ground");
}

void CheckColours(const std::vector<Tile>& tiles, const World& w, Problems& bad) {
  for (size_t i = 0; i < tiles.size(); ++i)
    for (const Rgb& p : tiles[i].px) {
      const Colour8 c = Quantise(p);
      // Tests what is left after the low bits are dropped: (7,3,7) counts as black, (8,0,0) does
      // not. One message per tile is enough, hence the break.
      if ((c.r >> 3) == 0 && (c.g >> 2) == 0 && (c.b >> 3) == 0) {
        bad.Add("tile '" + w.tiles[i].key + "' has a pixel that turns black on the 16-bit display");
        break;
      }
    }
}

// ---- Output files, CR LF line ends.
uint32_t ColourRef(const Rgb& p) {
  const Colour8 c = Quantise(p);
  // Blue in the high byte and red in the low one, the layout of a Windows COLORREF: (1,2,3)
  // becomes 3 * 65536 + 2 * 256 + 1 = 197121. The full 8 bits are kept, not the 16-bit version.
  return static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the CR LF pairs exactly as built, with no translation by the platform.
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing first brings write errors to light before the result is read; a file that could not
  // be opened gives false too.
  return static_cast<bool>(out.flush());
}

std::string MapText(const World& w) {
  // The header is eight lines: 0, width, height, 0, the tile set's name twice, title and note. The
  // rows of tile numbers follow, separated by commas.
  std::string s = "0\r\n" + std::to_string(w.width) + "\r\n" + std::to_string(w.height) + "\r\n0\r\n";
  s += std::string("\"") + kTileSetFile + "\"\r\n\"" + kTileSetFile + "\"\r\n";
  s += std::string("\"") + kMapTitle + "\"\r\n\"" + kMapNote + "\"\r\n";
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) s += (x ? "," : "") + std::to_string(w.At(x, y));
    s += "\r\n";
  }
  return s;
}

// The count comes first, then for each tile a line with key, tag and size and 32 rows of colours.
// Tiles must stay in legend order, because the map refers to them by position.
std::string TileSetText(const World& w, const std::vector<Tile>& tiles) {
  std::string s = std::to_string(tiles.size()) + "\r\n";
  for (size_t i = 0; i < tiles.size(); ++i) {
    s += "\"" + w.tiles[i].key + "\",\"" + w.tiles[i].tag + "\"," + std::to_string(kTile) + "," +
         std::to_string(kTile) + "\r\n";
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) s += (x ? "," : "") + std::to_string(ColourRef(tiles[i].At(x, y)));
      s += "\r\n";
    }
  }
  return s;
}

// The whole map at 1x as the 16-bit display shows it, with lines between screens, every
// screen's hidden bottom row darkened and the hero's first position framed.
bool WritePng(const World& w, const std::vector<Tile>& tiles, const Problems& bad, const std::string& file) {
  const int pw = w.width * kTile, ph = w.height * kTile;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) {
    std::fprintf(stderr, "make_world: %s\n", SDL_GetError());
    return false;
  }
  // Neither put nor get checks bounds, so every caller must stay inside the picture. Rows are
  // found through pitch, because SDL may pad them.
  auto put = [&](int x, int y, Colour8 c) {
    auto* p = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 3;
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  };
  auto get = [&](int x, int y) {
    auto* p = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 3;
    return Colour8{p[0], p[1], p[2]};
  };
  for (int cy = 0; cy < w.height; ++cy)
    for (int cx = 0; cx < w.width; ++cx) {
      const bool hidden = cy % kScreenRows == kScreenRows - 1;
      const Tile& t = tiles[w.At(cx, cy) - 1];
      for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
          // Reduced to 16-bit colours first and darkened afterwards, so hidden rows show the
          // display's colours at 0.4 brightness.
          Colour8 c = As16Bit(Quantise(t.At(x, y)));
          if (hidden) c = Quantise(Scale(Rgb{double(c.r), double(c.g), double(c.b)}, 0.4));
          put(cx * kTile + x, cy * kTile + y, c);
        }
    }
  auto blendLine = [&](int x, int y) {
    const Colour8 c = get(x, y);
    put(x, y, Quantise(Mix(Rgb{double(c.r), double(c.g), double(c.b)}, Rgb{250, 244, 200}, 0.7)));
  };
  // Two pixels wide, one on each side of the inner screen edge, and blended so that the ground
  // still shows through.
  for (int x = kScreenCols * kTile; x < pw; x += kScreenCols * kTile)
    for (int y = 0; y < ph; ++y) blendLine(x - 1, y), blendLine(x, y);
  for (int y = kScreenRows * kTile; y < ph; y += kScreenRows * kTile)
    for (int x = 0; x < pw; ++x) blendLine(x, y - 1), blendLine(x, y);
  for (int i = 0; i < 48; ++i) {
    const Colour8 mark{255, 230, 40};
    put(kStartGuyX + i, kStartGuyY, mark), put(kStartGuyX + i, kStartGuyY + 47, mark);
    put(kStartGuyX, kStartGuyY + i, mark), put(kStartGuyX + 47, kStartGuyY + i, mark);
  }
  // Drawn last so that the red lies on top of the screen lines and the hero's frame.
  for (const auto& [cx, cy] : bad.cells)  // a broken rule: a red frame round the cell
    for (int i = 0; i < kTile; ++i)
      for (int d = 0; d < 2; ++d) {
        const Colour8 red{230, 30, 30};
        put(cx * kTile + i, cy * kTile + d, red), put(cx * kTile + i, cy * kTile + kTile - 1 - d, red);
        put(cx * kTile + d, cy * kTile + i, red), put(cx * kTile + kTile - 1 - d, cy * kTile + i, red);
      }
  // The error text is printed before the surface is freed, and the surface is freed whether or not
  // saving worked.
  const bool ok = IMG_SavePNG(s, file.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "make_world: cannot write %s: %s\n", file.c_str(), IMG_GetError());
  SDL_FreeSurface(s);
  return ok;
}

int Usage() {
  std::fprintf(stderr, "usage: make_world LAYOUT_DIR OUT_DIR [--png FILE]\n");
  return 2;
}

}  // namespace

// Reads LAYOUT_DIR/legend.txt and layout.txt, checks the world, writes the map and tile set
// into OUT_DIR (and the picture with --png). Any broken rule is reported and fails the run.
int main(int argc, char** argv) {
  // Exit codes: 2 for wrong arguments, 1 for an unreadable or broken world or a failed write, 0
  // for success.
  if (argc != 3 && argc != 5) return Usage();
  std::string png;
  if (argc == 5) {
    if (std::string_view(argv[3]) != "--png") return Usage();
    png = argv[4];
  }
  const std::filesystem::path layoutDir = argv[1], outDir = argv[2];
  World w;
  Problems bad;
  // The || stops at a bad legend, so the layout is never read against an incomplete list of
  // symbols.
  if (!ReadLegend(layoutDir / "legend.txt", w, bad) || !ReadLayout(layoutDir / "layout.txt", w, bad)) {
    std::fprintf(stderr, "make_world: cannot read the world in %s:\n", layoutDir.string().c_str());
    for (const std::string& p : bad.list) std::fprintf(stderr, "  %s\n", p.c_str());
    return 1;
  }
  std::vector<Tile> tiles;
  for (const LegendEntry& e : w.tiles) {
    // One tile per legend entry in the same order, so tiles[i] always belongs to w.tiles[i]; the
    // checks and both writers depend on it.
    tiles.emplace_back();
    FindPainter(e.key)->paint(tiles.back(), KeySeed(e.key));
  }
  CheckColours(tiles, w, bad);
  CheckBorder(w, bad);
  CheckHiddenRows(w, bad);
  CheckOpenings(w, bad);
  CheckStart(w, bad);
  size_t positions = 0;
  // The border and start checks must have passed first. The other checks run regardless, so their
  // findings come out together.
  if (bad.list.empty()) CheckHeroReach(w, bad, positions);  // needs a fenced grid
  int free = 0, candidates = 0;
  CheckPeopleRoom(w, bad, free, candidates);
  // Painted before the rules are judged, so that a broken world still gives a picture with its
  // faults framed.
  if (!png.empty() && !WritePng(w, tiles, bad, png)) return 1;
  if (!bad.list.empty()) {
    std::fprintf(stderr, "make_world: the world in %s breaks its rules:\n", layoutDir.string().c_str());
    for (const std::string& p : bad.list) std::fprintf(stderr, "  %s\n", p.c_str());
    if (!png.empty()) std::fprintf(stderr, "make_world: the cells at fault are framed in red in %s\n", png.c_str());
    return 1;
  }
  // The error code is not looked at: if the folder could not be made, the writes below fail and
  // report it. Nothing in OUT_DIR is touched before every rule has passed.
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (!WriteText(outDir / kMapFile, MapText(w)) || !WriteText(outDir / kTileSetFile, TileSetText(w, tiles))) {
    std::fprintf(stderr, "make_world: cannot write into %s\n", outDir.string().c_str());
    return 1;
  }
  std::printf(
      "make_world: %d x %d cells (%d x %d screens), %zu tiles, %zu hero positions, %d of %d places free for people\n",
      w.width, w.height, w.width / kScreenCols, w.height / kScreenRows, tiles.size(), positions, free, candidates);
  return 0;
}
