// The sound layer's pieces common to every device: the wave format read from its 18 bytes, the
// count of live buffers, and the device's volume.
#include "platform/sound_buffers.h"

#include <algorithm>
#include <atomic>

namespace plat {
namespace {

std::atomic<int> gLiveBuffers{0};

}  // namespace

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

SoundBuffer::SoundBuffer() { ++gLiveBuffers; }
SoundBuffer::~SoundBuffer() { --gLiveBuffers; }
int SoundBuffer::LiveCount() { return gLiveBuffers.load(); }

SoundDevice::~SoundDevice() = default;
void SoundDevice::SetVolume(int percent) { volume_ = std::clamp(percent, 0, 100); }

}  // namespace plat
