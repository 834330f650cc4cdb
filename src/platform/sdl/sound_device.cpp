// The sound device on SDL2_mixer: buffers holding PCM bytes, converted once to the mixer's format
// and each played on a mixer channel of its own, and the silent device used without audio output.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/backend.h"
#include "platform/sdl/audio_libs.h"
#include "platform/sound.h"
#include "platform/sound_buffers.h"
#include "runtime/errors.h"

namespace plat {

namespace {

// The mixer's chunk: 1024 frames (about 23 ms: the audio thread wakes 43 times a second; a sound
// leaves the mixer within a chunk of its play). Its format is fixed (kMixerRate, 16-bit,
// kMixerChannels); SDL converts to whatever the output takes.
constexpr SDL_AudioFormat kMixFormat = AUDIO_S16SYS;
constexpr int kMixChunkFrames = 1024;

// The mixes finished, and the times of the last 64 (for the latency's measurement).
constexpr uint64_t kStamps = 64;
std::atomic<uint64_t> gMixes{0};
std::atomic<int64_t> gMixStamps[kStamps];

// The master volume as a 16.16 factor of every sample the mixer gives out.
std::atomic<int32_t> gVolumeQ16{65536};

// The mixer's last step on the audio thread: the volume's gain over the whole mix (the effects and
// the tune; at full volume the samples are left as they are); then the mix leaves the mixer.
void FinishMix(void*, Uint8* stream, int len) {
  const int32_t q = gVolumeQ16.load(std::memory_order_relaxed);
  if (q != 65536) {
    auto* s = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) {
      const int64_t v = s[i];
      s[i] = static_cast<int16_t>((v * q + 32768) >> 16);
    }
  }
  const uint64_t n = gMixes.load(std::memory_order_relaxed) + 1;
  gMixStamps[n % kStamps].store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  gMixes.store(n, std::memory_order_release);
}
constexpr int kMixVoices = 16;  // mixer channels; the game has eight slots

// Held by the open mixer device; its buffers watch it, as a buffer may outlive its device. Keeps
// the sounds converted lately, by their bytes and format: the game reads a sound's file again
// for every play, and converting it again each time (resampling above all) costs far more.
class MixerSession {
 public:
  using Samples = std::shared_ptr<const std::vector<uint8_t>>;
  // The samples converted before from these bytes in this format, or null.
  Samples Find(const WaveFormat& f, const uint8_t* bytes, size_t len) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (Same(it->format, f) && it->source.size() == len && std::memcmp(it->source.data(), bytes, len) == 0) {
        Samples found = it->samples;
        std::rotate(it, it + 1, kept_.end());  // the most recent last
        return found;
      }
    return nullptr;
  }
  void Keep(const WaveFormat& f, const uint8_t* bytes, size_t len, Samples samples) {
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.push_back({f, std::vector<uint8_t>(bytes, bytes + len), std::move(samples)});
  }

 private:
  static constexpr size_t kKept = 16;  // the game has six sounds
  static bool Same(const WaveFormat& a, const WaveFormat& b) {
    return a.formatTag == b.formatTag && a.subFormat == b.subFormat && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign;
  }
  struct Kept {
    WaveFormat format;
    std::vector<uint8_t> source;
    Samples samples;
  };
  std::vector<Kept> kept_;
};

// A buffer on the mixer. Its chunk points into `samples_`, the bytes in the mixer's format, which
// it owns; it is never given to Mix_FreeChunk.
class MixerBuffer final : public BufferBytes {
 public:
  MixerBuffer(const WaveFormat& f, uint32_t bytes, std::weak_ptr<MixerSession> session)
      : BufferBytes(f, bytes), session_(std::move(session)) {}
  ~MixerBuffer() override { Halt(); }  // stopped at once, before its samples go

  void Play(bool looping) override {
    if (!converted_) Convert();
    Halt();  // a new play of the buffer restarts it
    // Less than one of the mixer's frames (a file holding less than one frame, or one resampled
    // down by a large factor) plays as silence: the mixer refuses such a chunk.
    if (chunk_.alen < kMixerChannels * (SDL_AUDIO_BITSIZE(kMixFormat) / 8)) return;
    channel_ = MixerLib().PlayChannelTimed(-1, &chunk_, looping ? -1 : 0, -1);
    if (channel_ < 0) Fail(std::string("Play: ") + Mix_GetError());
  }
  void Stop() override { Halt(); }
  bool Playing() const override { return Owns() && MixerLib().Playing(channel_) != 0; }

 private:
  void Converted() override {
    Halt();
    Convert();
  }

  // The channel still plays this buffer's chunk (another buffer may have taken it since).
  bool Owns() const { return channel_ >= 0 && !session_.expired() && MixerLib().GetChunk(channel_) == &chunk_; }

  void Halt() {
    if (Owns()) MixerLib().HaltChannel(channel_);
    channel_ = -1;
  }

  // Converts the whole frames of `bytes_` to the mixer's format with SDL_AudioCVT (exact length),
  // or takes the samples of the same bytes converted before.
  void Convert() {
    converted_ = true;
    samples_.reset();
    chunk_.abuf = nullptr;
    chunk_.alen = 0;
    std::shared_ptr<MixerSession> session = session_.lock();
    if (!session) Fail("Unlock: the sound device is closed");
    const uint32_t frame = format_.blockAlign;
    const uint32_t len = static_cast<uint32_t>(bytes_.size()) / frame * frame;
    if (len == 0) return;  // less than one frame: silence
    samples_ = session->Find(format_, bytes_.data(), len);
    if (!samples_) {
      samples_ = ConvertNew(len);
      session->Keep(format_, bytes_.data(), len, samples_);
    }
    // The mixer only reads the chunk's samples.
    chunk_.abuf = const_cast<Uint8*>(samples_->data());
    chunk_.alen = static_cast<Uint32>(samples_->size());
  }

