// Fuzzes the tune file's reader: MidiLengthMs over header, tracks, delta times, running status,
// sysex and meta events, which must never read past the bytes it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read one byte past the end is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  uint32_t ms = 0;
  std::string error;
  const bool read = plat::MidiLengthMs(bytes, ms, error);
  FUZZ_CHECK(read == error.empty());
  uint32_t again = 0;
  std::string error2;
  FUZZ_CHECK(plat::MidiLengthMs(bytes, again, error2) == read && (!read || again == ms));
  return 0;
}
