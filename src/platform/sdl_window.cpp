// The SDL window: full screen as a borderless topmost window over the desktop (or a resizable
// window), the 640x480 picture scaled by a whole number with black bars, keys, mouse and boxes.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
// Xlib's macros that collide with the game's names.
#undef None
#undef Status
#undef Bool

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace plat {

namespace {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
// While idle, SDL's own event pump runs at least this often (ms) even when the X connection is quiet.
constexpr Uint32 kPumpEveryMs = 8;

// Named SDL keys and the virtual-key codes the game knows them by. Letters and digits are mapped
// by rule (a letter carries its capital's code); every other key is ignored.
struct SdlKeyRow {
  SDL_Keycode sdl;
  int16_t vk;
};
constexpr std::array<SdlKeyRow, 20> kSdlKeys{{
    {SDLK_LEFT, kVkLeft}, {SDLK_UP, kVkUp}, {SDLK_RIGHT, kVkRight}, {SDLK_DOWN, kVkDown},
    {SDLK_ESCAPE, kVkEscape}, {SDLK_RETURN, kVkEnter}, {SDLK_KP_ENTER, kVkEnter},
    {SDLK_SPACE, kVkSpace},
    {SDLK_F1, kVkF1}, {SDLK_F2, kVkF1 + 1}, {SDLK_F3, kVkF1 + 2}, {SDLK_F4, kVkF1 + 3},
    {SDLK_F5, kVkF1 + 4}, {SDLK_F6, kVkF1 + 5}, {SDLK_F7, kVkF1 + 6}, {SDLK_F8, kVkF1 + 7},
    {SDLK_F9, kVkF1 + 8}, {SDLK_F10, kVkF1 + 9}, {SDLK_F11, kVkF1 + 10}, {SDLK_F12, kVkF12},
}};

// The virtual-key code of an SDL key, 0 for a key the game never hears of.
int16_t VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<int16_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<int16_t>('0' + (k - SDLK_0));
  for (const SdlKeyRow& row : kSdlKeys)
    if (row.sdl == k) return row.vk;
  return 0;
}

// The window's shift mask: 1 shift, 2 control, 4 alt.
int16_t ShiftState(Uint16 mod) {
  return static_cast<int16_t>(((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) |
                              ((mod & KMOD_ALT) ? 4 : 0));
}

// SDL mouse buttons to the window's button mask (1 left, 2 right, 4 middle); 0 for others.
int16_t ButtonMask(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

// The X server connection's descriptor, for waiting on input; -1 on other video drivers.
int XConnectionOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

// True when `fd` has input within `timeoutMs`.
bool InputWithin(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

std::string WithoutCarriageReturns(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

class SdlPlatform final : public Platform {
 public:
  // Owns the window, the renderer and the texture; the primary belongs to the game.
  SdlPlatform(SDL_Window* w, SDL_Renderer* r, SDL_Texture* t, bool fullScreen)
      : window_(w), renderer_(r), texture_(t), fullScreen_(fullScreen), xfd_(XConnectionOf(w)) {}

  ~SdlPlatform() override {
    music_.reset();  // the sound layer closes the mixer before SDL goes
    sound_.reset();
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  std::unique_ptr<Surface> CreatePrimary() override {
    auto s = std::make_unique<Surface>(kScreenW, kScreenH);
    s->changed = true;  // show the black screen at the first pump
    primary_ = s.get();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return s;
  }

  void RestoreDisplayMode() override {
    primary_ = nullptr;  // the game releases the primary next
    SDL_HideWindow(window_);
  }

  void Present() override {
    if (!primary_ || (!primary_->changed && !exposed_)) return;
    SDL_UpdateTexture(texture_, nullptr, primary_->pixels.data(), kScreenW * 2);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    primary_->changed = false;
    exposed_ = false;
    pumpNow_ = true;  // drawing calls may have read X events into Xlib's queue
  }

  void PumpMessages() override {
    Present();
    // SDL's pump costs tens of microseconds of system calls under X; a wait of thousands of pumps
    // pays it only when the X connection has input, after a present, or every kPumpEveryMs.
    // (Right after a quiet wait the connection was just found idle: no need to ask again.)
    bool quietWait = waited_;
    waited_ = false;
    if (xfd_ < 0 || pumpNow_ || SDL_GetTicks() - lastPump_ >= kPumpEveryMs ||
        (!quietWait && InputWithin(xfd_, 0))) {
      SDL_PumpEvents();
      lastPump_ = SDL_GetTicks();
      pumpNow_ = false;
    }
    bool any = false;
    SDL_Event ev;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      any = true;
      Handle(ev);
    }
    if (PollOutside()) any = true;
    if (any) return;
    // The yield: up to 1 ms, woken early by input from the X server.
    if (xfd_ < 0) {
      SDL_Delay(1);
      return;
    }
    pumpNow_ = InputWithin(xfd_, 1);
    waited_ = !pumpNow_;
  }

  void Idle() override { SDL_Delay(1); }

  uint32_t GetTickCount() override {
    Present();
    return SDL_GetTicks();
  }

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon icon) override {
    std::fprintf(stderr, "MessageBox [%s]: %s\n", box.title.c_str(), BoxTextOnOneLine(box.text).c_str());
    bool shown = (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    // The topmost window would hide the box under a window manager: step down while it shows.
    if (fullScreen_ && shown) SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
    Uint32 flags = icon == BoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    std::string title = WithoutCarriageReturns(box.title), text = WithoutCarriageReturns(box.text);
    if (SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), shown ? window_ : nullptr) != 0)
      std::fprintf(stderr, "mosswarden: the message box could not be shown: %s\n", SDL_GetError());
    if (fullScreen_ && shown) SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
    exposed_ = true;
  }

 private:
  void Handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int16_t vk = VirtualKeyOf(ev.key.keysym.sym);
        if (vk == 0) break;
        int16_t shift = ShiftState(ev.key.keysym.mod);
        auto& handler = ev.type == SDL_KEYDOWN ? events.keyDown : events.keyUp;
        if (handler) handler(vk, shift);  // repeats arrive as further key downs
        break;
      }
      case SDL_MOUSEBUTTONUP: {
        int16_t button = ButtonMask(ev.button.button);
        // Logical pixels from SDL; a click on the bars lies outside 0..639 x 0..479 and is passed on.
        if (button != 0 && events.mouseUp)
          events.mouseUp(button, ShiftState(static_cast<Uint16>(SDL_GetModState())),
                         static_cast<float>(ev.button.x) * ScreenTwipsPerPixelX(),
                         static_cast<float>(ev.button.y) * ScreenTwipsPerPixelY());
        break;
      }
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) CloseFromOutside(0);
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
            ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
        break;
      case SDL_QUIT:
        CloseFromOutside(0);
        break;
      default:
        break;
    }
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  bool fullScreen_;
  int xfd_;                     // the X connection, -1 when SDL runs on another driver
  Surface* primary_ = nullptr;  // the game's primary while the display is ours
  bool exposed_ = false;        // the window needs the picture again though it has not changed
  bool pumpNow_ = true;         // SDL's pump is due at the next PumpMessages
  Uint32 lastPump_ = 0;         // SDL_GetTicks of SDL's last pump
  bool waited_ = false;         // the last PumpMessages ended in a wait that saw no input
};

}  // namespace

