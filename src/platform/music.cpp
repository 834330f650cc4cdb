// The MIDI control: Open / Play / Close of one tune and its completion codes; with audio output a
// FluidSynth synth renders the tune into the mixer, without it the tune's length runs on the clock.
// Also the Standard MIDI File reader that gives a tune's length.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sound.h"

namespace plat {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kSynthGain = 0.5;
constexpr uint32_t kDefaultTempo = 500000;  // microseconds a quarter note

// ---- The Standard MIDI File reader ----

// A bounds-checked cursor over a range of bytes; every read fails cleanly at the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Left() const { return n_ - pos_; }
  bool Byte(uint8_t& b) {
    if (pos_ >= n_) return false;
    b = p_[pos_++];
    return true;
  }
  bool Be(int bytes, uint32_t& v) {
    if (Left() < static_cast<size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p_[pos_++];
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool VarLen(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!Byte(b)) return false;
      v = (v << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(uint32_t bytes) {
    if (Left() < bytes) return false;
    pos_ += bytes;
    return true;
  }
  bool Tag(const char* four) {
    if (Left() < 4 || std::memcmp(p_ + pos_, four, 4) != 0) return false;
    pos_ += 4;
    return true;
  }
  const uint8_t* Here() const { return p_ + pos_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

struct TempoChange {
  uint64_t tick;
  uint32_t usPerQuarter;
};

// Reads one track's events: adds its tempo changes and returns in `endTick` the tick of its last
// event. On a fault returns false with `error`.
bool ReadTrack(Reader r, int index, std::vector<TempoChange>& tempos, uint64_t& endTick,
               std::string& error) {
  const std::string where = "track " + std::to_string(index) + ": ";
  uint64_t tick = 0;
  uint8_t running = 0;
  while (r.Left() > 0) {
    uint32_t delta = 0;
    uint8_t status = 0;
    if (!r.VarLen(delta)) return error = where + "a delta time runs past the track", false;
    tick += delta;
    if (!r.Byte(status)) return error = where + "an event is cut off", false;
    if (status == 0xFF) {  // meta event: type, length, data
      uint8_t type = 0;
      uint32_t len = 0;
      if (!r.Byte(type) || !r.VarLen(len) || r.Left() < len)
        return error = where + "a meta event runs past the track", false;
      if (type == 0x51 && len == 3) {
        const uint8_t* d = r.Here();
        tempos.push_back({tick, (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2]});
      }
      r.Skip(len);
      if (type == 0x2F) break;                      // end of track
    } else if (status == 0xF0 || status == 0xF7) {  // sysex: length, data
      uint32_t len = 0;
      if (!r.VarLen(len) || !r.Skip(len))
        return error = where + "a sysex event runs past the track", false;
    } else {
      uint8_t first = status;
      if (status < 0x80) {  // running status: this byte is the first data byte
        if (running == 0) return error = where + "a data byte with no status before it", false;
        status = running;
      } else {
        if (status >= 0xF0) return error = where + "a system message inside a track", false;
        running = status;
        if (!r.Byte(first)) return error = where + "an event is cut off", false;
      }
      const uint8_t kind = status & 0xF0;
      if (kind != 0xC0 && kind != 0xD0 && !r.Skip(1))
        return error = where + "an event is cut off", false;
    }
    endTick = std::max(endTick, tick);
  }
  return true;
}

// ---- The control's state, common to both outputs ----

class MusicBase : public MusicControl {
 public:
  void Command(const std::string& command) override {
    std::string c;
    for (char ch : command) c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c == "open")
      Open();
    else if (c == "play")
      Play();
    else if (c == "close")
      Close();
    else
      pending_.push_back(kNotifyFailure);
  }
  bool IsOpen() const override { return state_ != State::Closed; }
  bool IsPlaying() const override { return state_ == State::Playing && !Ended(); }
  bool TakeCompletion(int16_t& notifyCode) override {
    Poll();
    if (pending_.empty()) return false;
    notifyCode = pending_.front();
    pending_.pop_front();
    return true;
  }
  uint32_t MsToNextCompletion() override {
    Poll();
    if (!pending_.empty()) return 0;
    if (state_ != State::Playing) return kNoCompletion;
    return MsToEnd();
  }

 protected:
  // The output's part: take the tune (false when it cannot), start it from its beginning, tell
  // whether it has played to its end, and let it go.
  virtual bool Load(const std::vector<uint8_t>& tune, uint32_t lengthMs) = 0;
  virtual void Start() = 0;
  virtual bool Ended() const = 0;
  virtual void Release() = 0;
  // The output could not play the tune after all: its end is a failure.
  virtual bool Refused() const { return false; }
  // While playing: the milliseconds until Ended() may turn true.
  virtual uint32_t MsToEnd() const = 0;

 private:
  enum class State { Closed, Open, Playing, Finished };

  void Open() {
    if (state_ != State::Closed) Release();
    state_ = State::Closed;
    std::vector<uint8_t> tune;
    uint32_t ms = 0;
    std::string error;
    try {
      tune = ReadAllBytes(fileName);
    } catch (const Error& e) {
      return Failed(e.description);
    }
    if (!MidiLengthMs(tune, ms, error)) return Failed(error);
    if (!Load(tune, ms)) return Failed("the synth did not take the tune");
    state_ = State::Open;
    failed_ = false;
  }

  void Play() {
    Poll();
    if (state_ == State::Closed) {
      if (!failed_) pending_.push_back(kNotifyFailure);  // a failed Open has reported already
      return;
    }
    if (state_ == State::Playing) return;
    Start();
    state_ = State::Playing;
  }

  void Close() {
    if (state_ == State::Playing && !Ended()) pending_.push_back(kNotifyAborted);
    // A completion not yet delivered is superseded by the close.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), kNotifySuccessful),
                   pending_.end());
    if (state_ != State::Closed) Release();
    state_ = State::Closed;
    failed_ = false;
  }

  void Poll() {
    if (state_ == State::Playing && Ended()) {
      state_ = State::Finished;
      pending_.push_back(Refused() ? kNotifyFailure : kNotifySuccessful);
    }
  }

  void Failed(const std::string& why) {
    std::fprintf(stderr, "mosswarden: music: %s: %s\n", fileName.c_str(), why.c_str());
    failed_ = true;
    pending_.push_back(kNotifyFailure);
  }

  State state_ = State::Closed;
  bool failed_ = false;          // the last Open failed and reported it
  std::deque<int16_t> pending_;  // completions not yet taken by the pump
};

// Without audio output: the tune plays into nothing and ends on the clock after its length.
class ClockMusic final : public MusicBase {
 public:
  explicit ClockMusic(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}

 protected:
  bool Load(const std::vector<uint8_t>&, uint32_t lengthMs) override {
    lengthMs_ = lengthMs;
    return true;
  }
  void Start() override { start_ = clock_(); }
  bool Ended() const override { return static_cast<uint32_t>(clock_() - start_) >= lengthMs_; }
  uint32_t MsToEnd() const override {
    const uint32_t played = static_cast<uint32_t>(clock_() - start_);
    return played >= lengthMs_ ? 0 : lengthMs_ - played;
  }
  void Release() override {}

 private:
  std::function<uint32_t()> clock_;
  uint32_t lengthMs_ = 0;
  uint32_t start_ = 0;
};

// With audio output: a FluidSynth synth with the soundfont, rendered by the mixer's music hook on
// the audio thread. The synth lives as long as the control and is never reset, so notes released
// by one play of the tune ring on into the next. The hook only renders and raises `ended_`.
class SynthMusic final : public MusicBase {
 public:
  // Ready() tells whether the synth and its soundfont were made. The synth's gain carries the
  // master volume (0..100): the hook's output bypasses the mixer's volumes.
  explicit SynthMusic(int volumePercent) {
    settings_ = new_fluid_settings();
    if (!settings_) return;
    // The synth runs at half the mixer's rate and the hook doubles it: the soundfont's samples
    // hold little above 11 kHz, and the synth costs half as much of a core.
    fluid_settings_setnum(settings_, "synth.sample-rate", kMixerRate / 2);
    fluid_settings_setnum(settings_, "synth.gain", kSynthGain * volumePercent / 100.0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    // The tune's reverb and chorus cost more than all its voices together; a small game's music
    // goes without them.
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "player.reset-synth", 0);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = new_fluid_synth(settings_);
    // FluidSynth loads the soundfont's samples in OpenMP parallel regions; their worker threads
    // would then spin on a core for the rest of the run. One thread for this one load is enough.
    using SetThreads = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
      setThreads(1);
    if (!synth_ || fluid_synth_sfload(synth_, kSoundFont, 1) == FLUID_FAILED) return;
    // Linear interpolation: the soundfont's small samples sound the same, at less of a core.
    fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_LINEAR);
    ready_ = true;
    Mix_HookMusic(&SynthMusic::Hook, this);
  }
  ~SynthMusic() override {
    if (ready_) Mix_HookMusic(nullptr, nullptr);  // the audio thread is out of the hook after this
    if (player_) delete_fluid_player(player_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }
  bool Ready() const { return ready_; }

 protected:
  bool Load(const std::vector<uint8_t>& tune, uint32_t lengthMs) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tune_ = tune;
    lengthMs_ = lengthMs;
    return NewPlayer();
  }
  void Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ && !NewPlayer()) return;  // played before: from the beginning again
    ended_ = false;
    refused_ = false;
    started_ = true;
    fluid_player_play(player_);
  }
  bool Ended() const override { return ended_.load(); }
  bool Refused() const override { return refused_.load(); }
  // The audio thread raises `ended_` about one mixer chunk before the end is heard: looked at
  // every kEndCheckMs, the restart stays within a frame of the end, and the game loop's 30 ms
  // frames look more often than that anyway, so play wakes for nothing more.
  uint32_t MsToEnd() const override { return ended_.load() ? 0 : kEndCheckMs; }
  static constexpr uint32_t kEndCheckMs = 30;
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    DeletePlayer();
    fluid_synth_all_notes_off(synth_, -1);  // released, not cut: the tails ring out
  }

 private:
  bool NewPlayer() {
    DeletePlayer();
    player_ = new_fluid_player(synth_);
    if (!player_) return false;
    if (fluid_player_add_mem(player_, tune_.data(), tune_.size()) != FLUID_OK) {
      DeletePlayer();
      return false;
    }
    return true;
  }
  void DeletePlayer() {
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
    }
    player_ = nullptr;
    started_ = false;
    ended_ = false;
    refused_ = false;
  }

  // The mixer's music hook (audio thread): fills the stream, 16-bit stereo, with the synth's
  // output.
  static void Hook(void* self, Uint8* stream, int len) {
    static_cast<SynthMusic*>(self)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
  }
  void Render(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Half as many frames from the synth, then each one twice: first halfway from the one before.
    const int half = (frames + 1) / 2;
    if (halfRate_.size() < static_cast<size_t>(half) * 2) halfRate_.resize(static_cast<size_t>(half) * 2);
    fluid_synth_write_s16(synth_, half, halfRate_.data(), 0, 2, halfRate_.data(), 1, 2);
    for (int i = 0; i < frames; ++i) {
      const int16_t* cur = &halfRate_[static_cast<size_t>(i / 2) * 2];
      for (int c = 0; c < 2; ++c)
        out[i * 2 + c] = (i % 2 == 0) ? static_cast<int16_t>((previous_[c] + cur[c]) / 2) : cur[c];
      if (i % 2 == 1 || i == frames - 1) previous_[0] = cur[0], previous_[1] = cur[1];
    }
    // FluidSynth's player reports DONE only about three seconds after the last event; its tick
    // count tells when the last event has been played.
    if (player_ && started_ && !ended_) {
      const int total = fluid_player_get_total_ticks(player_);
      if (fluid_player_get_status(player_) == FLUID_PLAYER_DONE) {
        refused_ = total == 0 && lengthMs_ > 0;  // the player could not read what we could
        ended_ = true;
      } else if (total > 0 && fluid_player_get_current_tick(player_) >= total) {
        ended_ = true;
      }
    }
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  bool ready_ = false;
  std::mutex mutex_;  // the player and the synth, between the game thread and the audio thread
  fluid_player_t* player_ = nullptr;
  std::vector<uint8_t> tune_;
  uint32_t lengthMs_ = 0;
  bool started_ = false;              // player_ has been told to play
  std::atomic<bool> ended_{false};    // player_ has played its last event
  std::atomic<bool> refused_{false};  // ... or has given up on the tune
  std::vector<int16_t> halfRate_ = std::vector<int16_t>(4096);  // the synth's frames (audio thread)
  int previous_[2] = {0, 0};          // the last frame of the previous block (audio thread)
};

}  // namespace

