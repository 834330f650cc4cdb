// The game's named values: its modes, the four facings, the sound effects with their files and
// slots, and the geometry of the screen. Used by the game and by the tools that make its data;
// it depends only on the screen's size (runtime/screen.h).
#pragma once
#include <cstdint>

#include "runtime/screen.h"

namespace mw {

// GameMode: what the screen shows. Only the title's click handler reads it.
constexpr int32_t kModePlaying = 1;
constexpr int32_t kModeTitle = 2;
constexpr int32_t kModeInventory = 5;

// Facing of the hero and of each person; picture rows and hit-box tables are in this order.
constexpr int32_t kFacingUp = 1;
constexpr int32_t kFacingDown = 2;
constexpr int32_t kFacingLeft = 3;
constexpr int32_t kFacingRight = 4;

// The sound effects: each has its file (joined to the program folder) and the slot it plays in;
// effects sharing a slot cut each other off.
enum class Effect { Swing, Strike, Whirr, Ouch, Ding, Button };
struct EffectSound {
  Effect effect;
  const char* file;
  int16_t slot;
};
constexpr EffectSound kEffects[] = {
    {Effect::Swing, "\\Sounds\\Hit3.wav", 1},     // the sword swung; the boomerang stuns an eyeball
    {Effect::Strike, "\\Sounds\\Bow3.wav", 2},    // the sword strikes an eyeball
    {Effect::Whirr, "\\Sounds\\Wiff1.wav", 3},    // the boomerang in flight, every fourth frame
    {Effect::Ouch, "\\Sounds\\OOH1.wav", 4},      // an eyeball touches the hero
    {Effect::Ding, "\\Sounds\\Ding2.wav", 4},     // a pickup collected
    {Effect::Button, "\\Sounds\\button.wav", 4},  // a title button clicked
};
constexpr const EffectSound& EffectOf(Effect e) { return kEffects[static_cast<int>(e)]; }
constexpr bool EffectsInOrder() {
  for (int i = 0; i < static_cast<int>(sizeof kEffects / sizeof kEffects[0]); ++i)
    if (static_cast<int>(kEffects[i].effect) != i) return false;
  return true;
}
static_assert(EffectsInOrder(), "kEffects lists the effects in the order of Effect");

// Screen geometry, in pixels and cells.
constexpr int kCellPx = 32;      // a map cell, a floor tile
constexpr int kScreenCols = 20;  // cells across one screen
constexpr int kScreenRows = 15;  // cells down one screen (the last row is hidden under the edge)
constexpr int kScreenW = plat::kScreenW, kScreenH = plat::kScreenH;  // runtime/screen.h
constexpr int kStatusBarH = 32;                                      // the status bar above the play field
constexpr int kWorkMargin = 32;  // WorkSurface's border around the floor, on every side
constexpr int kSpritePx = 48;    // a hero or weapon picture
// The hero's reference point within his 48 x 48 picture: where the probes start.
constexpr int kHeroRefX = 24, kHeroRefY = 30;

}  // namespace mw
