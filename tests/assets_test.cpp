// Tests for the compiled-in pictures: counts and sizes, the 16-bit colour rule, and the layout
// details the game's drawing and hit tests rely on (hearts, pickup icons, sword blades, spin frames).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/paint.h"
#include "assets/pictures.h"

namespace {

using assets::Picture;

uint32_t At(const Picture& p, int x, int y) { return p.pixels[static_cast<size_t>(y * p.width + x)]; }
int R(uint32_t c) { return static_cast<int>(c & 0xFF); }
int G(uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
int B(uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
// What the display keeps of a colour: RGB565 by truncation.
uint16_t To565(uint32_t c) { return static_cast<uint16_t>((R(c) >> 3) << 11 | (G(c) >> 2) << 5 | (B(c) >> 3)); }
bool Bright(uint32_t c) { return (R(c) * 299 + G(c) * 587 + B(c) * 114) / 1000 >= 150; }
bool Green(uint32_t c) { return G(c) > R(c) + 40 && G(c) > B(c) + 40; }
bool Gold(uint32_t c) { return R(c) > 180 && G(c) > 120 && B(c) < 110; }
bool Reddish(uint32_t c) { return R(c) > 150 && G(c) < 100 && B(c) < 100; }

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// Counts the pixels of a box that pass a test.
int Count(const Picture& p, Box b, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) n += test(At(p, x, y)) ? 1 : 0;
  return n;
}
int Area(Box b) { return (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1); }
bool Lit(uint32_t c) { return c != 0; }

// Bounding box of the non-black pixels.
Box Extent(const Picture& p) {
  Box b{p.width, p.height, -1, -1};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (At(p, x, y) != 0) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  return b;
}

// Mean x and y of the pixels that pass a test.
std::pair<double, double> Centroid(const Picture& p, const std::function<bool(uint32_t)>& test) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (test(At(p, x, y))) sx += x, sy += y, ++n;
  return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
}

struct Group {
  const char* name;
  const std::vector<Picture>& (*get)();
  size_t count;
  int size;
};
constexpr Group kGroups[] = {
    {"hero", assets::HeroPictures, 20, 48},      {"people", assets::PeoplePictures, 8, 64},
    {"weapons", assets::WeaponPictures, 12, 48}, {"status", assets::StatusPictures, 12, 32},
    {"tiles", assets::StartTilePictures, 3, 32},
};

TEST(Pictures, CountsAndSizes) {
  for (const Group& g : kGroups) {
    const auto& list = g.get();
    ASSERT_EQ(list.size(), g.count) << g.name;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].width, g.size) << g.name << " " << i + 1;
      EXPECT_EQ(list[i].height, g.size) << g.name << " " << i + 1;
      EXPECT_EQ(list[i].pixels.size(), static_cast<size_t>(g.size * g.size)) << g.name << " " << i + 1;
    }
  }
}

TEST(Pictures, BuiltOnce) {
  for (const Group& g : kGroups) EXPECT_EQ(&g.get(), &g.get()) << g.name;
}

// A colour meant to be seen must not reduce to 0, the sheets' transparent key.
TEST(Pictures, OpaquePixelsStayOpaqueIn16Bits) {
  for (const Group& g : kGroups)
    for (size_t i = 0; i < g.get().size(); ++i)
      for (uint32_t c : g.get()[i].pixels) {
        EXPECT_EQ(c >> 24, 0u) << g.name << " " << i + 1;
        if (c != 0) {
          ASSERT_NE(To565(c), 0) << g.name << " " << i + 1 << " colour " << std::hex << c;
        }
      }
}

TEST(Pictures, SpritesHaveBlackBackgroundAndTilesNone) {
  for (const auto* list : {&assets::HeroPictures(), &assets::PeoplePictures(), &assets::WeaponPictures()})
    for (const Picture& p : *list) {
      EXPECT_EQ(At(p, 0, 0), 0u);
      EXPECT_GT(Count(p, {0, 0, p.width - 1, p.height - 1}, [](uint32_t c) { return c == 0; }), p.width * p.height / 3);
    }
  for (const Picture& t : assets::StartTilePictures())
    EXPECT_EQ(Count(t, {0, 0, 31, 31}, [](uint32_t c) { return c == 0; }), 0);
}

