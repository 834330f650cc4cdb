// The browser's window: the primary surface drawn on the page's canvas, keys and clicks queued by
// the page (web/page.js) and handed to the game by the pump, the page's millisecond clock, and
// message boxes as in-page dialogs that the player must close. Browser build only.
#include "platform/web/web_window.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/player_input.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "runtime/errors.h"
#include "runtime/screen.h"
#include "runtime/surface.h"

// ---- The page's side (web/page.js defines MW) ----

// Whether the page's layout changed since the last call: the picture is then shown anew.
EM_JS(int, mw_js_relaid, (), { return MW.relaid() ? 1 : 0; });
// The game's clock: the page's, less the time the page was away (hidden, or its window without
// the focus); under a test's stepped clock, the time the test has stepped.
EM_JS(double, mw_js_now, (), { return MW.now(); });
// The page's own clock, which runs on while the page is away.
EM_JS(double, mw_js_real_now, (), { return performance.now(); });
// Gives the page `ms` milliseconds (fractions allowed), ended early by what `by` names: 1 the
// player's input, 2 the closing of the box, 0 nothing.
EM_ASYNC_JS(void, mw_js_wait, (double ms, int by), { await MW.wait(ms, by); });
// Notes that a timed wait has ended at the page time `at` (in play: a frame starts), for the
// page's figures.
EM_JS(void, mw_js_wait_ended, (double at), { MW.waitEnded(at); });
// Takes the next queued input into out[0..3] (kind, code, x, y); 0 when none is queued.
EM_JS(int, mw_js_take_input, (int32_t * out), { return MW.takeInput(out); });
EM_JS(void, mw_js_box_open, (const char* title, const char* text),
      { MW.openBox(UTF8ToString(title), UTF8ToString(text)); });
EM_JS(int, mw_js_box_is_open, (), { return MW.boxIsOpen() ? 1 : 0; });
EM_JS(void, mw_js_full_screen, (), { MW.toggleFullScreen(); });
// The game's mode changed (the page's key line follows it).
EM_JS(void, mw_js_mode, (int mode), { MW.mode(mode); });

namespace plat {

namespace {

// What may end a sleep early, as page.js names it.
enum WakeBy : int { kByNothing = 0, kByInput = 1, kByBox = 2 };

// Input kinds as page.js queues them.
enum InputKind : int32_t {
  kInKeyDown = 1,
  kInKeyUp = 2,
  kInMouseUp = 3,
  kInBlur = 4,
  kInPadButton = 5,   // pad, control (as PadControl), down
  kInPadStick = 6,    // pad, 1 for the x axis (else y), value on SDL's axis scale
  kInPadRemoved = 7,  // pad
};

// The longest a pump sleeps with nothing due: it looks again after this, in ms.
constexpr int64_t kLongestSleepMs = 1000;
// The longest the game runs without giving the page a turn, in ms.
constexpr double kLongestRunMs = 100;

// The whole range of Latin-1 text as UTF-8 for the page (the game's texts are Latin-1).
std::string Utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads the game's mode for the page; empty until WatchGameMode.
std::function<int()>& ModeSource() {
  static std::function<int()> source;
  return source;
}
// Tells the page the game's mode when it changed since the last show.
void NoteMode() {
  static int shown = -1;
  if (!ModeSource()) return;
  const int mode = ModeSource()();
  if (mode == shown) return;
  shown = mode;
  mw_js_mode(mode);
}

// The window in the page; lives for the whole run.
class WebPlatform final : public Platform {
 public:
  WebPlatform(int startClickX, int startClickY) : startClickX_(startClickX), startClickY_(startClickY) {}
  std::unique_ptr<Surface> CreatePrimary() override {
    auto s = std::make_unique<Surface>(kScreenW, kScreenH);
    primary_ = s.get();
    return s;
  }
  void RestoreDisplayMode() override { primary_ = nullptr; }  // the game releases it next
  void Present() override {
    if (primary_ != nullptr && (primary_->changed || mw_js_relaid() != 0)) {
      primary_->changed = false;
      ShowOnCanvas(*primary_);
      NoteMode();
    }
  }

  // Handles the queued input; when there is none, gives the page the time until the next moment
  // something can be due without input (the tick a wait named with WakeAt, the tune's end), woken
  // early by input. A wait begun with WaitForInput sleeps until input; a pump with neither returns
  // at once, and a loop of them looks every tick: the desktop's rules.
  void PumpMessages() override {
    Watch();
    bool any = PollOutside();
    int32_t in[4];
    while (mw_js_take_input(in) != 0) {
      Handle(in);
      any = true;
    }
    if (wakeSet_) idleInARow_ = 0;
    if (any) {
      idleInARow_ = 0;
      return;
    }
    int64_t ms = IdlePumpSleepMs(Ticks());
    if (ms < 0) ms = kLongestSleepMs;
    if (ms > 0 || mw_js_real_now() - lastTurn_ >= kLongestRunMs) Sleep(ms, kByInput);
  }
  // Sleeps until the tick a wait named with WakeAt, or for a tick without one.
  void Idle() override {
    Watch();
    const uint32_t now = Ticks();
    const int32_t left = static_cast<int32_t>(wakeTick_ - now);
    if (!wakeSet_ || left <= 0) wakeSet_ = false;
    Sleep(wakeSet_ ? left : 1, kByNothing);  // it handles no input: input does not end it
  }
  // The clock of the tune that plays into nothing (muted, or no music): the tick count without the
  // game's clock read that GetTickCount notes, which would keep every pump from sleeping.
  uint32_t PlatformTicks() override { return Ticks(); }
  uint32_t GetTickCount() override {
    Present();
    clockRead_ = true;
    inputWait_ = false;
    Watch();
    uint32_t t = Ticks();
    if (watching_ && static_cast<int32_t>(t - watchTick_) >= 0) {
      // The wait named with WakeAt is over (in play: the next frame starts). The tick count's
      // millisecond edges move to this moment, at most one tick forward, so that the next wait of
      // N ticks lasts N ms of the page's clock from here: the page's clock has fractions of a
      // millisecond, which would otherwise make a 30 ms frame anything from 29 to 31 ms.
      watching_ = wakeSet_ = false;
      const double real = mw_js_now();
      phase_ = real - std::floor(real);
      t = Ticks();
      mw_js_wait_ended(real);
    }
    tickSeen_ = t;
    return t;
  }

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon) override {
    std::fprintf(stderr, "mosswarden: %s: %s\n", box.title.c_str(), BoxTextOnOneLine(box.text).c_str());
    Present();
    mw_js_box_open(Utf8(box.title).c_str(), Utf8(box.text).c_str());
    // The box is modal, as on the desktop: the game waits here until the player closes it (which
    // ends the wait); input meanwhile goes to the dialog.
    while (mw_js_box_is_open() != 0) mw_js_wait(kLongestSleepMs, kByBox);
    lastTurn_ = mw_js_real_now();
  }

