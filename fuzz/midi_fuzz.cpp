// Fuzzes the tune file: MidiLengthMs over header, tracks, delta times, running status, sysex and
// meta events, which must never read past the bytes it is given; then the file as the game's tune
// on the virtual clock, whose pumps must keep the clock moving (a tune that restarts at once would
// hold it still).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/sound.h"
#include "sound/sound.h"

namespace {

fuzz::Game* game = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("SDL_AUDIODRIVER");  // the tune on the clock: the silent device
  game = new fuzz::Game();
  game->plat.runOutMs = UINT32_MAX / 2;
  game->plat.events.musicDone = [](int16_t code) { mw::mmcMusic_Done(game->g, code); };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read one byte past the end is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  const plat::Result<uint32_t> read = plat::MidiLengthMs(bytes);
  FUZZ_CHECK(static_cast<bool>(read) == read.Why().empty());
  const plat::Result<uint32_t> again = plat::MidiLengthMs(bytes);
  FUZZ_CHECK(static_cast<bool>(again) == static_cast<bool>(read) && (!read || *again == *read));

  // The tune in the game: 200 pumps move the virtual clock at least 100 ms, however often the tune
  // ends and restarts in between.
  fuzz::WriteFile("IncunE.mid", data, size);
  // A tune that cannot play says so on stderr; the fuzzer's own reports stay on it.
  std::fflush(stderr);
  const int kept = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  mw::StartMusic(game->g);
  const uint32_t start = game->plat.Now();
  for (int i = 0; i < 200; ++i) game->plat.PumpMessages();
  std::fflush(stderr);
  ::dup2(kept, 2);
  FUZZ_CHECK(game->plat.Now() - start >= 100);
  game->g.plat.Music().Command("Close");
  int16_t code = 0;
  while (game->g.plat.Music().TakeCompletion(code)) {
  }
  ::close(kept);
  ::close(null);
  return 0;
}
