// The three 32x32 ground tiles the floor strip starts with, before a tile set is loaded:
// brown earth, grey-blue cobbles and dark grey stone. Each one repeats seamlessly.
#include <algorithm>
#include <cmath>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Mix;
using paint::Noise;
using paint::Rgb;

constexpr int kTile = 32;

// A stone of the cobble and slab patterns: its box (inclusive, may run over the tile's edge and
// wraps round) and how light it is.
struct Stone {
  int x0, y0, x1, y1;
  float tone;
};

constexpr Stone kCobbles[] = {
    {0, 0, 9, 6, 0.5f},    {11, 0, 20, 6, 0.8f},  {22, 0, 30, 6, 0.3f},
    {-5, 8, 4, 14, 0.7f},  {6, 8, 15, 14, 0.2f},  {17, 8, 25, 14, 0.6f},
    {0, 16, 9, 22, 0.35f}, {11, 16, 19, 22, 0.9f}, {21, 16, 30, 22, 0.45f},
    {-4, 24, 5, 30, 0.25f}, {7, 24, 16, 30, 0.65f}, {18, 24, 26, 30, 0.4f},
};

constexpr Stone kSlabs[] = {
    {0, 0, 14, 14, 0.4f},  {16, 0, 30, 9, 0.7f},   {16, 11, 30, 14, 0.3f},
    {0, 16, 9, 30, 0.6f},  {11, 16, 30, 30, 0.45f},
};

int Wrap(int v) { return ((v % kTile) + kTile) % kTile; }

Picture Earth() {
  paint::Canvas c(kTile, kTile);
  constexpr uint32_t kDark = Rgb(92, 60, 34), kMid = Rgb(122, 82, 48), kLight = Rgb(150, 106, 64);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // Broad patches from a coarse noise, grain from a fine one.
      float coarse = (Noise(x / 4, y / 4, 11) + Noise((x / 4 + 1) % 8, y / 4, 11)) * 0.5f;
      float n = coarse * 0.6f + Noise(x, y, 12) * 0.4f;
      c.Set(x, y, n < 0.42f ? kDark : n < 0.72f ? kMid : kLight);
    }
  // Pebbles: a light top and a dark underside.
  constexpr int kPebbles[][2] = {{5, 6}, {20, 3}, {27, 17}, {12, 22}, {3, 27}, {22, 28}, {16, 12}};
  for (const auto& p : kPebbles) {
    c.Set(p[0], p[1], Rgb(188, 160, 122));
    c.Set(Wrap(p[0] + 1), p[1], Rgb(170, 140, 104));
    c.Set(p[0], p[1] + 1, Rgb(72, 46, 26));
    c.Set(Wrap(p[0] + 1), p[1] + 1, Rgb(72, 46, 26));
  }
  return c.Take();
}

// Stones with a lit upper-left edge and a shaded lower-right edge on a mortar ground.
Picture Stones(std::span<const Stone> stones, uint32_t mortar, uint32_t dark, uint32_t light, uint32_t seed) {
  paint::Canvas c(kTile, kTile);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) c.Set(x, y, Mix(mortar, dark, Noise(x, y, seed) * 0.5f));
  for (const Stone& s : stones) {
    uint32_t base = Mix(dark, light, s.tone);
    for (int y = s.y0; y <= s.y1; ++y)
      for (int x = s.x0; x <= s.x1; ++x) {
        bool corner = (x == s.x0 || x == s.x1) && (y == s.y0 || y == s.y1);
        if (corner) continue;
        uint32_t col = Mix(base, Rgb(20, 22, 30), Noise(x, y, seed + 1) * 0.18f);
        if (y == s.y0 || x == s.x0) col = Mix(base, Rgb(230, 235, 245), 0.35f);
        if (y == s.y1 || x == s.x1) col = Mix(base, mortar, 0.6f);
        c.Set(Wrap(x), Wrap(y), col);
      }
  }
  return c.Take();
}

Picture Cobbles() {
  return Stones(kCobbles, Rgb(44, 50, 66), Rgb(82, 96, 122), Rgb(140, 156, 184), 21);
}

Picture DarkStone() {
  paint::Canvas c(kTile, kTile);
  Picture base = Stones(kSlabs, Rgb(28, 28, 32), Rgb(58, 58, 64), Rgb(86, 86, 92), 31);
  c.Paste(0, 0, base);
  // Hairline cracks.
  constexpr uint32_t kCrack = Rgb(34, 34, 40);
  c.Line(3.5f, 4.5f, 7.5f, 8.5f, 0.45f, kCrack);
  c.Line(7.5f, 8.5f, 8.5f, 12.5f, 0.45f, kCrack);
  c.Line(20.5f, 20.5f, 26.5f, 23.5f, 0.45f, kCrack);
  return c.Take();
}

}  // namespace

const std::vector<Picture>& StartTilePictures() {
  static const std::vector<Picture> pictures = {Earth(), Cobbles(), DarkStone()};
  return pictures;
}

}  // namespace assets
