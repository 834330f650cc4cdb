// What every sound device shares, free of SDL: little-endian reads of a WAV file's fields, the
// formats every device takes and their samples as floats, the bytes and lock of a buffer, and the
// silent device that plays into nothing. The desktop's mixer (sound_device.cpp) and the browser's
// WebAudio (web/web_sound.cpp) build on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "runtime/errors.h"

namespace plat {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

// The format code of the samples: the tag, or for the extensible format its subformat.
inline uint16_t SampleCode(const WaveFormat& f) { return f.formatTag == kTagExtensible ? f.subFormat : f.formatTag; }

// Raises the failure of CreateSoundBuffer that says what every device refuses in `format` for a
// buffer of `bytes`: what is not 8, 16, 24 or 32-bit PCM or 32-bit float, mono or stereo, at
// kMinSoundRate..kMaxSoundRate, at most kMaxSoundSeconds long, with a block align that matches.
void CheckWaveFormat(const WaveFormat& f, uint32_t bytes);

// The whole frames of `bytes` (in the checked format `f`) as float samples from -1 to 1, channel
// after channel; NaN becomes 0 and floats beyond the range are held to it. When the format's rate
// is below `minRate`, the samples are first made `k` times as many (each step between two frames
// a straight line), for the least whole k that reaches it, and `rate` is the rate they play at.
std::vector<float> PlanarFloats(const WaveFormat& f, const std::vector<uint8_t>& bytes, uint32_t minRate,
                                uint32_t& rate);

// The bytes and the lock of a buffer, common to both devices.
class BufferBytes : public SoundBuffer {
 public:
  BufferBytes(const WaveFormat& f, uint32_t bytes) : format_(f), bytes_(bytes, 0) {}

  void Lock(uint32_t offset, uint32_t bytes, uint8_t*& region1, uint32_t& len1, uint8_t*& region2,
            uint32_t& len2) override {
    if (locked_) Fail("Lock: the buffer is locked already");
    if (offset > bytes_.size() || bytes > bytes_.size() - offset)
      Fail("Lock: " + std::to_string(bytes) + " bytes from " + std::to_string(offset) + " leave the buffer of " +
           std::to_string(bytes_.size()) + " bytes");
    locked_ = true;
    region1 = bytes_.data() + offset;
    len1 = bytes;
    region2 = nullptr;
    len2 = 0;
  }

  void Unlock() override {
    if (!locked_) Fail("Unlock: the buffer is not locked");
    locked_ = false;
    Converted();
  }

  const std::vector<uint8_t>& Bytes() const override { return bytes_; }
  const WaveFormat& Format() const override { return format_; }

 protected:
  // The samples have changed (after Unlock).
  virtual void Converted() {}
  WaveFormat format_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

// A buffer on the silent device: plays into nothing; it counts as playing from Play until Stop
// (the device has no clock to tell when a sound would have ended).
class SilentBuffer final : public BufferBytes {
 public:
  using BufferBytes::BufferBytes;
  void Play(bool) override { playing_ = true; }
  void Stop() override { playing_ = false; }
  bool Playing() const override { return playing_; }

 private:
  bool playing_ = false;
};

// The silent device (no audio output, or none wanted): it takes what every device takes and plays
// into nothing.
class SilentDevice final : public SoundDevice {
 public:
  std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) override {
    CheckWaveFormat(format, bytes);
    return std::make_unique<SilentBuffer>(format, bytes);
  }
  bool Silent() const override { return true; }
};

}  // namespace plat