TEST(Pictures, GroundTilesAreBrownBlueGreyAndDarkGrey) {
  const auto& t = assets::StartTilePictures();
  auto mean = [](const Picture& p, int (*ch)(uint32_t)) {
    long s = 0;
    for (uint32_t c : p.pixels) s += ch(c);
    return s / static_cast<long>(p.pixels.size());
  };
  EXPECT_GT(mean(t[0], R), mean(t[0], B) + 40);            // earth: red well above blue
  EXPECT_GT(mean(t[1], B), mean(t[1], R) + 15);            // cobbles: blue-grey
  EXPECT_LT(std::abs(mean(t[2], R) - mean(t[2], B)), 12);  // stone: grey
  EXPECT_LT(mean(t[2], G), mean(t[1], G));                 // and darker than the cobbles
}

// ---- hero ----

TEST(Hero, StandingFramesRepeatAndStridesDiffer) {
  const auto& h = assets::HeroPictures();
  for (int row = 0; row < 4; ++row) {
    const Picture& stand = h[static_cast<size_t>(row * 4)];
    EXPECT_EQ(stand.pixels, h[static_cast<size_t>(row * 4 + 2)].pixels) << "row " << row;
    EXPECT_NE(stand.pixels, h[static_cast<size_t>(row * 4 + 1)].pixels) << "row " << row;
    EXPECT_NE(stand.pixels, h[static_cast<size_t>(row * 4 + 3)].pixels) << "row " << row;
    EXPECT_NE(h[static_cast<size_t>(row * 4 + 1)].pixels, h[static_cast<size_t>(row * 4 + 3)].pixels) << "row " << row;
  }
  for (int i = 16; i < 20; ++i)
    EXPECT_NE(h[static_cast<size_t>(i)].pixels, h[static_cast<size_t>((i - 16) * 4)].pixels) << "stroke " << i + 1;
}

// The hero's hit box (10, 2, 38, 46) as inclusive bounds: enemies hurt him when they touch it, so
// his figure fills it.
constexpr Box kHeroBox{10, 2, 37, 45};
bool Skin(uint32_t c) { return R(c) > 190 && G(c) > 130 && G(c) < 215 && B(c) > 90 && B(c) < 180; }

// Every picture spans at least 26x42 pixels and covers most of the box. The walking frames stay
// within a pixel of it; a stroke pose reaches out only on the sword's side, to its hilt.
TEST(Hero, FigureFillsTheHitBox) {
  const auto& h = assets::HeroPictures();
  constexpr Box kWalkReach{9, 1, 38, 46};
  constexpr Box kStrokeReach[4] = {
      {8, 0, 39, 46},  // up: the guard and the blade above the fist
      {8, 0, 39, 47},  // down: the blade below the feet
      {0, 0, 39, 46},  // left: the fist on the grip and the blade beyond it
      {8, 0, 47, 46},  // right
  };
  for (int i = 0; i < 20; ++i) {
    const Picture& p = h[static_cast<size_t>(i)];
    Box e = Extent(p), reach = i < 16 ? kWalkReach : kStrokeReach[i - 16];
    EXPECT_GE(e.x1 - e.x0 + 1, 26) << i + 1;
    EXPECT_GE(e.y1 - e.y0 + 1, 42) << i + 1;
    EXPECT_GE(e.x0, reach.x0) << i + 1;
    EXPECT_GE(e.y0, reach.y0) << i + 1;
    EXPECT_LE(e.x1, reach.x1) << i + 1;
    EXPECT_LE(e.y1, reach.y1) << i + 1;
    EXPECT_GE(Count(p, kHeroBox, Lit) * 100, Area(kHeroBox) * 60) << i + 1;
  }
}