 private:
  // Keeps the tick of the wait named with WakeAt until the game's clock read reaches it (a pump
  // may see it reached first, which ends the hint but not the wait).
  void Watch() {
    if (!wakeSet_) return;
    watching_ = true;
    watchTick_ = wakeTick_;
  }
  // The page's clock in whole milliseconds, its edges where the last timed wait ended.
  uint32_t Ticks() const { return static_cast<uint32_t>(static_cast<uint64_t>(mw_js_now() - phase_)); }

  // Shows the picture and gives the page `ms` ticks from the tick count's current millisecond
  // (0: a turn of the page's own work), or less when what `by` names comes.
  void Sleep(int64_t ms, WakeBy by) {
    Present();
    const double into = mw_js_now() - phase_;
    mw_js_wait(std::max(0.0, static_cast<double>(ms) - (into - std::floor(into))), by);
    lastTurn_ = mw_js_real_now();
  }

  void Handle(const int32_t* in) {
    std::vector<KeyChange> changes;
    int16_t shift = 0;
    switch (in[0]) {
      case kInKeyDown: {
        const int16_t vk = static_cast<int16_t>(in[1] & 0xFFFF);
        shift = static_cast<int16_t>((in[1] >> 16) & 7);
        const bool repeat = (in[1] & (1 << 20)) != 0;
        if (input_.KeyDown(vk, vk, (shift & 4) != 0, repeat, changes) == WindowAction::ToggleFullScreen)
          mw_js_full_screen();
        break;  // F12 (the desktop's screenshot) stays the browser's
      }
      case kInKeyUp:
        shift = static_cast<int16_t>((in[1] >> 16) & 7);
        input_.KeyUp(static_cast<int16_t>(in[1] & 0xFFFF), in[1] & 0xFFFF, changes);
        break;
      case kInMouseUp:
        if (events.mouseUp)
          events.mouseUp(static_cast<int16_t>(in[1] & 7), static_cast<int16_t>((in[1] >> 16) & 7),
                         static_cast<float>(in[2]) * ScreenTwipsPerPixelX(),
                         static_cast<float>(in[3]) * ScreenTwipsPerPixelY());
        break;
      case kInBlur: input_.FocusLost(changes); break;
      case kInPadButton:
        if (in[2] >= 0 && in[2] <= static_cast<int32_t>(PadControl::Other) &&
            input_.PadButton(in[1], static_cast<PadControl>(in[2]), in[3] != 0, changes) == WindowAction::TitleClick &&
            events.mouseUp && startClickX_ >= 0)
          events.mouseUp(1, 0, static_cast<float>(startClickX_) * ScreenTwipsPerPixelX(),
                         static_cast<float>(startClickY_) * ScreenTwipsPerPixelY());
        break;
      case kInPadStick: input_.PadStick(in[1], in[2] != 0, in[3], changes); break;
      case kInPadRemoved: input_.PadRemoved(in[1], changes); break;
      default: break;
    }
    for (const KeyChange& c : changes) {
      const auto& handler = c.down ? events.keyDown : events.keyUp;
      if (handler) handler(c.key, shift);
    }
  }

  const int startClickX_, startClickY_;  // where a pad's Start clicks on the title
  Surface* primary_ = nullptr;           // made by CreatePrimary, owned by the game
  PlayerInput input_;                    // held keys, repeats, Alt+Enter
  double phase_ = 0;                     // where in the page's millisecond the tick count's ticks begin
  double lastTurn_ = 0;                  // the page's clock when the page last had a turn
  bool watching_ = false;                // a timed wait is under way ...
  uint32_t watchTick_ = 0;               // ... until this tick
};

}  // namespace

std::unique_ptr<Platform> CreateWebPlatform(int startClickX, int startClickY) {
  return std::make_unique<WebPlatform>(startClickX, startClickY);
}

void WatchGameMode(std::function<int()> read) { ModeSource() = std::move(read); }

void WebScriptPlatform::Present() {
  if (primary == nullptr) return;
  ShowOnCanvas(*primary);
  NoteMode();
}

void WebScriptPlatform::PumpMessages() {
  HeadlessPlatform::PumpMessages();
  MaybeYield();
}

void WebScriptPlatform::Idle() {
  HeadlessPlatform::Idle();
  MaybeYield();
}

void WebScriptPlatform::MaybeYield() {
  // The virtual clock runs about eight times faster than the page's; the page still draws and
  // stays responsive.
  if (Now() - lastYield_ < 30) return;
  lastYield_ = Now();
  Present();
  emscripten_sleep(0);
}

}  // namespace plat
