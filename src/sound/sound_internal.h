// The WAV reader behind Play_Sound, for the sound tests, the benchmark and the fuzz target.
#pragma once
#include <string>

#include "sound/sound.h"

namespace mw {

// Reads a WAV file into a new buffer in `slot`. Failures show the "LoadWAVIntoDSB ERROR" box and
// leave the slot empty; the game goes on.
void LoadWAVIntoDSB(Game& g, plat::SoundDevice& device, const std::string& path, int16_t slot);

}  // namespace mw
