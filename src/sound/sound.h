// Sound effects in eight slots, each play reading its WAV file again, and the looping tune.
#pragma once
#include <string>

#include "game/game.h"
#include "game/values.h"

namespace mw {

// Plays `path` in `slot` (0..7), cutting off the slot's sound; `play` false only empties the slot.
// A slot outside 0..7 raises "Subscript out of range" to the caller.
void Play_Sound(Game& g, const std::string& path, int16_t loop, int16_t play, int16_t slot);
// Plays one of the game's effects once, from its file in the program folder, in its slot.
void PlayEffect(Game& g, Effect effect);

// The tune: opened and played at activation, restarted when it has played to its end.
void StartMusic(Game& g);
void mmcMusic_Done(Game& g, int16_t notifyCode);

}  // namespace mw
