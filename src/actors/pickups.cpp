// The pickups that defeated people drop: the drop, the effects on the hero's counters, and the
// collection and drawing sections of a frame.
#include "actors/actors.h"
#include "actors/actors_internal.h"
#include "game/common.h"
#include "game/values.h"
#include "screens/screens.h"
#include "sound/sound.h"

namespace mw {
namespace {

constexpr int32_t kPickupLife = 200;  // drawn frames before a pickup fades
constexpr int32_t kKindCount = 6;

enum Kind : int32_t { kKey = 1, kHeart = 2, kBlueGem = 3, kYellowGem = 4, kBomb = 5, kPotion = 6 };

bool Live(const Pickup& p) { return p.Kind > 0 && p.Life > 0; }

}  // namespace

Pickup& PickupAt(Game& g, long long s) {
  if (s < 0 || s >= static_cast<long long>(g.Pickups.size())) plat::Raise(plat::kErrSubscript);
  return g.Pickups[static_cast<size_t>(s)];
}

void AddPickup(Game& g, int16_t tileX, int16_t tileY, int32_t kind, int32_t life) {
  for (int16_t s = 0; s <= 50; ++s) {
    Pickup& p = PickupAt(g, s);
    if (p.Kind != 0 && p.Life != 0) continue;
    p.TileX = tileX, p.TileY = tileY;
    p.Kind = kind, p.Life = life;
    return;
  }
  // Every slot holds a live pickup: the new one is lost without a message.
}

void KillPerson(Game& g, int16_t i) {
  const int32_t kind = IntOfDraw(g.plat.Rnd(), kKindCount, 1);
  const Person& p = PersonAt(g, i);
  AddPickup(g, p.TileX, p.TileY, kind, kPickupLife);
}

void CollectPickup(Game& g, int32_t kind) {
  switch (kind) {
    case kKey: g.Keys = I16(g.Keys + 1); break;
    case kHeart:
      g.HP = g.HP + 2;
      if (g.HP > g.MaxHP) g.HP = g.MaxHP;
      break;
    case kBlueGem: g.Gems = I16(g.Gems + 1); break;
    case kYellowGem: g.Gems = I16(g.Gems + 5); break;
    case kBomb: g.Bombs = I16(g.Bombs + 1); break;
    case kPotion:
      g.Mana = g.Mana + 5;
      if (g.Mana > g.MaxMana) g.Mana = g.MaxMana;
      break;
    default: break;  // any other kind has no effect
  }
}

void CollectPickups(Game& g) {
  // The hero's cells: the column of the sprite's left edge and the row of its top edge, and the
  // lead cell of the third collision probe, as the game loop set LeadCol and LeadRow.
  const int16_t cx = I16(FloorDiv(g.GuyX, 32) + g.ScreenTileX);
  const int16_t cy = I16(FloorDiv(g.GuyY, 32) + g.ScreenTileY);
  for (int16_t s = 0; s <= 50; ++s) {
    Pickup& p = PickupAt(g, s);
    if (!Live(p)) continue;
    if (!(p.TileX == cx || p.TileX == g.LeadCol) || !(p.TileY == cy || p.TileY == g.LeadRow)) continue;
    PlayEffect(g, Effect::Ding);
    CollectPickup(g, p.Kind);
    ShowStatus(g, *g.Primary, 0);
    p.Life = 0;
    p.Kind = 0;
  }
}

void DrawPickups(Game& g) {
  for (int16_t s = 0; s <= 50; ++s) {
    Pickup& p = PickupAt(g, s);
    // Life counts drawn frames only: a pickup off the current screen neither shows nor ages.
    if (!Live(p) || !OnCurrentScreen(g, p.TileX, p.TileY)) continue;
    p.PixelX = I16(I16(I16(p.TileX - g.ScreenTileX) * 32LL) + 16);
    p.PixelY = I16(I16(I16(p.TileY - g.ScreenTileY) * 32LL) + 16);
    // 15 columns, not 16: the icon's sixteenth column is transparent in the sheet anyway.
    const int32_t left = I32((p.Kind - 1LL) * 16);
    plat::BltFast(*g.WorkSurface, p.PixelX + kWorkMargin, p.PixelY + kWorkMargin, *g.StatusSheet,
                  {left, 16, I32(left + 15LL), 32}, plat::kBltFastWait | plat::kBltFastSrcColorKey);
    p.Life = I32(p.Life - 1LL);
  }
}

}  // namespace mw
