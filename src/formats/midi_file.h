// The Standard MIDI File reader: a tune's length, bounds-checked, with no SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errors.h"

namespace plat {

// Reads a Standard MIDI File (header, tracks, delta times, running status, sysex, meta events)
// and gives the time in ms from its start to its last event, with its tempo changes; or, when it
// cannot read the file, a Failure saying what is wrong. Never reads past `bytes`.
Result<uint32_t> MidiLengthMs(const std::vector<uint8_t>& bytes);

}  // namespace plat
