// The top of the game: the game window's life cycle, its keyboard handlers and the game loop, which
// call into every part below; nothing but the program and the tests includes this.
#pragma once
#include <string>

#include "game/common.h"
#include "game/game.h"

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

// ---- Keyboard ----
void Form_KeyDown(Game& g, int16_t key, int16_t shift);
void Form_KeyUp(Game& g, int16_t key, int16_t shift);

// ---- Game loop ----
void GameLoop(Game& g);
// One frame's work, from the overlays to the pump after the game-over test (everything but the
// 30 ms wait); returns the frame's start time. Errors pass to the caller (the loop's handler).
uint32_t PlayFrame(Game& g);

// ---- State dump ----
std::string StateJson(Game& g);
// A checksum of the fields StateJson writes, but the tick count and what the sound device plays;
// cheap enough for every frame.
uint64_t StateChecksum(const Game& g);

}  // namespace mw