std::unique_ptr<Platform> CreateSdlPlatform(const WindowOptions& options, std::string& error) {
  const std::string noDisplay =
      "no display: the DISPLAY variable is not set (or the X server cannot be reached); "
      "run under X, or use --headless";
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error = noDisplay + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // Without a display SDL falls back to an invisible driver: refuse that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    error = noDisplay + " (SDL's video driver is " + (driver ? driver : "none") + ")";
    SDL_Quit();
    return nullptr;
  }

  SDL_Window* window = nullptr;
  if (options.windowed) {
    int scale = options.scale < 1 ? 1 : options.scale;
    window = SDL_CreateWindow(kProgramTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenW * scale, kScreenH * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  } else {
    // Not SDL_WINDOW_FULLSCREEN_DESKTOP: without a window manager it stays 640x480.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      error = std::string("cannot read the desktop's size: ") + SDL_GetError();
      SDL_Quit();
      return nullptr;
    }
    window = SDL_CreateWindow(kProgramTitle, 0, 0, mode.w, mode.h,
                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
  }
  if (!window) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                      SDL_TEXTUREACCESS_STREAMING, kScreenW, kScreenH)
                                  : nullptr;
  if (!texture || SDL_RenderSetLogicalSize(renderer, kScreenW, kScreenH) != 0 ||
      SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
    error = std::string("cannot set up drawing to the window: ") + SDL_GetError();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<SdlPlatform>(window, renderer, texture, !options.windowed);
}

}  // namespace plat
