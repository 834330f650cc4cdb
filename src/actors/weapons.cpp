// The hero's weapons: the hit boxes, the rectangle maker every hit test uses, the sword swing
// with its knock-back, and the boomerang's throw, flight, catch and stun.
#include <algorithm>
#include <cstdlib>

#include "actors/actors.h"
#include "actors/actors_internal.h"
#include "game/common.h"
#include "game/values.h"
#include "sound/sound.h"

namespace mw {
namespace {

// The blade in each of the four 48 x 48 sword pictures, by Facing - 1.
constexpr HitBox kSwordHitBoxes[4] = {
    {30, 10, 35, 48},  // facing up
    {12, 0, 17, 38},   // facing down
    {12, 32, 48, 37},  // facing left
    {0, 32, 35, 37},   // facing right
};
// The boomerang within its 48 x 48 sprite.
constexpr HitBox kBoomHitBox{6, 6, 39, 39};

constexpr int16_t kSwingFrames = 4;  // SwordFrames 0..4 swing; the sixth frame ends it
constexpr int16_t kBoomMove = 12;    // pixels a frame, out and (at most, per axis) home
constexpr int16_t kBoomRange = 12;   // frames of outward flight
constexpr int16_t kCatchDistance = 16;
constexpr int16_t kStunFrames = 100;
// The boomerang's field: it turns home at these edges and can only be thrown inside them.
constexpr int16_t kFieldRight = 592, kFieldBottom = 432;

// One cell beside the hero in each facing, by Facing - 1.
struct Offset {
  int16_t dx, dy;
};
constexpr Offset kAhead[4] = {{0, -32}, {0, 32}, {-32, 0}, {32, 0}};

// The offset one cell ahead for a facing; a facing outside 1..4 leaves (0, 0).
Offset AheadOf(int32_t facing) {
  if (facing >= 1 && facing <= 4) return kAhead[facing - 1];
  return {0, 0};
}

const HitBox& SwordBox(const Game& g, int32_t facing) {
  if (facing < 1 || facing > 4) plat::Raise(plat::kErrSubscript);
  return g.SwordHitBoxes[static_cast<size_t>(facing - 1)];
}

int16_t Clamp12(int16_t v) { return v > kBoomMove ? kBoomMove : (v < -kBoomMove ? -kBoomMove : v); }

// The boomerang's spin frame k = FramePhase: 47 x 47 pixels of the sheet's second row.
void DrawBoomerang(Game& g, int16_t x, int16_t y) {
  const int32_t left = I32((g.FramePhase - 1LL) * 48);
  plat::BltFast(*g.WorkSurface, x + kWorkMargin, y + kWorkMargin, *g.WeaponSheet, {left, 48, I32(left + 47LL), 95},
                plat::kBltFastWait | plat::kBltFastSrcColorKey);
}

// The sword's strike in the first frame of a swing, at sword position (sx, sy).
void Strike(Game& g, int16_t sx, int16_t sy) {
  const plat::Rect sword = MakeHitRect(SwordBox(g, g.Facing), sx, sy);
  PlayEffect(g, Effect::Swing);
  const int16_t cellX = I16(sx - g.GuyX) / 32, cellY = I16(sy - g.GuyY) / 32;
  // No test of the current screen: the sword reaches a person on the neighbouring screen whose
  // sprite lies within reach across the edge (the boomerang cannot), as the game has always done.
  for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
    Person& p = PersonAt(g, i);
    if (!(p.Health > 0)) continue;
    if (!Touch(MakeHitRect(p.Box, p.PixelX, p.PixelY), sword)) continue;
    p.Health = p.Health - 1;
    PlayEffect(g, Effect::Strike);
    // Knock-back onto the single cell one further in the hero's facing: not the 2 x 2 block and
    // not the map's bounds (a cell outside the grid raises "Subscript out of range").
    const int16_t nx = I16(p.TileX + cellX), ny = I16(p.TileY + cellY);
    const std::string& tag = CellTag(g, nx, ny);
    if (!tag.empty() && tag != "NoGo") {
      p.TileX = p.TargetX = nx;
      p.TileY = p.TargetY = ny;
      p.PixelX = I16(I16(nx - g.ScreenTileX) * 32LL);
      p.PixelY = I16(I16(ny - g.ScreenTileY) * 32LL);
    }
    if (p.Health <= 0) KillPerson(g, i);
  }
}

}  // namespace

void InitHitBoxes(Game& g) {
  for (size_t f = 0; f < 4; ++f) g.SwordHitBoxes[f] = kSwordHitBoxes[f];
  g.BoomHitBox = kBoomHitBox;
}

plat::Rect MakeHitRect(const HitBox& box, long long x, long long y) {
  return {I32(x + box.left), I32(y + box.top), I32(x + box.right), I32(y + box.bottom)};
}