// In each stroke the fist closes on the grip of the sword picture that the game draws one cell
// beside the hero; the grips here are in the hero's cell coordinates.
TEST(Hero, StrokeFistsHoldTheSwordGrips) {
  const auto& h = assets::HeroPictures();
  const auto& w = assets::WeaponPictures();
  struct Stroke {
    int dx, dy;  // where the sword picture lies relative to the hero's
    Box grip;
  };
  constexpr Stroke kStrokes[4] = {
      {0, -32, {31, 7, 33, 13}},  // up: the grip above the head
      {0, 32, {13, 34, 15, 40}},  // down: beside the legs
      {-32, 0, {7, 33, 13, 35}},  // left: in front of the figure
      {32, 0, {34, 33, 40, 35}},  // right
  };
  for (int f = 0; f < 4; ++f) {
    const Stroke& s = kStrokes[f];
    const Picture& sword = w[static_cast<size_t>(f)];
    const Picture& pose = h[static_cast<size_t>(16 + f)];
    const Box inSword{s.grip.x0 - s.dx, s.grip.y0 - s.dy, s.grip.x1 - s.dx, s.grip.y1 - s.dy};
    auto brown = [](uint32_t c) { return c != 0 && R(c) > G(c) + 30 && G(c) > B(c) + 10 && R(c) < 150; };
    EXPECT_EQ(Count(sword, inSword, brown), Area(inSword)) << "the sword's grip, sword " << f + 1;
    EXPECT_EQ(Count(pose, s.grip, Lit), Area(s.grip)) << "picture " << 17 + f;
    EXPECT_GE(Count(pose, s.grip, Skin) * 100, Area(s.grip) * 60) << "picture " << 17 + f;
  }
}

// Striking downwards, the blade shows below the body, continuing the sword picture drawn under
// the hero (at y + 32).
TEST(Hero, DownStrokeShowsTheBladeTipBelowTheFeet) {
  const Picture& pose = assets::HeroPictures()[17];
  const Picture& sword = assets::WeaponPictures()[1];
  int feet = Extent(pose).y0;
  for (int y = 0; y < 48; ++y)
    if (Count(pose, {21, y, 37, y}, Lit) > 0) feet = y;  // the lowest row of the right foot
  EXPECT_GE(feet, 43);
  int blade = 0;
  for (int y = feet + 1; y < 48; ++y)
    for (int x = 12; x <= 16; ++x)
      if (Bright(At(pose, x, y))) {
        ++blade;
        EXPECT_EQ(At(pose, x, y), At(sword, x, y - 32)) << x << "," << y;
      }
  EXPECT_GE(blade, 8);
}

// Seen from behind the cape dominates; from the front the face shows; the profiles mirror.
TEST(Hero, FacingsShowBackFaceAndProfiles) {
  const auto& h = assets::HeroPictures();
  Box body{10, 28, 37, 38}, face{10, 11, 37, 20};
  EXPECT_GT(Count(h[0], body, Reddish), 3 * Count(h[4], body, Reddish));  // red cape from behind
  EXPECT_EQ(Count(h[0], face, Skin), 0);
  EXPECT_GT(Count(h[4], face, Skin), 120);               // the face from the front
  EXPECT_GT(Count(h[4], {10, 8, 37, 10}, Reddish), 36);  // the headband across it
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(assets::paint::MirrorX(h[static_cast<size_t>(8 + i)]).pixels, h[static_cast<size_t>(12 + i)].pixels);
  // The left profile faces left: its face is on the left of the head.
  EXPECT_LT(Centroid(h[8], Skin).first, 21.0);
}

// ---- enemy ----

TEST(People, PairsAreIdenticalAndFacingsDiffer) {
  const auto& p = assets::PeoplePictures();
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p[static_cast<size_t>(2 * k)].pixels, p[static_cast<size_t>(2 * k + 1)].pixels) << "pair " << k + 1;
    for (int j = 0; j < k; ++j) EXPECT_NE(p[static_cast<size_t>(2 * k)].pixels, p[static_cast<size_t>(2 * j)].pixels);
  }
}

