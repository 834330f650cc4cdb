// The weapon pictures, 48x48: the sword pointing up, down, left and right (its blade lying on the
// game's sword hit boxes), then the boomerang's eight spin frames.
#include <cmath>
#include <string>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Ink;
using paint::Rgb;

constexpr int kCell = 48;

constexpr Ink kSwordInks[] = {
    {'w', Rgb(255, 255, 255)}, {'g', Rgb(200, 210, 228)}, {'e', Rgb(160, 172, 196)},
    {'y', Rgb(244, 204, 72)},  {'Y', Rgb(196, 144, 40)},  {'o', Rgb(140, 92, 24)},
    {'b', Rgb(132, 84, 44)},   {'B', Rgb(92, 56, 28)},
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
  // A point of the upright shape turned clockwise and placed on the canvas.
  auto place = [&](float x, float y, float& px, float& py) {
    px = cx + scale * (x * cs - y * sn);
    py = cy + scale * (x * sn + y * cs);
  };
  // The shape: a curve from the left tip down through the elbow to the right tip.
  auto along = [](float t, float& x, float& y) {
    float u = 1 - t;
    x = u * u * -12.5f + t * t * 12.5f;
    y = u * u * -6.0f + 2 * u * t * 15.0f + t * t * -6.0f - 1.5f;
  };
  auto radius = [](float t) { return 1.9f + 1.7f * std::sin(3.14159265f * t); };
  auto pass = [&](float grow, float dx, float dy, float shrink, uint32_t colour) {
    for (int i = 0; i <= 80; ++i) {
      float t = i / 80.0f, x, y, px, py;
      along(t, x, y);
      place(x, y, px, py);
      float r = std::max(0.4f, radius(t) * scale * shrink + grow);
      canvas.Ellipse(px + dx, py + dy, r, r, colour);
    }
  };
  pass(1.0f, 0, 0, 1.0f, kWoodOutline);
  pass(0.0f, 0, 0, 1.0f, kWoodDark);
  pass(0.0f, -0.6f * scale, -0.6f * scale, 0.8f, kWood);
  pass(0.0f, -1.1f * scale, -1.1f * scale, 0.3f, kWoodLight);
  // Painted bands near the tips.
  for (float t : {0.16f, 0.84f}) {
    float x, y, px, py;
    along(t, x, y);
    place(x, y, px, py);
    canvas.Ellipse(px, py, 1.0f * scale, 1.0f * scale, kBand);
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
      paint::Boomerang(c, 23.0f, 23.0f, 1.0f, 45.0f * f);
      c.Fill(0, kCell - 1, kCell - 1, kCell - 1, 0);
      c.Fill(kCell - 1, 0, kCell - 1, kCell - 1, 0);
      out.push_back(c.Take());
    }
    return out;
  }();
  return pictures;
}

}  // namespace assets
