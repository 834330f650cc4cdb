// The MIDI control: Open / Play / Close of one tune and its completion codes; with audio output a
// FluidSynth synth renders the tune into the mixer, without it the tune's length runs on the clock.
// The tune's length comes from the MIDI file reader (midi_file.cpp).
#include <SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/backend.h"
#include "platform/music_base.h"
#include "platform/sdl/audio_libs.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/printable.h"

namespace plat {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// FluidSynth's messages go through the game's own stderr lines, at most kSynthLogLines a tune
// (a dense tune makes it warn for every voice it cannot find). The log is FluidSynth's, one for
// the process; a new rendering starts the count again.
constexpr int kSynthLogLines = 3;
std::atomic<int> gSynthLogLines{0};

void SynthLog(int level, const char* message, void*) {
  if (level > FLUID_WARN) return;  // its information and debugging messages are not the player's
  const int n = gSynthLogLines.fetch_add(1);
  if (n < kSynthLogLines)
    std::fprintf(stderr, "mosswarden: music: fluidsynth: %s\n", Printable(message ? message : "").c_str());
  else if (n == kSynthLogLines)
    std::fprintf(stderr, "mosswarden: music: fluidsynth: more messages about this tune left out\n");
}

// The synth's output: stereo 16-bit frames at half the mixer's rate.
constexpr int kSynthRate = kMixerRate / 2;
constexpr int kRenderBlock = 512;           // frames the synth renders at a time
constexpr uint32_t kTailMs = 3000;          // the longest ring of the notes released at the end
constexpr uint32_t kRenderLimitMs = 60000;  // the most CPU time the synth may take to render a tune
// The ring the tune is rendered ahead into: about 4 s (a whole number of blocks, so that no block
// wraps), refilled a second at a time, so that the renderer wakes about once a second.
constexpr size_t kRingFrames = static_cast<size_t>(4 * kSynthRate / kRenderBlock) * kRenderBlock;
constexpr size_t kRefillFrames = kSynthRate;
// The renderer's niceness: it runs seconds ahead, so the game's and the audio threads come first.
constexpr int kRenderNice = 10;

// One play of a tune rendered by the synth on a thread of its own: the body (from the start to its
// last event) through a ring of frames, and the tail (the notes released at the end ringing out).
// The renderer writes frames and then publishes their count (release); the consumer (the audio
// thread) reads only frames below a count it has read (acquire), and publishes the count it has
// taken, whose room the renderer may write again. Frame n of the body is at n % ringFrames.
class Synth;

struct Rendering {
  std::vector<uint8_t> tune;  // the file's bytes
  // A fresh synth the renderer makes when it has finished, for the next play (making one loads
  // the soundfont, which would delay the loop's restart). Taken once tailDone is set.
  std::shared_ptr<Synth> spare;
  size_t bodyLimit = 0;   // the body ends here whatever the synth says
  size_t ringFrames = 0;  // kRingFrames; the whole body for a rendering kept whole
  size_t tailCapacity = 0;
  std::unique_ptr<int16_t[]> ring, tail;
  std::atomic<size_t> bodyFrames{0}, bodyTaken{0}, tailFrames{0};
  std::atomic<bool> bodyDone{false};  // bodyFrames is the body's whole length
  std::atomic<bool> tailDone{false};  // the renderer has finished (tailFrames is final)
  std::atomic<bool> failed{false};    // the synth refused the tune or took too long
  std::atomic<bool> cancel{false};    // set by the control: stop at the next block
  std::atomic<bool> waiting{false};   // the renderer waits for room in the ring
  std::mutex wakeMutex;
  std::condition_variable wake;
  std::string why;  // what failed (written before `failed`)

