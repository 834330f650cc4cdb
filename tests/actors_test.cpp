// The actors on a fresh headless game: people wandering, drawing and hurting, the sword and the
// boomerang, and the pickups' drop, collection, drawing and fading.
#include "actors/actors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/actors_internal.h"
#include "test_helpers.h"
#include "test_support.h"

namespace {

using mw::Person;
using mw::Pickup;

// WorkSurface is filled with this before a draw, so a test can see exactly what was drawn.
constexpr uint16_t kFill = 0xF81F;

struct Actors : ::testing::Test {
  TestGame t;
  mw::Game& g = t.g;

  void SetUp() override {
    t.SetOpenMap(60, 45);
    g.FramePhase = 1;
    ClearSounds();
    FillWork();
  }

  // Every sound played here must have loaded: a missing or broken file would show its box.
  void TearDown() override {
    for (const auto& box : t.Boxes()) EXPECT_NE(box.title, "LoadWAVIntoDSB ERROR") << box.text;
  }

  void FillWork() { plat::BltColorFill(*g.WorkSurface, {0, 0, 704, 544}, kFill); }
  // Empties the sound slots: afterwards a slot's file tells which sound was played in it.
  void ClearSounds() {
    for (size_t s = 0; s < 8; ++s) g.SoundBuffers[s].reset(), g.SoundFiles[s].clear();
  }
  bool Played(int slot, const char* name) {
    return g.SoundFiles[static_cast<size_t>(slot)] == mw::AppFile(g, std::string("\\Sounds\\") + name);
  }
  // A live person in slot i standing on (x, y); PeopleCount grows to take it.
  Person& Put(int i, int16_t x, int16_t y, float health = 2) {
    Person& p = g.People[static_cast<size_t>(i)];
    p = Person{};
    p.TileX = p.TargetX = x;
    p.TileY = p.TargetY = y;
    p.PixelX = static_cast<int16_t>((x - g.ScreenTileX) * 32);
    p.PixelY = static_cast<int16_t>((y - g.ScreenTileY) * 32);
    p.Facing = mw::kFacingDown;
    p.Health = health;
    p.Box = {16, 16, 48, 48};
    if (g.PeopleCount < i) g.PeopleCount = static_cast<int16_t>(i);
    return p;
  }
  void SetTile(int x, int y, int16_t tile) { g.MapTiles(x, y) = tile; }
  int Changed() const {
    int n = 0;
    for (uint16_t px : g.WorkSurface->pixels) n += px != kFill;
    return n;
  }
  // WorkSurface holds exactly the keyed copy of `src` of `sheet` at (x, y) over the fill.
  ::testing::AssertionResult DrawnAt(int x, int y, const plat::Surface& sheet, plat::Rect src) const {
    int opaque = 0;
    for (int sy = src.top; sy < src.bottom; ++sy)
      for (int sx = src.left; sx < src.right; ++sx) {
        const uint16_t from = sheet.At(sx, sy);
        const uint16_t want = from == sheet.colorKey ? kFill : from;
        const int dx = x + sx - src.left, dy = y + sy - src.top;
        if (g.WorkSurface->At(dx, dy) != want)
          return ::testing::AssertionFailure() << "pixel (" << dx << ", " << dy << ") differs";
        opaque += from != sheet.colorKey;
      }
    if (opaque == 0) return ::testing::AssertionFailure() << "the source rectangle shows nothing";
    if (Changed() != opaque) return ::testing::AssertionFailure() << "pixels drawn elsewhere too";
    return ::testing::AssertionSuccess();
  }
  // Paints every `w` x `h` frame of `sheet` in a colour of its own around a transparent hole, so
  // that a pixel check tells the frames apart whatever the art looks like.
  static void PaintFrames(plat::Surface& sheet, int w, int top, int h) {
    for (int f = 0; f * w < sheet.width; ++f) {
      plat::BltColorFill(sheet, {f * w, top, f * w + w, top + h}, static_cast<uint16_t>(0x1082 * (f + 1)));
      plat::BltColorFill(sheet, {f * w + 4, top + 4, f * w + 8, top + 8}, sheet.colorKey);
    }
  }
  // Ready to swing: A held, a fresh swing, facing `facing`, the hero at (x, y).
  void ReadySword(int32_t facing, int16_t x, int16_t y) {
    g.APressed = -1, g.SwordFrames = 0, g.Facing = facing, g.GuyX = x, g.GuyY = y;
  }
  // A boomerang in flight at (x, y), standing still unless told otherwise.
  void Flying(int16_t x, int16_t y, int16_t outbound = -1, int16_t dx = 0, int16_t dy = 0) {
    g.BoomActive = -1, g.BoomOutbound = outbound, g.BoomX = x, g.BoomY = y, g.BoomDX = dx, g.BoomDY = dy;
    g.BoomAge = 0, g.BoomRange = 12;
  }
  int ErrorNumber(const std::function<void()>& f) { return mwtest::ErrorOf(f).number; }
};

// ---- People ----------------------------------------------------------------------------------

TEST_F(Actors, WanderRangeLimitsTheSteps) {
  using Step = std::pair<int, int>;
  const Step stand{0, 0}, up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};
  const struct {
    int16_t range;
    std::set<Step> steps;  // exactly the steps seen over many cycles
  } cases[] = {
      {0, {stand}},
      {4, {stand, up, down, left}},
      {16, {stand, up, down, left, right}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Person& p = Put(1, 30, 20);
    p.WanderRange = c.range;
    std::set<Step> seen;
    for (int cycle = 0; cycle < 400; ++cycle) {
      mw::MovePeople(g);
      seen.insert({p.MoveX, p.MoveY});
      EXPECT_EQ(p.TargetX, p.TileX + p.MoveX);
      EXPECT_EQ(p.TargetY, p.TileY + p.MoveY);
      p.TargetX = p.TileX, p.TargetY = p.TileY;
    }
    EXPECT_EQ(seen, c.steps);
    if (c.range == 0) {
      EXPECT_EQ(p.Facing, mw::kFacingDown);
    }
  }
  EXPECT_TRUE(t.Boxes().empty());
}

TEST_F(Actors, RefusedStepTurnsWithoutMoving) {
  // Map 60 x 45, fenced by "NoGo"; tile 0 has the empty tag.
  const struct {
    const char* what;
    int16_t x, y;
    int32_t facing;  // the step drawn
    int cellX, cellY;
    int16_t tile;  // put at (cellX, cellY) first
    bool moves;
    bool openEdges = false;  // column 0 and row 0 walkable: only the bounds refuse the step
  } cases[] = {
      {"column 0 is outside 1..MapWidth-1", 1, 10, 3, 0, 0, 2, false},
      {"row 0 is outside 1..MapHeight-1", 10, 1, 1, 0, 0, 2, false},
      {"column 0 of a map open on the left", 1, 10, 3, 0, 0, 2, false, true},
      {"row 0 of a map open at the top", 10, 1, 1, 0, 0, 2, false, true},
      {"column MapWidth", 59, 10, 4, 0, 0, 2, false},
      {"row MapHeight", 10, 44, 2, 0, 0, 2, false},
      {"NoGo in the lower half of the block", 20, 10, 3, 19, 11, 2, false},
      {"the fence in the block's right column", 57, 10, 4, 0, 0, 2, false},
      {"an empty tag does not stop a person", 20, 10, 3, 19, 10, 0, true},
      {"open ground", 20, 10, 4, 0, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.SetOpenMap(60, 45);
    if (c.cellX || c.cellY) SetTile(c.cellX, c.cellY, c.tile);
    if (c.openEdges) {
      for (int x = 0; x < 60; ++x) SetTile(x, 0, 1);
      for (int y = 0; y < 45; ++y) SetTile(0, y, 1);
    }
    Person& p = Put(1, c.x, c.y);
    p.WanderRange = 8;
    for (int cycle = 0; cycle < 500 && p.Facing != c.facing; ++cycle) {
      p.Facing = 0;
      p.TargetX = p.TileX, p.TargetY = p.TileY;
      mw::MovePeople(g);
    }
    ASSERT_EQ(p.Facing, c.facing);
    const int16_t dx = c.facing == 3 ? -1 : c.facing == 4 ? 1 : 0;
    const int16_t dy = c.facing == 1 ? -1 : c.facing == 2 ? 1 : 0;
    EXPECT_EQ(p.MoveX, c.moves ? dx : 0);
    EXPECT_EQ(p.MoveY, c.moves ? dy : 0);
    EXPECT_EQ(p.TargetX, c.moves ? c.x + dx : c.x);
    EXPECT_EQ(p.TargetY, c.moves ? c.y + dy : c.y);
    EXPECT_EQ(p.TileX, c.x);
  }
}

TEST_F(Actors, PeopleAreDrawnOnlyWithinTheCullingWindow) {
  const struct {
    int16_t screenX, x, y, moveX;
    int16_t phase;
    float health;
    int16_t pixelX, pixelY;
    int32_t column;  // animation column, or -1 when not drawn
  } cases[] = {
      {0, 17, 5, 0, 1, 2, 544, 160, 0},  {0, 18, 5, 0, 1, 2, 576, 160, -1},
      {0, 5, 12, 0, 1, 2, 160, 384, 0},  {0, 5, 13, 0, 1, 2, 160, 416, -1},
      {0, 17, 5, 1, 2, 2, 552, 160, 64},  // walking, second frame of the step
      {0, 17, 5, 1, 5, 2, 564, 160, 0},  {0, 17, 5, 1, 7, 2, 572, 160, 64},
      {0, 17, 5, 1, 8, 2, 576, 160, -1},  // reaches column 18 in frame 8 and vanishes
      {20, 20, 5, 0, 1, 2, 0, 160, 0},   {20, 19, 5, 0, 1, 2, -32, 160, -1},  // on the screen to the left
      {0, 5, 5, 0, 1, 0, 160, 160, -1},                                       // dead
  };
  PaintFrames(*g.PeopleSheet, 64, 0, 64);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " phase " << c.phase);
    FillWork();
    g.ScreenTileX = c.screenX;
    g.FramePhase = c.phase;
    Person& p = Put(1, c.x, c.y, c.health);
    p.PixelX = p.PixelY = 1234;
    p.Facing = c.moveX ? 4 : 2;
    p.MoveX = c.moveX;
    p.TargetX = static_cast<int16_t>(c.x + c.moveX);
    mw::PeoplePhase(g);
    if (c.health <= 0) {
      EXPECT_EQ(p.PixelX, 1234);  // the dead are not brought up to date
    } else {
      EXPECT_EQ(p.PixelX, c.pixelX);
      EXPECT_EQ(p.PixelY, c.pixelY);
    }
    if (c.column < 0) {
      EXPECT_EQ(Changed(), 0);
    } else {
      const int32_t left = (p.Facing - 1) * 128 + c.column;
      EXPECT_TRUE(DrawnAt(c.pixelX + 32, c.pixelY + 32, *g.PeopleSheet, {left, 0, left + 64, 64}));
    }
  }
}

