// The sound device in the browser: buffers holding PCM bytes, handed to WebAudio once per unlock
// as an AudioBuffer at the file's own rate and each played on a source node of its own, and the
// silent device (the scripted runs', or a page without WebAudio). Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/sound.h"
#include "platform/sound_buffers.h"
#include "runtime/errors.h"

// ---- The page's side (web/page.js defines MW) ----

EM_JS(int, mw_js_audio_ready, (), { return MW.audioReady() ? 1 : 0; });
// A new WebAudio buffer from `frames` float samples a channel (channel after channel); its id.
EM_JS(int, mw_js_sound_make, (const float* samples, int channels, int frames, int rate),
      { return MW.soundMake(samples, channels, frames, rate); });
EM_JS(void, mw_js_sound_play, (int id, int looping), { MW.soundPlay(id, looping != 0); });
EM_JS(void, mw_js_sound_stop, (int id), { MW.soundStop(id); });
EM_JS(int, mw_js_sound_playing, (int id), { return MW.soundPlaying(id) ? 1 : 0; });
EM_JS(void, mw_js_sound_free, (int id), { MW.soundFree(id); });
EM_JS(void, mw_js_volume, (double gain), { MW.setVolume(gain); });

namespace plat {

namespace {

// The lowest rate WebAudio's buffers take: a sound below it is first made as many times as long.
constexpr uint32_t kWebAudioMinRate = 3000;

// A buffer on WebAudio. Its samples live in the page as one AudioBuffer (id_), made again at each
// unlock; a play starts a new source node on it, cutting off the buffer's previous play.
class WebBuffer final : public BufferBytes {
 public:
  using BufferBytes::BufferBytes;
  ~WebBuffer() override { Free(); }

  void Play(bool looping) override {
    if (!converted_) Converted();
    if (id_ != 0) mw_js_sound_play(id_, looping ? 1 : 0);
  }
  void Stop() override {
    if (id_ != 0) mw_js_sound_stop(id_);
  }
  bool Playing() const override { return id_ != 0 && mw_js_sound_playing(id_) != 0; }

 private:
  void Converted() override {
    Free();
    converted_ = true;
    uint32_t rate = 0;
    const std::vector<float> samples = PlanarFloats(format_, bytes_, kWebAudioMinRate, rate);
    const size_t frames = samples.size() / format_.channels;
    if (frames == 0) return;  // less than one frame: silence
    id_ = mw_js_sound_make(samples.data(), static_cast<int>(format_.channels), static_cast<int>(frames),
                           static_cast<int>(rate));
  }
  void Free() {
    if (id_ != 0) mw_js_sound_free(id_);
    id_ = 0;
  }

  bool converted_ = false;
  int id_ = 0;  // the page's AudioBuffer, 0 when none
};

class WebDevice final : public SoundDevice {
 public:
  std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) override {
    CheckWaveFormat(format, bytes);
    return std::make_unique<WebBuffer>(format, bytes);
  }
  bool Silent() const override { return false; }
  // The page's master gain carries the volume of the effects and the tune on its decibel curve,
  // and the desktop's headroom: the effects at kEffectVolume / 128, the tune (rendered at the
  // same share of the effects' level as the desktop's synth) mixed at kTuneLevel over that.
  void SetVolume(int percent) override {
    SoundDevice::SetVolume(percent);
    mw_js_volume(VolumeGain(volume_) * kEffectVolume / 128.0);
  }
};

}  // namespace

std::unique_ptr<SoundDevice> OpenSoundDevice(bool silent, std::string& warning) {
  warning.clear();
  if (silent) return std::make_unique<SilentDevice>();
  if (mw_js_audio_ready() == 0) {
    warning = "no audio output (this browser has no WebAudio): the game runs silently";
    return std::make_unique<SilentDevice>();
  }
  return std::make_unique<WebDevice>();
}

}  // namespace plat
