// The three 32x32 ground tiles the floor strip starts with, before a tile set is loaded:
// brown earth, grey-blue cobbles and dark grey stone. Each one repeats seamlessly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Mix;
using paint::Noise;
using paint::Rgb;

constexpr int kTile = 32;

int Wrap(int v) { return ((v % kTile) + kTile) % kTile; }

// Smooth noise that repeats every tile: a lattice of `cells` x `cells` random values, blended.
float TileNoise(float x, float y, int cells, uint32_t seed) {
  float step = static_cast<float>(kTile) / cells;
  float fx = x / step, fy = y / step;
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](int i, int j) { return Noise(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
  float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

Picture Earth() {
  paint::Canvas c(kTile, kTile);
  constexpr uint32_t kTones[4] = {Rgb(88, 58, 32), Rgb(112, 76, 44), Rgb(132, 92, 54), Rgb(156, 112, 68)};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      float n = TileNoise(x + 0.5f, y + 0.5f, 4, 11) * 0.6f + TileNoise(x + 0.5f, y + 0.5f, 8, 12) * 0.25f +
                Noise(x, y, 13) * 0.15f;
      int tone = std::clamp(static_cast<int>((n - 0.2f) / 0.6f * 4), 0, 3);
      c.Set(x, y, kTones[tone]);
    }
  // Pebbles: a light top and a dark underside.
  constexpr int kPebbles[][2] = {{5, 6}, {20, 3}, {27, 17}, {12, 22}, {3, 27}, {22, 28}, {16, 12}};
  for (const auto& p : kPebbles) {
    c.Set(p[0], p[1], Rgb(192, 164, 126));
    c.Set(Wrap(p[0] + 1), p[1], Rgb(172, 142, 106));
    c.Set(p[0], p[1] + 1, Rgb(70, 44, 24));
    c.Set(Wrap(p[0] + 1), p[1] + 1, Rgb(70, 44, 24));
  }
  return c.Take();
}

// Rounded stones packed on a jittered grid of `cells` x `cells` (each stone owns the pixels
// nearest its centre, the tile repeating), lit from the upper left, with mortar between them.
Picture Stones(int cells, float jitter, float joint, uint32_t mortar, uint32_t dark, uint32_t light, uint32_t seed) {
  float step = static_cast<float>(kTile) / cells;
  struct Centre {
    float x, y, tone;
  };
  std::vector<Centre> centres;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      float shift = (j % 2) * step * 0.5f;  // alternate rows sit half a stone over
      centres.push_back({(i + 0.5f) * step + shift + (Noise(i, j, seed) - 0.5f) * jitter * step,
                         (j + 0.5f) * step + (Noise(i, j, seed + 1) - 0.5f) * jitter * step, Noise(i, j, seed + 2)});
    }
  paint::Canvas c(kTile, kTile);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      float px = x + 0.5f, py = y + 0.5f, d1 = 1e9f, d2 = 1e9f, vx = 0, vy = 0, tone = 0;
      for (const Centre& k : centres)
        for (int oy = -1; oy <= 1; ++oy)
          for (int ox = -1; ox <= 1; ++ox) {
            float dx = px - (k.x + ox * kTile), dy = py - (k.y + oy * kTile), d = std::hypot(dx, dy);
            if (d < d1) {
              d2 = d1, d1 = d, vx = dx, vy = dy, tone = k.tone;
            } else if (d < d2) {
              d2 = d;
            }
          }
      float edge = d2 - d1;
      if (edge < joint) {
        c.Set(x, y, Mix(mortar, Rgb(0x10, 0x10, 0x14), Noise(x, y, seed + 3) * 0.3f));
        continue;
      }
      uint32_t base = Mix(dark, light, 0.25f + tone * 0.5f);
      // Light on the upper-left face of each stone, shade on the lower right and near the joints.
      float lit = -(vx + vy) / (step * 0.9f);
      uint32_t col = lit > 0.35f ? Mix(base, light, 0.45f) : lit < -0.45f ? Mix(base, dark, 0.6f) : base;
      if (edge < joint + 1.0f) col = Mix(col, mortar, 0.45f);
      c.Set(x, y, Mix(col, Rgb(16, 16, 24), Noise(x, y, seed + 4) * 0.12f));
    }
  return c.Take();
}

Picture Cobbles() { return Stones(4, 0.35f, 1.1f, Rgb(40, 46, 62), Rgb(78, 92, 120), Rgb(150, 166, 194), 21); }

Picture DarkStone() { return Stones(2, 0.6f, 1.0f, Rgb(24, 24, 28), Rgb(52, 52, 58), Rgb(96, 96, 104), 31); }

}  // namespace

const std::vector<Picture>& StartTilePictures() {
  static const std::vector<Picture> pictures = {Earth(), Cobbles(), DarkStone()};
  return pictures;
}

}  // namespace assets
