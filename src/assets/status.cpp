// The status pictures, 32x32: three blocks of 16x16 icons (hearts, key, gems, pickups) and nine
// item pictures (four swords, boomerang, bomb, crystal staff, gold rod, boots).
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Canvas;
using paint::Ink;
using paint::Rgb;

constexpr uint32_t kItemOutline = Rgb(24, 22, 36);

// ---- 16x16 icons ----

// The life heart; its inks are swapped to give the half and empty hearts.
constexpr std::string_view kHeart = R"(
................
...ooo....ooo...
..orrro..orrro..
.orwwrroorrrrro.
.orwrrrrrrrrrro.
.orrrrrrrrrrrro.
.orrrrrrrrrrrRo.
.orrrrrrrrrrrRo.
..orrrrrrrrrRo..
..orrrrrrrrrRo..
...orrrrrrrRo...
....orrrrrRo....
.....orrrRo.....
......orRo......
.......oo.......
................
)";
constexpr Ink kHeartFull[] = {
    {'o', Rgb(255, 224, 216)},
    {'r', Rgb(228, 32, 44)},
    {'R', Rgb(164, 16, 32)},
    {'w', Rgb(255, 168, 160)},
};
// Dark inside: not black, so it covers a full heart drawn there before.
constexpr Ink kHeartEmpty[] = {
    {'o', Rgb(255, 224, 216)},
    {'r', Rgb(76, 36, 52)},
    {'R', Rgb(56, 24, 40)},
    {'w', Rgb(96, 52, 68)},
};

constexpr std::string_view kSmallHeart = R"(
................
................
................
................
...rrr...rrr....
..rwwrr.rrrrR...
..rwrrrrrrrrR...
..rrrrrrrrrrR...
...rrrrrrrrR....
....rrrrrrR.....
.....rrrrR......
......rrR.......
.......R........
................
................
................
)";
constexpr Ink kSmallHeartInks[] = {
    {'r', Rgb(236, 40, 52)},
    {'R', Rgb(168, 20, 36)},
    {'w', Rgb(255, 176, 168)},
};

constexpr std::string_view kKey = R"(
................
................
................
................
..kkkk..........
.kwyyYk.........
kwykkYYkkkkkkkk.
kyk..kYywyyyyYk.
kYk..kYyYYYYYYk.
kYYkkYYkkkYkYkk.
.kYYYYk...kYkYk.
..kkkk....kkkkk.
................
................
................
................
)";
constexpr Ink kKeyInks[] = {
    {'k', Rgb(80, 50, 12)},
    {'y', Rgb(244, 200, 64)},
    {'Y', Rgb(188, 134, 28)},
    {'w', Rgb(255, 246, 190)},
};

constexpr std::string_view kGem = R"(
................
................
....kkkkkkk.....
...kwlwllblk....
..kwlllllbbBk...
.kBBBBBBBBBBBk..
.kllwlllbbbBBk..
..klllllbbbBk...
...kllllbbBk....
....kllbbBk.....
.....klbBk......
......kbk.......
.......k........
................
................
................
)";
constexpr Ink kBlueGem[] = {
    {'k', Rgb(16, 24, 80)},  {'w', Rgb(224, 240, 255)}, {'l', Rgb(100, 164, 255)},
    {'b', Rgb(40, 96, 228)}, {'B', Rgb(24, 50, 156)},
};
constexpr Ink kYellowGem[] = {
    {'k', Rgb(92, 60, 8)},    {'w', Rgb(255, 255, 214)}, {'l', Rgb(255, 234, 100)},
    {'b', Rgb(236, 186, 24)}, {'B', Rgb(172, 116, 8)},
};

constexpr std::string_view kPotion = R"(
................
......kkkk......
.....kbbbBk.....
.....kkkkkk.....
......kggk......
......kggk......
.....kgggGk.....
...kkgggggGkk...
..kgllllllllLk..
.kwlllllllllLLk.
.kwllllllllllLk.
.kllllllllllLLk.
.kllllllllllLLk.
..kLllllllLLLk..
...kkLLLLLLkk...
.....kkkkkk.....
)";
constexpr Ink kPotionInks[] = {
    {'k', Rgb(20, 28, 60)},    {'b', Rgb(150, 100, 56)}, {'B', Rgb(104, 64, 32)}, {'g', Rgb(200, 224, 240)},
    {'G', Rgb(150, 176, 200)}, {'l', Rgb(56, 120, 255)}, {'L', Rgb(28, 64, 188)}, {'w', Rgb(190, 220, 255)},
};

