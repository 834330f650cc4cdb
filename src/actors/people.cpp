// The people (wandering eyeballs): placement at start-up, the step chosen once per eight-frame
// cycle, and the people, contact and end-of-cycle sections of a frame.
#include <algorithm>
#include <cmath>
#include <string>

#include "actors/actors.h"
#include "actors/actors_internal.h"
#include "game/common.h"
#include "game/values.h"
#include "screens/screens.h"
#include "sound/sound.h"

namespace mw {
namespace {

// A person's hit box relative to the top-left corner of its 64 x 64 sprite.
constexpr HitBox kPersonBox{16, 16, 48, 48};

constexpr int16_t kStartHealth = 2;
constexpr int32_t kHurtImmunity = 32;  // frames the hero is immune after a hit

// One step per draw d of MovePeople; any other d stands.
struct StepRow {
  int32_t d;
  int16_t moveX, moveY;
  int32_t facing;
};
constexpr StepRow kSteps[] = {
    {1, 0, -1, kFacingUp},
    {2, 0, 1, kFacingDown},
    {3, -1, 0, kFacingLeft},
    {4, 1, 0, kFacingRight},
};

// A block of 2 x 2 cells is free when none of its cells is tagged "NoGo". People test "NoGo"
// only: a cell with an empty tag, which stops the hero, does not stop a wandering person (the
// game's own rule; cells holding tile 0 and the grid's extra last column and row are such cells).
bool BlockFree(const Game& g, long long x, long long y) {
  return CellTag(g, x, y) != "NoGo" && CellTag(g, x + 1, y) != "NoGo" && CellTag(g, x, y + 1) != "NoGo" &&
         CellTag(g, x + 1, y + 1) != "NoGo";
}

// Int(r x count), the count converted to a 32-bit float before the product.
int32_t Draw(Game& g, long long count) {
  float r = g.plat.Rnd();
  return Int(r * static_cast<float>(count));
}

// The values Int(r x count) + 3 that GetPeople's draws give with r from the smallest float above 0
// to the largest below 1, every whole number between the two ends: 3..count + 2 for a positive
// count, 3 for 0, count + 3..2 for a negative one (a map under 6 cells wide or high). Only r = 0
// itself, one draw in 16,777,216, gives 3 for a negative count: a block that only such draws
// reach counts as out of reach.
struct DrawRange {
  long long lo, hi;
};
DrawRange Reach(long long count) {
  const long long a = Int(std::ldexp(1.0f, -24) * static_cast<float>(count)) + 3LL;
  const long long b = Int(std::nextafter(1.0f, 0.0f) * static_cast<float>(count)) + 3LL;
  return {std::min(a, b), std::max(a, b)};
}

// Whether the placement's draws can ever end: some block they can reach is free, or testing it
// fails (the draw that lands there ends GetPeople in its error box).
bool PlacementCanEnd(const Game& g, const DrawRange& xs, const DrawRange& ys) {
  for (long long y = ys.lo; y <= ys.hi; ++y) {
    for (long long x = xs.lo; x <= xs.hi; ++x) {
      try {
        if (BlockFree(g, x, y)) return true;
      } catch (const plat::Error&) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

Person& PersonAt(Game& g, long long i) {
  if (i < 0 || i >= static_cast<long long>(g.People.size())) plat::Raise(plat::kErrSubscript);
  return g.People[static_cast<size_t>(i)];
}

const std::string& CellTag(const Game& g, long long col, long long row) { return g.TileTags(g.MapTiles(col, row)); }

bool OnCurrentScreen(const Game& g, int16_t tileX, int16_t tileY) {
  return g.ScreenTileX <= tileX && tileX <= I16(g.ScreenTileX + 19) && g.ScreenTileY <= tileY &&
         tileY <= I16(g.ScreenTileY + 14);
}

bool Touch(const plat::Rect& a, const plat::Rect& b) {
  plat::Rect both;
  return plat::IntersectRect(both, a, b);
}

void GetPeople(Game& g) {
  try {
    if (g.PeopleCount >= 1) {
      // The game draws without end until a block is free. On a map where no block the draws can
      // reach is free that would never finish, so then placement fails at once, before a draw.
      const DrawRange xs = Reach(I16(g.MapWidth - 6)), ys = Reach(I16(g.MapHeight - 6));
      if (!PlacementCanEnd(g, xs, ys))
        throw plat::Error(plat::kErrPlatform, "No free 2x2 block for person 1 in columns " + std::to_string(xs.lo) +
                                                  ".." + std::to_string(xs.hi) + ", rows " + std::to_string(ys.lo) +
                                                  ".." + std::to_string(ys.hi));
    }
    for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
      Person& p = PersonAt(g, i);
      int16_t x = 0, y = 0;
      for (;;) {
        x = I16(Draw(g, I16(g.MapWidth - 6)) + 3LL);
        y = I16(Draw(g, I16(g.MapHeight - 6)) + 3LL);
        if (BlockFree(g, x, y)) break;
      }
      p.TileX = x;
      p.TileY = y;
      p.TargetX = x;
      p.TargetY = y;
      p.Facing = kFacingDown;
      p.WanderRange = I16(Draw(g, 5) * 4LL);
      p.Health = kStartHealth;
      p.Box = kPersonBox;
    }
  } catch (const plat::Error& e) {
    ReaderBox(g, "MMap.GetPeople Error", e, plat::BoxIcon::None);
  }
}

void MovePeople(Game& g) {
  try {
    for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
      Person& p = PersonAt(g, i);
      if (p.Health <= 0 || p.StunFrames > 0) continue;
      const int32_t d = Draw(g, p.WanderRange);
      p.MoveX = 0;
      p.MoveY = 0;
      for (const StepRow& s : kSteps)
        if (s.d == d) p.MoveX = s.moveX, p.MoveY = s.moveY, p.Facing = s.facing;
      const int16_t nx = I16(p.TileX + p.MoveX);
      const int16_t ny = I16(p.TileY + p.MoveY);
      // A refused step keeps the new facing: the person turns without moving.
      if (nx < 1 || nx >= g.MapWidth || ny < 1 || ny >= g.MapHeight) {
        p.MoveX = 0, p.MoveY = 0;
        continue;
      }
      if (BlockFree(g, nx, ny)) {
        p.TargetX = nx, p.TargetY = ny;
      } else {
        p.MoveX = 0, p.MoveY = 0;
      }
    }
  } catch (const plat::Error& e) {
    ReaderBox(g, "MMap.MovePeople Error ", e, plat::BoxIcon::None);
  }
}

void PeoplePhase(Game& g) {
  for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
    Person& p = PersonAt(g, i);
    if (!(p.Health > 0)) continue;
    int16_t ox = 0, oy = 0;
    if (p.StunFrames > 0) {
      // A stun cancels a step in progress: the person is held on its own cell.
      p.StunFrames = I16(p.StunFrames - 1);
      p.TargetX = p.TileX, p.TargetY = p.TileY;
      p.MoveX = 0, p.MoveY = 0;
    } else {
      ox = I16(I16(g.FramePhase * p.MoveX) * 4LL);
      oy = I16(I16(g.FramePhase * p.MoveY) * 4LL);
    }
    // Stored for every live person, on the current screen or not: the hit tests read them.
    p.PixelX = I16(I16(I16(p.TileX - g.ScreenTileX) * 32LL) + ox);
    p.PixelY = I16(I16(I16(p.TileY - g.ScreenTileY) * 32LL) + oy);
    // Two-frame walk: column 0 in frames 1, 4, 5, 8 of the cycle, 64 in frames 2, 3, 6, 7.
    const int32_t a = (p.MoveX != 0 || p.MoveY != 0) ? (Int(g.FramePhase / 2.0) % 2) * 64 : 0;
    // Culled at 576 and 416 (the sprite's 64 pixels would pass the play field's edge), yet a
    // person standing there is on the screen: it still hurts the hero and can be hit.
    if (p.PixelX >= 0 && p.PixelX < 576 && p.PixelY >= 0 && p.PixelY < 416) {
      const int32_t left = I32(I32((p.Facing - 1LL) * 128) + static_cast<long long>(a));
      plat::BltFast(*g.WorkSurface, p.PixelX + kWorkMargin, p.PixelY + kWorkMargin, *g.PeopleSheet,
                    {left, 0, I32(left + 64LL), 64}, plat::kBltFastWait | plat::kBltFastSrcColorKey);
    }
  }
}

void ContactPhase(Game& g) {
  if (g.HurtCooldown > 0) {
    g.HurtCooldown = I32(g.HurtCooldown - 1LL);
    return;
  }
  const plat::Rect hero = MakeHitRect(g.GuyHitBox, g.GuyX, g.GuyY);
  // Every person touching the hero in this frame costs a point, a sound and a redraw.
  for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
    Person& p = PersonAt(g, i);
    if (!(p.Health > 0) || !OnCurrentScreen(g, p.TileX, p.TileY)) continue;
    if (!Touch(MakeHitRect(p.Box, p.PixelX, p.PixelY), hero)) continue;
    PlayEffect(g, Effect::Ouch);
    g.HP = g.HP - 1;
    ShowStatus(g, *g.Primary, 0);
    g.HurtCooldown = kHurtImmunity;
  }
}

void CommitPeople(Game& g) {
  for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
    Person& p = PersonAt(g, i);
    p.TileX = p.TargetX;
    p.TileY = p.TargetY;
  }
}

}  // namespace mw
