// The platform's run of the program, common to every backend: the event order from load to the
// end, the one-shot timer, the close, message boxes, the program folder and the random generator.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include "platform/win/win_services.h"
#include "runtime/paths.h"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/backend.h"
#include "platform/journal.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/printable.h"

namespace plat {

namespace {

// The last SIGTERM/SIGINT/SIGHUP caught while Run() is under way, 0 when none; written by the signal
// handler, taken by the next message pump. A signal handler can reach nothing else.
volatile std::sig_atomic_t gPendingSignal = 0;
// A pipe whose read end becomes readable when a signal has come, so that a pump sleeping on
// descriptors wakes at once whichever thread the signal reached; -1 while Run() is not under way.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnTerminateSignal(int sig) {
  gPendingSignal = sig;
  std::signal(sig, SIG_DFL);  // a second signal ends the process the ordinary way
  if (gSignalPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);  // async-signal-safe
  }
}

#ifdef _WIN32
// Windows has no SIGHUP and a pipe there cannot be read without blocking: the console's close,
// Ctrl+C, Ctrl+Break, a logoff and a shutdown come to a handler on a thread of the system's, which
// asks for the same close; the pumps look at it at least every half second. Windows ends the
// process 5 s after a console's close whatever the handler does: the teardown has that long.
extern "C" void OnConsoleClose(int event) { gPendingSignal = event + 1; }
constexpr unsigned kConsoleGraceMs = 4500;

class SignalScope {
 public:
  SignalScope() {
    gPendingSignal = 0;
    oldTerm_ = std::signal(SIGTERM, OnTerminateSignal);
    win::WatchConsoleClose(OnConsoleClose, kConsoleGraceMs);
  }
  ~SignalScope() {
    win::StopWatchingConsoleClose();
    std::signal(SIGTERM, oldTerm_);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  void (*oldTerm_)(int) = SIG_DFL;
};
#else
// Installs the close-from-outside signal handlers for the length of Run() and puts the previous
// ones (SDL's, or the defaults) back afterwards.
class SignalScope {
 public:
  SignalScope() {
    gPendingSignal = 0;
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &oldTerm_);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGHUP, &sa, &oldHup_);  // the terminal went away: a close like the others
  }
  ~SignalScope() {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
    for (int& fd : gSignalPipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
  struct sigaction oldHup_ {};
};
#endif

// Query-unload reason for a close from outside that came as a signal (the task manager's).
constexpr int16_t kReasonTaskManager = 3;

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
#ifdef _WIN32
  // The program's folder holds its data (the zip unpacks so).
  const std::filesystem::path exe = PathOf(win::ProgramFile());
  if (!exe.has_parent_path()) return ".";
  return Utf8Of(exe.parent_path());
#else
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return ".";
  const std::string folder = exe.parent_path().string();
  auto readable = [](const std::string& p) { return ::access(p.c_str(), R_OK) == 0; };
  if (!readable(folder + "/DemoMap.map")) {
    const std::filesystem::path installed = exe.parent_path() / ".." / "share" / "mosswarden";
    if (readable((installed / "DemoMap.map").string())) {
      const std::filesystem::path real = std::filesystem::weakly_canonical(installed, ec);
      return ec ? installed.string() : real.string();
    }
  }
  return folder;
#endif
}

Platform::Platform() : appPath_(ProgramFolder()) {}

Platform::~Platform() {
  music_.reset();  // the control plays on the device: it goes first
  sound_.reset();
}

int Platform::Run() {
  SignalScope signals;
  try {
    if (events.load) events.load();
    if (events.activate) events.activate();
    for (;;) {
      PumpMessages();
      if (timerEnabled_ && static_cast<uint32_t>(GetTickCount() - timerStart_) >= timerInterval_) {
        timerStart_ = GetTickCount();  // fires again after another interval if left enabled
        if (events.timer) events.timer();
      }
    }
  } catch (const ProgramEnded& end) {
    return end.status;
  } catch (const Error& e) {
    // A failure no handler took (the load step has none): report it and stop.
    return EndByFailure("run-time error " + std::to_string(e.number) + ": " + e.description,
                        "a run-time error: " + e.description, e.description);
  } catch (const std::exception& e) {
    // Any other exception (out of memory, a fault of ours) ends the same way, never by terminate
    // with the display left as the game set it.
    return EndByFailure(std::string("unexpected failure: ") + e.what(),
                        std::string("an unexpected failure: ") + e.what(), e.what());
  } catch (...) {
    return EndByFailure("unexpected failure of an unknown kind", "an unexpected failure", "unexpected failure");
  }
}