// A round bomb of radius r centred on (cx, cy), lit from the upper left, with its cap on top.
void Bomb(Canvas& c, float cx, float cy, float r) {
  constexpr uint32_t kBody = Rgb(84, 100, 136), kLight = Rgb(150, 168, 204), kDark = Rgb(46, 54, 84);
  c.Ellipse(cx, cy, r, r, kItemOutline);
  c.Ellipse(cx, cy, r - 1, r - 1, kDark);
  c.Ellipse(cx - 0.08f * r, cy - 0.08f * r, 0.8f * r, 0.8f * r, kBody);
  c.Ellipse(cx - 0.33f * r, cy - 0.37f * r, 0.33f * r, 0.29f * r, kLight);
  c.Ellipse(cx - 0.42f * r, cy - 0.46f * r, std::max(0.7f, 0.12f * r), std::max(0.7f, 0.1f * r), Rgb(230, 236, 250));
  int half = std::max(1, static_cast<int>(r * 0.3f));
  int top = static_cast<int>(cy - r) - 2, mid = static_cast<int>(cx);
  c.Fill(mid - half - 1, top, mid + half, top + 2, kItemOutline);
  c.Fill(mid - half, top, mid + half - 1, top + 1, Rgb(130, 132, 146));
}

// A white fuse from the cap through (x1, y1) to (x2, y2), where a spark burns.
void Fuse(Canvas& c, float x0, float y0, float x1, float y1, float x2, float y2, float width) {
  constexpr uint32_t kFuse = Rgb(240, 240, 240);
  c.Line(x0, y0, x1, y1, width, kFuse);
  c.Line(x1, y1, x2, y2, width, kFuse);
  int sx = static_cast<int>(x2) + 1, sy = static_cast<int>(y2);
  c.Set(sx, sy, Rgb(255, 255, 200));
  c.Set(sx + 1, sy, Rgb(255, 200, 40));
  c.Set(sx, sy - 1, Rgb(255, 200, 40));
  c.Set(sx - 1, sy, Rgb(255, 160, 40));
  c.Set(sx, sy + 1, Rgb(255, 160, 40));
}

// Puts a 16x16 icon grid into one quarter of a 32x32 picture.
void Icon(Canvas& c, int quarter, std::string_view grid, std::span<const Ink> inks) {
  c.Stamp((quarter % 2) * 16, (quarter / 2) * 16, grid, inks);
}

Picture IconsOne() {
  Canvas c(32, 32);
  Icon(c, 0, kHeart, kHeartFull);
  // Half heart: the empty heart with the full heart's left half over it.
  Canvas full(16, 16);
  full.Stamp(0, 0, kHeart, kHeartFull);
  Icon(c, 1, kHeart, kHeartEmpty);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (full.Get(x, y) != 0) c.Set(16 + x, y, full.Get(x, y));
  Icon(c, 2, kKey, kKeyInks);
  Icon(c, 3, kSmallHeart, kSmallHeartInks);
  return c.Take();
}

Picture IconsTwo() {
  Canvas c(32, 32);
  Icon(c, 0, kHeart, kHeartEmpty);
  Icon(c, 2, kGem, kBlueGem);
  Icon(c, 3, kGem, kYellowGem);
  return c.Take();
}

Picture IconsThree() {
  Canvas c(32, 32);
  Bomb(c, 6.5f, 26.5f, 5.5f);
  Fuse(c, 7.0f, 19.0f, 8.0f, 18.0f, 9.0f, 17.5f, 0.5f);
  Icon(c, 3, kPotion, kPotionInks);
  return c.Take();
}

// ---- 32x32 item pictures ----

// Swords stand point up on column 15; each has its own hilt grid, stamped below the blade.
constexpr Ink kItemSwordInks[] = {
    {'w', Rgb(255, 255, 255)}, {'g', Rgb(204, 214, 232)}, {'e', Rgb(150, 164, 190)}, {'y', Rgb(246, 206, 70)},
    {'Y', Rgb(192, 140, 36)},  {'o', Rgb(132, 84, 20)},   {'b', Rgb(140, 90, 46)},   {'B', Rgb(96, 58, 28)},
    {'v', Rgb(160, 80, 220)},  {'V', Rgb(104, 44, 160)},  {'r', Rgb(224, 40, 48)},   {'R', Rgb(150, 20, 32)},
};