TEST(People, EyeballIsCentredAndLooksTheRightWay) {
  const auto& p = assets::PeoplePictures();
  for (const Picture& e : p) {
    Box b = Extent(e);
    EXPECT_EQ(b.x0, 15);
    EXPECT_EQ(b.y0, 15);
    EXPECT_EQ(b.x1, 46);
    EXPECT_EQ(b.y1, 46);
    EXPECT_GT(Count(e, {15, 15, 46, 46}, [](uint32_t c) { return c != 0; }), 700);  // a full ball
  }
  EXPECT_EQ(Count(p[0], {0, 0, 63, 63}, Green), 0);  // turned away: no iris
  auto [dx, dy] = Centroid(p[2], Green);
  EXPECT_NEAR(dx, 31.0, 1.5);
  EXPECT_NEAR(dy, 31.0, 1.5);
  uint32_t pupil = At(p[2], 31, 31);
  EXPECT_LT(R(pupil) + G(pupil) + B(pupil), 100) << "dark pupil in the middle";
  EXPECT_NE(pupil, 0u);
  EXPECT_LT(Centroid(p[4], Green).first, 23.0);  // iris at the left edge
  EXPECT_GT(Centroid(p[6], Green).first, 39.0);  // iris at the right edge
}

// Turned away (the up pair), the eyeball is a plain white ball: nothing but white shading to a
// cool grey, inside its dark rim. No iris, pupil or vessel colours.
TEST(People, TurnedAwayEyeballIsAPlainWhiteBall) {
  const auto& p = assets::PeoplePictures();
  for (int k = 0; k < 2; ++k) {
    const Picture& e = p[static_cast<size_t>(k)];
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint32_t c = At(e, x, y);
        if (c == 0) continue;
        if (R(c) + G(c) + B(c) < 200) {
          EXPECT_GE(std::hypot(x + 0.5 - 31.0, y + 0.5 - 31.0), 14.0) << "dark inside the rim at " << x << "," << y;
        } else {
          EXPECT_LE(std::abs(R(c) - G(c)), 3) << "not white or grey at " << x << "," << y;
          EXPECT_GE(B(c), R(c) - 3) << "not white or grey at " << x << "," << y;
        }
      }
  }
}

// ---- weapons ----

// Sword blades relative to the picture, bounds inclusive: the game's sword hit boxes.
constexpr Box kBlades[4] = {
    {30, 10, 34, 47},  // up
    {12, 0, 16, 37},   // down
    {12, 32, 47, 36},  // left
    {0, 32, 34, 36},   // right
};

TEST(Weapons, SwordBladesLieOnTheHitBoxes) {
  const auto& w = assets::WeaponPictures();
  for (int f = 0; f < 4; ++f) {
    const Picture& s = w[static_cast<size_t>(f)];
    Box b = kBlades[f];
    int lit = Count(s, b, [](uint32_t c) { return c != 0; }), bright = Count(s, b, Bright);
    EXPECT_GE(lit * 100, Area(b) * 85) << "sword " << f + 1;
    EXPECT_GE(bright * 100, Area(b) * 65) << "sword " << f + 1;
    // Nearly all of the bright metal is inside the box; only the guard reaches out.
    int allBright = Count(s, {0, 0, 47, 47}, Bright);
    EXPECT_GE(bright * 100, allBright * 85) << "sword " << f + 1;
  }
}

TEST(Weapons, SwordHiltsAreAtTheHeroEnd) {
  const auto& w = assets::WeaponPictures();
  EXPECT_GT(Centroid(w[0], Gold).second, 36.0);  // up: hilt at the bottom edge
  EXPECT_LT(Centroid(w[1], Gold).second, 11.0);  // down: hilt at the top
  EXPECT_GT(Centroid(w[2], Gold).first, 36.0);   // left: hilt at the right edge
  EXPECT_LT(Centroid(w[3], Gold).first, 11.0);   // right: hilt at the left edge
}