TEST_F(Actors, ACulledPersonStillHurtsAndCanBeHit) {
  Person& p = Put(1, 18, 5);  // PixelX 576: on the screen, not drawn
  mw::PeoplePhase(g);
  ASSERT_EQ(Changed(), 0);
  g.GuyX = 560, g.GuyY = 160;
  const float hp = g.HP;
  mw::ContactPhase(g);
  EXPECT_EQ(g.HP, hp - 1);

  Flying(580, 170);
  mw::BoomerangSection(g);
  EXPECT_EQ(p.StunFrames, 100);

  ReadySword(4, 528, 160);
  plat::Rect hero{};
  mw::SwordSection(g, hero);
  EXPECT_EQ(p.Health, 1);
  EXPECT_EQ(p.TileX, 19);
}

TEST_F(Actors, EachTouchingPersonCostsAPointThenTheHeroIsImmune) {
  g.GuyX = 192, g.GuyY = 160;
  Put(1, 6, 5);
  Put(2, 5, 4);
  Put(3, 6, 5, 0);               // dead, on the hero
  Person& away = Put(4, 20, 5);  // next screen, its pixels laid over the hero
  away.PixelX = 192, away.PixelY = 160;
  g.HP = 9;
  mw::ContactPhase(g);
  EXPECT_EQ(g.HP, 7);
  EXPECT_EQ(g.HurtCooldown, 32);
  EXPECT_TRUE(Played(4, "OOH1.wav"));
  for (int frame = 1; frame <= 32; ++frame) {
    mw::ContactPhase(g);
    ASSERT_EQ(g.HP, 7) << "frame " << frame;
  }
  EXPECT_EQ(g.HurtCooldown, 0);
  mw::ContactPhase(g);  // the 33rd frame after the hit
  EXPECT_EQ(g.HP, 5);
}

