// Sound effects and the tune: WAV loading into the eight slots, the device's buffers and refusals,
// the MIDI length reader, and the MIDI control's completions on the virtual clock.
#include "platform/sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/backend.h"
#include "platform/sound_buffers.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kFixtures = std::string(MW_FIXTURES) + "/sound/";

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A RIFF chunk: tag, little-endian size, body.
Bytes Chunk(const std::string& tag, const Bytes& body) {
  Bytes b;
  PutText(b, tag);
  Put32(b, static_cast<uint32_t>(body.size()));
  Append(b, body);
  return b;
}

// The 16-byte PCM format chunk body.
Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  return b;
}

// A WAV file: RIFF header, "fmt " chunk, the `between` chunks, then "data".
Bytes Wav(const Bytes& samples, const Bytes& between = {}, uint16_t channels = 1, uint32_t rate = 11025,
          uint16_t bits = 16) {
  Bytes body;
  PutText(body, "WAVE");
  Append(body, Chunk("fmt ", PcmFormat(channels, rate, bits)));
  Append(body, between);
  Append(body, Chunk("data", samples));
  return Chunk("RIFF", body);
}

const Bytes kSamples = {0x10, 0x00, 0xF0, 0xFF, 0x00, 0x40, 0x00, 0xC0};  // four 16-bit samples

// A folder of its own for files a test writes; removed afterwards.
class TempDir {
 public:
  TempDir() : path_(NewPath()) { fs::create_directories(path_); }
  ~TempDir() { fs::remove_all(path_); }
  static fs::path NewPath() {
    static int n = 0;
    return fs::temp_directory_path() / ("mw_sound_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

// Sets or clears SDL_AUDIODRIVER for the length of a test (CTest sets it to "dummy").
class AudioDriver {
 public:
  explicit AudioDriver(const char* value) {
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old, had_ = true;
    if (value)
      ::setenv("SDL_AUDIODRIVER", value, 1);
    else
      ::unsetenv("SDL_AUDIODRIVER");
  }
  ~AudioDriver() {
    if (had_)
      ::setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    else
      ::unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// A headless game on the silent sound device.
class SoundGame : public ::testing::Test {
 protected:
  AudioDriver silent_{nullptr};
  TestGame t_;
  mw::Game& g = t_.g;
  TempDir dir_;
  int buffersBefore_ = plat::SoundBuffer::LiveCount();

  plat::SoundBuffer* Slot(int i) { return g.SoundBuffers[static_cast<size_t>(i)].get(); }
  void Play(const std::string& path, int16_t slot) { mw::Play_Sound(g, path, 0, -1, slot); }
};

// ---- LoadWAVIntoDSB and Play_Sound ----

TEST_F(SoundGame, CanonicalFileGivesSamplesFrom44AndFormatFrom20) {
  const std::string path = dir_.Write("canon.wav", Wav(kSamples));
  Play(path, 1);
  ASSERT_NE(Slot(1), nullptr);
  EXPECT_EQ(Slot(1)->Bytes(), kSamples);
  const plat::WaveFormat& f = Slot(1)->Format();
  EXPECT_EQ(f.formatTag, 1);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.samplesPerSec, 11025u);
  EXPECT_EQ(f.avgBytesPerSec, 22050u);
  EXPECT_EQ(f.blockAlign, 2);
  EXPECT_EQ(f.bitsPerSample, 16);
  // The 18 bytes at f + 8 run into the next chunk's tag: "da" is the extra-size field.
  EXPECT_EQ(f.extraSize, 'd' | ('a' << 8));
  EXPECT_TRUE(Slot(1)->Playing());
  EXPECT_EQ(g.SoundFiles[1], path);
  EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(SoundGame, ChunksBetweenFormatAndDataAreStepped) {
  Bytes list;
  PutText(list, "INFO");
  Append(list, Chunk("ICMT", {'a', 'b', 'c', 0}));
  Bytes between = Chunk("LIST", list);
  Append(between, Chunk("fact", {4, 0, 0, 0}));
  Play(dir_.Write("list.wav", Wav(kSamples, between)), 2);
  ASSERT_NE(Slot(2), nullptr);
  EXPECT_EQ(Slot(2)->Bytes(), kSamples);
  EXPECT_TRUE(t_.Boxes().empty());
}

struct SoxFile {
  const char* name;
  uint16_t tag, channels, bits;
  uint32_t rate, dataBytes;
};

// What common editors write: integer PCM of every size, float, and the extensible format.
TEST_F(SoundGame, FilesWrittenBySoxLoad) {
  constexpr SoxFile kFiles[] = {
      {"pcm8_mono.wav", 1, 1, 8, 8000, 160},
      {"pcm16_mono.wav", 1, 1, 16, 11025, 440},
      {"pcm16_stereo.wav", 1, 2, 16, 22050, 880},
      {"pcm16_list.wav", 1, 1, 16, 11025, 220},  // a LIST chunk before "data"
      {"float32.wav", 3, 1, 32, 11025, 440},
      {"float32_stereo.wav", 3, 2, 32, 96000, 7680},
      {"pcm24_mono.wav", 0xFFFE, 1, 24, 11025, 330},  // sox writes 24 and 32 bits as extensible
      {"pcm24_stereo.wav", 0xFFFE, 2, 24, 48000, 2880},
      {"pcm32_mono.wav", 0xFFFE, 1, 32, 44100, 1764},
  };
  for (const SoxFile& s : kFiles) {
    SCOPED_TRACE(s.name);
    const Bytes file = plat::ReadAllBytes(kFixtures + s.name);
    Play(kFixtures + s.name, 3);
    ASSERT_NE(Slot(3), nullptr);
    EXPECT_EQ(Slot(3)->Format().formatTag, s.tag);
    EXPECT_EQ(Slot(3)->Format().channels, s.channels);
    EXPECT_EQ(Slot(3)->Format().bitsPerSample, s.bits);
    EXPECT_EQ(Slot(3)->Format().samplesPerSec, s.rate);
    if (s.tag == 0xFFFE) {
      EXPECT_EQ(Slot(3)->Format().subFormat, 1);
    }
    // In these files the data chunk comes last: the buffer holds the file's tail.
    EXPECT_EQ(Slot(3)->Bytes(), Bytes(file.end() - s.dataBytes, file.end()));
  }
  EXPECT_TRUE(t_.Boxes().empty());
}

// The extensible format's body: the 16-byte block, 22 bytes of extension with the subformat GUID.
Bytes ExtensibleFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subFormat, uint8_t guidTail0 = 0x00) {
  Bytes b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Put16(b, 0xFFFE);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  Put16(b, 22);
  Put16(b, bits);                   // valid bits
  Put32(b, channels == 2 ? 3 : 4);  // front left and right, or front centre
  Put16(b, subFormat);
  Append(b, {0x00, 0x00, guidTail0, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return b;
}

Bytes WavWithFormat(const Bytes& formatBody, const Bytes& samples) {
  Bytes body;
  PutText(body, "WAVE");
  Append(body, Chunk("fmt ", formatBody));
  Append(body, Chunk("data", samples));
  return Chunk("RIFF", body);
}

TEST_F(SoundGame, ExtensibleFloatLoadsAndUnknownSubformatsShowTheBox) {
  const Bytes eight(8, 0);
  Play(dir_.Write("xf.wav", WavWithFormat(ExtensibleFormat(2, 44100, 32, 3), eight)), 1);
  ASSERT_NE(Slot(1), nullptr);
  EXPECT_EQ(Slot(1)->Format().subFormat, 3);
  EXPECT_TRUE(t_.Boxes().empty());
  // An ADPCM subformat, and a GUID whose tail is not the one of the standard formats.
  Play(dir_.Write("xa.wav", WavWithFormat(ExtensibleFormat(1, 11025, 16, 2), eight)), 1);
  Play(dir_.Write("xg.wav", WavWithFormat(ExtensibleFormat(1, 11025, 16, 1, 0x01), eight)), 1);
  ASSERT_EQ(t_.Boxes().size(), 2u);
  for (const auto& box : t_.Boxes()) {
    EXPECT_EQ(box.title, "LoadWAVIntoDSB ERROR");
    EXPECT_EQ(box.text, "CreateSoundBuffer: an extensible format whose subformat is not PCM or float");
  }
  EXPECT_EQ(Slot(1), nullptr);
}

struct Refusal {
  const char* name;
  const char* description;
};

TEST_F(SoundGame, FormatsTheDeviceRefusesShowTheBox) {
  constexpr Refusal kFiles[] = {
      {"adpcm.wav", "CreateSoundBuffer: format tag 17 is not PCM or float"},
      {"six_channels.wav", "CreateSoundBuffer: 6 channels (only 1 or 2 are played)"},  // extensible
  };
  for (const Refusal& r : kFiles) Play(kFixtures + r.name, 4);
  ASSERT_EQ(t_.Boxes().size(), std::size(kFiles));
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    EXPECT_EQ(t_.Boxes()[i].title, "LoadWAVIntoDSB ERROR");
    EXPECT_EQ(t_.Boxes()[i].text, kFiles[i].description);
  }
  EXPECT_EQ(Slot(4), nullptr);
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_);
}

TEST_F(SoundGame, MissingFileShowsOneBoxEachTrigger) {
  const std::string path = dir_.Path() + "/Sounds/OOH1.wav";
  Play(path, 4);
  Play(path, 4);
  ASSERT_EQ(t_.Boxes().size(), 2u);
  for (const auto& box : t_.Boxes()) {
    EXPECT_EQ(box.title, "LoadWAVIntoDSB ERROR");
    EXPECT_EQ(box.text, "File not found");
  }
  EXPECT_EQ(Slot(4), nullptr);
}

struct BrokenFile {
  const char* what;
  Bytes bytes;
  const char* description;
};

// Bytes with a RIFF header and "fmt " chunk cut off after `keep` bytes of the format body.
Bytes CutFormat(size_t keep) {
  Bytes b;
  PutText(b, "RIFF");
  Put32(b, 100);
  PutText(b, "WAVEfmt ");
  Put32(b, 16);
  Bytes f = PcmFormat(1, 11025, 16);
  b.insert(b.end(), f.begin(), f.begin() + static_cast<long>(keep));
  return b;
}

TEST_F(SoundGame, BrokenFilesShowTheBoxAndLeaveTheSlotEmpty) {
  Bytes shortData = Wav({});
  shortData.resize(shortData.size() - 4);  // "data" with no size after it
  Bytes overlong = Wav(kSamples);
  overlong[40] = 100;  // declares 100 sample bytes, holds 8
  Bytes dataFirst;     // a data chunk before the format chunk: the scan for it starts at "fmt"
  PutText(dataFirst, "WAVE");
  Append(dataFirst, Chunk("data", kSamples));
  Append(dataFirst, Chunk("fmt ", PcmFormat(1, 11025, 16)));
  Append(dataFirst, Chunk("LIST", {'I', 'N', 'F', 'O'}));
  Bytes noData = CutFormat(16);
  Append(noData, Chunk("LIST", {'I', 'N', 'F', 'O'}));
  Bytes upper = Wav(kSamples);
  std::memcpy(upper.data() + 12, "FMT ", 4);  // the match is exact

  const BrokenFile kFiles[] = {
      {"empty", {}, "no fmt chunk in the file"},
      {"upper-case FMT", upper, "no fmt chunk in the file"},
      {"10 format bytes", CutFormat(10), "the format chunk is cut off"},
      {"16 format bytes and the end", CutFormat(16), "the format chunk is cut off"},
      {"no data chunk", noData, "no data chunk in the file"},
      {"data only before fmt", Chunk("RIFF", dataFirst), "no data chunk in the file"},
      {"data size cut off", shortData, "the data chunk is cut off"},
      {"fewer samples than declared", overlong, "the data chunk declares 100 bytes, the file holds 8"},
  };
  for (const BrokenFile& f : kFiles) {
    SCOPED_TRACE(f.what);
    const size_t boxes = t_.Boxes().size();
    Play(dir_.Write("broken.wav", f.bytes), 1);
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().title, "LoadWAVIntoDSB ERROR");
    EXPECT_EQ(t_.Boxes().back().text, f.description);
    EXPECT_EQ(Slot(1), nullptr);
  }
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_);
}

TEST_F(SoundGame, EveryCutOfAFileIsRefusedWithoutReadingPastIt) {
  const Bytes full = Wav(kSamples);
  for (size_t n = 0; n < full.size(); ++n) {
    Play(dir_.Write("cut.wav", Bytes(full.begin(), full.begin() + static_cast<long>(n))), 5);
    ASSERT_EQ(t_.Boxes().size(), n + 1) << n << " bytes";
    EXPECT_EQ(Slot(5), nullptr);
  }
  Play(dir_.Write("cut.wav", full), 5);
  EXPECT_EQ(t_.Boxes().size(), full.size());
  EXPECT_NE(Slot(5), nullptr);
}

TEST_F(SoundGame, ASlotPlaysOneSoundAndSlotsOverlap) {
  const Bytes other = {1, 2, 3, 4};
  const std::string hurt = dir_.Write("OOH1.wav", Wav(kSamples));
  const std::string ding = dir_.Write("Ding2.wav", Wav(other));
  Play(hurt, 4);
  Play(hurt, 2);
  Play(ding, 4);  // the pickup cuts off the hurt sound in slot 4
  ASSERT_NE(Slot(4), nullptr);
  EXPECT_EQ(Slot(4)->Bytes(), other);
  EXPECT_EQ(g.SoundFiles[4], ding);
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_ + 2);  // the first buffer is gone
  EXPECT_TRUE(Slot(2)->Playing());
  Play(hurt, 2);  // a second hit in slot 2 replaces the first
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_ + 2);
  EXPECT_TRUE(Slot(2)->Playing());
  EXPECT_TRUE(Slot(4)->Playing());
}

