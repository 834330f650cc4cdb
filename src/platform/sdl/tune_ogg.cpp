// The Windows build's MIDI control: the tune plays from its rendering at build time (the same
// FluidSynth, soundfont and settings as the desktop's, encoded as Ogg Vorbis beside the MIDI file)
// through SDL_mixer, and ends on the clock at the MIDI file's length, as the browser's does; there
// is no FluidSynth for Windows. Without audio output the tune's length runs on the clock.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/music_base.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace plat {

namespace {

// The file `midi` with its extension replaced by `ext`.
std::string Beside(const std::string& midi, const char* ext) {
  const size_t dot = midi.rfind('.');
  const size_t slash = midi.find_last_of("/\\");
  return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? midi : midi.substr(0, dot)) + ext;
}

class OggTune final : public MusicBase {
 public:
  explicit OggTune(int volumePercent) : volume_(MIX_MAX_VOLUME * volumePercent / 100) {}
  ~OggTune() override { Free(); }

 protected:
  const char* LoadRefusal() const override { return "the rendered tune cannot be read"; }
  bool Load(const std::vector<uint8_t>&, uint32_t lengthMs) override {
    lengthMs_ = lengthMs;
    const std::string ogg = Beside(fileName, ".ogg");
    if (music_ && loaded_ == ogg) return true;
    Free();
    try {
      bytes_ = ReadAllBytes(ogg);
    } catch (const Error& e) {
      std::fprintf(stderr, "mosswarden: music: %s\n", e.description.c_str());
      return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
    music_ = rw ? Mix_LoadMUSType_RW(rw, MUS_OGG, 1) : nullptr;
    if (!music_) {
      std::fprintf(stderr, "mosswarden: music: %s: %s\n", ogg.c_str(), Mix_GetError());
      return false;
    }
    loaded_ = ogg;
    return true;
  }
  void Start() override {
    Mix_VolumeMusic(volume_);
    refused_ = Mix_PlayMusic(music_, 0) != 0;
    startedAt_ = SDL_GetTicks();
  }
  bool Ended() const override { return refused_ || SDL_GetTicks() - startedAt_ >= lengthMs_; }
  bool Refused() const override { return refused_; }
  // The tune stops; after its end its tail rings on until the next play or the close.
  void Release() override { Mix_HaltMusic(); }
  uint32_t MsToEnd() const override {
    const uint32_t played = SDL_GetTicks() - startedAt_;
    return played >= lengthMs_ ? 0 : lengthMs_ - played;
  }

 private:
  void Free() {
    if (music_) {
      Mix_HaltMusic();
      Mix_FreeMusic(music_);
    }
    music_ = nullptr;
    loaded_.clear();
  }
  int volume_;
  Mix_Music* music_ = nullptr;
  std::vector<uint8_t> bytes_;  // the Ogg file, which the mixer reads as it plays
  std::string loaded_;
  uint32_t lengthMs_ = 0;
  uint32_t startedAt_ = 0;
  bool refused_ = false;
};

}  // namespace

Result<std::vector<int16_t>> RenderTuneFrames(const std::vector<uint8_t>&, bool) {
  return Failure{"the Windows build has no synth: its tune is the desktop's rendering"};
}

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock, bool playNothing) {
  if (!device.Silent() && !playNothing) return std::make_unique<OggTune>(device.Volume());
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