TEST_F(Actors, AStunnedWalkerJumpsBackToItsCell) {
  Person& p = Put(1, 5, 5);
  p.TargetX = 6, p.MoveX = 1, p.Facing = mw::kFacingRight, p.WanderRange = 16;
  g.FramePhase = 4;
  mw::PeoplePhase(g);
  EXPECT_EQ(p.PixelX, 176);
  p.StunFrames = 100;
  g.FramePhase = 5;
  PaintFrames(*g.PeopleSheet, 64, 0, 64);
  FillWork();
  mw::PeoplePhase(g);
  EXPECT_EQ(p.PixelX, 160);
  EXPECT_EQ(p.StunFrames, 99);
  EXPECT_EQ(p.TargetX, 5);
  EXPECT_EQ(p.MoveX, 0);
  EXPECT_TRUE(DrawnAt(192, 192, *g.PeopleSheet, {384, 0, 448, 64}));  // first frame of its facing
  for (int cycle = 0; cycle < 50; ++cycle) {
    mw::MovePeople(g);  // skipped while stunned
    ASSERT_EQ(p.TargetX, 5);
    ASSERT_EQ(p.TargetY, 5);
    ASSERT_EQ(p.Facing, mw::kFacingRight);
  }
  mw::CommitPeople(g);
  EXPECT_EQ(p.TileX, 5);
}

TEST_F(Actors, CommitMovesEverySlotOntoItsTarget) {
  Person& live = Put(1, 5, 5);
  Person& dead = Put(2, 8, 8, 0);
  live.TargetX = 6, live.MoveX = 1;
  dead.TargetY = 9;
  mw::CommitPeople(g);
  EXPECT_EQ(live.TileX, 6);
  EXPECT_EQ(live.MoveX, 1);  // left for the next MovePeople
  EXPECT_EQ(dead.TileY, 9);
}

TEST_F(Actors, GetPeoplePlacesEveryoneOnAFreeBlock) {
  t.SetOpenMap(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 8; x < 30; ++x) SetTile(x, y, 2);  // a wide band of "NoGo"
  g.PeopleCount = 10;
  mw::GetPeople(g);
  EXPECT_TRUE(t.Boxes().empty());
  std::set<int> ranges;
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const Person& p = g.People[static_cast<size_t>(i)];
    EXPECT_GE(p.TileX, 3);
    EXPECT_LE(p.TileX, 36);
    EXPECT_GE(p.TileY, 3);
    EXPECT_LE(p.TileY, 26);
    for (int c = 0; c < 4; ++c) EXPECT_NE(mw::CellTag(g, p.TileX + c % 2, p.TileY + c / 2), "NoGo");
    EXPECT_EQ(p.TargetX, p.TileX);
    EXPECT_EQ(p.TargetY, p.TileY);
    EXPECT_EQ(p.Facing, mw::kFacingDown);
    EXPECT_EQ(p.Health, 2);
    EXPECT_EQ(p.WanderRange % 4, 0);
    EXPECT_LE(p.WanderRange, 16);
    EXPECT_EQ(p.StunFrames, 0);
    EXPECT_EQ(p.Box.left, 16);
    EXPECT_EQ(p.Box.bottom, 48);
    ranges.insert(p.WanderRange);
  }
  EXPECT_GT(ranges.size(), 1u);
}

