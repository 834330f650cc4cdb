// What the actor sections share among themselves and with their tests; the game loop needs only
// actors/actors.h.
#pragma once
#include <string>

#include "actors/actors.h"

namespace mw {

// ---- Shared by the actor sections ----
// Checked slots of People and Pickups (0..50): a number outside raises "Subscript out of range".
Person& PersonAt(Game& g, long long i);
Pickup& PickupAt(Game& g, long long s);
// The tag of map cell (col, row): TileTags of its MapTiles value, both lookups checked.
const std::string& CellTag(const Game& g, long long col, long long row);
// True when the top-left cell (tileX, tileY) lies within the current screen's 20 x 15 cells.
bool OnCurrentScreen(const Game& g, int16_t tileX, int16_t tileY);
// True when the two rectangles touch (IntersectRect finds a non-empty intersection).
bool Touch(const plat::Rect& a, const plat::Rect& b);

// (x + left, y + top, x + right, y + bottom); a sum leaving 32 bits raises "Overflow".
plat::Rect MakeHitRect(const HitBox& box, long long x, long long y);

// Stores a pickup in the lowest free slot (Kind 0 or Life 0); a full table loses it silently.
void AddPickup(Game& g, int16_t tileX, int16_t tileY, int32_t kind, int32_t life);
// Drops a pickup of a random kind (1..6, Life 200) on the cell of person i (the sword section).
void KillPerson(Game& g, int16_t i);
// Applies a pickup's effect to the hero's counters; 16-bit counters raise "Overflow" past 32767.
void CollectPickup(Game& g, int32_t kind);

}  // namespace mw
