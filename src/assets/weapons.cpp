// The weapon pictures, 48x48: the sword pointing up, down, left and right (its blade lying on the
// game's sword hit boxes), then the boomerang's eight spin frames.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Ink;
using paint::Rgb;

constexpr int kCell = 48;

constexpr Ink kSwordInks[] = {
    {'w', Rgb(255, 255, 255)}, {'g', Rgb(200, 210, 228)}, {'e', Rgb(160, 172, 196)}, {'y', Rgb(244, 204, 72)},
    {'Y', Rgb(196, 144, 40)},  {'o', Rgb(140, 92, 24)},   {'b', Rgb(132, 84, 44)},   {'B', Rgb(92, 56, 28)},
};
constexpr uint32_t kSwordOutline = Rgb(28, 28, 44);

// The sword drawn pointing up, one text row per step along the blade. The blade is the five
// middle columns (4..8); kBladeRow repeats to give each direction its length.
constexpr std::string_view kTip = R"(
......w......
.....ewg.....
.....ewg.....
)";
constexpr std::string_view kBladeRow = "....ewwwg....\n";
constexpr std::string_view kHilt = R"(
..yyyyyyyyy..
.oYYYYYYYYYo.
.....bBb.....
.....Bbb.....
.....bBb.....
.....Bbb.....
.....bBb.....
.....Bbb.....
.....bBb.....
....yyyyy....
.....oYo.....
)";
constexpr int kProfileWidth = 13;
constexpr int kTipRows = 3, kHiltRows = 11;

// One sword picture: which way it points, where its profile's top-left column and tip land, and
// how long it is from tip to pommel.
enum class Point { kUp, kDown, kLeft, kRight };
struct SwordLayout {
  Point point;
  int across;  // first cell column (up/down) or row (left/right) of the 13-wide profile
  int tip;     // cell row (up), or the cell coordinate of the end nearest the origin
  int length;  // pixels from tip to pommel
};

// Blades: up x 30..34 y 10..47, down x 12..16 y 0..37, left x 12..47 y 32..36, right x 0..34 y 32..36.
constexpr SwordLayout kSwords[4] = {
    {Point::kUp, 26, 10, 38},
    {Point::kDown, 8, 0, 38},
    {Point::kLeft, 28, 12, 36},
    {Point::kRight, 28, 0, 35},
};

Picture Sword(const SwordLayout& s) {
  std::string profile(kTip.substr(1));
  for (int i = 0; i < s.length - kTipRows - kHiltRows; ++i) profile += kBladeRow;
  profile += kHilt.substr(1);
  paint::Canvas up(kProfileWidth, s.length);
  up.Stamp(0, 0, profile, kSwordInks);
  paint::Canvas c(kCell, kCell);
  for (int r = 0; r < s.length; ++r)
    for (int k = 0; k < kProfileWidth; ++k) {
      uint32_t col = up.Get(k, r);
      if (col == 0) continue;
      switch (s.point) {
        case Point::kUp: c.Set(s.across + k, s.tip + r, col); break;
        case Point::kDown: c.Set(s.across + k, s.tip + s.length - 1 - r, col); break;
        case Point::kLeft: c.Set(s.tip + r, s.across + k, col); break;
        case Point::kRight: c.Set(s.tip + s.length - 1 - r, s.across + k, col); break;
      }
    }
  c.Outline(kSwordOutline);
  return c.Take();
}

constexpr uint32_t kWoodOutline = Rgb(58, 30, 14);
constexpr uint32_t kWood = Rgb(156, 96, 44);
constexpr uint32_t kWoodLight = Rgb(212, 152, 86);
constexpr uint32_t kWoodDark = Rgb(112, 66, 30);
constexpr uint32_t kBand = Rgb(236, 220, 170);

}  // namespace

namespace paint {

void Boomerang(Canvas& canvas, float cx, float cy, float scale, float degrees) {
  float a = degrees * 3.14159265f / 180.0f, cs = std::cos(a), sn = std::sin(a);
  // The upright shape: two arms from the tips down to the elbow, thickest at the elbow.
  constexpr float kTipX = 13.0f, kTipY = -6.5f, kElbowY = 4.5f;
  auto along = [&](float t, float& px, float& py) {
    float x = (2 * t - 1) * kTipX;
    float y = kTipY + (kElbowY - kTipY) * (1 - std::abs(2 * t - 1));
    px = cx + scale * (x * cs - y * sn);
    py = cy + scale * (x * sn + y * cs);
  };
  auto radius = [](float t) { return 2.0f + 1.7f * std::sin(3.14159265f * t); };
  // Layers from the outline in: dark rim, body, and a lit ridge toward the upper left.
  auto layer = [&](float grow, float shift, float shrink, uint32_t colour) {
    for (int i = 0; i <= 96; ++i) {
      float t = i / 96.0f, px, py;
      along(t, px, py);
      float r = std::max(0.45f, radius(t) * scale * shrink + grow);
      canvas.Ellipse(px - shift * scale, py - shift * scale, r, r, colour);
    }
  };
  layer(1.0f, 0, 1.0f, kWoodOutline);
  layer(0.0f, 0, 1.0f, kWoodDark);
  layer(0.0f, 0.5f, 0.78f, kWood);
  layer(0.0f, 1.0f, 0.3f, kWoodLight);
  // A painted band across each arm near its tip.
  for (float t : {0.2f, 0.8f}) {
    float x0, y0, x1, y1;
    along(t - 0.01f, x0, y0);
    along(t + 0.01f, x1, y1);
    float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    float nx = -dy / len, ny = dx / len, r = radius(t) * scale * 0.8f;
    float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    canvas.Line(mx - nx * r, my - ny * r, mx + nx * r, my + ny * r, 0.6f * scale, kBand);
  }
}

}  // namespace paint

const std::vector<Picture>& WeaponPictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out;
    for (const SwordLayout& s : kSwords) out.push_back(Sword(s));
    // Spin frames: the open side turns 45 degrees clockwise per frame. Row 47 and column 47 stay
    // empty, since the game copies only 47x47 pixels of each frame.
    for (int f = 0; f < 8; ++f) {
      paint::Canvas c(kCell, kCell);
      paint::Boomerang(c, 23.0f, 23.0f, 0.95f, 45.0f * f);
      c.Fill(0, kCell - 1, kCell - 1, kCell - 1, 0);
      c.Fill(kCell - 1, 0, kCell - 1, kCell - 1, 0);
      out.push_back(c.Take());
    }
    return out;
  }();
  return pictures;
}

}  // namespace assets