TEST_F(Actors, GetPeopleDrawsTheWholeInnerRangeOnly) {
  t.SetOpenMap(12, 10);
  for (int y = 0; y < 10; ++y) SetTile(5, y, 2);  // "NoGo" column 5: blocks at x 4 and 5 are taken
  g.PeopleCount = 50;
  mw::GetPeople(g);
  std::set<int> xs, ys;
  for (int i = 1; i <= 50; ++i) {
    xs.insert(g.People[static_cast<size_t>(i)].TileX);
    ys.insert(g.People[static_cast<size_t>(i)].TileY);
  }
  EXPECT_EQ(xs, (std::set<int>{3, 6, 7, 8}));  // 3..MapWidth-4
  EXPECT_EQ(ys, (std::set<int>{3, 4, 5, 6}));  // 3..MapHeight-4
}

TEST_F(Actors, GetPeopleGivesUpOnAMapWithoutAFreeBlock) {
  t.SetMap(12, 12, std::vector<int16_t>(144, 2), {"Grass", "NoGo"});
  g.PeopleCount = 10;
  mw::GetPeople(g);
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].text, "MMap.GetPeople Error\r\nNo free 2x2 block for person 1 in columns 3..8, rows 3..8");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(g.People[static_cast<size_t>(i)].Health, 0) << i;
  // It failed at once, before a single draw: the generator is where a fresh one starts.
  TestGame fresh;
  EXPECT_EQ(g.plat.Rnd(), fresh.plat.Rnd());
  // The game goes on: the dead are neither drawn nor harmful.
  mw::PeoplePhase(g);
  mw::ContactPhase(g);
  EXPECT_EQ(Changed(), 0);
}

// A map with a single free block: the draws go on until every person stands on it.
TEST_F(Actors, GetPeoplePlacesEveryoneOnASparseMap) {
  std::vector<int16_t> cells(200 * 200, 2);
  for (int c = 0; c < 4; ++c) cells[static_cast<size_t>(100 + c / 2) * 200 + 100 + c % 2] = 1;
  t.SetMap(200, 200, cells, {"Grass", "NoGo"});
  g.PeopleCount = 10;
  mw::GetPeople(g);
  EXPECT_TRUE(t.Boxes().empty());
  for (int i = 1; i <= 10; ++i) {
    const Person& p = g.People[static_cast<size_t>(i)];
    EXPECT_EQ(p.TileX, 100) << i;
    EXPECT_EQ(p.TileY, 100) << i;
    EXPECT_EQ(p.Health, 2) << i;
  }
}

// On a map 4 cells square the draws give columns and rows 1..2, and 3 only for a draw of exactly
// 0: a free block at (3, 3) alone is out of reach, so placement fails at once instead of waiting.
TEST_F(Actors, GetPeopleOnATinyMapIgnoresABlockOnlyARareDrawReaches) {
  std::vector<int16_t> cells(16, 2);
  cells[3 * 4 + 3] = 1;  // (3, 3) and the grid's extra column and row beside it are not "NoGo"
  t.SetMap(4, 4, cells, {"Grass", "NoGo"});
  g.PeopleCount = 2;
  mw::GetPeople(g);
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].text, "MMap.GetPeople Error\r\nNo free 2x2 block for person 1 in columns 1..2, rows 1..2");
  EXPECT_EQ(g.People[1].Health, 0);
}

TEST_F(Actors, MovePeopleReportsAFailureAndStopsTheCycle) {
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x) SetTile(x, y, 99);  // no such tile
  Put(1, 10, 10).WanderRange = 4;
  Person& next = Put(2, 20, 20);  // WanderRange 0: a cycle that reaches it clears its step
  for (int cycle = 0; cycle < 100 && t.Boxes().empty(); ++cycle) {
    next.MoveX = 1;
    mw::MovePeople(g);
  }
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].text,
            std::string("MMap.MovePeople Error \r\n") + plat::StandardDescription(plat::kErrSubscript));
  EXPECT_EQ(next.MoveX, 1);
}

// ---- Sword and boomerang ------------------------------------------------------------------------

TEST(HitRect, AddsTheBoxAndRaisesOverflowPast32Bits) {
  const mw::HitBox box{10, 2, 38, 46};
  EXPECT_EQ(mw::MakeHitRect(box, 5, -3), (plat::Rect{15, -1, 43, 43}));
  EXPECT_EQ(mwtest::ErrorOf([&] { mw::MakeHitRect(box, INT32_MAX - 5, 0); }).number, plat::kErrOverflow);
}

TEST_F(Actors, InitHitBoxesFillsTheWeaponBoxes) {
  const struct {
    const mw::HitBox& box;
    int32_t left, top, right, bottom;
  } cases[] = {
      {g.SwordHitBoxes[0], 30, 10, 35, 48}, {g.SwordHitBoxes[1], 12, 0, 17, 38}, {g.SwordHitBoxes[2], 12, 32, 48, 37},
      {g.SwordHitBoxes[3], 0, 32, 35, 37},  {g.BoomHitBox, 6, 6, 39, 39},
  };
  g.SwordHitBoxes = {};
  g.BoomHitBox = {};
  mw::InitHitBoxes(g);
  for (const auto& c : cases) {
    EXPECT_EQ(mw::MakeHitRect(c.box, 0, 0), (plat::Rect{c.left, c.top, c.right, c.bottom}));
  }
}