TEST_F(SoundGame, SlotOutsideZeroToSevenRaisesNine) {
  const std::string path = dir_.Write("a.wav", Wav(kSamples));
  for (int16_t slot : {int16_t{-1}, int16_t{8}}) {
    try {
      Play(path, slot);
      ADD_FAILURE() << "slot " << slot << " was taken";
    } catch (const plat::Error& e) {
      EXPECT_EQ(e.number, 9);
    }
  }
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_);
  EXPECT_TRUE(t_.Boxes().empty());
  // Called on its own, the loader reports the subscript through its box.
  mw::LoadWAVIntoDSB(g, g.plat.Sound(), path, 8);
  ASSERT_EQ(t_.Boxes().size(), 1u);
  EXPECT_EQ(t_.Boxes()[0].text, "Subscript out of range");
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_);
}

// Every effect the game plays is played once, not looped: on the mixer (the silent device ignores
// the loop flag) each one, played from the game's own files, has ended well after its length. The
// effects that share slot 4 are played one round each.
TEST(GameEffects, EachPlaysOnceOnTheMixer) {
  AudioDriver dummy("dummy");
  TestGame t;
  ASSERT_FALSE(t.plat.Sound().Silent());
  const std::vector<std::vector<mw::Effect>> rounds = {
      {mw::Effect::Swing, mw::Effect::Strike, mw::Effect::Whirr, mw::Effect::Ouch},
      {mw::Effect::Ding},
      {mw::Effect::Button}};
  for (const auto& round : rounds) {
    for (mw::Effect e : round) mw::PlayEffect(t.g, e);
    for (mw::Effect e : round) {
      const plat::SoundBuffer* b = t.g.SoundBuffers[static_cast<size_t>(mw::EffectOf(e).slot)].get();
      ASSERT_NE(b, nullptr) << mw::EffectOf(e).file;
      EXPECT_TRUE(b->Playing()) << mw::EffectOf(e).file;
    }
    // The longest effect lasts 0.52 s; a sound still playing 3 s on loops.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto playing = [&] {
      for (mw::Effect e : round)
        if (t.g.SoundBuffers[static_cast<size_t>(mw::EffectOf(e).slot)]->Playing()) return true;
      return false;
    };
    while (playing() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (mw::Effect e : round)
      EXPECT_FALSE(t.g.SoundBuffers[static_cast<size_t>(mw::EffectOf(e).slot)]->Playing())
          << mw::EffectOf(e).file << " is still playing after 3 s";
  }
  EXPECT_TRUE(t.Boxes().empty());
}

