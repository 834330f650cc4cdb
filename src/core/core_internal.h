// Steps of a frame that the game loop's tests drive one at a time.
#pragma once

#include "core/core.h"

namespace mw {

// Step 5 and 6 of a frame, the movement choice and the three probes.
void ChooseStep(Game& g);
void TestProbes(Game& g);
// The screen flip when the lead cell has left the screen; returns true when it flipped.
bool ScreenFlip(Game& g);

}  // namespace mw