TEST_F(Actors, ASwingLastsFiveFramesAndStrikesOnce) {
  ReadySword(2, 192, 160);  // the sword at (192, 192)
  Person& p = Put(1, 6, 6);
  const plat::Rect walk{1, 2, 3, 4};
  for (int frame = 1; frame <= 6; ++frame) {
    SCOPED_TRACE(frame);
    FillWork();
    plat::Rect hero = walk;
    mw::SwordSection(g, hero);
    if (frame <= 5) {
      EXPECT_EQ(hero, (plat::Rect{48, 192, 96, 240}));
      EXPECT_TRUE(DrawnAt(224, 224, *g.WeaponSheet, {48, 0, 96, 48}));
    } else {
      EXPECT_EQ(hero, walk);
      EXPECT_EQ(g.APressed, 0);
      EXPECT_EQ(Changed(), 0);
    }
    EXPECT_EQ(Played(1, "Hit3.wav"), frame == 1);
    EXPECT_EQ(Played(2, "Bow3.wav"), frame == 1);
    ClearSounds();
  }
  EXPECT_EQ(p.Health, 1);
  EXPECT_EQ(p.TileY, 7);  // knocked back once
  EXPECT_EQ(p.TargetY, 7);
  EXPECT_EQ(p.PixelY, 224);
}

TEST_F(Actors, OneSwingHitsEveryLivePersonInReach) {
  ReadySword(2, 192, 160);  // blade at 204..209 x 192..230
  Person& a = Put(1, 6, 6);
  Person& b = Put(2, 5, 6, 1);
  Person& dead = Put(3, 6, 6, 0);
  Person& far = Put(4, 9, 6);
  plat::Rect hero{};
  mw::SwordSection(g, hero);
  EXPECT_EQ(a.Health, 1);
  EXPECT_EQ(a.TileY, 7);
  EXPECT_EQ(b.Health, 0);
  EXPECT_EQ(b.TileY, 7);
  EXPECT_EQ(dead.Health, 0);
  EXPECT_EQ(dead.TileY, 6);
  EXPECT_EQ(far.Health, 2);
  // The second hit kills b, and its pickup lies on the cell it was knocked onto.
  EXPECT_EQ(g.Pickups[0].TileX, 5);
  EXPECT_EQ(g.Pickups[0].TileY, 7);
  EXPECT_EQ(g.Pickups[0].Life, 200);
  EXPECT_GE(g.Pickups[0].Kind, 1);
  EXPECT_LE(g.Pickups[0].Kind, 6);
  EXPECT_EQ(g.Pickups[1].Kind, 0);  // one drop only
}

TEST_F(Actors, KnockBackTestsOnlyTheOneCellAhead) {
  const struct {
    const char* what;
    int cellX, cellY;
    int16_t tile;
    bool moves;
  } cases[] = {
      {"grass", 6, 7, 1, true},
      {"NoGo", 6, 7, 2, false},
      {"empty tag", 6, 7, 0, false},
      {"NoGo in the rest of the block", 7, 8, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.SetOpenMap(60, 45);
    SetTile(c.cellX, c.cellY, c.tile);
    ReadySword(2, 192, 160);
    Person& p = Put(1, 6, 6);
    plat::Rect hero{};
    mw::SwordSection(g, hero);
    EXPECT_EQ(p.Health, 1);
    EXPECT_EQ(p.TileY, c.moves ? 7 : 6);
    EXPECT_EQ(p.PixelY, c.moves ? 224 : 192);
  }
}

TEST_F(Actors, KnockBackOffTheGridRaisesSubscriptOutOfRange) {
  ReadySword(3, 64, 160);  // blade at 44..80
  Put(1, 0, 5);            // box 16..48: knocked towards column -1
  plat::Rect hero{};
  EXPECT_EQ(ErrorNumber([&] { mw::SwordSection(g, hero); }), plat::kErrSubscript);
}

TEST_F(Actors, TheSwordReachesAcrossTheScreenEdgeTheBoomerangDoesNot) {
  g.ScreenTileX = 20;
  Person& beyond = Put(1, 19, 5);  // on the screen to the left: PixelX -32, box -16..16
  mw::PeoplePhase(g);
  ASSERT_EQ(beyond.PixelX, -32);

  g.GuyX = 0, g.GuyY = 160;
  const float hp = g.HP;
  mw::ContactPhase(g);
  EXPECT_EQ(g.HP, hp);  // it cannot hurt the hero

  Person& here = Put(2, 20, 5);  // on this screen: box 16..48
  Flying(1, 160);                // box 7..40, over both
  mw::BoomerangSection(g);
  EXPECT_EQ(beyond.StunFrames, 0);
  EXPECT_EQ(here.StunFrames, 100);

  ReadySword(3, 32, 160);  // blade at 12..48
  here.Health = 0;
  plat::Rect hero{};
  mw::SwordSection(g, hero);
  EXPECT_EQ(beyond.Health, 1);
  EXPECT_EQ(beyond.TileX, 18);
  EXPECT_EQ(beyond.PixelX, -64);
}

TEST_F(Actors, AThrowNeedsAStartInsideTheField) {
  const struct {
    int32_t facing;
    int16_t guyX, guyY;
    bool thrown;
    int16_t x, y, dx, dy;
  } cases[] = {
      {1, 192, 32, false, 0, 0, 0, -12},    {1, 192, 40, true, 192, 8, 0, -12},   {2, 192, 400, false, 0, 0, 0, 12},
      {2, 192, 392, true, 192, 424, 0, 12}, {3, 32, 160, false, 0, 0, -12, 0},    {3, 40, 160, true, 8, 160, -12, 0},
      {4, 560, 160, false, 0, 0, 12, 0},    {4, 552, 160, true, 584, 160, 12, 0},
  };
  PaintFrames(*g.WeaponSheet, 48, 48, 48);  // the boomerang row, to its last pixel
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << " at " << c.guyX << ", " << c.guyY);
    FillWork();
    g.BoomActive = 0, g.BoomX = g.BoomY = 0, g.BoomAge = 5;
    g.SPressed = -1, g.Facing = c.facing, g.GuyX = c.guyX, g.GuyY = c.guyY;
    g.FramePhase = 3;
    mw::BoomerangSection(g);
    EXPECT_EQ(g.BoomDX, c.dx);
    EXPECT_EQ(g.BoomDY, c.dy);
    EXPECT_EQ(g.BoomActive, c.thrown ? -1 : 0);
    if (c.thrown) {
      EXPECT_EQ(g.BoomX, c.x);
      EXPECT_EQ(g.BoomY, c.y);
      EXPECT_EQ(g.BoomOutbound, -1);
      EXPECT_EQ(g.BoomAge, 0);
      EXPECT_EQ(g.BoomRange, 12);
      EXPECT_TRUE(DrawnAt(c.x + 32, c.y + 32, *g.WeaponSheet, {96, 48, 143, 95}));
    } else {
      EXPECT_EQ(g.BoomAge, 5);
      EXPECT_EQ(Changed(), 0);
    }
  }
}

