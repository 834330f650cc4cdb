// The sound device in the browser: buffers holding PCM bytes, handed to WebAudio once per unlock
// as an AudioBuffer at the file's own rate and each played on a source node of its own, and the
// silent device (the scripted runs', or a page without WebAudio). Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/sound.h"
#include "platform/sound_buffers.h"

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

// WebAudio's range of buffer rates.
constexpr uint32_t kMinRate = 3000, kMaxRate = 768000;

// Raises the failure of CreateSoundBuffer that says what the device refuses in `format` (the
// desktop's checks and words).
void CheckFormat(const WaveFormat& f, uint32_t bytes) {
  const std::string head = "CreateSoundBuffer: ";
  if (f.formatTag != 1) Fail(head + "format tag " + std::to_string(f.formatTag) + " is not PCM");
  if (f.channels != 1 && f.channels != 2)
    Fail(head + std::to_string(f.channels) + " channels (only 1 or 2 are played)");
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
    Fail(head + std::to_string(f.bitsPerSample) + " bits per sample (only 8 or 16 are played)");
  if (f.samplesPerSec == 0) Fail(head + "a sample rate of 0");
  const uint32_t frame = f.channels * f.bitsPerSample / 8u;
  if (f.blockAlign != frame)
    Fail(head + "block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels) +
         " channels of " + std::to_string(f.bitsPerSample) + " bits (" + std::to_string(frame) + ")");
  if (bytes == 0) Fail(head + "a buffer of 0 bytes");
}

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
    const uint32_t frame = format_.blockAlign, channels = format_.channels;
    const uint32_t frames = static_cast<uint32_t>(bytes_.size()) / frame;
    if (frames == 0) return;  // less than one frame: silence
    if (format_.samplesPerSec < kMinRate || format_.samplesPerSec > kMaxRate)
      Fail("Unlock: a sample rate of " + std::to_string(format_.samplesPerSec) + " Hz cannot be played here");
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
      for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* p = bytes_.data() + static_cast<size_t>(i) * frame + c * (format_.bitsPerSample / 8u);
        const float v = format_.bitsPerSample == 8 ? (static_cast<int>(p[0]) - 128) / 128.0f
                                                   : static_cast<int16_t>(Le16(p)) / 32768.0f;
        samples[static_cast<size_t>(c) * frames + i] = v;
      }
    id_ = mw_js_sound_make(samples.data(), static_cast<int>(channels), static_cast<int>(frames),
                           static_cast<int>(format_.samplesPerSec));
  }
  void Free() {
    if (id_ != 0) mw_js_sound_free(id_);
    id_ = 0;
  }

  bool converted_ = false;
  int id_ = 0;  // the page's AudioBuffer, 0 when none
};

class SilentDevice final : public SoundDevice {
 public:
  std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) override {
    CheckFormat(format, bytes);
    return std::make_unique<SilentBuffer>(format, bytes);
  }
  bool Silent() const override { return true; }
};

class WebDevice final : public SoundDevice {
 public:
  std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) override {
    CheckFormat(format, bytes);
    return std::make_unique<WebBuffer>(format, bytes);
  }
  bool Silent() const override { return false; }
  // The page's master gain carries the volume of the effects and the tune.
  void SetVolume(int percent) override {
    SoundDevice::SetVolume(percent);
    mw_js_volume(volume_ / 100.0);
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