  std::shared_ptr<const std::vector<uint8_t>> ConvertNew(uint32_t len) {
    return std::make_shared<const std::vector<uint8_t>>(ConvertForMixer(format_, bytes_.data(), len));
  }

  std::shared_ptr<const std::vector<uint8_t>> samples_;  // the mixer's format, maybe shared
  Mix_Chunk chunk_{0, nullptr, 0, kEffectVolume};        // the headroom of the mix
  std::weak_ptr<MixerSession> session_;
  bool converted_ = false;
  int channel_ = -1;  // the mixer channel of the last play, -1 when none
};

// The open mixer; closing it halts every channel.
class MixerDevice final : public SoundDevice {
 public:
  MixerDevice() {  // the mixer keeps its volume across opens
    MixerLib().MasterVolume(MIX_MAX_VOLUME);
    gVolumeQ16.store(65536);
  }
  ~MixerDevice() override {
    session_.reset();
    MixerLib().SetPostMix(nullptr, nullptr);
    MixerLib().HaltChannel(-1);
    MixerLib().CloseAudio();  // waits out SDL's audio thread: meanwhile the tune's renderers end
    JoinEndingThreads();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) override {
    CheckWaveFormat(format, bytes);
    return std::make_unique<MixerBuffer>(format, bytes, session_);
  }
  bool Silent() const override { return false; }
  // The whole mix is scaled by the volume's gain on its decibel curve as it leaves the mixer (the
  // mixer's own master volume has steps too coarse for the effects' level of 34/128).
  void SetVolume(int percent) override {
    SoundDevice::SetVolume(percent);
    gVolumeQ16.store(static_cast<int32_t>(std::lround(VolumeGain(volume_) * 65536)));
  }

 private:
  std::shared_ptr<MixerSession> session_ = std::make_shared<MixerSession>();
};

}  // namespace

std::vector<uint8_t> ConvertForMixer(const WaveFormat& f, const uint8_t* bytes, size_t len) {
  CheckWaveFormat(f, static_cast<uint32_t>(std::min<size_t>(len, UINT32_MAX)));
  const uint32_t frame = f.blockAlign;
  len = len / frame * frame;
  const uint16_t code = SampleCode(f);
  SDL_AudioFormat src = AUDIO_S16LSB;
  if (code == kTagFloat)
    src = AUDIO_F32LSB;
  else if (f.bitsPerSample == 8)
    src = AUDIO_U8;
  else if (f.bitsPerSample >= 24)
    src = AUDIO_S32LSB;  // 24-bit samples are widened to 32 bits first
  try {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, src, static_cast<Uint8>(f.channels), static_cast<int>(f.samplesPerSec), kMixFormat,
                          kMixerChannels, kMixerRate) < 0)
      Fail(std::string("Unlock: ") + SDL_GetError());
    const size_t in = f.bitsPerSample == 24 ? len / 3 * 4 : len;
    const uint64_t room = static_cast<uint64_t>(in) * static_cast<uint64_t>(std::max(cvt.len_mult, 1));
    if (room > static_cast<uint64_t>(INT32_MAX))
      Fail("Unlock: the converted sound would need " + std::to_string(room) + " bytes");
    std::vector<uint8_t> samples(static_cast<size_t>(room), 0);
    if (f.bitsPerSample == 24) {
      for (size_t i = 0, o = 0; i + 3 <= len; i += 3, o += 4) {
        samples[o] = 0;
        samples[o + 1] = bytes[i];
        samples[o + 2] = bytes[i + 1];
        samples[o + 3] = bytes[i + 2];
      }
    } else {
      std::memcpy(samples.data(), bytes, len);
    }
    cvt.buf = samples.data();
    cvt.len = static_cast<int>(in);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) Fail(std::string("Unlock: ") + SDL_GetError());
    samples.resize(cvt.needed ? static_cast<size_t>(cvt.len_cvt) : in);
    samples.shrink_to_fit();
    return samples;
  } catch (const std::bad_alloc&) {
    Fail("Unlock: out of memory for the converted sound");
  }
}

std::unique_ptr<SoundDevice> OpenSoundDevice(bool silent, std::string& warning) {
  warning.clear();
  if (silent) return std::make_unique<SilentDevice>();
  std::string why;
  if (!LoadMixer(why)) {
    warning = "no audio output (" + why + "): the game runs silently";
    return std::make_unique<SilentDevice>();
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    warning = std::string("no audio output (") + SDL_GetError() + "): the game runs silently";
    return std::make_unique<SilentDevice>();
  }
  if (MixerLib().OpenAudioDevice(kMixerRate, kMixFormat, kMixerChannels, kMixChunkFrames, nullptr, 0) != 0) {
    warning = std::string("no audio output (") + Mix_GetError() + "): the game runs silently";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentDevice>();
  }
  MixerLib().AllocateChannels(kMixVoices);
  MixerLib().SetPostMix(&FinishMix, nullptr);
  return std::make_unique<MixerDevice>();
}

uint64_t MixesDone() { return gMixes.load(std::memory_order_acquire); }
int64_t MixDoneAt(uint64_t n) {
  const int64_t at = gMixStamps[n % kStamps].load(std::memory_order_relaxed);
  return n == 0 || n + kStamps <= MixesDone() ? 0 : at;
}

}  // namespace plat
