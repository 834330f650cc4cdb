// The MIDI control's state, shared by every output: the commands Open / Play / Close, the
// completion codes the pump takes, and the stand-in that plays a tune into nothing on the clock.
// Free of SDL: the desktop's FluidSynth player (music.cpp) and the browser's (web/web_music.cpp)
// are outputs of it.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/printable.h"

namespace plat {

// The longest the control plays of a tune: a longer one plays its first 10 minutes.
constexpr uint32_t kLongestTuneMs = 10 * 60 * 1000;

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
  uint32_t MsToNextCompletion() override {
    Poll();
    if (!pending_.empty()) return 0;
    if (state_ != State::Playing) return kNoCompletion;
    return MsToEnd();
  }
  bool TakeCompletion(int16_t& notifyCode) override {
    Poll();
    if (pending_.empty()) return false;
    notifyCode = pending_.front();
    pending_.pop_front();
    return true;
  }

 protected:
  // The output's part: take the tune (false when it cannot), start it from its beginning, tell
  // whether it has played to its end, and let it go.
  virtual bool Load(const std::vector<uint8_t>& tune, uint32_t lengthMs) = 0;
  virtual void Start() = 0;
  virtual bool Ended() const = 0;
  virtual void Release() = 0;
  // While playing: the milliseconds until Ended() may turn true.
  virtual uint32_t MsToEnd() const = 0;
  // The output could not play the tune after all: its end is a failure.
  virtual bool Refused() const { return false; }
  // The tune's length from its bytes; false with `why` for a tune that cannot be played. The
  // desktop reads the MIDI file (MeasureMidi); the browser takes the length its build measured.
  virtual bool Measure(const std::vector<uint8_t>& tune, uint32_t& ms, std::string& why) {
    return MeasureMidi(tune, ms, why);
  }
  // The tune's length as the MIDI file reader gives it; a tune of no length cannot be played (one
  // that ends as it starts would restart without end).
  static bool MeasureMidi(const std::vector<uint8_t>& tune, uint32_t& ms, std::string& why);
  // What the output says when Load refuses the tune.
  virtual const char* LoadRefusal() const { return "the synth did not take the tune"; }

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
    if (!Measure(tune, ms, error)) return Failed(error);
    if (ms > kLongestTuneMs) {
      if (toldLong_ != fileName)
        std::fprintf(stderr, "mosswarden: music: %s: the tune is %u s long: its first %u s are played\n",
                     Printable(fileName).c_str(), (ms + 999) / 1000, kLongestTuneMs / 1000);
      toldLong_ = fileName;  // once: the tune is opened again at each of its ends
      ms = kLongestTuneMs;
    } else {
      toldLong_.clear();
    }
    if (!Load(tune, ms)) return Failed(LoadRefusal());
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
    pending_.erase(std::remove(pending_.begin(), pending_.end(), kNotifySuccessful), pending_.end());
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
    std::fprintf(stderr, "mosswarden: music: %s: %s\n", Printable(fileName).c_str(), Printable(why).c_str());
    failed_ = true;
    pending_.push_back(kNotifyFailure);
  }

  State state_ = State::Closed;
  bool failed_ = false;          // the last Open failed and reported it
  std::string toldLong_;         // the long tune whose cut has been told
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
  // Never at the moment of the start: a restart needs the clock to move.
  bool Ended() const override { return static_cast<uint32_t>(clock_() - start_) >= std::max<uint32_t>(lengthMs_, 1); }
  void Release() override {}
  uint32_t MsToEnd() const override {
    const uint32_t played = static_cast<uint32_t>(clock_() - start_);
    const uint32_t length = std::max<uint32_t>(lengthMs_, 1);
    return played >= length ? 0 : length - played;
  }

 private:
  std::function<uint32_t()> clock_;
  uint32_t lengthMs_ = 0;
  uint32_t start_ = 0;
};

}  // namespace plat
