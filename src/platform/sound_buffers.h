// What every sound device shares, free of SDL: little-endian reads of a WAV file's fields, and
// the bytes and lock of a buffer, with the silent device's buffer that plays into nothing. The
// desktop's mixer (sound_device.cpp) and the browser's WebAudio (web/web_sound.cpp) build on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/sound.h"

namespace plat {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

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

}  // namespace plat