  size_t Bytes() const { return (ringFrames + tailCapacity) * 2 * sizeof(int16_t) + tune.size(); }
  // The consumer has taken the body's frames below `taken`: wakes the renderer when a refill's
  // room is free.
  void Took(size_t taken) {
    bodyTaken.store(taken, std::memory_order_release);
    if (waiting.load() && bodyFrames.load() + kRefillFrames <= taken + ringFrames && waiting.exchange(false)) {
      { std::lock_guard<std::mutex> lock(wakeMutex); }
      wake.notify_one();
    }
  }
  void Cancel() {
    cancel = true;
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wake.notify_one();
  }
  // The renderer: waits until a block from frame n fits in the ring; false when cancelled.
  bool RoomFor(size_t n) {
    if (n + kRenderBlock <= bodyTaken.load(std::memory_order_acquire) + ringFrames) return !cancel.load();
    std::unique_lock<std::mutex> lock(wakeMutex);
    waiting = true;
    wake.wait(lock, [&] {
      return cancel.load() ||
             n + std::min(kRefillFrames, ringFrames) <= bodyTaken.load(std::memory_order_acquire) + ringFrames;
    });
    waiting = false;
    return !cancel.load();
  }
};

// A FluidSynth synth with the soundfont, as the tune is played: half the mixer's rate, no reverb
// or chorus, linear interpolation, the gain of kTuneGain (the volume and the tune's level are
// applied at mixing). Ready() tells whether the synth and its soundfont were made.
class Synth {
 public:
  Synth() {
    std::string why;
    if (!LoadSynth(why)) return;
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      SynthLib().set_log_function(level, &SynthLog, nullptr);
    settings_ = SynthLib().new_settings();
    if (!settings_) return;
    // The synth runs at half the mixer's rate and the hook doubles it: the soundfont's samples
    // hold little above 11 kHz, and the synth costs half as much of a core.
    SynthLib().settings_setnum(settings_, "synth.sample-rate", kSynthRate);
    SynthLib().settings_setnum(settings_, "synth.gain", kTuneGain);
    SynthLib().settings_setint(settings_, "synth.cpu-cores", 1);
    // The tune's reverb and chorus cost more than all its voices together; a small game's music
    // goes without them.
    SynthLib().settings_setint(settings_, "synth.reverb.active", 0);
    SynthLib().settings_setint(settings_, "synth.chorus.active", 0);
    SynthLib().settings_setint(settings_, "player.reset-synth", 0);
    SynthLib().settings_setstr(settings_, "player.timing-source", "sample");
    // Its samples need not be locked in memory: locking and unlocking 6 MB costs each play's synth
    // milliseconds, at its start and at the game's exit.
    SynthLib().settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = SynthLib().new_synth(settings_);
    // FluidSynth loads the soundfont's samples in OpenMP parallel regions; their worker threads
    // would then spin on a core for the rest of the run. One thread for this one load is enough.
    if (SynthLib().omp_set_num_threads) SynthLib().omp_set_num_threads(1);
    if (!synth_ || SynthLib().synth_sfload(synth_, kSoundFont, 1) == FLUID_FAILED) return;
    // Linear interpolation: the soundfont's small samples sound the same, at less of a core.
    SynthLib().synth_set_interp_method(synth_, -1, FLUID_INTERP_LINEAR);
    ready_ = true;
  }
  ~Synth() {
    if (synth_) SynthLib().delete_synth(synth_);
    if (settings_) SynthLib().delete_settings(settings_);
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

// The CPU time of the calling thread, in ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Renders `r` with a synth of its own (a synth that has played a tune does not play it the same
// again, so every play sounds as the first): the body until the player has played its last event
// (its total tick count, read once) or the body's limit, then every note released and the tail
// until the synth is silent. Stops at the next block when `r.cancel` is set; gives up (r.failed)
// after kRenderLimitMs of CPU time.
void RenderTune(Rendering& r, std::shared_ptr<Synth> made = nullptr) {
  struct Finish {
    Rendering& r;
    ~Finish() {
      if (!r.cancel.load() && !r.failed.load()) r.spare = std::make_shared<Synth>();
      r.tailDone.store(true, std::memory_order_release);
    }
  } finish{r};
  const double began = ThreadCpuMs();
  auto tooSlow = [&] { return ThreadCpuMs() - began > kRenderLimitMs; };
  auto fail = [&](const std::string& why) {
    r.why = why;
    r.failed = true;
  };
  std::shared_ptr<Synth> synth = made ? std::move(made) : std::make_shared<Synth>();
  if (!synth->Ready()) return fail(std::string("the synth could not load the soundfont ") + kSoundFont);
  fluid_synth_t* s = synth->Get();
  fluid_player_t* player = SynthLib().new_player(s);
  if (!player || SynthLib().player_add_mem(player, r.tune.data(), r.tune.size()) != FLUID_OK ||
      SynthLib().player_play(player) != FLUID_OK) {
    if (player) SynthLib().delete_player(player);
    return fail("the synth did not take the tune");
  }
  int total = -1;  // the player's total ticks, read after its first block
  size_t n = 0;
  while (n < r.bodyLimit && r.RoomFor(n)) {
    if (tooSlow()) break;
    const int frames = static_cast<int>(std::min<size_t>(kRenderBlock, r.bodyLimit - n));
    int16_t* at = r.ring.get() + (n % r.ringFrames) * 2;
    SynthLib().synth_write_s16(s, frames, at, 0, 2, at, 1, 2);
    n += static_cast<size_t>(frames);
    r.bodyFrames.store(n, std::memory_order_release);
    if (total < 0) total = SynthLib().player_get_total_ticks(player);
    if (SynthLib().player_get_status(player) == FLUID_PLAYER_DONE) {
      if (total == 0) {  // the player could not read what our reader could
        SynthLib().player_stop(player);
        SynthLib().delete_player(player);
        return fail("the synth could not play the tune");
      }
      break;
    }
    if (total > 0 && SynthLib().player_get_current_tick(player) >= total) break;
  }
  SynthLib().player_stop(player);
  SynthLib().delete_player(player);
  SynthLib().synth_all_notes_off(s, -1);  // released, not cut: the tails ring out
  if (r.cancel.load()) return;
  if (tooSlow())
    return fail("the synth took more than " + std::to_string(kRenderLimitMs / 1000) + " s to render the tune");
  r.bodyDone.store(true, std::memory_order_release);
  size_t t = 0;
  while (t < r.tailCapacity && !r.cancel.load() && SynthLib().synth_get_active_voice_count(s) > 0) {
    const int frames = static_cast<int>(std::min<size_t>(kRenderBlock, r.tailCapacity - t));
    int16_t* at = r.tail.get() + t * 2;
    SynthLib().synth_write_s16(s, frames, at, 0, 2, at, 1, 2);
    t += static_cast<size_t>(frames);
    r.tailFrames.store(t, std::memory_order_release);
  }
}

// Lowers the calling thread's priority (Linux: a thread's niceness is its own).
void LowerPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kRenderNice); }

// A rendering of `tune` of `lengthMs` through a ring of `ringFrames` (0: the whole body) with its
// room allocated; null when memory is short.
std::shared_ptr<Rendering> NewRendering(const std::vector<uint8_t>& tune, uint32_t lengthMs, size_t ringFrames) {
  auto r = std::make_shared<Rendering>();
  r->tune = tune;
  // The tune's length and a second more (the synth's idea of the end may differ a little from
  // ours), never more than the longest tune played: the body ends there whatever the synth says.
  const uint32_t limitMs = std::min(lengthMs + 1000, kLongestTuneMs);
  r->bodyLimit = static_cast<size_t>(limitMs) * kSynthRate / 1000;
  r->ringFrames = ringFrames == 0 ? std::max<size_t>(r->bodyLimit, 1) : ringFrames;
  r->tailCapacity = static_cast<size_t>(kTailMs) * kSynthRate / 1000;
  try {
    r->ring.reset(new int16_t[r->ringFrames * 2]);
    r->tail.reset(new int16_t[r->tailCapacity * 2]);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return r;
}

// With audio output: the synth renders each play of the tune in the background, a few seconds
// ahead of the mixer, into the play's ring; the mixer's music hook only copies the rendered
// frames on the audio thread, at the tune's level. The game thread never waits for the synth:
// frames not rendered yet play as silence (the tune waits for them). The notes released at a
// play's end ring on into the next play, as they would from a live synth that is never reset.
class SynthMusic final : public MusicBase {
 public:
  SynthMusic() { MixerLib().HookMusic(&SynthMusic::Hook, this); }
  ~SynthMusic() override {
    MixerLib().HookMusic(nullptr, nullptr);  // the audio thread is out of the hook after this
    LeaveAll();                              // each thread holds its own rendering and synth
  }
  size_t TuneBytes() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return (rendering_ ? rendering_->Bytes() : 0) + (before_ ? before_->Bytes() : 0);
  }
  uint32_t MsPlayed() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(bodyAt_ * 1000 / kSynthRate);
  }