TEST_F(Actors, TheBoomerangFliesThroughWalls) {
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x) SetTile(x, y, 2);  // nothing but "NoGo"
  g.SPressed = -1, g.Facing = mw::kFacingRight, g.GuyX = 192, g.GuyY = 160;
  mw::BoomerangSection(g);
  for (int frame = 1; frame <= 5; ++frame) mw::BoomerangSection(g);
  EXPECT_EQ(g.BoomX, 224 + 5 * 12);
  EXPECT_EQ(g.BoomOutbound, -1);
}

TEST_F(Actors, TheBoomerangTurnsHomeAtTheFieldEdge) {
  g.SPressed = -1, g.Facing = mw::kFacingUp, g.GuyX = 100, g.GuyY = 40;
  mw::BoomerangSection(g);
  ASSERT_EQ(g.BoomY, 8);
  FillWork();
  mw::BoomerangSection(g);
  EXPECT_EQ(g.BoomY, -4);
  EXPECT_EQ(g.BoomAge, 1);
  EXPECT_EQ(g.BoomOutbound, 0);
  EXPECT_EQ(Changed(), 0);  // not drawn outside the field
  mw::BoomerangSection(g);
  EXPECT_EQ(g.BoomY, 8);  // homing: 44 pixels away, clamped to 12
}

TEST_F(Actors, HomingMovesAreClampedTo12) {
  const struct {
    int16_t ahead;  // hero minus boomerang, across
    int16_t move;
  } cases[] = {{100, 12}, {13, 12}, {12, 12}, {5, 5}, {0, 0}, {-12, -12}, {-13, -12}, {-100, -12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    g.GuyX = g.GuyY = 200;
    Flying(static_cast<int16_t>(200 - c.ahead), 300, 0);  // 100 pixels below the hero
    mw::BoomerangSection(g);
    EXPECT_EQ(g.BoomDX, c.move);
    EXPECT_EQ(g.BoomDY, -12);
    EXPECT_EQ(g.BoomX, 200 - c.ahead + c.move);
    EXPECT_EQ(g.BoomY, 288);
  }
}

TEST_F(Actors, TheBoomerangRangesOutThenIsCaughtTheFrameAfterComingClose) {
  g.SPressed = -1, g.Facing = mw::kFacingRight, g.GuyX = 192, g.GuyY = 160;
  mw::BoomerangSection(g);  // thrown at 224
  g.SPressed = 0;
  int frame = 0;
  auto next = [&] {
    ++frame;
    g.FramePhase = static_cast<int16_t>(frame % 8 + 1);
    mw::BoomerangSection(g);
  };
  for (int i = 1; i <= 12; ++i) next();
  EXPECT_EQ(g.BoomOutbound, -1);
  next();  // BoomAge 13 passes BoomRange
  EXPECT_EQ(g.BoomOutbound, 0);
  EXPECT_EQ(g.BoomX, 224 + 13 * 12);
  while (std::abs(g.GuyX - g.BoomX) > 16) next();
  EXPECT_EQ(frame, 28);
  EXPECT_EQ(g.BoomActive, -1);  // close, but caught only in the next frame
  const int16_t x = g.BoomX;
  Put(1, 6, 5).PixelX = x;  // under the boomerang: no hit test in the catch frame
  ClearSounds();
  g.FramePhase = 4;
  mw::BoomerangSection(g);
  EXPECT_EQ(g.BoomActive, 0);
  EXPECT_EQ(g.BoomX, x);
  EXPECT_EQ(g.People[1].StunFrames, 0);
  EXPECT_TRUE(g.SoundFiles[3].empty());

  Flying(200, 160);  // an outbound boomerang is not caught
  mw::BoomerangSection(g);
  EXPECT_EQ(g.BoomActive, -1);
}

TEST_F(Actors, TheFieldEdgesTurnTheBoomerangHome) {
  const struct {
    int16_t x, y, dx, dy;
    bool inside;
  } cases[] = {
      {13, 200, -12, 0, true}, {12, 200, -12, 0, false},  // left: 1 and 0
      {579, 200, 12, 0, true}, {580, 200, 12, 0, false},  // right: 591 and 592
      {300, 13, 0, -12, true}, {300, 12, 0, -12, false},  // top: 1 and 0
      {300, 419, 0, 12, true}, {300, 420, 0, 12, false},  // bottom: 431 and 432
  };
  g.GuyX = 300, g.GuyY = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    FillWork();
    Flying(c.x, c.y, -1, c.dx, c.dy);
    mw::BoomerangSection(g);
    EXPECT_EQ(g.BoomOutbound, c.inside ? -1 : 0);
    EXPECT_EQ(Changed() > 0, c.inside);
  }
}

