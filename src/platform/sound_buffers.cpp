// The sound layer's pieces common to every device: the wave format read from its 18 bytes, the
// count of live buffers, the device's volume, and the interfaces' destructors.
#include "platform/sound_buffers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace plat {
namespace {

// Raised by each SoundBuffer constructor and lowered by its destructor; atomic, so the count holds
// even if buffers come and go on different threads.
std::atomic<int> gLiveBuffers{0};

}  // namespace

// Leaves subFormat at 0, as it lies outside the 18 bytes. For tag 0xFFFE the caller must fill it
// in before CheckWaveFormat, which otherwise refuses the format.
WaveFormat WaveFormat::FromBytes(const uint8_t* b) {
  WaveFormat f;
  f.formatTag = Le16(b);
  f.channels = Le16(b + 2);
  f.samplesPerSec = Le32(b + 4);
  f.avgBytesPerSec = Le32(b + 8);
  f.blockAlign = Le16(b + 12);
  f.bitsPerSample = Le16(b + 14);
  f.extraSize = Le16(b + 16);
  return f;
}

// The order matters: channels and sample size are checked before the frame size is worked out, so
// the division by it further down never meets a zero.
void CheckWaveFormat(const WaveFormat& f, uint32_t bytes) {
  const std::string head = "CreateSoundBuffer: ";
  const uint16_t code = SampleCode(f);
  if (f.formatTag == kTagExtensible && code != kTagPcm && code != kTagFloat)
    Fail(head + "an extensible format whose subformat is not PCM or float");
  if (code != kTagPcm && code != kTagFloat)
    Fail(head + "format tag " + std::to_string(f.formatTag) + " is not PCM or float");
  if (f.channels != 1 && f.channels != 2)
    Fail(head + std::to_string(f.channels) + " channels (only 1 or 2 are played)");
  if (code == kTagPcm && f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 &&
      f.bitsPerSample != 32)
    Fail(head + std::to_string(f.bitsPerSample) + "-bit PCM (only 8, 16, 24 or 32 bits are played)");
  if (code == kTagFloat && f.bitsPerSample != 32)
    Fail(head + std::to_string(f.bitsPerSample) + "-bit float (only 32-bit float is played)");
  if (f.samplesPerSec < kMinSoundRate || f.samplesPerSec > kMaxSoundRate)
    Fail(head + "a sample rate of " + std::to_string(f.samplesPerSec) + " Hz (only " + std::to_string(kMinSoundRate) +
         " to " + std::to_string(kMaxSoundRate) + " Hz are played)");
  // Bytes of one sample across the channels: 16-bit stereo gives 2 * 16 / 8 = 4.
  const uint32_t frame = f.channels * f.bitsPerSample / 8u;
  if (f.blockAlign != frame)
    Fail(head + "block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels) +
         " channels of " + std::to_string(f.bitsPerSample) + " bits (" + std::to_string(frame) + ")");
  if (bytes == 0) Fail(head + "a buffer of 0 bytes");
  const uint64_t frames = bytes / frame;
  // The message rounds up to whole seconds, so 13,230,001 frames at 44100 Hz are reported as 301,
  // not as the permitted 300.
  if (frames > uint64_t{f.samplesPerSec} * kMaxSoundSeconds)
    Fail(head + std::to_string((frames + f.samplesPerSec - 1) / f.samplesPerSec) + " seconds of sound (at most " +
         std::to_string(kMaxSoundSeconds) + " are played)");
}

std::vector<float> PlanarFloats(const WaveFormat& f, const std::vector<uint8_t>& bytes, uint32_t minRate,
                                uint32_t& rate) {
  const uint32_t frame = f.blockAlign, channels = f.channels, width = f.bitsPerSample / 8u;
  const size_t frames = frame == 0 ? 0 : bytes.size() / frame;
  const bool floats = SampleCode(f) == kTagFloat;
  auto sample = [&](size_t i, uint32_t c) -> float {
    const uint8_t* p = bytes.data() + i * frame + c * width;
    switch (width) {
      // 8-bit PCM is unsigned with silence at 128: 0 becomes -1 and 255 about 0.99.
      case 1: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
      case 2: return static_cast<float>(static_cast<int16_t>(Le16(p))) / 32768.0f;
      case 3: {
        // The three bytes fill the top of the word so that their sign bit becomes its own;
        // dividing by 256 then loses nothing, the low byte being 0. FF FF FF gives -256, then -1.
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                            static_cast<uint32_t>(p[2]) << 24);
        return static_cast<float>(v / 256) / 8388608.0f;
      }
      default: {
        const uint32_t bits = Le32(p);
        if (!floats) return static_cast<float>(static_cast<double>(static_cast<int32_t>(bits)) / 2147483648.0);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN is tested first because clamp's comparisons are all false for it and would let it
        // through.
        return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
      }
    }
  };
  // Needs a rate above 0 to end, which CheckWaveFormat ensures. 8000 Hz with a minRate of 44100
  // gives k = 6 and a rate of 48000.
  uint32_t k = 1;
  while (f.samplesPerSec * k < minRate) ++k;
  rate = f.samplesPerSec * k;
  std::vector<float> out(frames * k * channels);
  const size_t n = frames * k;  // samples a channel
  for (uint32_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < frames; ++i) {
      // The last frame has no successor, so its own value is held for its k samples.
      const float a = sample(i, c), b = i + 1 < frames ? sample(i + 1, c) : a;
      for (uint32_t j = 0; j < k; ++j)
        out[c * n + i * k + j] = a + (b - a) * static_cast<float>(j) / static_cast<float>(k);
    }
  return out;
}

SoundBuffer::SoundBuffer() { ++gLiveBuffers; }
SoundBuffer::~SoundBuffer() { --gLiveBuffers; }
int SoundBuffer::LiveCount() { return gLiveBuffers.load(); }

SoundDevice::~SoundDevice() = default;
MusicControl::~MusicControl() = default;
void SoundDevice::SetVolume(int percent) { volume_ = std::clamp(percent, 0, 100); }

double VolumeGain(int percent) {
  percent = std::clamp(percent, 0, 100);
  // 50 gives 10^-1 = 0.1. Zero is set apart because the curve would still give 0.01 there.
  return percent == 0 ? 0.0 : std::pow(10.0, (percent - 100) / 50.0);
}

}  // namespace plat
