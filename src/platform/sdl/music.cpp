// The MIDI control: Open / Play / Close of one tune and its completion codes; with audio output a
// FluidSynth synth renders the tune into the mixer, without it the tune's length runs on the clock.
// The tune's length comes from the MIDI file reader (midi_file.cpp).
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/backend.h"
#include "platform/music_base.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace plat {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kSynthGain = kTuneGain;

// FluidSynth's messages go through the game's own stderr lines, at most kSynthLogLines a tune
// (a dense tune makes it warn for every voice it cannot find). The log is FluidSynth's, one for
// the process; a new rendering starts the count again.
constexpr int kSynthLogLines = 3;
std::atomic<int> gSynthLogLines{0};

void SynthLog(int level, const char* message, void*) {
  if (level > FLUID_WARN) return;  // its information and debugging messages are not the player's
  const int n = gSynthLogLines.fetch_add(1);
  if (n < kSynthLogLines)
    std::fprintf(stderr, "mosswarden: music: fluidsynth: %s\n", message);
  else if (n == kSynthLogLines)
    std::fprintf(stderr, "mosswarden: music: fluidsynth: more messages about this tune left out\n");
}

// The synth's output: stereo 16-bit frames at half the mixer's rate.
constexpr int kSynthRate = kMixerRate / 2;
constexpr int kRenderBlock = 512;           // frames the synth renders at a time
constexpr uint32_t kTailMs = 3000;          // the longest ring of the notes released at the end
constexpr uint32_t kRenderLimitMs = 60000;  // the longest the synth may take to render a tune

// One tune rendered into memory by the synth, on a thread of its own: the body (from the start to
// its last event) and the tail (the notes released at the end ringing out). The render thread
// writes frames and then publishes their count (release); the audio thread reads only frames
// below a count it has read (acquire). Sizes are fixed at the start from the tune's length.
struct Rendering {
  std::vector<uint8_t> tune;  // the file's bytes
  size_t bodyCapacity = 0, tailCapacity = 0;
  std::unique_ptr<int16_t[]> body, tail;
  std::atomic<size_t> bodyFrames{0}, tailFrames{0};
  std::atomic<bool> bodyDone{false};  // bodyFrames is the body's whole length
  std::atomic<bool> failed{false};    // the synth refused the tune or took too long
  std::atomic<bool> cancel{false};    // set by the control: stop at the next block
  std::string why;                    // what failed (written before `failed`)
};

// With audio output: the synth renders the tune once into memory,
// in the background, and the mixer's music hook only copies the rendered frames on the audio
// thread. The game thread never waits for the synth: frames not rendered yet play as silence
// (the tune waits for them). Replaying the same tune takes the kept rendering; the notes released
// at its end ring on into the next play, as they would from a live synth that is never reset.
// A FluidSynth synth with the soundfont, as the tune is played: half the mixer's rate, no reverb
// or chorus, linear interpolation. Its gain carries the master volume (0..100): the hook's output
// bypasses the mixer's volumes. Ready() tells whether the synth and its soundfont were made.
class Synth {
 public:
  explicit Synth(int volumePercent) {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, &SynthLog, nullptr);
    settings_ = new_fluid_settings();
    if (!settings_) return;
    // The synth runs at half the mixer's rate and the hook doubles it: the soundfont's samples
    // hold little above 11 kHz, and the synth costs half as much of a core.
    fluid_settings_setnum(settings_, "synth.sample-rate", kSynthRate);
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
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) setThreads(1);
    if (!synth_ || fluid_synth_sfload(synth_, kSoundFont, 1) == FLUID_FAILED) return;
    // Linear interpolation: the soundfont's small samples sound the same, at less of a core.
    fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_LINEAR);
    ready_ = true;
  }
  ~Synth() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;
  bool Ready() const { return ready_; }
  fluid_synth_t* Get() const { return synth_; }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  bool ready_ = false;
};

