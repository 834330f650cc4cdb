// The MIDI control's length check, shared by its outputs.
#include "platform/music_base.h"

#include <string>

namespace plat {

bool MusicBase::MeasureMidi(const std::vector<uint8_t>& tune, uint32_t& ms, std::string& why) {
  if (!MidiLengthMs(tune, ms, why)) return false;
  if (ms == 0) return why = "the tune has no length (its last event is at its start)", false;
  return true;
}

}  // namespace plat
