// The MIDI control in the browser: Open / Play / Close of one tune and its completion codes, as on
// the desktop. The tune plays as the desktop's FluidSynth renders it, rendered at build time (the
// Ogg file beside the MIDI file, with the released notes' tail after the tune's length), and it is
// played to its length (the .len file beside it) on WebAudio; without audio it ends on the clock.
// Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sound.h"

// ---- The page's side (web/page.js defines MW) ----

// Starts decoding the rendered tune from the page's files (once); false when it cannot be read.
EM_JS(int, mw_js_tune_load, (const char* path), { return MW.tuneLoad(UTF8ToString(path)) ? 1 : 0; });
EM_JS(void, mw_js_tune_start, (double lengthSeconds), { MW.tuneStart(lengthSeconds); });
EM_JS(int, mw_js_tune_ended, (), { return MW.tuneEnded() ? 1 : 0; });
EM_JS(int, mw_js_tune_refused, (), { return MW.tuneRefused() ? 1 : 0; });
EM_JS(void, mw_js_tune_release, (), { MW.tuneRelease(); });
EM_JS(double, mw_js_tune_ms_to_end, (), { return MW.tuneMsToEnd(); });

namespace plat {

namespace {

// The file `midi` with its extension replaced by `ext` (".ogg", ".len").
std::string Beside(const std::string& midi, const char* ext) {
  const size_t dot = midi.rfind('.');
  const size_t slash = midi.find_last_of("/\\");
  return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? midi : midi.substr(0, dot)) + ext;
}

// The control's state, as the desktop's.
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
  virtual bool Load(const std::string& midiPath, uint32_t lengthMs) = 0;
  virtual void Start() = 0;
  virtual bool Ended() const = 0;
  virtual void Release() = 0;
  // While playing: the milliseconds until Ended() may turn true.
  virtual uint32_t MsToEnd() const = 0;
  virtual bool Refused() const { return false; }

 private:
  enum class State { Closed, Open, Playing, Finished };

  // The tune must be a MIDI file, as on the desktop; its length comes from the build, which
  // measured it with the desktop's reader.
  void Open() {
    if (state_ != State::Closed) Release();
    state_ = State::Closed;
    std::vector<uint8_t> tune, len;
    try {
      tune = ReadAllBytes(fileName);
      len = ReadAllBytes(Beside(fileName, ".len"));
    } catch (const Error& e) {
      return Failed(e.description);
    }
    if (tune.size() < 14 || std::memcmp(tune.data(), "MThd", 4) != 0)
      return Failed("not a Standard MIDI File (no MThd header)");
    const std::string text(len.begin(), len.end());
    const unsigned long ms = std::strtoul(text.c_str(), nullptr, 10);
    if (ms == 0 || ms > 4000000000ul) return Failed("the tune's length is not known");
    if (!Load(fileName, static_cast<uint32_t>(ms))) return Failed("the rendered tune cannot be read");
    state_ = State::Open;
    failed_ = false;
  }
  void Play() {
    Poll();
    if (state_ == State::Closed) {
      if (!failed_) pending_.push_back(kNotifyFailure);
      return;
    }
    if (state_ == State::Playing) return;
    Start();
    state_ = State::Playing;
  }
  void Close() {
    if (state_ == State::Playing && !Ended()) pending_.push_back(kNotifyAborted);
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
    std::fprintf(stderr, "mosswarden: music: %s: %s\n", fileName.c_str(), why.c_str());
    failed_ = true;
    pending_.push_back(kNotifyFailure);
  }

  State state_ = State::Closed;
  bool failed_ = false;
  std::deque<int16_t> pending_;
};

// Without audio: the tune plays into nothing and ends on the clock after its length.
class ClockMusic final : public MusicBase {
 public:
  explicit ClockMusic(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}

 protected:
  bool Load(const std::string&, uint32_t lengthMs) override {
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

// On WebAudio: the rendered tune. It ends on the audio clock at its length; a play that follows
// within 30 ms starts exactly where the last one ended, and the ended play's tail rings on under it.
class WebTune final : public MusicBase {
 protected:
  bool Load(const std::string& midiPath, uint32_t lengthMs) override {
    lengthMs_ = lengthMs;
    return mw_js_tune_load(Beside(midiPath, ".ogg").c_str()) != 0;
  }
  void Start() override { mw_js_tune_start(lengthMs_ / 1000.0); }
  bool Ended() const override { return mw_js_tune_ended() != 0; }
  bool Refused() const override { return mw_js_tune_refused() != 0; }
  void Release() override { mw_js_tune_release(); }
  uint32_t MsToEnd() const override { return static_cast<uint32_t>(mw_js_tune_ms_to_end()); }

 private:
  uint32_t lengthMs_ = 0;
};

}  // namespace

MusicControl::~MusicControl() = default;

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock, bool playNothing) {
  if (!device.Silent() && !playNothing) return std::make_unique<WebTune>();
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