void SwordSection(Game& g, plat::Rect& heroSource) {
  if (g.SwordFrames > kSwingFrames) g.APressed = kFalse;
  if (g.APressed == kFalse) return;
  const Offset ahead = AheadOf(g.Facing);
  const int16_t sx = I16(g.GuyX + ahead.dx), sy = I16(g.GuyY + ahead.dy);
  const int32_t column = I32((g.Facing - 1LL) * 48);
  // At a screen's edge the hero can stand a step further out than the margin allows for (GuyX -8
  // before a flip to the left and 600 after one; GuyY -8 and 440 the same way up): a sword facing
  // out then lies 8 pixels beyond WorkSurface's 32-pixel margin. Only its part on the surface is
  // copied, where the whole copy would fail and end the game; the hit test is not changed.
  plat::Rect blade{column, 0, I32(column + 48LL), 48};
  int32_t bx = sx + kWorkMargin, by = sy + kWorkMargin;
  if (bx < 0) blade.left -= bx, bx = 0;
  if (by < 0) blade.top -= by, by = 0;
  blade.right -= std::max<int32_t>(0, bx + (blade.right - blade.left) - g.WorkSurface->width);
  blade.bottom -= std::max<int32_t>(0, by + (blade.bottom - blade.top) - g.WorkSurface->height);
  plat::BltFast(*g.WorkSurface, bx, by, *g.WeaponSheet, blade, plat::kBltFastWait | plat::kBltFastSrcColorKey);
  heroSource = {column, 192, I32(column + 48LL), 240};  // the attack pose, fifth row
  const int16_t before = g.SwordFrames;
  g.SwordFrames = I16(g.SwordFrames + 1);
  if (before == 0) Strike(g, sx, sy);
}

void BoomerangSection(Game& g) {
  if (g.BoomActive != kFalse) {
    g.BoomAge = I16(g.BoomAge + 1);
    if (g.BoomOutbound != kTrue && std::abs(I16(g.GuyX - g.BoomX)) <= kCatchDistance &&
        std::abs(I16(g.GuyY - g.BoomY)) <= kCatchDistance) {
      // Caught: not moved, drawn or sounded in this frame, and no hit test.
      g.BoomActive = kFalse;
    } else {
      if (g.BoomOutbound == kFalse) {
        g.BoomDX = Clamp12(I16(g.GuyX - g.BoomX));
        g.BoomDY = Clamp12(I16(g.GuyY - g.BoomY));
      }
      // The boomerang ignores the map: thrown at a wall, it flies through it.
      g.BoomX = I16(g.BoomX + g.BoomDX);
      g.BoomY = I16(g.BoomY + g.BoomDY);
      if (g.BoomX <= 0 || g.BoomX >= kFieldRight || g.BoomY <= 0 || g.BoomY >= kFieldBottom)
        g.BoomOutbound = kFalse;  // left the field: turns home, not drawn in this frame
      else
        DrawBoomerang(g, g.BoomX, g.BoomY);
      if (g.BoomAge > g.BoomRange) g.BoomOutbound = kFalse;
      if (g.FramePhase % 4 == 0) PlayEffect(g, Effect::Whirr);
    }
  } else if (g.SPressed != kFalse) {
    const Offset ahead = AheadOf(g.Facing);
    g.BoomDX = static_cast<int16_t>(ahead.dx / 32 * kBoomMove);
    g.BoomDY = static_cast<int16_t>(ahead.dy / 32 * kBoomMove);
    const int16_t x = I16(g.GuyX + ahead.dx), y = I16(g.GuyY + ahead.dy);
    // A start point on or past the field's edge throws nothing.
    if (x > 0 && x < kFieldRight && y > 0 && y < kFieldBottom) {
      g.BoomActive = kTrue;
      g.BoomX = x, g.BoomY = y;
      g.BoomOutbound = kTrue;
      g.BoomAge = 0;
      g.BoomRange = kBoomRange;
      DrawBoomerang(g, x, y);
    }
  }
  if (g.BoomActive == kFalse) return;
  // The hit test uses the position even when the boomerang has just left the field. Only people
  // on the current screen are stunned: unlike the sword, the boomerang never reaches a person
  // across the screen's edge. It does no damage and flies on.
  const plat::Rect boom = MakeHitRect(g.BoomHitBox, g.BoomX, g.BoomY);
  for (int16_t i = 1; i <= g.PeopleCount; i = I16(i + 1)) {
    Person& p = PersonAt(g, i);
    if (!(p.Health > 0) || !OnCurrentScreen(g, p.TileX, p.TileY)) continue;
    if (!Touch(MakeHitRect(p.Box, p.PixelX, p.PixelY), boom)) continue;
    if (p.StunFrames < 1) PlayEffect(g, Effect::Swing);
    p.StunFrames = kStunFrames;  // renewed, silently, while it touches a stunned person
  }
}

}  // namespace mw
