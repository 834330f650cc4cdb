// The Standard MIDI File reader: a tune's length, bounds-checked, with no SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Reads a Standard MIDI File (header, tracks, delta times, running status, sysex, meta events)
// and gives in `ms` the time from its start to its last event, with its tempo changes. Returns
// false with `error` saying what is wrong when it cannot read the file; never reads past `bytes`.
bool MidiLengthMs(const std::vector<uint8_t>& bytes, uint32_t& ms, std::string& error);

}  // namespace plat
