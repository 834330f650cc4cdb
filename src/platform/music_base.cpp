// The MIDI control's length check, shared by its outputs.
#include "platform/music_base.h"

#include <string>

namespace plat {

bool MusicBase::MeasureMidi(const std::vector<uint8_t>& tune, uint32_t& ms, std::string& why) {
  const Result<uint32_t> length = MidiLengthMs(tune);
  if (!length) return why = length.Why(), false;
  ms = *length;
  if (ms == 0) return why = "the tune has no length (its last event is at its start)", false;
  return true;
}

}  // namespace plat
