// The status bar and the pages shown over or instead of the play field: title, inventory, help,
// stat box and the death spin.
#pragma once
#include "core/game.h"

namespace mw {

// Paints the status bar onto `dest` with its top row at `yOffset`, never clearing between its
// elements. Closes the window after its error box on failure.
void ShowStatus(Game& g, plat::Surface& dest, int16_t yOffset);

// Title: shows the title picture on the screen (borrowing WorkSurface).
void ShowTitle(Game& g);
// Mouse-button release, in twips: starts the game on a click in one of the three buttons.
void Form_MouseUp(Game& g, int16_t button, int16_t shift, float x, float y);

// Inventory page: the whole visit (slide-in, selection, slide-out).
void ShowInventory(Game& g);
void DrawInventory(Game& g);
void HideInventory(Game& g);

// Help box while F1 is held; the stat box into the frame; the death spin.
void ShowHelp(Game& g);
void ShowStatBox(Game& g);
void GameOver(Game& g);

}  // namespace mw
