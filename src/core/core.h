// The game window's life cycle, its keyboard handlers, the game loop and the handlers' common end.
#pragma once
#include <string>

#include "core/game.h"

namespace mw {

// ---- Life cycle ----
void InitPlayer(Game& g);
void Form_Load(Game& g);
void Form_Activate(Game& g);
void tmrMain_Timer(Game& g);
void Form_QueryUnload(Game& g, int16_t reason);
void Form_Unload(Game& g);
// The one teardown: music closed, display given back, surfaces, buffers released. Runs once.
void Teardown(Game& g);
// Connects the game's procedures to the platform's window events.
void ConnectEvents(Game& g);

// An error handler's end: the box with `text` and `title`, then the close (reason 1). The program
// then ends with status 1.
[[noreturn]] void FailAndClose(Game& g, const std::string& text, const std::string& title);
// The box of a map-module reader ("MMap.OpenMap Error" and so on): text, CR LF, the description.
void ReaderBox(Game& g, const std::string& head, const plat::Error& e, plat::BoxIcon icon);
// The program folder joined with a name given as "\Name" or "\Dir\Name".
std::string AppFile(const Game& g, const std::string& backslashName);

// ---- Keyboard ----
void Form_KeyDown(Game& g, int16_t key, int16_t shift);
void Form_KeyUp(Game& g, int16_t key, int16_t shift);

// ---- Game loop ----
void GameLoop(Game& g);
// One frame's work, from the overlays to the pump after the game-over test (everything but the
// 30 ms wait); returns the frame's start time. Errors pass to the caller (the loop's handler).
uint32_t PlayFrame(Game& g);
// Step 5 and 6 of a frame, exposed for tests: the movement choice and the three probes.
void ChooseStep(Game& g);
void TestProbes(Game& g);
// The screen flip when the lead cell has left the screen; returns true when it flipped.
bool ScreenFlip(Game& g);

// ---- State dump ----
std::string StateJson(Game& g);

}  // namespace mw
