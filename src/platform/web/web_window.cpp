// The browser's window: the primary surface drawn on the page's canvas, keys and clicks queued by
// the page (web/page.js) and handed to the game by the pump, the page's millisecond clock, and
// message boxes as in-page dialogs that the player must close. Browser build only.
#include "platform/web/web_window.h"

#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "platform/errors.h"
#include "platform/player_input.h"
#include "platform/surface.h"

// ---- The page's side (web/page.js defines MW) ----

EM_JS(void, mw_js_show, (const uint16_t* pixels, int w, int h), { MW.show(pixels, w, h); });
EM_JS(double, mw_js_now, (), { return performance.now(); });
// Takes the next queued input into out[0..3] (kind, code, x, y); 0 when none is queued.
EM_JS(int, mw_js_take_input, (int32_t * out), { return MW.takeInput(out); });
EM_JS(void, mw_js_box_open, (const char* title, const char* text),
      { MW.openBox(UTF8ToString(title), UTF8ToString(text)); });
EM_JS(int, mw_js_box_is_open, (), { return MW.boxIsOpen() ? 1 : 0; });
EM_JS(void, mw_js_full_screen, (), { MW.toggleFullScreen(); });

namespace plat {

namespace {

// Input kinds as page.js queues them.
enum InputKind : int32_t { kInKeyDown = 1, kInKeyUp = 2, kInMouseUp = 3, kInBlur = 4 };

// How long a pump that found nothing waits in the browser, in ms: the browser clamps short
// timeouts to about 4 ms, so the game's 30 ms frame wait ends within 4 ms of its deadline.
constexpr int kYieldMs = 1;
// The yield of a pump in a loop that reads no clock between pumps (the title's and the help box's
// waits): nothing there is timed, so the page wakes about once a frame, not every 4 ms.
constexpr int kUntimedYieldMs = 33;
constexpr int kUntimedPumps = 3;  // pumps in a row with no clock read that make a loop untimed
// How often a box's wait looks at the dialog again, in ms.
constexpr int kBoxPollMs = 30;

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

// The window in the page; lives for the whole run.
class WebPlatform final : public Platform {
 public:
  std::unique_ptr<Surface> CreatePrimary() override {
    auto s = std::make_unique<Surface>(640, 480);
    primary_ = s.get();
    return s;
  }
  void RestoreDisplayMode() override { primary_ = nullptr; }  // the game releases it next
  void Present() override {
    if (primary_ != nullptr && primary_->changed) {
      primary_->changed = false;
      ShowOnCanvas(*primary_);
    }
  }

  void PumpMessages() override {
    bool delivered = PollOutside();
    int32_t in[4];
    while (mw_js_take_input(in) != 0) {
      Handle(in);
      delivered = true;
    }
    // A loop that only pumps: several pumps in a row with no clock read between them (the game
    // loop's frame pumps twice in a row at the end of a cycle, which is not such a loop).
    if (++pumpsUnread_ > kUntimedPumps) pumpsUnread_ = kUntimedPumps;
    if (!delivered) Yield(pumpsUnread_ >= kUntimedPumps ? kUntimedYieldMs : kYieldMs);
  }
  void Idle() override { Yield(kYieldMs); }
  uint32_t GetTickCount() override {
    pumpsUnread_ = 0;
    Present();
    return static_cast<uint32_t>(static_cast<uint64_t>(mw_js_now()));
  }

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon) override {
    std::fprintf(stderr, "mosswarden: %s: %s\n", box.title.c_str(), BoxTextOnOneLine(box.text).c_str());
    Present();
    mw_js_box_open(Utf8(box.title).c_str(), Utf8(box.text).c_str());
    // The box is modal, as on the desktop: the game waits here until the player closes it; input
    // meanwhile goes to the dialog.
    while (mw_js_box_is_open() != 0) emscripten_sleep(kBoxPollMs);
  }

 private:
  void Yield(int ms) {
    Present();
    emscripten_sleep(ms);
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
      default: break;
    }
    for (const KeyChange& c : changes) {
      const auto& handler = c.down ? events.keyDown : events.keyUp;
      if (handler) handler(c.key, shift);
    }
  }

  Surface* primary_ = nullptr;  // made by CreatePrimary, owned by the game
  int pumpsUnread_ = 0;         // pumps in a row since the tick count was last read
  PlayerInput input_;           // held keys, repeats, Alt+Enter
};

}  // namespace

std::unique_ptr<Platform> CreateWebPlatform() { return std::make_unique<WebPlatform>(); }

void ShowOnCanvas(const Surface& s) { mw_js_show(s.pixels.data(), s.width, s.height); }

void WebScriptPlatform::Present() {
  if (primary != nullptr) ShowOnCanvas(*primary);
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