struct ItemSword {
  int tipRow;             // row of the blade's point
  int bladeRows;          // rows of full-width blade under the point
  int bladeWidth;         // 3 or 5
  std::string_view hilt;  // 15 wide, centred on column 15 (its column 7)
  int rise;               // hilt rows that stand beside the blade (guard tips, wings)
};

constexpr std::string_view kPlainHilt = R"(
.....yyyyy.....
.....YYYYY.....
......bBb......
......Bbb......
......bBb......
......Bbb......
......yYy......
)";
constexpr std::string_view kSweptHilt = R"(
.y...........y.
.yY.........Yy.
..yYyyyyyyyYy..
...oYYYYYYYo...
......vVv......
......Vvv......
......vVv......
......Vvv......
......vVv......
.....yyYyy.....
......oYo......
)";
constexpr std::string_view kGoldHilt = R"(
..yyyyyyyyyyy..
.oYYYYYYYYYYYo.
......rRr......
......Rrr......
......rRr......
......Rrr......
......rRr......
.....yyyyy.....
......oYo......
)";
constexpr std::string_view kWingedHilt = R"(
r.............r
rr...........rr
Rrr.........rrR
.Rrr.......rrR.
.RRrr.....rrRR.
..RRrrrrrrrRR..
...RRRrrrRRR...
.....RRrRR.....
......bBb......
......Bbb......
......bBb......
......Bbb......
.....rrRrr.....
......RrR......
)";

constexpr ItemSword kItemSwords[4] = {
    {6, 12, 3, kPlainHilt, 0},
    {2, 15, 3, kSweptHilt, 2},
    {2, 15, 5, kGoldHilt, 0},
    {1, 17, 5, kWingedHilt, 5},
};

Picture SwordItem(const ItemSword& s) {
  Canvas c(32, 32);
  int half = s.bladeWidth / 2;
  // The point narrows over two rows, then the blade: light left edge, white middle, grey right.
  c.Set(15, s.tipRow, Rgb(255, 255, 255));
  for (int x = 16 - half; x <= 14 + half; ++x) c.Set(x, s.tipRow + 1, Rgb(255, 255, 255));
  for (int r = 0; r < s.bladeRows; ++r) {
    int y = s.tipRow + 2 + r;
    for (int x = 15 - half; x <= 15 + half; ++x)
      c.Set(x, y, x == 15 - half ? Rgb(150, 164, 190) : x == 15 + half ? Rgb(204, 214, 232) : Rgb(255, 255, 255));
  }
  c.Stamp(8, s.tipRow + 2 + s.bladeRows - s.rise, s.hilt, kItemSwordInks);
  c.Outline(kItemOutline);
  return c.Take();
}