 protected:
  bool Load(const std::vector<uint8_t>& tune, uint32_t lengthMs) override {
    StopRendering();
    std::shared_ptr<Synth> spare;
    if (rendering_ && rendering_->tailDone.load(std::memory_order_acquire)) spare = std::move(rendering_->spare);
    std::shared_ptr<Rendering> r = NewRendering(tune, lengthMs, kRingFrames);
    if (!r) return false;
    if (!rendering_ || rendering_->tune != tune) gSynthLogLines = 0;  // a few lines a tune, not a play
    failureTold_ = false;
    lengthFrames_ = static_cast<size_t>(std::min(lengthMs, kLongestTuneMs)) * kSynthRate / 1000;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the tail of the play that has just ended rings on under the new one.
      if (tail_ != rendering_.get()) tail_ = nullptr, tailOn_ = false;
      before_ = rendering_;
      rendering_ = r;
      playing_ = false;
      bodyAt_ = 0;
    }
    renderer_ = std::thread([r, spare]() mutable {
      LowerPriority();
      RenderTune(*r, std::move(spare));
    });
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
      std::fprintf(stderr, "mosswarden: music: %s: %s\n", Printable(fileName).c_str(),
                   Printable(rendering_->why).c_str());
      failureTold_ = true;
    }
    return true;
  }
  // The frames left of the body once it is rendered to its end; before that, the tune's length
  // less a second (the synth may end it a little earlier), and at least a look again soon.
  uint32_t MsToEnd() const override {
    if (!rendering_) return kLookAgainMs;
    size_t at = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      at = bodyAt_;
    }
    if (rendering_->bodyDone.load()) {
      const size_t frames = rendering_->bodyFrames.load();
      return frames > at ? static_cast<uint32_t>((frames - at) * 1000 / kSynthRate) : 0;
    }
    const size_t early = lengthFrames_ > at + kSynthRate ? lengthFrames_ - at - kSynthRate : 0;
    return std::max(kLookAgainMs, static_cast<uint32_t>(early * 1000 / kSynthRate));
  }
  // The tune stops; a tail already ringing rings on.
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
  }

 private:
  // Cancels the render thread. It ends at the end of the block it is rendering, which for a
  // dense tune may take a while: the game does not wait for it here, only when the control goes.
  void StopRendering() {
    if (rendering_) rendering_->Cancel();
    if (renderer_.joinable()) stopping_.push_back({std::move(renderer_), rendering_});
    for (auto it = stopping_.begin(); it != stopping_.end();) {  // those that have ended
      if (it->second->tailDone.load()) {
        it->first.join();
        it = stopping_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // At the control's end: every render thread cancelled, left to end while the device closes.
  void LeaveAll() {
    StopRendering();
    for (auto& s : stopping_) KeepEndingThread(std::move(s.first));
    stopping_.clear();
  }

  // The mixer's music hook (audio thread): fills the stream, 16-bit stereo, with the rendered
  // frames, each twice: first halfway from the one before; all at the tune's level (the volume is
  // the whole mix's, applied as it leaves the mixer).
  static void Hook(void* self, Uint8* stream, int len) {
    static_cast<SynthMusic*>(self)->Render(reinterpret_cast<int16_t*>(stream), len / 4);
  }
  void Render(int16_t* out, int frames) {
    const int half = (frames + 1) / 2;
    if (halfRate_.size() < static_cast<size_t>(half) * 2) halfRate_.resize(static_cast<size_t>(half) * 2);
    std::fill(halfRate_.begin(), halfRate_.begin() + half * 2, int16_t{0});
    {
      std::lock_guard<std::mutex> lock(mutex_);  // held for copies only
      Mix(half);
    }
    auto level = [this](int v) {
      return static_cast<int16_t>(std::clamp<int64_t>((int64_t{v} * kLevelQ16 + 32768) >> 16, -32768, 32767));
    };
    for (int i = 0; i < frames; ++i) {
      const int16_t* cur = &halfRate_[static_cast<size_t>(i / 2) * 2];
      for (int c = 0; c < 2; ++c) out[i * 2 + c] = level((i % 2 == 0) ? (previous_[c] + cur[c]) / 2 : cur[c]);
      if (i % 2 == 1 || i == frames - 1) previous_[0] = cur[0], previous_[1] = cur[1];
    }
  }
  // Adds up to `half` frames of the body and of a ringing tail into halfRate_ (under mutex_).
  void Mix(int half) {
    auto add = [this](const int16_t* from, size_t frames, size_t offset) {
      for (size_t i = 0; i < frames * 2; ++i) {
        const int v = halfRate_[offset * 2 + i] + from[i];
        halfRate_[offset * 2 + i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      }
    };
    if (tailOn_ && tail_) {
      Rendering& t = *tail_;
      const size_t have = t.tailFrames.load(std::memory_order_acquire);
      const size_t n = std::min<size_t>(static_cast<size_t>(half), have > tailAt_ ? have - tailAt_ : 0);
      add(t.tail.get() + tailAt_ * 2, n, 0);
      tailAt_ += n;
      if (t.tailDone.load(std::memory_order_acquire) && tailAt_ >= t.tailFrames.load()) tailOn_ = false;
    }
    if (!rendering_ || !playing_ || ended_.load()) return;
    Rendering& r = *rendering_;
    const size_t have = r.bodyFrames.load(std::memory_order_acquire);
    const size_t n = std::min<size_t>(static_cast<size_t>(half), have - bodyAt_);
    for (size_t done = 0; done < n;) {  // in two pieces where the ring wraps
      const size_t at = (bodyAt_ + done) % r.ringFrames;
      const size_t piece = std::min(n - done, r.ringFrames - at);
      add(r.ring.get() + at * 2, piece, done);
      done += piece;
    }
    bodyAt_ += n;
    r.Took(bodyAt_);
    if (r.bodyDone.load(std::memory_order_acquire) && bodyAt_ >= r.bodyFrames.load()) {
      ended_ = true;  // its last event has played: the tail rings from here
      tail_ = rendering_.get();
      tailOn_ = true;
      tailAt_ = 0;
    }
  }

  std::thread renderer_;
  std::vector<std::pair<std::thread, std::shared_ptr<Rendering>>> stopping_;  // cancelled, not yet ended
  static constexpr uint32_t kLookAgainMs = 100;
  static constexpr int32_t kLevelQ16 = static_cast<int32_t>(kTuneLevel * 65536);  // the tune's level at mixing
  size_t lengthFrames_ = 0;                                                       // the tune's length by our reader
  mutable std::mutex mutex_;              // what the hook reads below, between the game thread and the audio thread
  std::shared_ptr<Rendering> rendering_;  // the play being rendered and played
  std::shared_ptr<Rendering> before_;     // the one before, kept while its tail may ring
  bool playing_ = false;                  // the body plays from bodyAt_
  size_t bodyAt_ = 0;                     // frames of the body played
  Rendering* tail_ = nullptr;             // the rendering whose tail rings (current or previous)
  bool tailOn_ = false;                   // the tail rings from tailAt_
  size_t tailAt_ = 0;
  std::atomic<bool> ended_{false};  // the body has played its last event
  mutable bool failureTold_ = false;
  std::vector<int16_t> halfRate_ = std::vector<int16_t>(4096);  // the frames of a block (audio thread)
  int previous_[2] = {0, 0};                                    // the last frame of the previous block (audio thread)
};

}  // namespace

Result<std::vector<int16_t>> RenderTuneFrames(const std::vector<uint8_t>& tune, bool whole) {
  const Result<uint32_t> ms = MidiLengthMs(tune);
  if (!ms) return Failure{ms.Why()};
  std::shared_ptr<Rendering> r = NewRendering(tune, std::min(*ms, kLongestTuneMs), whole ? 0 : kRingFrames);
  if (!r) return Failure{"out of memory"};
  std::thread renderer([r] { RenderTune(*r); });
  // Taken as the mixer's hook takes them: at most half a mixer chunk at a time, as they come.
  std::vector<int16_t> frames;
  size_t taken = 0;
  while (!r->tailDone.load(std::memory_order_acquire) || taken < r->bodyFrames.load()) {
    const size_t have = r->bodyFrames.load(std::memory_order_acquire);
    if (have == taken) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    const size_t n = std::min<size_t>(have - taken, kRenderBlock);
    const size_t at = taken % r->ringFrames;
    const size_t piece = std::min(n, r->ringFrames - at);
    frames.insert(frames.end(), r->ring.get() + at * 2, r->ring.get() + (at + piece) * 2);
    taken += piece;
    r->Took(taken);
  }
  renderer.join();
  if (r->failed) return Failure{r->why};
  frames.insert(frames.end(), r->tail.get(), r->tail.get() + r->tailFrames * 2);
  return frames;
}

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock, bool playNothing) {
  static_assert(kMixerChannels == 2, "the synth renders stereo");
  if (!device.Silent() && !playNothing) {
    std::string why;
    const bool synth = LoadSynth(why) != nullptr;
    if (synth && access(kSoundFont, R_OK) == 0) return std::make_unique<SynthMusic>();
    if (synth) why = std::string("soundfont ") + kSoundFont;
    std::fprintf(stderr, "mosswarden: no MIDI synth (%s): the tune plays silently\n", why.c_str());
  }
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