TEST_F(SoundGame, PlayOffEmptiesTheSlotAndLoadsNothing) {
  Play(dir_.Write("a.wav", Wav(kSamples)), 3);
  ASSERT_NE(Slot(3), nullptr);
  mw::Play_Sound(g, dir_.Path() + "/absent.wav", 0, 0, 3);
  EXPECT_EQ(Slot(3), nullptr);
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), buffersBefore_);
  EXPECT_TRUE(t_.Boxes().empty());  // the absent file was never read
}

// ---- The device ----

struct FormatCase {
  plat::WaveFormat format;
  uint32_t bytes;
  const char* description;  // empty when the device takes it
};

plat::WaveFormat Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align) {
  plat::WaveFormat f;
  f.formatTag = tag;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.avgBytesPerSec = rate * align;
  f.blockAlign = align;
  f.bitsPerSample = bits;
  return f;
}

plat::WaveFormat Extensible(uint16_t sub, uint16_t channels, uint32_t rate, uint16_t bits) {
  plat::WaveFormat f = Format(0xFFFE, channels, rate, bits, static_cast<uint16_t>(channels * bits / 8));
  f.subFormat = sub;
  return f;
}

const FormatCase kFormats[] = {
    {Format(1, 1, 8000, 8, 1), 10, ""},
    {Format(1, 2, 44100, 16, 4), 400, ""},
    {Format(1, 1, 8000, 24, 3), 30, ""},
    {Format(1, 2, 96000, 32, 8), 80, ""},
    {Format(3, 2, 48000, 32, 8), 80, ""},
    {Extensible(1, 2, 48000, 24), 60, ""},
    {Extensible(3, 1, 22050, 32), 40, ""},
    {Format(1, 1, 1000, 16, 2), 600000, ""},  // 300 s at the lowest rate
    {Format(1, 2, 384000, 16, 4), 1536, ""},  // the highest rate
    {Format(2, 1, 11025, 4, 256), 100, "CreateSoundBuffer: format tag 2 is not PCM or float"},
    {Extensible(2, 1, 11025, 16), 100, "CreateSoundBuffer: an extensible format whose subformat is not PCM or float"},
    {Format(1, 6, 8000, 16, 12), 120, "CreateSoundBuffer: 6 channels (only 1 or 2 are played)"},
    {Format(1, 0, 8000, 16, 0), 120, "CreateSoundBuffer: 0 channels (only 1 or 2 are played)"},
    {Format(1, 1, 8000, 12, 2), 30, "CreateSoundBuffer: 12-bit PCM (only 8, 16, 24 or 32 bits are played)"},
    {Format(3, 1, 8000, 64, 8), 80, "CreateSoundBuffer: 64-bit float (only 32-bit float is played)"},
    {Format(1, 1, 0, 16, 2), 20, "CreateSoundBuffer: a sample rate of 0 Hz (only 1000 to 384000 Hz are played)"},
    {Format(1, 1, 1, 8, 1), 5000, "CreateSoundBuffer: a sample rate of 1 Hz (only 1000 to 384000 Hz are played)"},
    {Format(1, 1, 999, 8, 1), 10, "CreateSoundBuffer: a sample rate of 999 Hz (only 1000 to 384000 Hz are played)"},
    {Format(1, 1, 384001, 8, 1), 10,
     "CreateSoundBuffer: a sample rate of 384001 Hz (only 1000 to 384000 Hz are played)"},
    {Format(1, 2, 8000, 16, 2), 20, "CreateSoundBuffer: block align 2 does not match 2 channels of 16 bits (4)"},
    {Format(1, 1, 8000, 16, 4), 40, "CreateSoundBuffer: block align 4 does not match 1 channels of 16 bits (2)"},
    {Format(1, 1, 8000, 16, 2), 0, "CreateSoundBuffer: a buffer of 0 bytes"},
    {Format(1, 1, 1000, 16, 2), 600002, "CreateSoundBuffer: 301 seconds of sound (at most 300 are played)"},
    {Format(1, 1, 1000, 16, 2), 1u << 20, "CreateSoundBuffer: 525 seconds of sound (at most 300 are played)"},
};

// Runs `check` on the silent device and, when SDL's dummy driver opens, on the mixer.
void OnEachDevice(const std::function<void(plat::SoundDevice&)>& check) {
  {
    std::string warning;
    auto silent = plat::OpenSoundDevice(true, warning);
    ASSERT_TRUE(silent->Silent());
    EXPECT_EQ(warning, "");
    SCOPED_TRACE("silent device");
    check(*silent);
  }
  AudioDriver dummy("dummy");
  std::string warning;
  auto mixer = plat::OpenSoundDevice(false, warning);
  if (mixer->Silent()) {
    ADD_FAILURE() << "the dummy audio driver did not open: " << warning;
    return;
  }
  SCOPED_TRACE("mixer device");
  check(*mixer);
}

TEST(SoundDevice, CreateSoundBufferTakesWhatItCanPlayAndSaysWhatIsWrong) {
  OnEachDevice([](plat::SoundDevice& device) {
    for (const FormatCase& c : kFormats) {
      SCOPED_TRACE(c.description);
      std::string got;
      try {
        auto b = device.CreateSoundBuffer(c.format, c.bytes);
        EXPECT_EQ(b->Bytes().size(), c.bytes);
      } catch (const plat::Error& e) {
        got = e.description;
      }
      EXPECT_EQ(got, c.description);
    }
  });
}