TEST(Weapons, BoomerangFramesLeaveLastRowAndColumnEmptyAndFitTheHitBox) {
  const auto& w = assets::WeaponPictures();
  for (int f = 4; f < 12; ++f) {
    const Picture& b = w[static_cast<size_t>(f)];
    EXPECT_EQ(Count(b, {0, 47, 47, 47}, [](uint32_t c) { return c != 0; }), 0) << "frame " << f - 3;
    EXPECT_EQ(Count(b, {47, 0, 47, 47}, [](uint32_t c) { return c != 0; }), 0) << "frame " << f - 3;
    Box e = Extent(b);
    EXPECT_GE(e.x0, 4) << "frame " << f - 3;
    EXPECT_GE(e.y0, 4) << "frame " << f - 3;
    EXPECT_LE(e.x1, 42) << "frame " << f - 3;
    EXPECT_LE(e.y1, 42) << "frame " << f - 3;
    EXPECT_GT(Count(b, {0, 0, 47, 47}, [](uint32_t c) { return c != 0; }), 120) << "frame " << f - 3;
  }
}

// Frame 1 opens upward; each frame is the one before turned 45 degrees clockwise, so frame 3 is
// frame 1 turned a quarter clockwise and frame 5 a half turn, about the spin centre: the corner
// point (23, 23) between pixels 22 and 23, so pixel x turns into pixel 45 - x.
TEST(Weapons, BoomerangSpinsClockwiseFromOpenSideUp) {
  const auto& w = assets::WeaponPictures();
  const Picture& first = w[4];
  Box e = Extent(first);
  int mid = (e.x0 + e.x1) / 2, upper = e.y0 + (e.y1 - e.y0) * 2 / 5;
  EXPECT_EQ(Count(first, {mid, e.y0, mid, upper}, [](uint32_t c) { return c != 0; }), 0) << "open at the top";
  EXPECT_GT(Count(first, {mid, upper, mid, e.y1}, [](uint32_t c) { return c != 0; }), 0) << "closed at the bottom";
  auto solid = [](const Picture& p, int x, int y) { return x >= 0 && y >= 0 && x < 48 && y < 48 && At(p, x, y) != 0; };
  struct Turn {
    int frame;
    int (*x)(int, int);
    int (*y)(int, int);
  };
  constexpr Turn kTurns[] = {
      {6, [](int, int y) { return 45 - y; }, [](int x, int) { return x; }},       // a quarter clockwise
      {8, [](int x, int) { return 45 - x; }, [](int, int y) { return 45 - y; }},  // a half turn
      {10, [](int, int y) { return y; }, [](int x, int) { return 45 - x; }},      // three quarters
  };
  int shape = Count(first, {0, 0, 47, 47}, [](uint32_t c) { return c != 0; });
  for (const Turn& t : kTurns) {
    const Picture& turned = w[static_cast<size_t>(t.frame)];
    int mismatched = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) mismatched += solid(first, x, y) != solid(turned, t.x(x, y), t.y(x, y));
    EXPECT_LT(mismatched * 100, shape * 12) << "frame " << t.frame - 3;
  }
}

// ---- status ----

struct Square {
  int picture;  // 1-based
  int x, y;     // top-left inside the picture
};
constexpr Square kHearts[] = {{1, 0, 0}, {1, 16, 0}, {2, 0, 0}};  // full, half, empty
constexpr Square kPickups[] = {{1, 0, 16}, {1, 16, 16}, {2, 0, 16}, {2, 16, 16}, {3, 0, 16}, {3, 16, 16}};
constexpr Square kBlanks[] = {{2, 16, 0}, {3, 0, 0}, {3, 16, 0}};

const Picture& StatusPicture(int n) { return assets::StatusPictures()[static_cast<size_t>(n - 1)]; }
Box Rows(const Square& s, int y0, int y1) { return {s.x, s.y + y0, s.x + 15, s.y + y1}; }

TEST(Status, HeartsFillRowsOneToFourteen) {
  for (const Square& s : kHearts) {
    const Picture& p = StatusPicture(s.picture);
    EXPECT_EQ(Count(p, Rows(s, 0, 0), Lit), 0) << s.picture << "," << s.x;
    EXPECT_EQ(Count(p, Rows(s, 15, 15), Lit), 0) << s.picture << "," << s.x;
    EXPECT_GT(Count(p, Rows(s, 1, 1), Lit), 0) << s.picture << "," << s.x;
    EXPECT_GT(Count(p, Rows(s, 14, 14), Lit), 0) << s.picture << "," << s.x;
  }
}

