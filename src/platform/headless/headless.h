// The headless backend: the window with no window, a virtual clock and scripted events, and the
// script's parser. What scripted runs, the replay and the tests run on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/errors.h"

namespace plat {

// A scripted event for the headless window.
struct ScriptEvent {
  enum Kind { KeyDown, KeyUp, Click, Shot, State, CloseFromOutside } kind;
  uint32_t time = 0;   // virtual ms since start
  int16_t key = 0;     // KeyDown/KeyUp
  int x = 0, y = 0;    // Click, screen pixels
  int16_t button = 1;  // Click: 1 left, 2 right, 4 middle
  std::string file;    // Shot/State
  int line = 0;        // script line, for messages
};

// Parses a script for the headless window. One event a line: `TIME COMMAND [ARGS]`, TIME in
// virtual ms since the start or `+N` after the previous line's time (times never go backwards);
// `#` starts a comment anywhere; blank lines are skipped. Commands (case-insensitive):
//   down KEY | up KEY            KEY: Left Right Up Down Esc Enter Space F1..F12, a letter, a digit
//   click X Y [left|right|middle]  a press and release at screen pixel (X, Y); left by default
//   shot FILE                    the screen as PNG     state FILE   the game state as JSON
//   close                        a close from outside (the window closed by the system)
// An event is delivered by the first pump at or after its time. On a line it cannot read, fails
// with "line N: what is wrong".
Result<std::vector<ScriptEvent>> ParseScript(const std::string& text);

// Makes the relative file names of `shot` and `state` absolute against the current folder. Fails
// ("line N: ...") when a name is relative and the current folder cannot be found (it was removed);
// the names before it are resolved then.
Result<void> ResolveScriptFiles(std::vector<ScriptEvent>& events);

// The largest script read: far more lines than any scripted run needs.
constexpr size_t kMaxScriptBytes = size_t{8} << 20;

// The headless window: no window, a virtual clock that moves only while the game waits (each
// idle pump or Idle() advances it 1 ms; PumpPending's does not), scripted events, message boxes
// recorded and answered at once.
class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(uint32_t startTick = 0);
  ~HeadlessPlatform() override;

  // Takes the parsed script; relative file names of `shot` and `state` resolve against the
  // current directory at this call (the game later moves to its own folder).
  void SetScript(std::vector<ScriptEvent> events);
  // Called for `state` lines: returns the game state as JSON text.
  std::function<std::string()> stateDump;
  // Virtual ms after the last script line's time (0 without a script) after which the next pump
  // closes from outside and the program ends with status 3.
  uint32_t runOutMs = 60000;
  bool printBoxes = true;  // print each box to stdout as one line

  // Test hooks: queue events for the next pump.
  void QueueKeyDown(int16_t key);
  void QueueKeyUp(int16_t key);
  void QueueClick(int x, int y, int16_t button = 1);
  void QueueCloseFromOutside();
  void Advance(uint32_t ms) { now_ += ms; }

  uint32_t Now() const { return now_; }  // virtual ms, as GetTickCount returns it
  uint32_t Elapsed() const { return now_ - start_; }
  Surface* primary = nullptr;  // the surface made by CreatePrimary

  std::unique_ptr<Surface> CreatePrimary() override;
  void RestoreDisplayMode() override { primary = nullptr; }  // the game releases it next
  void Present() override {}
  void PumpMessages() override;
  void PumpPending() override;
  void Idle() override { ++now_; }
  uint32_t GetTickCount() override {
    inputWait_ = false;  // as on the real window: a tick read ends a wait for input
    return now_;
  }

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon icon) override;
  bool SilentAudio() const override;  // silent unless SDL_AUDIODRIVER names a driver

 protected:  // for the replay, which takes its clock and events from a journal
  void Deliver(const ScriptEvent& e);
  uint32_t start_;
  uint32_t now_;
  std::vector<ScriptEvent> script_;
  size_t next_ = 0;

 private:
  [[noreturn]] void RunOut();
  std::vector<ScriptEvent> queued_;
  bool pumpOnly_ = false;  // the running pump is PumpPending's: it finds nothing without a yield
};

}  // namespace plat