// Renders `r` with `synth`: the body until the player has played its last event (its total tick
// count, read once), then every note released and the tail until the synth is silent. Stops at
// the next block when `r.cancel` is set; gives up (r.failed) after kRenderLimitMs.
void RenderTune(fluid_synth_t* synth, Rendering& r) {
  const auto began = std::chrono::steady_clock::now();
  auto tooSlow = [&] { return std::chrono::steady_clock::now() - began > std::chrono::milliseconds(kRenderLimitMs); };
  auto fail = [&](const std::string& why) {
    r.why = why;
    r.failed = true;
  };
  fluid_player_t* player = new_fluid_player(synth);
  if (!player || fluid_player_add_mem(player, r.tune.data(), r.tune.size()) != FLUID_OK ||
      fluid_player_play(player) != FLUID_OK) {
    if (player) delete_fluid_player(player);
    return fail("the synth did not take the tune");
  }
  int total = -1;  // the player's total ticks, read after its first block
  size_t n = 0;
  while (n < r.bodyCapacity && !r.cancel.load()) {
    if (tooSlow()) break;
    const int frames = static_cast<int>(std::min<size_t>(kRenderBlock, r.bodyCapacity - n));
    int16_t* at = r.body.get() + n * 2;
    fluid_synth_write_s16(synth, frames, at, 0, 2, at, 1, 2);
    n += static_cast<size_t>(frames);
    r.bodyFrames.store(n, std::memory_order_release);
    if (total < 0) total = fluid_player_get_total_ticks(player);
    if (fluid_player_get_status(player) == FLUID_PLAYER_DONE) {
      if (total == 0) {  // the player could not read what our reader could
        fluid_player_stop(player);
        delete_fluid_player(player);
        return fail("the synth could not play the tune");
      }
      break;
    }
    if (total > 0 && fluid_player_get_current_tick(player) >= total) break;
  }
  fluid_player_stop(player);
  delete_fluid_player(player);
  fluid_synth_all_notes_off(synth, -1);  // released, not cut: the tails ring out
  if (r.cancel.load()) return;
  if (tooSlow())
    return fail("the synth took more than " + std::to_string(kRenderLimitMs / 1000) + " s to render the tune");
  r.bodyDone.store(true, std::memory_order_release);
  size_t t = 0;
  while (t < r.tailCapacity && !r.cancel.load() && fluid_synth_get_active_voice_count(synth) > 0) {
    const int frames = static_cast<int>(std::min<size_t>(kRenderBlock, r.tailCapacity - t));
    int16_t* at = r.tail.get() + t * 2;
    fluid_synth_write_s16(synth, frames, at, 0, 2, at, 1, 2);
    t += static_cast<size_t>(frames);
    r.tailFrames.store(t, std::memory_order_release);
  }
  fluid_synth_all_sounds_off(synth, -1);  // the synth is silent for the next rendering
}