// A heart drawn over another must cover it completely, so all three have the same footprint;
// the full one is red, the half one red on the left only, the empty one not red at all.
TEST(Status, HeartKindsShareAFootprintAndDifferInFill) {
  const Picture& one = StatusPicture(1);
  const Picture& two = StatusPicture(2);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(At(one, x, y) != 0, At(one, 16 + x, y) != 0) << x << "," << y;
      EXPECT_EQ(At(one, x, y) != 0, At(two, x, y) != 0) << x << "," << y;
    }
  Box left{0, 0, 7, 15}, right{8, 0, 15, 15};
  auto shift = [](Box b) { return Box{b.x0 + 16, b.y0, b.x1 + 16, b.y1}; };
  EXPECT_GT(Count(one, left, Reddish), 20);
  EXPECT_GT(Count(one, right, Reddish), 20);
  EXPECT_GT(Count(one, shift(left), Reddish), 20);
  EXPECT_EQ(Count(one, shift(right), Reddish), 0);
  EXPECT_EQ(Count(two, {0, 0, 15, 15}, Reddish), 0);
  // The light outline: the top of each lobe is bright in all three.
  for (const auto& [p, x] : {std::pair{&one, 4}, std::pair{&one, 20}, std::pair{&two, 4}})
    EXPECT_TRUE(Bright(At(*p, x, 1)));
}

TEST(Status, PickupIconsLeaveTheirLastColumnBlack) {
  for (const Square& s : kPickups) {
    const Picture& p = StatusPicture(s.picture);
    EXPECT_EQ(Count(p, {s.x + 15, s.y, s.x + 15, s.y + 15}, Lit), 0) << s.picture << "," << s.x;
    EXPECT_GT(Count(p, Rows(s, 0, 15), Lit), 30) << s.picture << "," << s.x;
  }
}

TEST(Status, BlankSquaresAreEmpty) {
  for (const Square& s : kBlanks) EXPECT_EQ(Count(StatusPicture(s.picture), Rows(s, 0, 15), Lit), 0);
}

// The status bar copies 31x31 of the sword (picture 4) and the boomerang (picture 8).
TEST(Status, ItemBoxPicturesFitInThirtyOnePixels) {
  for (int n : {4, 8}) {
    const Picture& p = StatusPicture(n);
    EXPECT_EQ(Count(p, {31, 0, 31, 31}, Lit), 0) << n;
    EXPECT_EQ(Count(p, {0, 31, 31, 31}, Lit), 0) << n;
  }
  for (int n = 4; n <= 12; ++n) EXPECT_GT(Count(StatusPicture(n), {0, 0, 31, 31}, Lit), 40) << n;
}

TEST(Status, IconColours) {
  const Picture& one = StatusPicture(1);
  const Picture& two = StatusPicture(2);
  const Picture& three = StatusPicture(3);
  EXPECT_GT(Count(one, {0, 16, 15, 31}, Gold), 20);                                            // key
  EXPECT_GT(Count(one, {16, 16, 31, 31}, Reddish), 40);                                        // small heart
  EXPECT_GT(Count(two, {0, 16, 15, 31}, [](uint32_t c) { return B(c) > R(c) + 80; }), 30);     // blue gem
  EXPECT_GT(Count(two, {16, 16, 31, 31}, Gold), 30);                                           // yellow gem
  EXPECT_GT(Count(three, {16, 16, 31, 31}, [](uint32_t c) { return B(c) > R(c) + 80; }), 30);  // potion
  EXPECT_GT(Count(StatusPicture(12), {0, 0, 31, 31}, Reddish), 100);                           // red boots
}

// ---- title picture ----

