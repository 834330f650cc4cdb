// The actors: people (the wandering eyeballs), the sword and boomerang, and the pickups, with the
// sections of a frame that the game loop runs for them.
#pragma once
#include <string>

#include "game/game.h"

namespace mw {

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
// Every frame: the sword swing. May replace the hero's source rectangle by the attack pose.
void SwordSection(Game& g, plat::Rect& heroSource);
// Every frame after the sword: the boomerang's flight or throw, then its hit test.
void BoomerangSection(Game& g);

// ---- Pickups ----
// Every frame before the screen flip: collects the pickups under the hero.
void CollectPickups(Game& g);
// Every frame after the floor copy: draws the live pickups of the current screen.
void DrawPickups(Game& g);

}  // namespace mw