// The same waveform in every sample format the device takes converts to the same 16-bit stereo
// samples (within one step: SDL takes 32-bit samples through float); a low rate's conversion has exactly the length its
// rate gives.
TEST(SoundDevice, EverySampleFormatConvertsToTheSameSamples) {
  const std::vector<int16_t> wave = {0, 32767, -32768, 1000, -1000, 256, -256, 12345};
  std::vector<uint8_t> want;
  for (int16_t v : wave)
    for (int c = 0; c < 2; ++c) want.push_back(static_cast<uint8_t>(v)), want.push_back(static_cast<uint8_t>(v >> 8));
  struct Case {
    const char* what;
    plat::WaveFormat format;
    std::function<void(Bytes&, int16_t)> put;
    int tolerance;
  };
  const Case kCases[] = {
      {"16-bit", Format(1, 2, 44100, 16, 4), [](Bytes& b, int16_t v) { Put16(b, static_cast<uint16_t>(v)); }, 0},
      {"24-bit", Format(1, 2, 44100, 24, 6),
       [](Bytes& b, int16_t v) { b.push_back(0x7F), Put16(b, static_cast<uint16_t>(v)); }, 1},
      {"32-bit", Format(1, 2, 44100, 32, 8),
       [](Bytes& b, int16_t v) { Put16(b, 0x7FFF), Put16(b, static_cast<uint16_t>(v)); }, 1},
      {"extensible 24-bit", Extensible(1, 2, 44100, 24),
       [](Bytes& b, int16_t v) { b.push_back(0), Put16(b, static_cast<uint16_t>(v)); }, 1},
      {"float", Format(3, 2, 44100, 32, 8),
       [](Bytes& b, int16_t v) {
         const float x = static_cast<float>(v) / 32768.0f;
         uint32_t u = 0;
         std::memcpy(&u, &x, 4);
         Put32(b, u);
       },
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes in;
    for (int16_t v : wave)
      for (int ch = 0; ch < 2; ++ch) c.put(in, v);
    const Bytes got = plat::ConvertForMixer(c.format, in.data(), in.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i += 2) {
      const int g = static_cast<int16_t>(got[i] | (got[i + 1] << 8)),
                w = static_cast<int16_t>(want[i] | (want[i + 1] << 8));
      EXPECT_NEAR(g, w, c.tolerance) << "sample " << i / 2;
    }
  }
  // One second at 1000 Hz, mono 8-bit: one second of the mixer's frames, 4 bytes each.
  const Bytes second(1000, 0x80);
  EXPECT_EQ(plat::ConvertForMixer(Format(1, 1, 1000, 8, 1), second.data(), second.size()).size(), 44100u * 4);
  // A part of a frame at the end is left out.
  const Bytes partial(6 * 4 + 5, 0);
  EXPECT_EQ(plat::ConvertForMixer(Format(1, 2, 44100, 24, 6), partial.data(), partial.size()).size(), 4u * 4);
}

// The browser's WebAudio takes float samples channel after channel: every sample format the
// desktop plays gives the same floats, out-of-range floats are held to -1..1 (NaN to 0), and a rate
// below WebAudio's least is made a whole number of times as many samples, a line between frames.
TEST(SoundDevice, PlanarFloatsTakeEverySampleFormatTheDesktopPlays) {
  struct Case {
    const char* what;
    plat::WaveFormat format;
    Bytes bytes;              // two stereo frames
    std::vector<float> want;  // left, left, right, right
  };
  auto floatBytes = [](std::initializer_list<float> values) {
    Bytes b;
    for (float x : values) {
      uint32_t u = 0;
      std::memcpy(&u, &x, 4);
      Put32(b, u);
    }
    return b;
  };
  const Case kCases[] = {
      {"8-bit", Format(1, 2, 8000, 8, 2), {0x80, 0xC0, 0x00, 0xFF}, {0.0f, -1.0f, 0.5f, 127 / 128.0f}},
      {"16-bit",
       Format(1, 2, 8000, 16, 4),
       {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00},
       {0.5f, 32767 / 32768.0f, -1.0f, 0.0f}},
      {"24-bit",
       Format(1, 2, 8000, 24, 6),
       {0x00, 0x00, 0xC0, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
       {-0.5f, 8388607 / 8388608.0f, 1 / 8388608.0f, -1.0f}},
      {"32-bit",
       Format(1, 2, 8000, 32, 8),
       {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0},
       {0.5f, 0.0f, -1.0f, -0.5f}},
      {"float", Format(3, 2, 8000, 32, 8), floatBytes({0.25f, 2.0f, -7.0f, std::nanf("")}), {0.25f, -1.0f, 1.0f, 0.0f}},
      {"extensible float",
       Extensible(3, 2, 8000, 32),
       floatBytes({0.25f, -0.75f, 0.5f, 0.125f}),
       {0.25f, 0.5f, -0.75f, 0.125f}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    uint32_t rate = 0;
    EXPECT_EQ(plat::PlanarFloats(c.format, c.bytes, 3000, rate), c.want);
    EXPECT_EQ(rate, 8000u);
  }
  // 1000 Hz mono, two frames and a part of one: three times as many, a line from each frame to the next.
  uint32_t rate = 0;
  const std::vector<float> low =
      plat::PlanarFloats(Format(1, 1, 1000, 16, 2), {0x00, 0x00, 0x00, 0x30, 0x11}, 3000, rate);
  EXPECT_EQ(rate, 3000u);
  EXPECT_EQ(low, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.375f, 0.375f}));
}

// The volume's curve: decibels linear in the setting, 4 dB for each 10, silence at 0.
TEST(SoundDevice, VolumeGainIsADecibelCurve) {
  const struct {
    int percent;
    double db;
  } cases[] = {{100, 0}, {90, -4}, {50, -20}, {10, -36}, {1, -39.6}, {150, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_NEAR(20 * std::log10(plat::VolumeGain(c.percent)), c.db, 1e-9);
  }
  EXPECT_EQ(plat::VolumeGain(0), 0.0);
  EXPECT_EQ(plat::VolumeGain(-5), 0.0);
}

TEST(SoundDevice, LockGivesOneRegionInsideTheBuffer) {
  OnEachDevice([](plat::SoundDevice& device) {
    auto b = device.CreateSoundBuffer(Format(1, 1, 8000, 16, 2), 8);
    uint8_t *r1 = nullptr, *r2 = nullptr;
    uint32_t l1 = 0, l2 = 99;
    EXPECT_THROW(b->Lock(4, 6, r1, l1, r2, l2), plat::Error);
    EXPECT_THROW(b->Unlock(), plat::Error);  // not locked
    b->Lock(2, 6, r1, l1, r2, l2);
    EXPECT_EQ(l1, 6u);
    EXPECT_EQ(l2, 0u);
    EXPECT_THROW(b->Lock(0, 8, r1, l1, r2, l2), plat::Error);  // locked already
    for (uint32_t i = 0; i < l1; ++i) r1[i] = static_cast<uint8_t>(i + 1);
    b->Unlock();
    EXPECT_EQ(b->Bytes(), (Bytes{0, 0, 1, 2, 3, 4, 5, 6}));
  });
}

TEST(SoundDevice, PlayStopAndReleaseCountBuffers) {
  OnEachDevice([](plat::SoundDevice& device) {
    const int before = plat::SoundBuffer::LiveCount();
    auto b = device.CreateSoundBuffer(Format(1, 1, 8000, 8, 1), 8000);  // one second
    EXPECT_EQ(plat::SoundBuffer::LiveCount(), before + 1);
    EXPECT_FALSE(b->Playing());
    b->Play(false);
    EXPECT_TRUE(b->Playing());
    b->Play(false);  // restarts
    EXPECT_TRUE(b->Playing());
    b->Stop();
    EXPECT_FALSE(b->Playing());
    b->Play(true);
    b.reset();  // released while playing
    EXPECT_EQ(plat::SoundBuffer::LiveCount(), before);
  });
}

// On the mixer (dummy driver, real time): a sound ends by itself unless it loops, and a buffer
// whose channel another buffer has taken since is not playing.
TEST(MixerDevice, SoundsEndUnlessLoopingAndChannelsAreTracked) {
  AudioDriver dummy("dummy");
  std::string warning;
  auto device = plat::OpenSoundDevice(false, warning);
  ASSERT_FALSE(device->Silent()) << warning;
  const plat::WaveFormat f = Format(1, 1, 8000, 8, 1);
  auto once = device->CreateSoundBuffer(f, 160);  // 20 ms
  auto loop = device->CreateSoundBuffer(f, 160);
  once->Play(false);
  loop->Play(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(once->Playing());
  EXPECT_TRUE(loop->Playing());
  auto later = device->CreateSoundBuffer(f, 8000);
  later->Play(false);  // takes the first free channel: the one `once` had
  EXPECT_TRUE(later->Playing());
  EXPECT_FALSE(once->Playing());
  loop->Stop();
  EXPECT_FALSE(loop->Playing());
}

// ---- The MIDI length reader ----

Bytes VarLen(uint32_t v) {
  Bytes out{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

Bytes Be(uint32_t v, int n) {
  Bytes b;
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

Bytes MidiChunk(const std::string& tag, const Bytes& body) {
  Bytes b;
  PutText(b, tag);
  Append(b, Be(static_cast<uint32_t>(body.size()), 4));
  Append(b, body);
  return b;
}

// A Standard MIDI File of format 1 with `tracks` (bodies) and `division`.
Bytes Smf(const std::vector<Bytes>& tracks, uint16_t division, int headerTracks = -1) {
  Bytes head = Be(1, 2);
  Append(head, Be(headerTracks < 0 ? static_cast<uint32_t>(tracks.size()) : headerTracks, 2));
  Append(head, Be(division, 2));
  Bytes file = MidiChunk("MThd", head);
  for (const Bytes& t : tracks) Append(file, MidiChunk("MTrk", t));
  return file;
}

// Events: delta time then the event's bytes.
Bytes Ev(uint32_t delta, const Bytes& event) {
  Bytes b = VarLen(delta);
  Append(b, event);
  return b;
}

Bytes Track(const std::vector<Bytes>& events) {
  Bytes b;
  for (const Bytes& e : events) Append(b, e);
  return b;
}

const Bytes kEot = {0xFF, 0x2F, 0x00};

// A tune of 1000 ms at 120 bpm, then 104 ticks at 240 bpm: 1270.8 ms in all, the last event in
// the second track. Uses a tempo change in the first track, a program change, running status,
// a sysex event, a two-byte delta time and an unknown chunk between the tracks.
Bytes TestTune() {
  const Bytes tempo =
      Track({Ev(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}), Ev(192, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}), Ev(96, kEot)});
  const Bytes notes = Track({Ev(0, {0xC0, 5}), Ev(0, {0x90, 60, 100}), Ev(96, {60, 0}),
                             Ev(0, {0xF0, 3, 0x43, 0x12, 0xF7}), Ev(200, {0x80, 60, 64}), Ev(0, kEot)});
  Bytes file = Smf({tempo}, 96, 2);
  Append(file, MidiChunk("XFIH", {1, 2, 3, 4}));
  Append(file, MidiChunk("MTrk", notes));
  return file;
}

TEST(MidiLength, TempoChangesRunningStatusAndSysex) {
  const plat::Result<uint32_t> ms = plat::MidiLengthMs(TestTune());
  ASSERT_TRUE(ms) << ms.Why();
  EXPECT_EQ(*ms, 1271u);
}

TEST(MidiLength, TheEndOfTracksDeltaTimeCounts) {
  // 96 ticks of note, then 96 more before the end of the track: one second at 120 bpm.
  const Bytes file = Smf({Track({Ev(0, {0x90, 60, 100}), Ev(96, {0x80, 60, 0}), Ev(96, kEot)})}, 96);
  const plat::Result<uint32_t> ms = plat::MidiLengthMs(file);
  ASSERT_TRUE(ms) << ms.Why();
  EXPECT_EQ(*ms, 1000u);
}

// SMPTE time: the division's high byte is minus the frames a second (29 is drop-frame, 29.97
// frames), its low byte the ticks a frame; the length is rounded up to the millisecond.
TEST(MidiLength, SmpteDivision) {
  struct Case {
    uint16_t division;
    uint32_t ms;  // of 1500 ticks
  };
  constexpr Case kCases[] = {
      {0xE728, 1500},  // 25 frames of 40 ticks: a millisecond a tick
      {0xE828, 1563},  // 24 frames: 1562.5 ms
      {0xE328, 1252},  // 29.97 frames: 1251.25 ms
      {0xE228, 1250},  // 30 frames
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.division);
    const Bytes file = Smf({Track({Ev(0, {0x90, 60, 100}), Ev(1500, {0x80, 60, 0}), Ev(0, kEot)})}, c.division);
    const plat::Result<uint32_t> ms = plat::MidiLengthMs(file);
    ASSERT_TRUE(ms) << ms.Why();
    EXPECT_EQ(*ms, c.ms);
  }
}

TEST(MidiLength, EveryCutOfATuneIsRefused) {
  const Bytes tune = TestTune();
  for (size_t n = 0; n < tune.size(); ++n) {
    const plat::Result<uint32_t> ms = plat::MidiLengthMs(Bytes(tune.begin(), tune.begin() + static_cast<long>(n)));
    EXPECT_FALSE(ms) << n << " bytes";
    EXPECT_FALSE(ms.Why().empty()) << n << " bytes";
  }
}

struct BadMidi {
  const char* what;
  Bytes bytes;
  const char* error;
};

TEST(MidiLength, RefusesWhatItCannotRead) {
  Bytes overlong = Smf({Track({Ev(0, kEot)})}, 96);
  overlong[overlong.size() - 5] = 0x40;  // the track's length now runs past the file
  Bytes riff = Wav(kSamples);
  const BadMidi kFiles[] = {
      {"empty", {}, "not a Standard MIDI File (no MThd header)"},
      {"a WAV file", riff, "not a Standard MIDI File (no MThd header)"},
      {"no tracks", Smf({}, 96), "the file has no tracks"},
      {"division 0", Smf({Track({Ev(0, kEot)})}, 0), "a time division of 0"},
      {"a track missing", Smf({Track({Ev(0, kEot)})}, 96, 2), "the header names 2 tracks, the file holds 1"},
      {"track past the end", overlong, "a chunk runs past the end of the file"},
      {"running status with none", Smf({Track({Ev(0, {60, 100})})}, 96),
       "track 0: a data byte with no status before it"},
      {"note cut off", Smf({Track({Ev(0, {0x90, 60})})}, 96), "track 0: an event is cut off"},
      {"five-byte delta", Smf({Track({{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0}})}, 96),
       "track 0: a delta time runs past the track"},
      {"meta past the track", Smf({Track({Ev(0, {0xFF, 0x51, 0x10, 7})})}, 96),
       "track 0: a meta event runs past the track"},
      {"sysex past the track", Smf({Track({Ev(0, {0xF0, 0x20, 1})})}, 96),
       "track 0: a sysex event runs past the track"},
  };
  for (const BadMidi& f : kFiles) {
    SCOPED_TRACE(f.what);
    const plat::Result<uint32_t> ms = plat::MidiLengthMs(f.bytes);
    EXPECT_FALSE(ms);
    EXPECT_EQ(ms.Why(), f.error);
  }
}

// ---- The MIDI control without audio output: the tune's length on the clock ----

class ClockMusic : public ::testing::Test {
 protected:
  TempDir dir_;
  uint32_t now_ = 5000;
  std::string warning_;
  std::unique_ptr<plat::SoundDevice> device_ = plat::OpenSoundDevice(true, warning_);
  std::unique_ptr<plat::MusicControl> music_ = plat::OpenMusicControl(*device_, [this] { return now_; });

  // All completions waiting now.
  std::vector<int16_t> Take() {
    std::vector<int16_t> codes;
    int16_t c = 0;
    while (music_->TakeCompletion(c)) codes.push_back(c);
    return codes;
  }
  void OpenAndPlay(const Bytes& tune) {
    music_->fileName = dir_.Write("tune.mid", tune);
    music_->Command("Open");
    music_->Command("Play");
  }
};

TEST_F(ClockMusic, CompletesOnceWhenTheLengthHasPassed) {
  OpenAndPlay(TestTune());
  EXPECT_TRUE(music_->IsPlaying());
  now_ += 1270;
  EXPECT_EQ(Take(), std::vector<int16_t>{});
  now_ += 1;
  EXPECT_FALSE(music_->IsPlaying());
  EXPECT_EQ(Take(), std::vector<int16_t>{1});
  now_ += 5000;
  EXPECT_EQ(Take(), std::vector<int16_t>{});
  music_->Command("Close");  // after the end: nothing more
  EXPECT_EQ(Take(), std::vector<int16_t>{});
  EXPECT_FALSE(music_->IsOpen());
}

// What a sleeping wait asks: the time to the end of the play, 0 while a completion waits, none
// when nothing plays.
TEST_F(ClockMusic, TellsWhenItNextNeedsAttention) {
  EXPECT_EQ(music_->MsToNextCompletion(), plat::MusicControl::kNoCompletion);
  OpenAndPlay(TestTune());  // 1271 ms
  EXPECT_EQ(music_->MsToNextCompletion(), 1271u);
  now_ += 1000;
  EXPECT_EQ(music_->MsToNextCompletion(), 271u);
  now_ += 271;
  EXPECT_EQ(music_->MsToNextCompletion(), 0u);
  EXPECT_EQ(Take(), std::vector<int16_t>{1});
  EXPECT_EQ(music_->MsToNextCompletion(), plat::MusicControl::kNoCompletion);
}

TEST_F(ClockMusic, CloseWhilePlayingAborts) {
  OpenAndPlay(TestTune());
  now_ += 600;
  music_->Command("Close");
  EXPECT_EQ(Take(), std::vector<int16_t>{4});
  now_ += 5000;
  EXPECT_EQ(Take(), std::vector<int16_t>{});
}

TEST_F(ClockMusic, FilesItCannotPlayFailOnce) {
  const std::string missing = dir_.Path() + "/IncunE.mid";
  const std::string garbage = dir_.Write("garbage.mid", Wav(kSamples));
  for (const std::string& name : {missing, garbage}) {
    SCOPED_TRACE(name);
    music_->fileName = name;
    music_->Command("Open");
    music_->Command("Play");
    EXPECT_FALSE(music_->IsOpen());
    EXPECT_EQ(Take(), std::vector<int16_t>{8});
    music_->Command("Close");
    EXPECT_EQ(Take(), std::vector<int16_t>{});
  }
  music_->Command("Play");  // nothing open
  EXPECT_EQ(Take(), std::vector<int16_t>{8});
}

// A tune of no length (only the end of its track) cannot be played: one failure, and no
// completion after it however long the clock runs.
TEST_F(ClockMusic, TuneOfNoLengthFailsOnce) {
  testing::internal::CaptureStderr();
  OpenAndPlay(Smf({Track({Ev(0, kEot)})}, 96));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(music_->IsOpen());
  EXPECT_EQ(Take(), std::vector<int16_t>{8});
  for (int i = 0; i < 100; ++i, ++now_) EXPECT_EQ(Take(), std::vector<int16_t>{});
  EXPECT_EQ(said,
            "mosswarden: music: " + music_->fileName + ": the tune has no length (its last event is at its start)\n");
}

// A tune longer than ten minutes plays its first ten, as the line on standard error says, once
// however often it is opened again; a tune of ten minutes plays whole, without the line.
TEST_F(ClockMusic, TuneLongerThanTenMinutesPlaysItsFirstTen) {
  struct Case {
    uint32_t seconds;  // at 60 bpm and 1 tick a quarter note: the ticks
    uint32_t playedMs;
    bool told;
  };
  for (const Case& c : {Case{601, 600000, true}, Case{600, 600000, false}, Case{7200, 600000, true}}) {
    SCOPED_TRACE(c.seconds);
    const Bytes tune = Smf({Track({Ev(0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), Ev(c.seconds, kEot)})}, 1);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
      OpenAndPlay(tune);
      EXPECT_TRUE(music_->IsPlaying());
      EXPECT_EQ(music_->MsToNextCompletion(), c.playedMs);
      now_ += c.playedMs - 1;
      EXPECT_EQ(Take(), std::vector<int16_t>{});
      now_ += 1;
      EXPECT_EQ(Take(), std::vector<int16_t>{1});
      music_->Command("Close");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.told ? "mosswarden: music: " + music_->fileName + ": the tune is " + std::to_string(c.seconds) +
                                 " s long: its first 600 s are played\n"
                           : "");
  }
}

// ---- The tune in the game ----

class GameMusic : public SoundGame {
 protected:
  void SetUp() override {
    g.plat.SetAppPath(dir_.Path());
    g.plat.events.musicDone = [this](int16_t code) {
      codes_.push_back(code);
      mw::mmcMusic_Done(g, code);
    };
  }
  // Pumps until the virtual clock reads `t`.
  void RunTo(uint32_t t) {
    while (t_.plat.Now() < t) t_.plat.PumpMessages();
  }
  std::vector<int16_t> codes_;  // completions the pumps delivered
};

TEST_F(GameMusic, TuneRestartsAtOnceEachTimeItEnds) {
  dir_.Write("IncunE.mid", TestTune());  // 1271 ms
  const uint32_t start = t_.plat.Now();
  mw::StartMusic(g);
  plat::MusicControl& music = g.plat.Music();
  EXPECT_EQ(music.fileName, dir_.Path() + "/IncunE.mid");
  for (uint32_t round = 1; round <= 3; ++round) {
    // With each restart in the pump that saw the end, the n-th play ends n x 1271 ms in.
    RunTo(start + round * 1271 - 1);
    EXPECT_EQ(codes_.size(), round - 1);
    RunTo(start + round * 1271 + 1);
    EXPECT_EQ(codes_, std::vector<int16_t>(round, 1));
    EXPECT_TRUE(music.IsPlaying()) << "round " << round;
  }
  EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(GameMusic, OtherCodesLeaveTheMusicClosed) {
  dir_.Write("IncunE.mid", TestTune());
  for (int16_t code : {int16_t{2}, int16_t{4}, int16_t{8}}) {
    SCOPED_TRACE(code);
    codes_.clear();
    mw::StartMusic(g);
    mw::mmcMusic_Done(g, code);
    plat::MusicControl& music = g.plat.Music();
    EXPECT_FALSE(music.IsOpen());
    RunTo(t_.plat.Now() + 3000);
    EXPECT_EQ(codes_, std::vector<int16_t>{4});  // the close of the playing tune, and no more
    EXPECT_FALSE(music.IsOpen());
  }
}

// The pumps of a game whose tune has no length move the clock: no restart loop.
TEST_F(GameMusic, TuneOfNoLengthLeavesSilenceAndTheClockMoves) {
  dir_.Write("IncunE.mid", Smf({Track({Ev(0, kEot)})}, 96));
  mw::StartMusic(g);
  const uint32_t start = t_.plat.Now();
  int pumps = 0;
  while (t_.plat.Now() < start + 1000 && pumps < 10000) t_.plat.PumpMessages(), ++pumps;
  EXPECT_EQ(t_.plat.Now(), start + 1000);
  EXPECT_LE(pumps, 1001);
  EXPECT_EQ(codes_, std::vector<int16_t>{8});
  EXPECT_FALSE(g.plat.Music().IsOpen());
  EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(GameMusic, MissingTuneLeavesSilence) {
  mw::StartMusic(g);
  RunTo(t_.plat.Now() + 3000);
  EXPECT_EQ(codes_, std::vector<int16_t>{8});
  EXPECT_FALSE(g.plat.Music().IsOpen());
  EXPECT_TRUE(t_.Boxes().empty());
}

// ---- The MIDI control on the mixer (dummy driver, real time) ----

// Polls the control as the pump does, every 2 ms for up to `ms`: the code, or 0 when none came.
int16_t WaitForCompletion(plat::MusicControl& music, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int16_t code = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (music.TakeCompletion(code)) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

TEST(SynthMusic, ShortTuneCompletesWhenItsLastEventHasPlayed) {
  AudioDriver dummy("dummy");
  TempDir dir;
  std::string warning;
  auto device = plat::OpenSoundDevice(false, warning);
  ASSERT_FALSE(device->Silent()) << warning;
  auto music = plat::OpenMusicControl(*device, [] { return 0u; });
  // A 300 ms note.
  const Bytes tune = Smf({Track({Ev(0, {0x90, 60, 100}), Ev(58, {0x80, 60, 0}), Ev(0, kEot)})}, 96);
  music->fileName = dir.Path() + "/absent.mid";
  music->Command("Open");
  int16_t code = 0;
  ASSERT_TRUE(music->TakeCompletion(code));
  EXPECT_EQ(code, 8);
  // A tune the reader takes but FluidSynth refuses (SMPTE time) fails when played.
  music->fileName =
      dir.Write("smpte.mid", Smf({Track({Ev(0, {0x90, 60, 100}), Ev(300, {0x80, 60, 0}), Ev(0, kEot)})}, 0xE728));
  music->Command("Open");
  music->Command("Play");
  EXPECT_EQ(WaitForCompletion(*music, 1000), 8);
  EXPECT_FALSE(music->IsPlaying());
  music->Command("Close");

  music->fileName = dir.Write("short.mid", tune);
  music->Command("Open");
  const auto start = std::chrono::steady_clock::now();
  music->Command("Play");
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_EQ(WaitForCompletion(*music, 3000), 1);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 250);  // not before the tune's last event (302 ms)
  EXPECT_LE(ms, 600);  // and not the mixer's 2.4 s tail later
  EXPECT_EQ(music->MsToNextCompletion(), plat::MusicControl::kNoCompletion);
  // Played again from the kept rendering: the time left counts down from the tune's length.
  music->Command("Close");
  music->Command("Open");
  music->Command("Play");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint32_t left = music->MsToNextCompletion();
  EXPECT_GT(left, 100u);
  EXPECT_LE(left, 302u);
  EXPECT_EQ(WaitForCompletion(*music, 3000), 1);
}

// The tune streams through its ring of a few seconds exactly as the synth renders it straight
// into one buffer of the whole tune: the game's tune, body and tail, sample for sample.
TEST(SynthMusic, TheRingPlaysTheLiveSynthsSamples) {
  const Bytes tune = plat::ReadAllBytes(std::string(MW_DATA_DIR) + "/IncunE.mid");
  const plat::Result<std::vector<int16_t>> renderedStreamed = plat::RenderTuneFrames(tune);
  ASSERT_TRUE(renderedStreamed) << renderedStreamed.Why();
  const plat::Result<std::vector<int16_t>> renderedWhole = plat::RenderTuneFrames(tune, true);
  ASSERT_TRUE(renderedWhole) << renderedWhole.Why();
  const std::vector<int16_t>& streamed = *renderedStreamed;
  const std::vector<int16_t>& whole = *renderedWhole;
  ASSERT_GT(whole.size(), 2u * 22050 * 50);  // about a minute: the ring wrapped many times
  EXPECT_EQ(streamed.size(), whole.size());
  EXPECT_TRUE(streamed == whole) << "the streamed tune differs from the synth's own rendering";
}

// A tune a few minutes long (one note held for 590 s): the control holds a ring of a few seconds
// for it, not the whole tune (52 MB at 22050 stereo frames a second).
TEST(SynthMusic, TheTuneTakesAFewMegabytesWhateverItsLength) {
  AudioDriver dummy("dummy");
  TempDir dir;
  std::string warning;
  auto device = plat::OpenSoundDevice(false, warning);
  ASSERT_FALSE(device->Silent()) << warning;
  auto music = plat::OpenMusicControl(*device, [] { return 0u; });
  // 60 bpm, a tick a quarter note: 590 ticks are 590 s.
  music->fileName = dir.Write("long.mid", Smf({Track({Ev(0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), Ev(0, {0x90, 60, 100}),
                                                      Ev(590, {0x80, 60, 0}), Ev(0, kEot)})},
                                              1));
  music->Command("Open");
  music->Command("Play");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_GT(music->TuneBytes(), 0u);
  EXPECT_LE(music->TuneBytes(), 4u << 20);
  // Played again: the new play's ring, and the last one's until its tail has rung.
  music->Command("Close");
  music->Command("Open");
  music->Command("Play");
  EXPECT_LE(music->TuneBytes(), 4u << 20);
}

// The game restarts the tune as soon as the pump sees its end: the next play's first frames leave
// the mixer within 30 ms of that end (a mixer chunk is 23 ms), in the median of seven rounds (a
// busy machine may delay one).
TEST(SynthMusic, TheLoopRestartsWithin30MsOfTheEnd) {
  AudioDriver dummy("dummy");
  TempDir dir;
  std::string warning;
  auto device = plat::OpenSoundDevice(false, warning);
  ASSERT_FALSE(device->Silent()) << warning;
  auto music = plat::OpenMusicControl(*device, [] { return 0u; });
  // A 300 ms note.
  music->fileName =
      dir.Write("short.mid", Smf({Track({Ev(0, {0x90, 60, 100}), Ev(58, {0x80, 60, 0}), Ev(0, kEot)})}, 96));
  music->Command("Open");
  music->Command("Play");
  std::vector<double> restarts;
  for (int round = 0; round < 7; ++round) {
    ASSERT_EQ(WaitForCompletion(*music, 3000), 1);
    const auto end = std::chrono::steady_clock::now();
    music->Command("Close");
    music->Command("Open");
    music->Command("Play");
    EXPECT_EQ(music->MsPlayed(), 0u);
    while (music->MsPlayed() == 0 && std::chrono::steady_clock::now() - end < std::chrono::seconds(1))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    restarts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - end).count());
  }
  std::sort(restarts.begin(), restarts.end());
  RecordProperty("median_restart_ms", std::to_string(restarts[3]));
  EXPECT_LE(restarts[3], 30.0) << "slowest " << restarts.back() << " ms";
}

}  // namespace

namespace {

// 50,000 notes at the tune's first tick (running status, 150 KB), then a quarter note's rest.
Bytes DenseTune() {
  Bytes events = Ev(0, {0x90, 20, 100});
  for (int i = 1; i < 50000; ++i) Append(events, Ev(0, {static_cast<uint8_t>(20 + i % 90), 100}));
  Append(events, Ev(96, {0x80, 20, 0}));
  Append(events, Ev(0, kEot));
  return Smf({events}, 96);
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The synth renders in the background: the game's commands and pumps return at once whatever the
// tune holds, and the synth's complaints about it come to a few lines.
TEST(SynthMusic, DenseTuneNeitherStallsTheGameNorFloodsStderr) {
  AudioDriver dummy("dummy");
  TempDir dir;
  std::string warning;
  auto device = plat::OpenSoundDevice(false, warning);
  ASSERT_FALSE(device->Silent()) << warning;
  testing::internal::CaptureStderr();
  auto music = plat::OpenMusicControl(*device, [] { return 0u; });
  music->fileName = dir.Write("dense.mid", DenseTune());
  auto t = std::chrono::steady_clock::now();
  music->Command("Open");
  music->Command("Play");
  double commandMs = MsSince(t);
  // A restart while the synth is busy with the tune's first block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  t = std::chrono::steady_clock::now();
  music->Command("Close");
  music->Command("Open");
  music->Command("Play");
  commandMs = std::max(commandMs, MsSince(t));
  double slowestPoll = 0;
  int16_t code = 0;
  bool done = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  std::vector<int16_t> codes;
  while (!done && std::chrono::steady_clock::now() < end) {
    t = std::chrono::steady_clock::now();
    if (music->TakeCompletion(code)) codes.push_back(code), done = code != 4;
    slowestPoll = std::max(slowestPoll, MsSince(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  t = std::chrono::steady_clock::now();
  music.reset();
  const double closeMs = MsSince(t);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LT(commandMs, 100);
  EXPECT_LT(slowestPoll, 10);
  EXPECT_LT(closeMs, 1000);
  EXPECT_LE(Lines(said), 4u) << said;
  EXPECT_EQ(codes, (std::vector<int16_t>{4, 1})) << "the restarted tune did not play to its end in 4 s";
}

}  // namespace

// ---- The mix's headroom ----

namespace {

// The largest |sample| and the RMS (dBFS) of 16-bit samples.
struct Levels {
  int peak = 0;
  double rmsDb = -200;
  size_t clipped = 0;  // samples at full scale
};
Levels LevelsOf(const int16_t* s, size_t n) {
  Levels l;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = std::abs(static_cast<int>(s[i]));
    l.peak = std::max(l.peak, v);
    l.clipped += v >= 32767;
    sum += static_cast<double>(s[i]) * s[i];
  }
  if (n > 0 && sum > 0) l.rmsDb = 20 * std::log10(std::sqrt(sum / static_cast<double>(n)) / 32768);
  return l;
}

// What sox says of a raw recording of the mixer (16-bit stereo at its rate): "Pk lev dB" and
// "RMS lev dB" of both channels; false when sox cannot be run.
bool SoxLevels(const std::string& raw, double& peakDb, double& rmsDb) {
  const std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 2 '" + raw + "' -n stats 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  char line[512];
  bool peak = false, rms = false;
  while (std::fgets(line, sizeof line, p)) {
    if (std::sscanf(line, "Pk lev dB %lf", &peakDb) == 1) peak = true;
    if (std::sscanf(line, "RMS lev dB %lf", &rmsDb) == 1) rms = true;
  }
  return ::pclose(p) == 0 && peak && rms;
}

// The mix as the player hears it, recorded by SDL's disk audio driver (run at 20 times real
// time) and measured by sox: the tune alone from its start (the title) at about -24 dBFS RMS;
// then, over the tune's loudest second, the four effect slots playing their loudest sounds again
// and again: no sample reaches full scale.
TEST(MixHeadroom, EveryEffectSlotOverTheTunesLoudestBarDoesNotClip) {
  const Bytes tune = plat::ReadAllBytes(std::string(MW_DATA_DIR) + "/IncunE.mid");
  // The loudest second of the tune, by its RMS, in the synth's frames (22050 a second).
  const plat::Result<std::vector<int16_t>> rendered = plat::RenderTuneFrames(tune);
  ASSERT_TRUE(rendered) << rendered.Why();
  const std::vector<int16_t>& frames = *rendered;
  const size_t second = 22050;
  size_t loudest = 0;
  double best = -1;
  for (size_t at = 0; (at + second) * 2 <= frames.size(); at += second / 10) {
    double sum = 0;
    for (size_t i = at * 2; i < (at + second) * 2; ++i) sum += static_cast<double>(frames[i]) * frames[i];
    if (sum > best) best = sum, loudest = at;
  }
  const uint32_t barMs = static_cast<uint32_t>(loudest * 1000 / second);

  TempDir dir;
  const std::string recording = dir.Path() + "/mix.raw";
  AudioDriver disk("disk");
  ::setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "1", 1);          // a 23 ms chunk every millisecond or so
  std::vector<std::pair<uint64_t, uint64_t>> bar;  // the recording's bytes while the effects played
  {
    std::string warning;
    auto device = plat::OpenSoundDevice(false, warning);
    ASSERT_FALSE(device->Silent()) << warning;
    // The loudest sound of each slot, as the game's sound table gives them.
    const std::vector<std::vector<std::string>> kSlots = {
        {"Hit3.wav"}, {"Bow3.wav"}, {"Wiff1.wav"}, {"button.wav", "Ding2.wav", "OOH1.wav"}};
    std::vector<std::unique_ptr<plat::SoundBuffer>> effects;
    for (const auto& slot : kSlots) {
      std::string loudestName;
      int peak = -1;
      for (const std::string& name : slot) {
        const Bytes file = plat::ReadAllBytes(std::string(MW_DATA_DIR) + "/Sounds/" + name);
        const Levels l = LevelsOf(reinterpret_cast<const int16_t*>(file.data() + 44), (file.size() - 44) / 2);
        if (l.peak > peak) peak = l.peak, loudestName = name;
      }
      const Bytes file = plat::ReadAllBytes(std::string(MW_DATA_DIR) + "/Sounds/" + loudestName);
      const plat::WaveFormat f = plat::WaveFormat::FromBytes(file.data() + 20);
      auto b = device->CreateSoundBuffer(f, static_cast<uint32_t>(file.size() - 44));
      uint8_t *r1 = nullptr, *r2 = nullptr;
      uint32_t l1 = 0, l2 = 0;
      b->Lock(0, static_cast<uint32_t>(file.size() - 44), r1, l1, r2, l2);
      std::memcpy(r1, file.data() + 44, l1);
      b->Unlock();
      effects.push_back(std::move(b));
    }
    auto music = plat::OpenMusicControl(*device, [] { return 0u; });
    music->fileName = std::string(MW_DATA_DIR) + "/IncunE.mid";
    music->Command("Open");
    music->Command("Play");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (music->MsPlayed() < barMs && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const uint64_t from = plat::MixesDone();
    while (music->MsPlayed() < barMs + 1000 && std::chrono::steady_clock::now() < give_up) {
      for (auto& e : effects)
        if (!e->Playing()) e->Play(false);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bar.push_back({from, plat::MixesDone()});
    music->Command("Close");
  }
  ::unsetenv("SDL_DISKAUDIODELAY");
  ::unsetenv("SDL_DISKAUDIOFILE");
  const Bytes out = plat::ReadAllBytes(recording);
  const auto* samples = reinterpret_cast<const int16_t*>(out.data());
  const size_t chunk = 1024 * 2;  // samples a mix
  const size_t n = out.size() / 2;
  // The title: the tune's first 10 s from its first sound.
  size_t first = 0;
  while (first < n && samples[first] == 0) ++first;
  const size_t title = std::min<size_t>(n - first, 44100 * 2 * 10);
  ASSERT_EQ(title, 44100u * 2 * 10) << "the tune was not recorded";
  const Levels titleLevels = LevelsOf(samples + first, title);
  const size_t barFrom = static_cast<size_t>(bar[0].first) * chunk, barTo = static_cast<size_t>(bar[0].second) * chunk;
  ASSERT_LT(barFrom, barTo);
  ASSERT_LE(barTo, n);
  const Levels mixLevels = LevelsOf(samples + barFrom, barTo - barFrom);
  const Levels whole = LevelsOf(samples, n);
  RecordProperty("title_rms_db", std::to_string(titleLevels.rmsDb));
  RecordProperty("bar_peak", std::to_string(mixLevels.peak));
  EXPECT_NEAR(titleLevels.rmsDb, -24, 3);
  EXPECT_EQ(whole.clipped, 0u) << "peak " << whole.peak;
  EXPECT_GT(mixLevels.peak, 4 * titleLevels.peak / 3) << "the effects were not heard over the bar";
  // sox's own measure of the whole recording: its peak below full scale.
  double peakDb = 0, rmsDb = 0;
  if (SoxLevels(recording, peakDb, rmsDb)) {
    RecordProperty("sox_peak_db", std::to_string(peakDb));
    EXPECT_LT(peakDb, -0.5);
  } else {
    ADD_FAILURE() << "sox could not measure " << recording;
  }
}

// On the mixer the effects play at their share of full scale: a full-scale sound, recorded by
// SDL's disk audio driver, peaks at kEffectVolume / 128 of full scale.
TEST(MixHeadroom, TheMixerPlaysEffectsAtTheirLevel) {
  TempDir dir;
  const std::string recording = dir.Path() + "/out.raw";
  AudioDriver disk("disk");
  ::setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
  {
    std::string warning;
    auto device = plat::OpenSoundDevice(false, warning);
    ASSERT_FALSE(device->Silent()) << warning;
    // 100 ms of a full-scale square wave, 16-bit stereo at the mixer's rate (no conversion).
    const uint32_t bytes = 4410 * 4;
    auto b = device->CreateSoundBuffer(Format(1, 2, 44100, 16, 4), bytes);
    uint8_t *r1 = nullptr, *r2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    b->Lock(0, bytes, r1, l1, r2, l2);
    for (uint32_t i = 0; i < l1; i += 2) {
      const int16_t v = (i / 4 / 50) % 2 ? 32767 : -32767;
      const auto u = static_cast<uint16_t>(v);
      r1[i] = static_cast<uint8_t>(u), r1[i + 1] = static_cast<uint8_t>(u >> 8);
    }
    b->Unlock();
    b->Play(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ::unsetenv("SDL_DISKAUDIOFILE");
  const Bytes out = plat::ReadAllBytes(recording);
  int peak = 0;
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(out[i] | (out[i + 1] << 8)))));
  EXPECT_NEAR(peak, 32767 * plat::kEffectVolume / 128, 2);
}

}  // namespace
