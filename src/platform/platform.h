// The platform's contract: the Platform base every backend derives from (events, the one-shot
// timer, message pumping, message boxes, the tick count, the program folder, random numbers) and
// the options and records it takes. The headless backend is headless/headless.h, what each backend
// defines besides its Platform is backend.h.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/surface.h"

namespace plat {

// Virtual-key codes the window delivers.
enum VirtualKey : int16_t {
  kVkEscape = 27,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkF1 = 112,
  kVkF12 = 123,
  kVkEnter = 13,
  kVkSpace = 32,
  kVkPause = 19,  // the Pause key; the window's pause, never the game's
};

// The window's events. The game fills these in before Run(); each runs to its end on the one
// thread, from Run() (load, activate, timer) or from inside PumpMessages() (the rest).
struct WindowEvents {
  std::function<void()> load;
  std::function<void()> activate;
  std::function<void()> timer;
  std::function<void(int16_t key, int16_t shift)> keyDown;
  std::function<void(int16_t key, int16_t shift)> keyUp;
  std::function<void(int16_t button, int16_t shift, float xTwips, float yTwips)> mouseUp;
  std::function<void(int16_t reason)> queryUnload;  // 1: the program asked; else from outside
  std::function<void()> unload;
  std::function<void(int16_t notifyCode)> musicDone;  // the tune's completion (sound layer)
};

// A recorded message box.
struct MessageBoxRecord {
  std::string title;  // the program's title where the box had none
  std::string text;
};

enum class BoxIcon { None, Exclamation };

// A box's text for a log line: each line break (CR LF, CR or LF) written as the two characters \n.
std::string BoxTextOnOneLine(const std::string& text);

// The folder holding the game's files: the executable's own in a build folder; for an installed
// game, whose binary sits in PREFIX/bin (or PREFIX/games), PREFIX/share/mosswarden. "." when the
// executable cannot be found.
std::string ProgramFolder();

constexpr const char* kProgramTitle = "Moss Warden";

// The player's sound settings from the command line; they take effect when the sound device and
// the MIDI control open (on first use).
struct AudioOptions {
  bool mute = false;     // no sound at all: the device opens silent
  bool noMusic = false;  // effects but no tune: the MIDI control takes its commands, plays nothing
  int volume = 100;      // master volume of the effects and the tune, 0..100
};

// Options the backends take from the command line.
struct WindowOptions {
  bool windowed = false;      // a normal window instead of full screen (Alt+Enter switches)
  int scale = 2;              // the window's size in multiples of 640x480
  bool havePosition = false;  // where the window goes (else centred), if it fits there
  int x = 0, y = 0;
  bool integerScale = false;  // whole multiples only (full screen or a window), instead of the sharp fit
  AudioOptions audio;
  // Where the gamepad's Start button clicks, in screen pixels (the title's Start button); none
  // when negative.
  int startClickX = -1, startClickY = -1;
  // The game stands still while the window is minimised or has lost the focus it had.
  bool pauseWhenAway = true;
  // After a game in the window that the death spin ended, the program's end page (Play again, Quit).
  bool endPage = true;
};

class SoundDevice;
class MusicControl;
class JournalWriter;

// One run of the program: the window, its events and the runtime services. Exactly one exists
// at a time; the game holds a reference to it.
class Platform {
 public:
  virtual ~Platform();

  WindowEvents events;
  AudioOptions audio;  // set before the first sound; read when the device and the control open

  // Runs the program: load, activate, then pumps messages (firing the timer when due) until the
  // window closes; returns the exit status carried by ProgramEnded.
  int Run();

  // The display: makes the primary surface (640x480) the window shows, and gives the window back.
  virtual std::unique_ptr<Surface> CreatePrimary() = 0;
  virtual void RestoreDisplayMode() = 0;
  // Shows the primary now if it changed since it was last shown.
  virtual void Present() = 0;

  // Handles every pending event to its end and returns; when nothing is pending, yields the
  // processor instead of spinning: until the tick a wait named with WakeAt, or until input in a
  // wait begun with WaitForInput, or briefly (about a millisecond) from the second idle pump in a
  // row otherwise. Input, a close from outside and the tune's completion end the yield at once.
  virtual void PumpMessages() = 0;
  // One pump that is no part of a wait (the end of the game loop's eight-frame cycle): every
  // pending event handled, as PumpMessages does, but no time is spent for it. A real window's lone
  // pump that finds nothing returns at once anyway; the headless clock does not move for it.
  virtual void PumpPending() { PumpMessages(); }
  // Yields the processor without handling any event (for waits that pump nothing): until the tick
  // named with WakeAt, or about a millisecond without one.
  virtual void Idle() = 0;
  // Milliseconds as a 32-bit count that wraps; reading it also shows a changed primary.
  virtual uint32_t GetTickCount() = 0;
  // Tells the platform that the wait now beginning reads the tick count in a loop until it
  // reaches `tick`: until then an idle pump (or Idle) has nothing to look for but input, and may
  // sleep. The wait's own loop stays as it is; the hint only saves the needless looks. It lapses
  // once the tick count has reached `tick`.
  void WakeAt(uint32_t tick) {
    wakeTick_ = tick;
    wakeSet_ = true;
    inputWait_ = false;
  }
  // Tells the platform that the wait now beginning pumps until input has changed something, and
  // reads no clock: an idle pump may sleep until input comes. It lapses at the next tick read or
  // WakeAt. Without either, a pump that finds nothing returns at once, and a loop of such pumps
  // looks again every millisecond.
  void WaitForInput() { inputWait_ = true; }
  bool WaitingForInput() const { return inputWait_; }  // for tests
  // Milliseconds from the tick count `now` to the tick the running wait named with WakeAt; 0 when
  // none is standing (or it has been reached). For tests.
  int32_t WakeLeft(uint32_t now) const {
    const int32_t left = static_cast<int32_t>(wakeTick_ - now);
    return wakeSet_ && left > 0 ? left : 0;
  }