TEST_F(Actors, AHomingBoomerangIsCaughtWithin16PixelsOnBothAxes) {
  const struct {
    int16_t dx, dy;  // boomerang minus hero
    bool caught;
  } cases[] = {{16, 16, true}, {-16, -16, true}, {0, 0, true}, {17, 0, false}, {0, -17, false}, {-17, 16, false}};
  g.GuyX = 300, g.GuyY = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Flying(static_cast<int16_t>(300 + c.dx), static_cast<int16_t>(200 + c.dy), 0);
    mw::BoomerangSection(g);
    EXPECT_EQ(g.BoomActive, c.caught ? 0 : -1);
    EXPECT_EQ(g.BoomAge, 1);
  }
}

TEST_F(Actors, TheBoomerangWhooshesInFramesFourAndEight) {
  for (int16_t phase = 1; phase <= 8; ++phase) {
    SCOPED_TRACE(phase);
    Flying(300, 200, -1, 12, 0);
    ClearSounds();
    g.FramePhase = phase;
    mw::BoomerangSection(g);
    EXPECT_EQ(Played(3, "Wiff1.wav"), phase % 4 == 0);
  }
}

TEST_F(Actors, TheBoomerangStunsWithASoundOnlyWhenNotStunned) {
  const struct {
    int16_t before;
    bool sound;
  } cases[] = {{0, true}, {-3, true}, {1, false}, {50, false}, {100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Person& p = Put(1, 10, 5);  // box 336..368 x 176..208
    p.StunFrames = c.before;
    Flying(320, 160);  // box 326..359 x 166..199
    ClearSounds();
    mw::BoomerangSection(g);
    EXPECT_EQ(p.StunFrames, 100);
    EXPECT_EQ(Played(1, "Hit3.wav"), c.sound);
    EXPECT_EQ(p.Health, 2);
    EXPECT_EQ(g.BoomActive, -1);
  }
}

// ---- Pickups -------------------------------------------------------------------------------------

TEST_F(Actors, PickupsAreCollectedOnTheFourCellsOfTheHero) {
  const struct {
    int16_t screenX, screenY, guyX, guyY, leadCol, leadRow;
    int16_t x, y;
    bool collected;
  } cases[] = {
      {0, 0, 192, 160, 7, 6, 6, 5, true},  // left-edge column, top-edge row
      {0, 0, 192, 160, 7, 6, 7, 5, true},  // lead column, top-edge row
      {0, 0, 192, 160, 7, 6, 6, 6, true},  // left-edge column, lead row
      {0, 0, 192, 160, 7, 6, 7, 6, true},  // lead cell
      {0, 0, 192, 160, 7, 6, 8, 5, false},  {0, 0, 192, 160, 7, 6, 6, 7, false},  {0, 0, 192, 160, 7, 6, 5, 5, false},
      {0, 0, 192, 160, 7, 6, 7, 4, false},  {20, 15, 0, 0, 20, 15, 20, 15, true}, {20, 15, 0, 0, 20, 15, 0, 0, false},
      {20, 0, -8, 160, 20, 5, 19, 5, true},  // 8 pixels past the left edge: column 19
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pickup at " << c.x << ", " << c.y);
    g.ScreenTileX = c.screenX, g.ScreenTileY = c.screenY;
    g.GuyX = c.guyX, g.GuyY = c.guyY, g.LeadCol = c.leadCol, g.LeadRow = c.leadRow;
    g.Gems = 0;
    g.Pickups = {};
    ClearSounds();
    mw::AddPickup(g, c.x, c.y, 3, 200);
    mw::CollectPickups(g);
    EXPECT_EQ(g.Gems, c.collected ? 1 : 0);
    EXPECT_EQ(g.Pickups[0].Kind, c.collected ? 0 : 3);
    EXPECT_EQ(g.Pickups[0].Life, c.collected ? 0 : 200);
    EXPECT_EQ(Played(4, "Ding2.wav"), c.collected);
  }
}

TEST_F(Actors, TwoPickupsOnOneCellAreCollectedInOneFrame) {
  g.GuyX = 192, g.GuyY = 160, g.LeadCol = 6, g.LeadRow = 5;
  g.HP = 9, g.Gems = 0;
  mw::AddPickup(g, 6, 5, 2, 200);
  mw::AddPickup(g, 6, 5, 4, 3);
  mw::AddPickup(g, 6, 5, 1, 0);  // faded: not collected
  mw::CollectPickups(g);
  EXPECT_EQ(g.HP, 11);
  EXPECT_EQ(g.Gems, 5);
  EXPECT_EQ(g.Keys, 0);
  EXPECT_EQ(g.Pickups[0].Kind, 0);
  EXPECT_EQ(g.Pickups[1].Kind, 0);
}

TEST_F(Actors, CollectPickupAppliesItsKindWithTheCaps) {
  const struct {
    int32_t kind;
    float hp, mana;
    float hpAfter, manaAfter;
    int16_t keys, gems, bombs;
  } cases[] = {
      {1, 9, 25, 9, 25, 1, 0, 0},   {2, 20, 25, 22, 25, 0, 0, 0}, {2, 23, 25, 24, 25, 0, 0, 0},
      {2, 24, 25, 24, 25, 0, 0, 0}, {3, 9, 25, 9, 25, 0, 1, 0},   {4, 9, 25, 9, 25, 0, 5, 0},
      {5, 9, 25, 9, 25, 0, 0, 1},   {6, 9, 48, 9, 50, 0, 0, 0},   {6, 9, 10, 9, 15, 0, 0, 0},
      {0, 9, 25, 9, 25, 0, 0, 0},   {7, 9, 25, 9, 25, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " hp " << c.hp << " mana " << c.mana);
    g.HP = c.hp, g.Mana = c.mana, g.Keys = g.Gems = g.Bombs = 0;
    mw::CollectPickup(g, c.kind);
    EXPECT_EQ(g.HP, c.hpAfter);
    EXPECT_EQ(g.Mana, c.manaAfter);
    EXPECT_EQ(g.Keys, c.keys);
    EXPECT_EQ(g.Gems, c.gems);
    EXPECT_EQ(g.Bombs, c.bombs);
  }
}

TEST_F(Actors, ACounterPassing32767RaisesOverflow) {
  const struct {
    int32_t kind;
    int16_t keys, gems, bombs;
    int error;
  } cases[] = {
      {1, 32767, 0, 0, plat::kErrOverflow}, {3, 0, 32767, 0, plat::kErrOverflow},
      {4, 0, 32763, 0, plat::kErrOverflow}, {4, 0, 32762, 0, 0},
      {5, 0, 0, 32767, plat::kErrOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    g.Keys = c.keys, g.Gems = c.gems, g.Bombs = c.bombs;
    EXPECT_EQ(ErrorNumber([&] { mw::CollectPickup(g, c.kind); }), c.error);
  }
}

TEST_F(Actors, PickupsFadeAfter200DrawnFramesAndWaitOffScreen) {
  PaintFrames(*g.StatusSheet, 16, 16, 16);  // icons to their sixteenth column
  mw::AddPickup(g, 6, 5, 4, 200);
  mw::AddPickup(g, 25, 5, 1, 200);  // on the next screen
  mw::DrawPickups(g);
  EXPECT_EQ(g.Pickups[0].PixelX, 208);
  EXPECT_EQ(g.Pickups[0].PixelY, 176);
  EXPECT_TRUE(DrawnAt(240, 208, *g.StatusSheet, {48, 16, 63, 32}));
  for (int frame = 2; frame <= 199; ++frame) mw::DrawPickups(g);
  EXPECT_EQ(g.Pickups[0].Life, 1);
  FillWork();
  mw::DrawPickups(g);  // the 200th
  EXPECT_EQ(g.Pickups[0].Life, 0);
  EXPECT_GT(Changed(), 0);
  FillWork();
  mw::DrawPickups(g);
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(g.Pickups[1].Life, 200);

  g.ScreenTileX = 20;
  mw::DrawPickups(g);
  EXPECT_EQ(g.Pickups[1].Life, 199);
  EXPECT_EQ(g.Pickups[1].PixelX, 176);
  EXPECT_TRUE(DrawnAt(208, 208, *g.StatusSheet, {0, 16, 15, 32}));
}

TEST_F(Actors, AddPickupTakesTheLowestFreeSlot) {
  for (int16_t k = 1; k <= 3; ++k) mw::AddPickup(g, k, 1, k, 200);
  g.Pickups[1].Kind = 0, g.Pickups[1].Life = 0;  // collected
  g.Pickups[0].Life = 0;                         // faded, Kind kept
  mw::AddPickup(g, 9, 9, 5, 200);
  mw::AddPickup(g, 8, 8, 6, 200);
  mw::AddPickup(g, 7, 7, 4, 200);
  EXPECT_EQ(g.Pickups[0].TileX, 9);
  EXPECT_EQ(g.Pickups[0].Kind, 5);
  EXPECT_EQ(g.Pickups[1].TileX, 8);
  EXPECT_EQ(g.Pickups[2].Kind, 3);
  EXPECT_EQ(g.Pickups[3].TileX, 7);
  EXPECT_EQ(g.Pickups[3].Life, 200);
}

TEST_F(Actors, AFullTableLosesTheDropSilently) {
  for (int s = 0; s <= 50; ++s) mw::AddPickup(g, 1, 1, 1, 200);
  ASSERT_EQ(g.Pickups[50].Kind, 1);
  const auto before = g.Pickups;
  Put(1, 12, 7);
  mw::KillPerson(g, 1);
  for (int s = 0; s <= 50; ++s) EXPECT_EQ(g.Pickups[s].TileX, before[s].TileX) << s;
  EXPECT_TRUE(t.Boxes().empty());
}

// The kind is Int(r x 6 + 1) in 32-bit floats: with seed 8717350 the first draw is r = 5592405 /
// 2^24, whose float sum rounds up to 3, a blue gem (double precision gives 2, a heart).
TEST_F(Actors, TheDropsKindIsItsDrawInFloats) {
  Put(3, 12, 7, 0);
  t.plat.FixSeed(8717350);
  t.plat.Randomize();
  mw::KillPerson(g, 3);
  EXPECT_EQ(g.Pickups[0].Kind, 3);
}

TEST_F(Actors, KillPersonDropsEveryKindOnThePersonsCell) {
  Put(3, 12, 7, 0);
  std::set<int32_t> kinds;
  for (int n = 0; n < 300; ++n) {
    mw::KillPerson(g, 3);
    const Pickup& p = g.Pickups[0];
    ASSERT_EQ(p.TileX, 12);
    ASSERT_EQ(p.TileY, 7);
    ASSERT_EQ(p.Life, 200);
    kinds.insert(p.Kind);
    g.Pickups[0] = Pickup{};
  }
  EXPECT_EQ(kinds, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