int Platform::EndByFailure(const std::string& line, const std::string& end, const std::string& boxText) {
  RestoreDisplayMode();
  std::fprintf(stderr, "mosswarden: %s\n", Printable(line).c_str());
  NoteEnd("Ended by " + end);
  try {
    MessageBox(boxText, "", BoxIcon::Exclamation);
  } catch (const ProgramEnded&) {
    // closed from outside while the box showed: the end it came to anyway
  } catch (...) {
    // the box itself failed: the line above has said what ended the game
  }
  return 1;
}

void Platform::EnableTimer(bool enabled, uint32_t intervalMs) {
  timerEnabled_ = enabled;
  timerInterval_ = intervalMs;
  if (enabled) timerStart_ = GetTickCount();
}

void Platform::Close() {
  if (closing_) End(endStatus);  // a close from inside the close: just end
  closing_ = true;
  if (events.queryUnload) events.queryUnload(1);
  if (events.unload) events.unload();
  End(endStatus);
}

void Platform::NoteFrame(uint64_t checksum) {
  if (journal_) journal_->Frame(checksum);
}

void Platform::End(int status) { throw ProgramEnded{status}; }

void Platform::CloseFromOutside(int16_t reason) {
  if (closing_) return;
  closing_ = true;
  if (journal_) journal_->Close(reason);
  NoteEnd("Closed from outside");
  if (events.queryUnload) events.queryUnload(reason);
  End(0);
}

int Platform::SignalFd() { return gSignalPipe[0]; }

int64_t Platform::MsUntilDue(uint32_t now) {
  int64_t due = -1;
  auto take = [&due](int64_t ms) {
    if (ms < 0) ms = 0;
    if (due < 0 || ms < due) due = ms;
  };
  if (wakeSet_) {
    const int32_t left = static_cast<int32_t>(wakeTick_ - now);
    if (left > 0)
      take(left);
    else
      wakeSet_ = false;  // reached: the hint has lapsed
  }
  if (timerEnabled_) take(static_cast<int64_t>(timerInterval_) - static_cast<uint32_t>(now - timerStart_));
  if (music_) {
    const uint32_t music = music_->MsToNextCompletion();
    if (music != MusicControl::kNoCompletion) take(music);
  }
  return due;
}

int64_t Platform::IdlePumpSleepMs(uint32_t now) {
  int64_t ms = MsUntilDue(now);
  if (!wakeSet_ && !inputWait_) {
    if ((clockRead_ && now != tickSeen_) || ++idleInARow_ < 2) ms = 0;
    ms = ms < 0 ? 1 : std::min<int64_t>(ms, 1);
  } else {
    idleInARow_ = 0;
  }
  clockRead_ = false;
  return ms;
}

bool Platform::SignalPending() { return gPendingSignal != 0; }

bool Platform::PollOutside() {
  if (gPendingSignal != 0) {
    gPendingSignal = 0;
    char drain[16];
    while (gSignalPipe[0] >= 0 && ::read(gSignalPipe[0], drain, sizeof drain) > 0) {
    }
    CloseFromOutside(kReasonTaskManager);
  }
  if (!music_) return false;
  int16_t code = 0;
  // One completion a pump: a handler that restarts a tune must not loop inside one pump.
  if (!music_->TakeCompletion(code)) return false;
  if (journal_) journal_->MusicDone(code);
  if (events.musicDone) events.musicDone(code);
  return true;
}

void Platform::MessageBox(const std::string& text, const std::string& title, BoxIcon icon) {
  boxes_.push_back({title.empty() ? std::string(kProgramTitle) : title, text});
  ShowBox(boxes_.back(), icon);
  // A close from outside that came while the box showed (the box has been closed for it) is taken
  // now, before the handler that showed the box goes on: as at every other stage, the game ends.
  if (gPendingSignal != 0) {
    gPendingSignal = 0;
    CloseFromOutside(kReasonTaskManager);
  }
}

std::string BoxTextOnOneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void Platform::SetCurrentDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) Raise(kErrPathAccess);
}

void Platform::Randomize() {
  if (fixedSeed_) {
    rngState_ = seed_;
  } else {
    auto ns = std::chrono::system_clock::now().time_since_epoch();
    rngState_ = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count());
  }
}

float Platform::Rnd() {
  // splitmix64: one step, the top 24 bits as the mantissa of a float in [0, 1).
  rngState_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = rngState_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

SoundDevice& Platform::Sound() {
  if (!sound_) {
    std::string warning;
    sound_ = OpenSoundDevice(audio.mute || SilentAudio(), warning);
    if (!warning.empty()) std::fprintf(stderr, "mosswarden: %s\n", Printable(warning).c_str());
    sound_->SetVolume(audio.volume);
  }
  return *sound_;
}

MusicControl& Platform::Music() {
  if (!music_)
    music_ = OpenMusicControl(
        Sound(), [this] { return PlatformTicks(); }, audio.noMusic);
  return *music_;
}

}  // namespace plat