// A rendering of `tune` of `lengthMs` with its room allocated; null when memory is short.
std::shared_ptr<Rendering> NewRendering(const std::vector<uint8_t>& tune, uint32_t lengthMs) {
  auto r = std::make_shared<Rendering>();
  r->tune = tune;
  // Room for the tune's length and a second more (the synth's idea of the end may differ a
  // little from ours); the body ends there whatever the synth says.
  r->bodyCapacity = (static_cast<size_t>(lengthMs) + 1000) * kSynthRate / 1000;
  r->tailCapacity = static_cast<size_t>(kTailMs) * kSynthRate / 1000;
  try {
    r->body.reset(new int16_t[r->bodyCapacity * 2]);
    r->tail.reset(new int16_t[r->tailCapacity * 2]);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return r;
}

class SynthMusic final : public MusicBase {
 public:
  explicit SynthMusic(int volumePercent) : synth_(volumePercent) {
    if (synth_.Ready()) Mix_HookMusic(&SynthMusic::Hook, this);
  }
  ~SynthMusic() override {
    if (synth_.Ready()) Mix_HookMusic(nullptr, nullptr);  // the audio thread is out of the hook after this
    StopRendering();
  }
  bool Ready() const { return synth_.Ready(); }

 protected:
  bool Load(const std::vector<uint8_t>& tune, uint32_t lengthMs) override {
    if (rendering_ && rendering_->tune == tune && !rendering_->failed.load()) return true;
    StopRendering();
    std::shared_ptr<Rendering> r = NewRendering(tune, lengthMs);
    if (!r) return false;
    gSynthLogLines = 0;
    failureTold_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rendering_ = r;
      playing_ = false;
      tailOn_ = false;
    }
    renderer_ = std::thread([this, r] { RenderTune(synth_.Get(), *r); });
    return true;
  }
  void Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    bodyAt_ = 0;
    playing_ = true;
    ended_ = false;
  }
  bool Ended() const override { return ended_.load() || (rendering_ && rendering_->failed.load()); }
  bool Refused() const override {
    if (!rendering_ || !rendering_->failed.load()) return false;
    if (!failureTold_) {
      std::fprintf(stderr, "mosswarden: music: %s: %s\n", fileName.c_str(), rendering_->why.c_str());
      failureTold_ = true;
    }
    return true;
  }
  // The frames left of the body; while it is still being rendered, a look again soon.
  uint32_t MsToEnd() const override {
    if (!rendering_ || !rendering_->bodyDone.load()) return kLookAgainMs;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t frames = rendering_->bodyFrames.load();
    return frames > bodyAt_ ? static_cast<uint32_t>((frames - bodyAt_) * 1000 / kSynthRate) : 0;
  }
  // The tune stops; a tail already ringing rings on.
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
  }

 private:
  // Cancels the render thread and waits for it (at most the block it is rendering).
  void StopRendering() {
    if (rendering_) rendering_->cancel = true;
    if (renderer_.joinable()) renderer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    rendering_.reset();
    playing_ = false;
    tailOn_ = false;
  }

  // The mixer's music hook (audio thread): fills the stream, 16-bit stereo, with the rendered
  // frames, each twice: first halfway from the one before.
  static void Hook(void* self, Uint8* stream, int len) {
    static_cast<SynthMusic*>(self)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
  }
  void Render(int16_t* out, int frames) {
    const int half = (frames + 1) / 2;
    if (halfRate_.size() < static_cast<size_t>(half) * 2) halfRate_.resize(static_cast<size_t>(half) * 2);
    std::fill(halfRate_.begin(), halfRate_.begin() + half * 2, int16_t{0});
    {
      std::lock_guard<std::mutex> lock(mutex_);  // held for copies only
      if (rendering_) Mix(*rendering_, half);
    }
    for (int i = 0; i < frames; ++i) {
      const int16_t* cur = &halfRate_[static_cast<size_t>(i / 2) * 2];
      for (int c = 0; c < 2; ++c)
        out[i * 2 + c] = (i % 2 == 0) ? static_cast<int16_t>((previous_[c] + cur[c]) / 2) : cur[c];
      if (i % 2 == 1 || i == frames - 1) previous_[0] = cur[0], previous_[1] = cur[1];
    }
  }
  // Adds up to `half` frames of the body and of a ringing tail into halfRate_ (under mutex_).
  void Mix(Rendering& r, int half) {
    auto add = [this](const int16_t* from, size_t frames, size_t offset) {
      for (size_t i = 0; i < frames * 2; ++i) {
        const int v = halfRate_[offset * 2 + i] + from[i];
        halfRate_[offset * 2 + i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      }
    };
    if (tailOn_) {
      const size_t have = r.tailFrames.load(std::memory_order_acquire);
      const size_t n = std::min<size_t>(static_cast<size_t>(half), have > tailAt_ ? have - tailAt_ : 0);
      add(r.tail.get() + tailAt_ * 2, n, 0);
      tailAt_ += n;
      if (r.bodyDone.load() && tailAt_ >= r.tailCapacity) tailOn_ = false;
    }
    if (!playing_ || ended_.load()) return;
    const size_t have = r.bodyFrames.load(std::memory_order_acquire);
    const size_t n = std::min<size_t>(static_cast<size_t>(half), have - bodyAt_);
    add(r.body.get() + bodyAt_ * 2, n, 0);
    bodyAt_ += n;
    if (r.bodyDone.load(std::memory_order_acquire) && bodyAt_ >= r.bodyFrames.load()) {
      ended_ = true;  // its last event has played: the tail rings from here
      tailOn_ = true;
      tailAt_ = 0;
    }
  }

  Synth synth_;  // used by the render thread only, once made
  std::thread renderer_;
  static constexpr uint32_t kLookAgainMs = 100;
  mutable std::mutex mutex_;              // what the hook reads below, between the game thread and the audio thread
  std::shared_ptr<Rendering> rendering_;  // the tune's rendering, kept for its replays
  bool playing_ = false;                  // the body plays from bodyAt_
  size_t bodyAt_ = 0;                     // frames of the body played
  bool tailOn_ = false;                   // the tail rings from tailAt_
  size_t tailAt_ = 0;
  std::atomic<bool> ended_{false};  // the body has played its last event
  mutable bool failureTold_ = false;
  std::vector<int16_t> halfRate_ = std::vector<int16_t>(4096);  // the frames of a block (audio thread)
  int previous_[2] = {0, 0};                                    // the last frame of the previous block (audio thread)
};

}  // namespace

bool RenderTuneFrames(const std::vector<uint8_t>& tune, std::vector<int16_t>& frames, std::string& error) {
  uint32_t ms = 0;
  if (!MidiLengthMs(tune, ms, error)) return false;
  Synth synth(100);
  if (!synth.Ready()) return error = std::string("no soundfont ") + kSoundFont, false;
  std::shared_ptr<Rendering> r = NewRendering(tune, std::min(ms, kLongestTuneMs));
  if (!r) return error = "out of memory", false;
  RenderTune(synth.Get(), *r);
  if (r->failed) return error = r->why, false;
  frames.assign(r->body.get(), r->body.get() + r->bodyFrames * 2);
  frames.insert(frames.end(), r->tail.get(), r->tail.get() + r->tailFrames * 2);
  return true;
}

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock, bool playNothing) {
  static_assert(kMixerChannels == 2, "the synth renders stereo");
  if (!device.Silent() && !playNothing) {
    auto synth = std::make_unique<SynthMusic>(device.Volume());
    if (synth->Ready()) return synth;
    std::fprintf(stderr, "mosswarden: no MIDI synth (soundfont %s): the tune plays silently\n", kSoundFont);
  }
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
