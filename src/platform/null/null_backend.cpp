// The backend without devices: no window (its factories refuse with a message), the silent sound
// device and the MIDI control that plays into nothing on the clock, and bitmap files through the
// SDL-free bitmap reader. What the headless program, the tests and fuzz targets without SDL link.
#include <cstdio>
#include <string>

#include "formats/bitmap_reader.h"
#include "platform/backend.h"
#include "platform/music_base.h"
#include "platform/sound_buffers.h"
#include "runtime/printable.h"

namespace plat {

namespace {
const char* const kNoWindow = "this program has no window (it is built without SDL): use --headless";
}

Picture LoadBitmapFile(const std::string& path) { return ReadBitmapFile(path); }

std::unique_ptr<SoundDevice> OpenSoundDevice(bool silent, std::string& warning) {
  warning.clear();
  if (!silent) warning = "no audio output (this program has none): the game runs silently";
  return std::make_unique<SilentDevice>();
}

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice&, std::function<uint32_t()> clock, bool) {
  return std::make_unique<ClockMusic>(std::move(clock));
}

Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions&) { return Failure{kNoWindow}; }

Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions&, std::unique_ptr<Remembered>) {
  return Failure{kNoWindow};
}

Result<std::unique_ptr<Platform>> CreateWindowReplay(const WindowOptions&, const Journal&, const std::string&, bool) {
  return Failure{kNoWindow};
}

int FinishWindowReplay(Platform&, int status) { return status; }

EndChoice ShowEndPage(const std::string&) { return EndChoice::Quit; }

void WindowAtEnd(Platform&, bool& fullScreen, int& scale) {
  fullScreen = false;
  scale = 1;
}

int BoxProcessMain(const char*, const char* title, const char* text) {
  std::fprintf(stderr, "mosswarden: %s: %s (%s)\n", Printable(title).c_str(), Printable(BoxTextOnOneLine(text)).c_str(),
               kNoWindow);
  return 1;
}

}  // namespace plat
