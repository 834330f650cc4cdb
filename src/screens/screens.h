// The status bar and the pages shown over or instead of the play field: title, inventory, help,
// stat box and the death spin.
#pragma once
#include <array>
#include <string>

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

// A number as the runtime's Str() writes it: one leading blank when not negative, a minus sign
// otherwise; a float in its shortest form of up to 7 significant digits ("9", "8.5", ".5", "1E+07").
std::string StrOf(int32_t v);
std::string StrOf(float v);
// The stat box's three lines for the present HP, MaxHP, GuyX and GuyY. GuyX + 8 and GuyY + 6 are
// 16-bit sums (raising "Overflow").
std::array<std::string, 3> StatBoxLines(const Game& g);

}  // namespace mw