// The 640x480 bitmap the build writes beside the game, read back pixel by pixel.
class TitlePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream f(MW_TITLE_BMP, std::ios::binary);
    ASSERT_TRUE(f) << MW_TITLE_BMP;
    bytes_.assign(std::istreambuf_iterator<char>(f), {});
    ASSERT_GE(bytes_.size(), 54u);
  }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<uint32_t>(bytes_[at + 2]) << 16 | static_cast<uint32_t>(bytes_[at + 3]) << 24;
  }
  uint32_t U16(size_t at) const {
    return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8;
  }
  // The colour at screen pixel (x, y) as 0x00BBGGRR; rows are stored bottom-up, 1920 bytes each.
  uint32_t Pixel(int x, int y) const {
    size_t at = U32(10) + static_cast<size_t>((479 - y) * 1920 + x * 3);
    return static_cast<uint32_t>(bytes_[at + 2]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<uint32_t>(bytes_[at]) << 16;
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(TitlePicture, IsA24BitBottomUpWindowsBitmap) {
  EXPECT_EQ(bytes_[0], 'B');
  EXPECT_EQ(bytes_[1], 'M');
  EXPECT_EQ(U32(2), bytes_.size());
  EXPECT_EQ(U32(14), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(U32(18), 640u);
  EXPECT_EQ(U32(22), 480u);  // positive: bottom-up rows
  EXPECT_EQ(U16(26), 1u);
  EXPECT_EQ(U16(28), 24u);
  EXPECT_EQ(U32(30), 0u);  // uncompressed
  EXPECT_EQ(bytes_.size(), U32(10) + 480u * 1920u);
}

// The status bar is painted over rows 0..31 without clearing them first.
TEST_F(TitlePicture, TopStripIsDarkAndPlain) {
  uint32_t c = Pixel(0, 0);
  EXPECT_LT(R(c) + G(c) + B(c), 90);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, y), c) << x << "," << y;
  EXPECT_NE(Pixel(320, 40), c);  // the scene starts below it
}

// The buttons cover the click zones exactly, and all three look the same, since all three
// start the same game.
TEST_F(TitlePicture, ThreeIdenticalButtonsOnTheClickZones) {
  constexpr int kZoneX[3] = {77, 253, 427};
  constexpr int kW = 143, kTop = 396, kH = 34;
  const uint32_t edge = Pixel(kZoneX[0], kTop);
  for (int x0 : kZoneX) {
    for (int i = 0; i < kW; ++i) {
      EXPECT_EQ(Pixel(x0 + i, kTop), edge);
      EXPECT_EQ(Pixel(x0 + i, kTop + kH - 1), edge);
    }
    for (int j = 0; j < kH; ++j) {
      EXPECT_EQ(Pixel(x0, kTop + j), edge);
      EXPECT_EQ(Pixel(x0 + kW - 1, kTop + j), edge);
      EXPECT_NE(Pixel(x0 - 1, kTop + j), edge);
      EXPECT_NE(Pixel(x0 + kW, kTop + j), edge);
    }
    int labelled = 0;
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) {
        EXPECT_EQ(Pixel(x0 + i, kTop + j), Pixel(kZoneX[0] + i, kTop + j)) << x0 + i << "," << kTop + j;
        bool inside = i > 2 && j > 2 && i < kW - 3 && j < kH - 3;  // within the bevel
        labelled += inside && Bright(Pixel(x0 + i, kTop + j)) ? 1 : 0;
      }
    EXPECT_GT(labelled, 80) << "a label on the button at " << x0;
  }
}

// ---- drawing helpers ----

TEST(Paint, GridsMustBeRectangularAndUseKnownInks) {
  constexpr assets::paint::Ink kInks[] = {{'a', 0x0000FF}};
  assets::paint::Canvas c(4, 4);
  c.Stamp(1, 1, "\na.\n.a\n", kInks);
  EXPECT_EQ(c.Get(1, 1), 0x0000FFu);
  EXPECT_EQ(c.Get(2, 1), 0u);
  EXPECT_EQ(c.Get(2, 2), 0x0000FFu);
  EXPECT_THROW(c.Stamp(0, 0, "\naa\na\n", kInks), std::logic_error);
  EXPECT_THROW(c.Stamp(0, 0, "\nab\n", kInks), std::logic_error);
}

}  // namespace