  // The end of a frame of play, with a checksum of the game's state: the journal keeps it, a replay
  // compares it with the journal's.
  virtual void NoteFrame(uint64_t checksum);
  // The journal this run writes into (the SDL window's), or null; it outlives Run().
  void SetJournal(JournalWriter* journal) { journal_ = journal; }

  // The one-shot timer: after `intervalMs` while enabled, Run() calls events.timer once.
  void EnableTimer(bool enabled, uint32_t intervalMs = 5);

  // A close requested by the program: query-unload with reason 1, unload, then the program ends.
  [[noreturn]] void Close();
  // Ends the program at once with `status`: throws ProgramEnded.
  [[noreturn]] void End(int status);
  int endStatus = 0;  // the status End() will carry when the game has set one (1 after an error box)
  // How the run ended, in one line for the player ("Game over: the hero's life ran out"); the first
  // note wins. main prints it when Run() returns.
  void NoteEnd(const std::string& line) {
    if (endLine_.empty()) endLine_ = line;
  }
  const std::string& EndLine() const { return endLine_; }

  // Shows a box with an OK button and waits for it. An empty title shows the program's title.
  // A close from outside while it shows (a signal, the window closed) closes the box and the
  // game: query-unload with the close's reason, and the program ends; the caller never resumes.
  virtual void MessageBox(const std::string& text, const std::string& title, BoxIcon icon);
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }

  // The program's folder, without a trailing separator; SetCurrentDirectory changes the process's.
  std::string AppPath() const { return appPath_; }
  void SetAppPath(std::string p) { appPath_ = std::move(p); }
  void SetCurrentDirectory(const std::string& path);

  // The random generator: floats in [0, 1). Randomize seeds from the clock unless a seed is fixed.
  void Randomize();
  float Rnd();
  void FixSeed(uint32_t seed) {
    fixedSeed_ = true;
    seed_ = seed;
  }

  // The sound device and the MIDI control, opened on first use. A device without an audio output
  // plays silently; its warning goes to stderr once.
  SoundDevice& Sound();
  MusicControl& Music();

 protected:
  Platform();
  virtual void ShowBox(const MessageBoxRecord& box, BoxIcon icon) = 0;
  // The end of a run by an exception no handler took: the display given back, `line` on standard
  // error, "Ended by " + `end` as the end line, `boxText` in a box; returns the exit status, 1.
  int EndByFailure(const std::string& line, const std::string& end, const std::string& boxText);
  // True when the sound device should open silent without trying an audio output.
  virtual bool SilentAudio() const { return false; }
  // A close from outside (window closed, SIGTERM/SIGINT/SIGHUP, the script's `close`): query-unload
  // with `reason` (never 1); the game tears down and ends; if the handler returns, ends with
  // status 0.
  // Ignored while a close is already under way.
  void CloseFromOutside(int16_t reason);
  // True when a SIGTERM, SIGINT or SIGHUP has come and not been taken yet (a box waits on it).
  static bool SignalPending();
  // For every pump: a pending SIGTERM/SIGINT/SIGHUP becomes a close from outside (reason 3), and one
  // completion of the tune is delivered to events.musicDone. Returns true if it delivered anything.
  bool PollOutside();
  // The tick count for the platform's own use (the tune's clock): no present, no mark of a read.
  virtual uint32_t PlatformTicks() { return GetTickCount(); }
  // Milliseconds from `now` (a tick count) until a pump must look again for something that comes
  // from no input: the WakeAt tick, the timer, the tune's completion; -1 when nothing is due.
  int64_t MsUntilDue(uint32_t now);
  // The sleep of a real window's pump that found nothing to handle, at tick `now`, in ms (0: none;
  // -1: nothing is due, only input can end it). A wait named with WakeAt sleeps until its tick, a
  // WaitForInput wait until input; a pump with neither (the frame's, before its wait names its end)
  // returns at once, and from the second such pump in a row on the loop is waiting without a
  // deadline: one tick at a time (none when the tick has changed since the game last read it).
  int64_t IdlePumpSleepMs(uint32_t now);
  bool clockRead_ = false;  // the tick count was read since the last pump (backends set it)
  uint32_t tickSeen_ = 0;   // ... and this is what it returned
  int idleInARow_ = 0;      // pumps in a row that found nothing, with no wait named
  bool wakeSet_ = false;    // a WakeAt tick is standing
  bool inputWait_ = false;  // a WaitForInput wait is under way
  uint32_t wakeTick_ = 0;   // ... and this is it
  // A descriptor that becomes readable when a SIGTERM/SIGINT has come (whichever thread caught
  // it), for backends that sleep on descriptors; -1 when there is none.
  static int SignalFd();
  JournalWriter* journal_ = nullptr;  // the journal this run writes into, or null
  std::vector<MessageBoxRecord> boxes_;
  std::string appPath_ = ".";
  std::string endLine_;
  bool timerEnabled_ = false;
  uint32_t timerInterval_ = 5;
  uint32_t timerStart_ = 0;
  bool closing_ = false;

  std::unique_ptr<SoundDevice> sound_;
  std::unique_ptr<MusicControl> music_;

 private:
  bool fixedSeed_ = false;
  uint32_t seed_ = 0;
  uint64_t rngState_ = 0;
};

}  // namespace plat