bool MidiLengthMs(const std::vector<uint8_t>& bytes, uint32_t& ms, std::string& error) {
  Reader r(bytes.data(), bytes.size());
  uint32_t headLen = 0, format = 0, tracks = 0, division = 0;
  if (!r.Tag("MThd") || !r.Be(4, headLen) || headLen < 6 || !r.Be(2, format) || !r.Be(2, tracks) ||
      !r.Be(2, division) || !r.Skip(headLen - 6))
    return error = "not a Standard MIDI File (no MThd header)", false;
  if (format > 2) return error = "MIDI format " + std::to_string(format) + " is unknown", false;
  if (tracks == 0) return error = "the file has no tracks", false;
  if (division == 0) return error = "a time division of 0", false;

  std::vector<TempoChange> tempos;
  uint64_t endTick = 0;
  uint32_t found = 0;
  while (found < tracks && r.Left() > 0) {
    char id[4];
    uint32_t len = 0;
    for (char& c : id) {
      uint8_t b = 0;
      if (!r.Byte(b)) return error = "a chunk header is cut off", false;
      c = static_cast<char>(b);
    }
    if (!r.Be(4, len) || r.Left() < len)
      return error = "a chunk runs past the end of the file", false;
    if (std::memcmp(id, "MTrk", 4) == 0) {
      if (!ReadTrack(Reader(r.Here(), len), static_cast<int>(found), tempos, endTick, error))
        return false;
      ++found;
    }
    r.Skip(len);
  }
  if (found < tracks)
    return error = "the header names " + std::to_string(tracks) + " tracks, the file holds " +
                   std::to_string(found),
           false;

  double total = 0;         // ms
  if (division & 0x8000) {  // SMPTE: frames a second and ticks a frame
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = static_cast<int>(division & 0xFF);
    if (fps <= 0 || perFrame == 0) return error = "a bad SMPTE time division", false;
    total = static_cast<double>(endTick) * 1000.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
  } else {
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TempoChange& t : tempos) {
      if (t.tick >= endTick) break;
      total += static_cast<double>(t.tick - tick) * tempo / division / 1000.0;
      tick = t.tick;
      tempo = t.usPerQuarter;
    }
    total += static_cast<double>(endTick - tick) * tempo / division / 1000.0;
  }
  if (total > 4e9) return error = "the tune is too long", false;
  ms = static_cast<uint32_t>(total + 0.999);  // never before the last event
  return true;
}

MusicControl::~MusicControl() = default;

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device,
                                               std::function<uint32_t()> clock, bool playNothing) {
  static_assert(kMixerChannels == 2, "the synth renders stereo");
  if (!device.Silent() && !playNothing) {
    auto synth = std::make_unique<SynthMusic>(device.Volume());
    if (synth->Ready()) return synth;
    std::fprintf(stderr, "mosswarden: no MIDI synth (soundfont %s): the tune plays silently\n",
                 kSoundFont);
  }
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