Picture BoomerangItem() {
  // Drawn large, then centred in the 31x31 corner that the status bar copies.
  Canvas big(64, 64);
  paint::Boomerang(big, 32.0f, 32.0f, 1.1f, 45.0f);
  int x0 = 64, y0 = 64, x1 = -1, y1 = -1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (big.Get(x, y) != 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  Canvas c(32, 32);
  int ox = (31 - (x1 - x0 + 1)) / 2 - x0, oy = (31 - (y1 - y0 + 1)) / 2 - y0;
  c.Paste(ox, oy, big.Take());
  c.Fill(31, 0, 31, 31, 0);
  c.Fill(0, 31, 31, 31, 0);
  return c.Take();
}

Picture BigBomb() {
  Canvas c(32, 32);
  Bomb(c, 15.0f, 19.0f, 12.0f);
  Fuse(c, 16.0f, 5.0f, 18.0f, 2.5f, 21.0f, 2.5f, 0.7f);
  return c.Take();
}

Picture CrystalStaff() {
  Canvas c(32, 32);
  constexpr uint32_t kShaft = Rgb(168, 214, 246), kShaftDark = Rgb(104, 150, 196);
  // Shaft from the lower left to the orb at the upper right.
  c.Line(4.0f, 29.0f, 21.0f, 10.0f, 1.6f, kItemOutline);
  c.Line(4.0f, 29.0f, 21.0f, 10.0f, 0.9f, kShaftDark);
  c.Line(3.6f, 28.6f, 20.6f, 9.6f, 0.45f, kShaft);
  // The crescent blade on the shaft's upper side: a disc with a bite taken out.
  Canvas blade(32, 32);
  blade.Ellipse(13.0f, 11.0f, 7.5f, 7.5f, Rgb(214, 230, 244));
  blade.Ellipse(16.5f, 14.5f, 7.0f, 7.0f, 0);
  blade.Ellipse(11.5f, 9.5f, 2.0f, 2.0f, Rgb(255, 255, 255));
  blade.Ellipse(16.5f, 14.5f, 7.0f, 7.0f, 0);
  blade.Outline(kItemOutline);
  c.Paste(0, 0, blade.Take());
  // The green orb crowning it.
  c.Ellipse(23.5f, 8.0f, 5.5f, 5.5f, kItemOutline);
  c.Ellipse(23.5f, 8.0f, 4.5f, 4.5f, Rgb(28, 140, 56));
  c.Ellipse(22.8f, 7.2f, 3.2f, 3.2f, Rgb(64, 208, 88));
  c.Ellipse(21.8f, 6.0f, 1.2f, 1.2f, Rgb(220, 255, 220));
  return c.Take();
}

Picture GoldRod() {
  Canvas c(32, 32);
  c.Line(5.0f, 28.0f, 22.0f, 10.0f, 1.3f, kItemOutline);
  c.Line(5.0f, 28.0f, 22.0f, 10.0f, 0.6f, Rgb(214, 164, 40));
  c.Line(4.8f, 27.5f, 21.5f, 9.8f, 0.3f, Rgb(255, 230, 120));
  c.Ellipse(5.0f, 28.0f, 1.6f, 1.6f, Rgb(214, 164, 40));
  c.Ellipse(24.0f, 8.0f, 4.8f, 4.8f, kItemOutline);
  c.Ellipse(24.0f, 8.0f, 3.8f, 3.8f, Rgb(176, 20, 32));
  c.Ellipse(23.3f, 7.3f, 2.6f, 2.6f, Rgb(236, 48, 56));
  c.Ellipse(22.5f, 6.3f, 1.0f, 1.0f, Rgb(255, 200, 200));
  return c.Take();
}

constexpr std::string_view kBoots = R"(
..............................
....kkkkkkk.........kkkkkkk...
....kRrrrrk.........kRrrrrk...
....kyyyyyk.........kyyyyyk...
....kRrrrrk.........kRrrrrk...
....kRrrrrk.........kRrrrrk...
....kRrwrrk.........kRrwrrk...
....kRrwrrk.........kRrwrrk...
....kRrwrrk.........kRrwrrk...
....kRrrrrk.........kRrrrrk...
....kRrrrrk.........kRrrrrk...
....kRrrrrk.........kRrrrrk...
....kRrrrrk.........kRrrrrk...
....kRrrrrrkk.......kRrrrrrkk.
...kRRrrrrrrrk.....kRRrrrrrrrk
...kRRrwwrrrrrk....kRRrwwrrrrr
...kRRrrrrrrrrk....kRRrrrrrrrr
...kRRRRRRRRRRk....kRRRRRRRRRR
...kbbbbbbbbbbk....kbbbbbbbbbb
....kkkkkkkkkk......kkkkkkkkkk
)";
constexpr Ink kBootInks[] = {
    {'k', Rgb(48, 12, 16)},    {'r', Rgb(220, 44, 44)},  {'R', Rgb(150, 24, 28)},
    {'w', Rgb(255, 140, 130)}, {'y', Rgb(240, 196, 64)}, {'b', Rgb(92, 56, 28)},
};

Picture Boots() {
  Canvas c(32, 32);
  c.Stamp(0, 6, kBoots, kBootInks);
  return c.Take();
}

}  // namespace

const std::vector<Picture>& StatusPictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out = {IconsOne(), IconsTwo(), IconsThree()};
    for (const ItemSword& s : kItemSwords) out.push_back(SwordItem(s));
    out.push_back(BoomerangItem());
    out.push_back(BigBomb());
    out.push_back(CrystalStaff());
    out.push_back(GoldRod());
    out.push_back(Boots());
    return out;
  }();
  return pictures;
}

}  // namespace assets
