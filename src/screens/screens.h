// The status bar and the pages shown over or instead of the play field: title, inventory, help,
// stat box and the death spin.
#pragma once
#include <array>
#include <string>

#include "game/game.h"

namespace mw {

// Paints the status bar onto `dest` (the screen, or the inventory page at row 447) with its top
// row at `yOffset`, never clearing between its elements. Called whenever something it shows may
// have changed. Each procedure below closes the window after its own error box on failure.
void ShowStatus(Game& g, plat::Surface& dest, int16_t yOffset);

// The start-up timer's title wait: shows the title picture on the screen; the picture's surface
// takes WorkSurface's place until a click is accepted.
void ShowTitle(Game& g);
// The window's mouse-button release (position in twips): while the title shows, a release in one
// of the three buttons plays the button sound, makes a fresh 704x544 WorkSurface and sets Running.
void Form_MouseUp(Game& g, int16_t button, int16_t shift, float x, float y);

// The game loop's I key: the whole visit of the inventory page (slide-in, selection until S or
// Esc, slide-out), returning to play with GameMode 1 and SPressed cleared.
void ShowInventory(Game& g);

// The game loop's F1 key: paints the help box on the screen and pumps until F1 is released.
void ShowHelp(Game& g);
// The game loop's Z key: paints the stat box into WorkSurface's frame.
void ShowStatBox(Game& g);
// The game loop when life has run out: 32 turns of 100 ms without pumping, then Running false.
void GameOver(Game& g);

// The stat box's three lines for the present HP, MaxHP, GuyX and GuyY. GuyX + 8 and GuyY + 6 are
// 16-bit sums (raising "Overflow").
std::array<std::string, 3> StatBoxLines(const Game& g);

}  // namespace mw
