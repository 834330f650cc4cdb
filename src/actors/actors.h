// The actors: people (the wandering eyeballs), the sword and boomerang, and the pickups, with the
// sections of a frame that the game loop runs for them.
#pragma once
#include <string>

#include "core/game.h"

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

// ---- People ----
// Places people 1..PeopleCount at random on free 2x2 blocks (activate event). Own error box.
void GetPeople(Game& g);
// Picks each live, unstunned person's step for this cycle (first frame of a cycle). Own error box.
void MovePeople(Game& g);
// Every frame: stun countdown, pixel positions, animation, culling and drawing on WorkSurface.
void PeoplePhase(Game& g);
// Every frame after the weapons: a person touching the hero costs one hit point.
void ContactPhase(Game& g);
// End of a cycle: every person takes its target as its cell.
void CommitPeople(Game& g);

// ---- Sword and boomerang ----
// Fills SwordHitBoxes and BoomHitBox (end of InitPlayer).
void InitHitBoxes(Game& g);
// (x + left, y + top, x + right, y + bottom); a sum leaving 32 bits raises "Overflow".
plat::Rect MakeHitRect(const HitBox& box, long long x, long long y);
// Every frame: the sword swing. May replace the hero's source rectangle by the attack pose.
void SwordSection(Game& g, plat::Rect& heroSource);
// Every frame after the sword: the boomerang's flight or throw, then its hit test.
void BoomerangSection(Game& g);

// ---- Pickups ----
// Stores a pickup in the lowest free slot (Kind 0 or Life 0); a full table loses it silently.
void AddPickup(Game& g, int16_t tileX, int16_t tileY, int32_t kind, int32_t life);
// Drops a pickup of a random kind (1..6, Life 200) on the cell of person i (the sword section).
void KillPerson(Game& g, int16_t i);
// Applies a pickup's effect to the hero's counters; 16-bit counters raise "Overflow" past 32767.
void CollectPickup(Game& g, int32_t kind);
// Every frame before the screen flip: collects the pickups under the hero.
void CollectPickups(Game& g);
// Every frame after the floor copy: draws the live pickups of the current screen.
void DrawPickups(Game& g);

}  // namespace mw
