// The sound interfaces every backend meets: the sound device with its buffers (lock, unlock, play,
// stop, release) and the MIDI control with its Open / Play / Close commands and its completion
// event; the mixer's format and the limits of what a buffer holds. A backend opens them
// (OpenSoundDevice, OpenMusicControl: platform/backend.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/midi_file.h"

namespace plat {

// The 18-byte wave format block, as a WAV file's format chunk holds it.
struct WaveFormat {
  uint16_t formatTag = 0;  // 1 = PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
  // Not part of the 18 bytes: for the extensible format (tag 0xFFFE) the format code its subformat
  // names (1 PCM, 3 float), read by the loader from the bytes after the block; 0 when unknown.
  uint16_t subFormat = 0;
  // Reads the block from 18 little-endian bytes.
  static WaveFormat FromBytes(const uint8_t* bytes18);
};

// One sound buffer. Owned by its slot (a unique_ptr); destroying it stops and releases it at once.
class SoundBuffer {
 public:
  virtual ~SoundBuffer();
  // Locks `bytes` bytes from `offset`: a first region and a second one (length 0 here, the buffer
  // not being circular). Fails when the range leaves the buffer or it is locked already.
  virtual void Lock(uint32_t offset, uint32_t bytes, uint8_t*& region1, uint32_t& len1, uint8_t*& region2,
                    uint32_t& len2) = 0;
  // Unlocks; the samples are converted once to the mixer's format here.
  virtual void Unlock() = 0;
  // Plays from the start, over and over when `looping`. Fails with an Error on a device failure.
  virtual void Play(bool looping) = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  // The bytes as the last Unlock left them (the file's own format) and that format: for tests
  // and the state dump.
  virtual const std::vector<uint8_t>& Bytes() const = 0;
  virtual const WaveFormat& Format() const = 0;
  static int LiveCount();  // buffers alive now, for leak checks
 protected:
  SoundBuffer();
};

// The sound device: makes buffers. Without an audio output it plays silently.
class SoundDevice {
 public:
  virtual ~SoundDevice();
  // A buffer of `bytes` bytes for `format`. The device plays integer PCM of 8, 16, 24 or 32 bits and
  // 32-bit float, plain (tags 1 and 3) or extensible (tag 0xFFFE with that subformat), mono or
  // stereo, at kMinSoundRate..kMaxSoundRate, at most kMaxSoundSeconds long. Anything else (another
  // format, channel count or sample size, a block align that does not match, an empty buffer) fails
  // here with an Error that says what is wrong.
  virtual std::unique_ptr<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, uint32_t bytes) = 0;
  virtual bool Silent() const = 0;  // true when no audio output is open
  // The master volume of every buffer's sound and of the tune of a control opened on the device
  // afterwards, 0..100 (clamped); 100 when the device opens.
  virtual void SetVolume(int percent);
  int Volume() const { return volume_; }

 protected:
  int volume_ = 100;
};

// The MIDI control. Commands run at once; the completion comes later as a window event
// (events.musicDone) delivered by the message pump, never from the audio thread.
class MusicControl {
 public:
  virtual ~MusicControl();
  std::string fileName;
  // "Open", "Play" or "Close". Play reports completion with notify code 1 when the tune has played
  // to its end; a Close of a playing tune reports code 4 (aborted). Failures are reported through
  // the completion event with code 8 (failure) and otherwise ignored.
  virtual void Command(const std::string& command) = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsPlaying() const = 0;
  // Polled by every message pump: a completion that has happened since the last call.
  virtual bool TakeCompletion(int16_t& notifyCode) = 0;
  // For waits that sleep: the milliseconds until TakeCompletion may next have something (0 when it
  // has now; kNoCompletion when nothing plays). On the clock exact; with the synth an estimate
  // from the frames left, never later than the end.
  virtual uint32_t MsToNextCompletion() = 0;
  static constexpr uint32_t kNoCompletion = UINT32_MAX;
  // The bytes the tune's rendering holds now (its ring and tail, the file's bytes): for tests
  // and measurements; 0 for an output that renders nothing.
  virtual size_t TuneBytes() const { return 0; }
  // The milliseconds of the playing tune that have left the mixer: for tests and measurements; 0
  // for an output that renders nothing.
  virtual uint32_t MsPlayed() const { return 0; }
};

// The mixer's output: 16-bit stereo samples at this rate, whatever the audio output takes.
constexpr int kMixerRate = 44100;
constexpr int kMixerChannels = 2;

// The mix. Every sound effect plays at kEffectVolume of the mixer's 128; the tune's synth renders
// at kTuneGain and its frames are mixed at kTuneLevel times that (exactly 12 dB: about -24 dBFS
// RMS, the effects' loudest moments a few dB above it). The four effect slots playing their
// loudest sounds together over the tune's loudest bar stay below full scale.
constexpr int kEffectVolume = 34;
constexpr double kTuneGain = 0.5 * kEffectVolume / 128;
constexpr double kTuneLevel = 4.0;

// The gain of a volume setting, 0..100, on a decibel curve: 100 is 0 dB, each 10 less is 4 dB
// less (50 is -20 dB, 1 is -39.6 dB), and 0 is silence.
double VolumeGain(int percent);

// The sounds a buffer can hold: rates the mixer converts sensibly, and a length that keeps the
// converted samples (44.1 kHz stereo, 16-bit) at about 50 MB.
constexpr uint32_t kMinSoundRate = 1000;
constexpr uint32_t kMaxSoundRate = 384000;
constexpr uint32_t kMaxSoundSeconds = 300;

constexpr int16_t kNotifySuccessful = 1;
constexpr int16_t kNotifySuperseded = 2;
constexpr int16_t kNotifyAborted = 4;
constexpr int16_t kNotifyFailure = 8;

}  // namespace plat
