// The SDL window: full screen (the window manager's, or a borderless topmost window where none runs)
// or a resizable window (Alt+Enter switches), the picture in the sharp fit or whole multiples; keys,
// gamepads, mouse, F12 screenshots, boxes, the journal's recording and its replay.
// On Windows the same window, with the box on a thread of its own and the session's end as a
// close from outside.
#include <SDL.h>
#include <SDL_syswm.h>
#ifdef _WIN32
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
// <windows.h> names the game's own calls as macros of their wide forms.
#undef MessageBox
#undef TextOut
#undef DrawText
#undef LoadBitmap
#undef PlaySound
#else
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib's macros that collide with the game's names.
#undef None
#undef Status
#undef Bool
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/pause.h"
#include "app/player_input.h"
#include "app/replay.h"
#include "app/settings.h"
#include "platform/backend.h"
#include "platform/fit_scale.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#ifdef _WIN32
#include "runtime/paths.h"
#endif
#include "runtime/printable.h"
#include "runtime/screen.h"

namespace plat {

namespace {

// While idle, SDL's own event pump runs at least this often (ms) even when the X connection is quiet.
constexpr Uint32 kPumpEveryMs = 8;
// While the game stands still, how often (ms) it looks round without input (gamepads plugged in).
constexpr int kAwayWakeMs = 1000;
// The longest sleep of an idle pump: SDL's own pump then looks for gamepads plugged in.
constexpr int64_t kLongestSleepMs = 500;
// With a gamepad open, whose input wakes nothing: SDL's pump reads it at least this often (ms).
constexpr int64_t kPadPollMs = 10;
// The display's refresh when it names none (Hz): copies to the screen show at most this often
// between pumps.
constexpr int kDefaultRefreshHz = 60;

// Named SDL keys and the virtual-key codes the game knows them by. Letters and digits are mapped
// by rule (a letter carries its capital's code); every other key is ignored.
struct SdlKeyRow {
  SDL_Keycode sdl;
  int16_t vk;
};
constexpr std::array<SdlKeyRow, 21> kSdlKeys{{
    {SDLK_LEFT, kVkLeft},     {SDLK_UP, kVkUp},        {SDLK_RIGHT, kVkRight},    {SDLK_DOWN, kVkDown},
    {SDLK_ESCAPE, kVkEscape}, {SDLK_RETURN, kVkEnter}, {SDLK_KP_ENTER, kVkEnter}, {SDLK_SPACE, kVkSpace},
    {SDLK_F1, kVkF1},         {SDLK_F2, kVkF1 + 1},    {SDLK_F3, kVkF1 + 2},      {SDLK_F4, kVkF1 + 3},
    {SDLK_F5, kVkF1 + 4},     {SDLK_F6, kVkF1 + 5},    {SDLK_F7, kVkF1 + 6},      {SDLK_F8, kVkF1 + 7},
    {SDLK_F9, kVkF1 + 8},     {SDLK_F10, kVkF1 + 9},   {SDLK_F11, kVkF1 + 10},    {SDLK_F12, kVkF12},
    {SDLK_PAUSE, kVkPause},
}};

// The virtual-key code of an SDL key, 0 for a key the game never hears of.
int16_t VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<int16_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<int16_t>('0' + (k - SDLK_0));
  for (const SdlKeyRow& row : kSdlKeys)
    if (row.sdl == k) return row.vk;
  return 0;
}

// SDL's game controller buttons and the pad controls the mapping knows them by (by position: SDL
// is told to report Nintendo pads' buttons by position too).
struct SdlPadRow {
  SDL_GameControllerButton sdl;
  PadControl control;
};
constexpr std::array<SdlPadRow, 15> kSdlPadButtons{{
    {SDL_CONTROLLER_BUTTON_A, PadControl::South},
    {SDL_CONTROLLER_BUTTON_B, PadControl::East},
    {SDL_CONTROLLER_BUTTON_X, PadControl::West},
    {SDL_CONTROLLER_BUTTON_Y, PadControl::North},
    {SDL_CONTROLLER_BUTTON_BACK, PadControl::Back},
    {SDL_CONTROLLER_BUTTON_GUIDE, PadControl::Guide},
    {SDL_CONTROLLER_BUTTON_START, PadControl::Start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadControl::LeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadControl::RightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadControl::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadControl::RightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadControl::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadControl::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadControl::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadControl::DpadRight},
}};

PadControl PadControlOf(Uint8 button) {
  for (const SdlPadRow& row : kSdlPadButtons)
    if (row.sdl == button) return row.control;
  return PadControl::Other;
}

// The window's shift mask: 1 shift, 2 control, 4 alt.
int16_t ShiftState(Uint16 mod) {
  return static_cast<int16_t>(((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) | ((mod & KMOD_ALT) ? 4 : 0));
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

#ifdef _WIN32
// Windows: no X connection; the idle pump waits on the thread's message queue (SDL's wait).
int XConnectionOf(SDL_Window*) { return -1; }
// Windows' own windows go full screen as SDL makes them.
bool WindowManagerRuns(SDL_Window*) { return true; }
class XQueue {
 public:
  explicit XQueue(SDL_Window*) {}
  int Waiting() const { return 0; }
};
bool InputWithin(int, int) { return false; }
void SleepNs(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
bool InputWithinNs(int, int, int64_t ns) {
  SleepNs(ns);
  return false;
}
#else
// The X server connection's descriptor, for waiting on input; -1 on other video drivers.
int XConnectionOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

// True when a window manager runs on the window's X server (it names its check window on the root);
// false on a bare X server and on other video drivers.
bool WindowManagerRuns(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int got =
      XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  const bool runs = got == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return runs;
}

// Events Xlib has read from the connection but nobody has taken yet (a reply awaited by SDL reads
// whatever came before it): the descriptor shows none of them, so a sleep must not begin while
// there are any. Xlib's own count, from the library SDL loaded; 0 when it cannot be asked.
class XQueue {
 public:
  explicit XQueue(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    if (void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
      queued_ = reinterpret_cast<int (*)(Display*, int)>(dlsym(lib, "XEventsQueued"));
  }
  int Waiting() const { return display_ && queued_ ? queued_(display_, 0 /* QueuedAlready */) : 0; }

 private:
  Display* display_ = nullptr;
  int (*queued_)(Display*, int) = nullptr;
};

// True when `fd` has input within `timeoutMs`.
bool InputWithin(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

// Sleeps `ns` nanoseconds, or less when `fd` (or `wakeFd`, when not -1) has input first. Returns
// true when `fd` had input.
bool InputWithinNs(int fd, int wakeFd, int64_t ns) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  return ::ppoll(p, wakeFd >= 0 ? 2 : 1, &ts, nullptr) > 0 && (p[0].revents & POLLIN) != 0;
}

// Sleeps `ns` nanoseconds.
void SleepNs(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
#endif

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The platform's millisecond clock: CLOCK_MONOTONIC since the platform was made, so that a wait
// knows to the microsecond when the next millisecond begins.
class MsClock {
 public:
  MsClock() : start_(NowNs()) {}
  uint32_t Ticks() const { return static_cast<uint32_t>((NowNs() - start_) / 1000000); }
  // Nanoseconds from now until just after the tick count has moved on by `ms` (1: the next
  // millisecond begins).
  int64_t To(int64_t ms) const { return ms * 1000000 - (NowNs() - start_) % 1000000 + kAfterNs; }

 private:
  static int64_t NowNs() { return MonotonicNs(); }
  static constexpr int64_t kAfterNs = 20000;  // wake a little after the change, not before it
  int64_t start_;
};

std::string WithoutCarriageReturns(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

#ifdef _WIN32
// ---- Message boxes on a thread of their own ---------------------------------------------------------

// The box's thread: shows the box and ends when it is answered or closed.
struct BoxThread {
  std::wstring title, text;
  UINT flags = MB_OK;
  std::atomic<DWORD> id{0};
  std::atomic<bool> done{false};
};

BOOL CALLBACK AnswerBox(HWND w, LPARAM) {
  PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // as if OK were pressed
  return TRUE;
}

// The session is ending (a logoff, a shutdown): the close from outside, as a SIGTERM is on Linux.
void SDLCALL OnWindowsMessage(void*, void*, unsigned int message, Uint64 wParam, Sint64) {
  if (message == WM_QUERYENDSESSION || (message == WM_ENDSESSION && wParam)) std::raise(SIGTERM);
}
#else
// ---- Message boxes in a process of their own ------------------------------------------------------

// Starts the box's process: the program again, in a process group of its own that gets SIGTERM
// when the game dies. -1 when it cannot be started.
pid_t StartBoxProcess(BoxIcon icon, const std::string& title, const std::string& text) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t game = ::getpid();
  const char* iconName = icon == BoxIcon::Exclamation ? "warning" : "none";
  char* const argv[] = {const_cast<char*>("mosswarden"), const_cast<char*>(kBoxProcessOption),
                        const_cast<char*>(iconName),     const_cast<char*>(title.c_str()),
                        const_cast<char*>(text.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {  // only calls that are safe after a fork, up to the exec
    ::close(report[0]);
    ::setpgid(0, 0);
    struct sigaction plain {};  // not the game's handler: a SIGTERM before the exec ends this process
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &plain, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != game) ::_exit(0);  // the game is already gone
    ::execve("/proc/self/exe", argv, environ);
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  ::setpgid(pid, pid);  // also from here, so that the group exists whichever runs first
  int err = 0;
  ssize_t n = 0;
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n > 0) {  // the exec failed
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

// Ends the box's process group (the box SDL forks included) and reaps the process.
void EndBoxProcess(pid_t pid) {
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

#endif

// True when the window's close (or SDL's quit) is among the queued events; nothing is taken off
// the queue, so the keys and clicks that came meanwhile are handled after the box as ever.
bool CloseQueued() {
  SDL_Event ev[256];
  if (SDL_PeepEvents(ev, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  const int n = SDL_PeepEvents(ev, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (ev[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return false;
}

#ifndef _WIN32
extern "C" void EndBoxGroup(int) { ::kill(0, SIGKILL); }
#endif

// Shows the 640x480 RGB565 picture in the window's own surface, scaled by the largest whole number
// that fits, centred on black bars; or, in the fit (full screen and a resized window alike), further
// and smoothly to the largest 4:3 size that fits, with bars only where the aspect leaves them. Only
// the rows that changed since the last show are converted and sent to the X server, in bands, so a
// frame in which the hero walks costs a few bands.
class Presenter {
 public:
  explicit Presenter(SDL_Window* w) : window_(w) {}

  // Re-reads the window's surface and size (after a resize or an expose): the next Show is whole.
  void Reset() { surface_ = nullptr; }
  // The sharp fit (whole multiples, then smoothly to the largest 4:3 size) or whole multiples only.
  void SetFit(bool fit) {
    if (fit != fit_) Reset();
    fit_ = fit;
  }

  // Shows `pixels` (640x480 RGB565), of which only rows top..bottom-1 may have changed since the
  // last Show. Returns false with SDL's error when the window cannot be drawn.
  bool Show(const uint16_t* pixels, int top, int bottom) {
    if (!surface_ && !Prepare()) return false;
    if (whole_) top = 0, bottom = kScreenH;
    top = std::clamp(top, 0, kScreenH);
    bottom = std::clamp(bottom, top, kScreenH);
    // Bands of consecutive changed rows, each with the columns that changed in it.
    rects_.clear();
    CopyChangedBands(
        pixels, shown_.data(), kScreenW, top, bottom, whole_,
        [this](int left, int bandTop, int right, int bandBottom) { Draw(left, bandTop, right, bandBottom); });
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    bool ok = true;
    if (whole_) {
      ok = SDL_UpdateWindowSurface(window_) == 0;
    } else if (!rects_.empty()) {
      ok = SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0;
    }
    whole_ = false;
    return ok;
  }

  // Window pixels to picture pixels (outside 0..639 x 0..479 on the bars).
  void ToPicture(int wx, int wy, int& px, int& py) const {
    px = FloorDivide((wx * pixelsPerPointX_ - offX_) * kScreenW, picW_);
    py = FloorDivide((wy * pixelsPerPointY_ - offY_) * kScreenH, picH_);
  }

 private:
  static int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  bool Prepare() {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return false;
    int bpp = surface_->format->BytesPerPixel;
    if (bpp != 2 && bpp != 4) {
      SDL_SetError("the window's %d-byte pixels are not supported", bpp);
      surface_ = nullptr;
      return false;
    }
    for (uint32_t v = 0; v < 65536; ++v) {
      Uint8 r5 = static_cast<Uint8>(v >> 11), g6 = static_cast<Uint8>((v >> 5) & 63), b5 = static_cast<Uint8>(v & 31);
      lut_[v] = SDL_MapRGB(surface_->format, static_cast<Uint8>((r5 << 3) | (r5 >> 2)),
                           static_cast<Uint8>((g6 << 2) | (g6 >> 4)), static_cast<Uint8>((b5 << 3) | (b5 >> 2)));
    }
    // On a HiDPI screen the surface has more pixels than the window has points (mouse units).
    int pointsW = 0, pointsH = 0;
    SDL_GetWindowSize(window_, &pointsW, &pointsH);
    pixelsPerPointX_ = pointsW > 0 ? std::max(1, surface_->w / pointsW) : 1;
    pixelsPerPointY_ = pointsH > 0 ? std::max(1, surface_->h / pointsH) : 1;
    // The fit needs 8-bit channels to mix; other surfaces keep whole multiples.
    const SDL_PixelFormat* f = surface_->format;
    auto byteMask = [](Uint32 m) { return m == 0xffu || m == 0xff00u || m == 0xff0000u || m == 0xff000000u; };
    const bool canMix = bpp == 4 && byteMask(f->Rmask) && byteMask(f->Gmask) && byteMask(f->Bmask);
    const FitGeometry g = FitPicture(surface_->w, surface_->h, fit_ && canMix);
    scale_ = g.whole;
    offX_ = g.picture.x;
    offY_ = g.picture.y;
    picW_ = g.picture.w;
    picH_ = g.picture.h;
    fitting_ = picW_ != kScreenW * scale_ || picH_ != kScreenH * scale_;
    if (fitting_) scaler_.Configure(picW_, picH_, scale_);
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    whole_ = true;
    return true;
  }

  // Converts and scales picture rows top..bottom-1, columns left..right-1 into the window surface.
  void Draw(int left, int top, int right, int bottom) {
    if (SDL_MUSTLOCK(surface_) && rects_.empty() && SDL_LockSurface(surface_) != 0) return;
    if (fitting_) {  // the fit lies wholly inside the surface
      auto* origin = static_cast<uint8_t*>(surface_->pixels) + static_cast<ptrdiff_t>(offY_) * surface_->pitch +
                     static_cast<ptrdiff_t>(offX_) * 4;
      const Placement r = scaler_.Draw(shown_.data(), lut_.data(), left, top, right, bottom, origin, surface_->pitch);
      if (r.w > 0 && r.h > 0) rects_.push_back(SDL_Rect{offX_ + r.x, offY_ + r.y, r.w, r.h});
      return;
    }
    // Clip to the window: one smaller than the picture shows the picture's middle.
    int x0 = std::max(left, offX_ >= 0 ? 0 : (-offX_ + scale_ - 1) / scale_);
    int x1 = std::min(right, (surface_->w - offX_) / scale_);
    int y0 = std::max(top, offY_ >= 0 ? 0 : (-offY_ + scale_ - 1) / scale_);
    int y1 = std::min(bottom, (surface_->h - offY_) / scale_);
    if (x0 >= x1 || y0 >= y1) return;
    const int bpp = surface_->format->BytesPerPixel;
    for (int y = y0; y < y1; ++y) {
      const uint16_t* src = shown_.data() + static_cast<size_t>(y) * kScreenW;
      // The row is converted once; its copies below it are plain copies of the first.
      auto* first =
          static_cast<uint8_t*>(surface_->pixels) + static_cast<ptrdiff_t>(offY_ + y * scale_) * surface_->pitch;
      uint8_t* from = first + static_cast<ptrdiff_t>(offX_ + x0 * scale_) * bpp;
      if (bpp == 4) {
        auto* out = reinterpret_cast<uint32_t*>(from);
        for (int x = x0; x < x1; ++x)
          for (int j = 0; j < scale_; ++j) *out++ = lut_[src[x]];
      } else {
        auto* out = reinterpret_cast<uint16_t*>(from);
        for (int x = x0; x < x1; ++x)
          for (int j = 0; j < scale_; ++j) *out++ = static_cast<uint16_t>(lut_[src[x]]);
      }
      const size_t bytes = static_cast<size_t>(x1 - x0) * scale_ * bpp;
      for (int k = 1; k < scale_; ++k) std::memcpy(from + static_cast<ptrdiff_t>(k) * surface_->pitch, from, bytes);
    }
    rects_.push_back(SDL_Rect{offX_ + x0 * scale_, offY_ + y0 * scale_, (x1 - x0) * scale_, (y1 - y0) * scale_});
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's; SDL owns it
  std::vector<uint16_t> shown_ = std::vector<uint16_t>(static_cast<size_t>(kScreenW) * kScreenH);
  std::array<uint32_t, 65536> lut_{};
  std::vector<SDL_Rect> rects_;
  int scale_ = 1, offX_ = 0, offY_ = 0;
  int picW_ = kScreenW, picH_ = kScreenH;  // the picture's size on the surface
  bool fitting_ = false;                   // drawn by the fit (else whole multiples)
  FitScaler scaler_;
  int pixelsPerPointX_ = 1, pixelsPerPointY_ = 1;
  bool whole_ = true;  // the next Show draws everything
  bool fit_ = false;
};

class SdlPlatform final : public Platform {
 public:
  // Owns the window and the open gamepads; the primary belongs to the game.
  // `managedFullScreen`: the window starts in the window manager's full screen.
  SdlPlatform(SDL_Window* w, const WindowOptions& options, std::unique_ptr<Remembered> remembered,
              bool managedFullScreen)
      : window_(w),
        presenter_(w),
        fullScreen_(!options.windowed),
        xfd_(XConnectionOf(w)),
        xqueue_(w),
        options_(options),
        away_(options.pauseWhenAway),
        managedFullScreen_(managedFullScreen),
        remembered_(std::move(remembered)) {
    if (remembered_) input_.SetBindings(remembered_->saved.keys);
    // Full screen and a window the player resized alike: the sharp fit, unless whole multiples only.
    presenter_.SetFit(!options.integerScale);
  }

  ~SdlPlatform() override {
    shots_.Finish();  // the writer's worker uses SDL
    music_.reset();   // the sound layer closes the mixer before SDL goes
    sound_.reset();
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  std::unique_ptr<Surface> CreatePrimary() override {
    auto s = std::make_unique<Surface>(kScreenW, kScreenH);
    s->MarkChanged(0, kScreenH);  // show the black screen at the first pump
    // A copy to the screen shows without a pump (the inventory's slide-out pumps nothing), at
    // most once a display refresh: the pump or tick read after a burst of copies shows the last.
    s->afterCopy = [](void* self) { static_cast<SdlPlatform*>(self)->AfterScreenCopy(); };
    s->afterCopyOwner = this;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : kDefaultRefreshHz;
    refreshNs_ = 1000000000 / hz;
    primary_ = s.get();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return s;
  }

  void RestoreDisplayMode() override {
    shots_.Finish();     // every screenshot taken is on disk (and said) before the game ends
    primary_ = nullptr;  // the game releases the primary next
    SDL_HideWindow(window_);
  }

  void Present() override {
    if (!primary_ || (!primary_->changed && !exposed_)) return;
    if (exposed_) presenter_.Reset();
    if (!presenter_.Show(primary_->pixels.data(), primary_->changedTop, primary_->changedBottom))
      std::fprintf(stderr, "mosswarden: the window cannot be drawn: %s\n", SDL_GetError());
    primary_->changed = false;
    primary_->changedTop = primary_->changedBottom = 0;
    exposed_ = false;
    pumpNow_ = true;  // drawing calls may have read X events into Xlib's queue
    lastPresentNs_ = MonotonicNs();
  }

  // One pump; then, while the player is away, the stand-still; the journal notes the pump's end.
  void PumpMessages() override {
    if (replay_) {
      ReplayPump();
      return;
    }
    PumpOnce();
    if (away_.Away() || paused_) StandStill();
    if (journal_) journal_->Pump();
  }

  void PumpOnce() {
    Present();
    // SDL's pump costs tens of microseconds of system calls under X; a wait of thousands of pumps
    // pays it only when the X connection has input, after a present, or every kPumpEveryMs.
    // (Right after a quiet wait the connection was just found idle: no need to ask again.)
    bool quietWait = waited_;
    waited_ = false;
    if (xfd_ < 0 || pumpNow_ || SDL_GetTicks() - lastPump_ >= kPumpEveryMs || (!quietWait && InputWithin(xfd_, 0))) {
      SDL_PumpEvents();
      lastPump_ = SDL_GetTicks();
      pumpNow_ = false;
    }
    bool any = false;
    SDL_Event ev;
    if (wakeSet_) idleInARow_ = 0;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      any = true;
      Handle(ev);
    }
    if (PollOutside()) any = true;
    if (any) {
      idleInARow_ = 0;
      return;
    }
    // The yield: a sleep until the next moment something can be due without input (the tick a
    // wait named with WakeAt, the timer, the tune's end), woken at once by input from the X server
    // or a signal; the rules are every real window's (IdlePumpSleepMs).
    int64_t ms = IdlePumpSleepMs(Ticks());
    ms = std::min(ms < 0 ? kLongestSleepMs : ms, pads_.empty() ? kLongestSleepMs : kPadPollMs);
    if (ms <= 0) return;
    if (xfd_ < 0) {
#ifdef _WIN32
      SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));  // woken by the window's input
#else
      SDL_Delay(static_cast<Uint32>(ms));
#endif
      return;
    }
    if (xqueue_.Waiting() > 0) {  // input read already: no sleep, SDL's pump takes it next
      pumpNow_ = true;
      return;
    }
    pumpNow_ = InputWithinNs(xfd_, SignalFd(), clock_.To(ms));
    waited_ = !pumpNow_;
  }

  void Idle() override {
    if (replay_) return;  // the replay's tick reads keep the pace
    const uint32_t now = Ticks();
    if (wakeSet_ && static_cast<int32_t>(wakeTick_ - now) > 0) {
      SleepNs(clock_.To(static_cast<int32_t>(wakeTick_ - now)));
      return;
    }
    wakeSet_ = false;
    SDL_Delay(1);
  }

  uint32_t GetTickCount() override {
    if (replay_) return ReplayTick();
    Present();
    clockRead_ = true;
    inputWait_ = false;
    tickSeen_ = Ticks();
    if (journal_) journal_->Tick(tickSeen_);
    return tickSeen_;
  }

  void NoteFrame(uint64_t checksum) override {
    playing_ = true;  // frames are noted only in play
    if (replay_) {
      replay_->Frame(checksum);
    } else {
      Platform::NoteFrame(checksum);
    }
  }

  // How the window was when the game ended: full screen, or a window of `scale`.
  void AtEnd(bool& fullScreen, int& scale) const {
    fullScreen = fullScreen_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    scale = std::clamp(std::min(w / kScreenW, h / kScreenH), 1, 16);
  }

  // Plays `journal` instead of the player's input, at the run's pace.
  void StartReplay(const Journal& journal, const std::string& name, bool otherData) {
    replay_ = std::make_unique<JournalPlayer>(*this, journal, name);
    replay_->otherData = otherData;
    FixSeed(journal.header.seed);
  }
  int FinishReplay(int status) {
    if (replayStopped_) return 0;
    return replay_ ? replay_->Finish(status) : status;
  }

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon icon) override {
    if (replay_) {
      ShowBoxNow(box, icon);
      if (int16_t reason = 0; replay_->CloseAfterBox(reason)) CloseFromOutside(reason);
      return;
    }
    ShowBoxNow(box, icon);
  }

  void ShowBoxNow(const MessageBoxRecord& box, BoxIcon icon) {
    std::fprintf(stderr, "MessageBox [%s]: %s\n", Printable(box.title).c_str(),
                 Printable(BoxTextOnOneLine(box.text)).c_str());
    bool shown = (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    // The topmost window would hide the box under a window manager: step down while it shows. (The
    // manager's full screen is not topmost: it stays as it is.)
    const bool onTop = fullScreen_ && !managedFullScreen_ && shown;
    if (onTop) SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
    Uint32 flags = icon == BoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    std::string title = WithoutCarriageReturns(box.title), text = WithoutCarriageReturns(box.text);
    bool windowClosed = false;
#ifdef _WIN32
    (void)flags;
    windowClosed = ShowBoxOnThread(icon, title, text);
#else
    // In a process of its own, so that a close from outside can close it; shown here only when
    // that process cannot be started.
    if (const pid_t pid = StartBoxProcess(icon, title, text); pid > 0) {
      windowClosed = WaitForBox(pid);
    } else if (SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), shown ? window_ : nullptr) != 0) {
      std::fprintf(stderr, "mosswarden: the message box could not be shown: %s\n", SDL_GetError());
    }
#endif
    if (onTop) SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
    exposed_ = true;
    if (windowClosed) CloseFromOutside(0);
    // A signal's close is taken by MessageBox once this returns.
  }

#ifdef _WIN32
  // The box on a thread of its own, so that a close from outside can answer it: the game waits
  // for it, pumping the window, until it is answered or a close comes (then the box is answered
  // for the player). Returns true when the close was the window's own.
  bool ShowBoxOnThread(BoxIcon icon, const std::string& title, const std::string& text) {
    auto box = std::make_shared<BoxThread>();
    box->title = WideOf(title);
    box->text = WideOf(text);
    box->flags = MB_OK | MB_SETFOREGROUND | MB_TOPMOST | (icon == BoxIcon::Exclamation ? MB_ICONWARNING : 0);
    std::thread shower([box] {
      box->id = GetCurrentThreadId();
      if (MessageBoxW(nullptr, box->text.c_str(), box->title.c_str(), box->flags) == 0)
        std::fprintf(stderr, "mosswarden: the message box could not be shown: error %lu\n", GetLastError());
      box->done = true;
    });
    const HANDLE thread = reinterpret_cast<HANDLE>(pthread_gethandle(shower.native_handle()));
    bool windowClosed = false, answered = false;
    while (!box->done.load()) {
      SDL_PumpEvents();
      if (!answered && (CloseQueued() || SignalPending())) {
        windowClosed = CloseQueued();
        answered = true;
      }
      if (answered && box->id.load() != 0) EnumThreadWindows(box->id.load(), AnswerBox, 0);
      // Woken by the box's end or by the window's input; at least every 50 ms for a close.
      if (thread)
        MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
      else
        SDL_Delay(20);
    }
    shower.join();
    return windowClosed;
  }
#else
  // Waits until the box's process ends (OK pressed), or a close from outside comes: then the box
  // is closed with its process. Returns true when the close was the window's own.
  bool WaitForBox(pid_t pid) {
    const int done = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // readable once it ends
    bool windowClosed = false;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      SDL_PumpEvents();
      windowClosed = CloseQueued();
      if (windowClosed || SignalPending()) {
        EndBoxProcess(pid);
        break;
      }
      // Woken by the box's end, by the X server or by a signal; without a pidfd, every 20 ms.
      pollfd wait[2] = {{done, POLLIN, 0}, {xfd_, POLLIN, 0}};
      ::poll(wait, 2, done >= 0 ? 200 : 20);
    }
    if (done >= 0) ::close(done);
    return windowClosed;
  }
#endif

 private:
  // The window's replay: of the window's own events only Q, Esc and a close count (they stop it);
  // the game gets the journal's events.
  void ReplayPump() {
    Present();
    TakeReplayStop();
    replay_->Pump([this](int16_t reason) { CloseFromOutside(reason); });
  }

  // The journal's next tick, once the clock has come to it (the run's pace); the window is still
  // watched for Q, Esc and a close meanwhile.
  uint32_t ReplayTick() {
    const uint32_t tick = replay_->Tick();
    Present();
    for (int32_t ahead = static_cast<int32_t>(tick - Ticks()); ahead > 0;
         ahead = static_cast<int32_t>(tick - Ticks())) {
      const int64_t ns = std::min<int64_t>(clock_.To(ahead), int64_t{50} * 1000000);
      if (xfd_ >= 0) {
        if (InputWithinNs(xfd_, SignalFd(), ns)) TakeReplayStop();
      } else {
        SleepNs(ns);
        TakeReplayStop();
      }
    }
    return tick;
  }

  // Handles the window's events in a replay: Q, Esc, a close or a signal stop it.
  void TakeReplayStop() {
    SDL_PumpEvents();
    SDL_Event ev;
    bool stop = SignalPending();
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      if (ev.type == SDL_QUIT) stop = true;
      if (ev.type == SDL_KEYDOWN && (ev.key.keysym.sym == SDLK_q || ev.key.keysym.sym == SDLK_ESCAPE)) stop = true;
      if (ev.type == SDL_WINDOWEVENT) {
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) stop = true;
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
      }
    }
    if (!stop) return;
    replayStopped_ = true;
    closing_ = true;
    NoteEnd("Replay stopped");
    End(0);
  }

  // While the player is away: no frames run and the sound is paused; the window's events are still
  // handled (a close ends the game) until the player is back. The time away is taken out of the
  // tick count, so play goes on from the same frame without a burst of catch-up frames.
  // The player's pause (the Pause key) stands still the same way, with "Paused" over the picture.
  void StandStill() {
    standingStill_ = true;
    away_.Begin(clock_.Ticks());
    PauseAudio(true);
    bool shownPaused = false;
    while (away_.Away() || paused_) {
      if (paused_ != shownPaused) {
        shownPaused = paused_;
        ShowPaused(shownPaused);
      }
      if (xfd_ >= 0) {
        InputWithinNs(xfd_, SignalFd(), int64_t{kAwayWakeMs} * 1000000);  // woken by input or a signal
      } else {
        SDL_Delay(kAwayWakeMs);
      }
      SDL_PumpEvents();
      SDL_Event ev;
      while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(ev);
      if (exposed_ && shownPaused && paused_) {  // uncovered or resized while paused: the word again
        exposed_ = false;
        ShowPaused(true);
      }
      if (SignalPending()) {
        PauseAudio(false);
        PollOutside();  // the close from outside
      }
    }
    PauseAudio(false);
    away_.End(clock_.Ticks());
    standingStill_ = false;
    exposed_ = true;
    pumpNow_ = true;
  }

  // Shows "Paused" over the picture (`on`), or the picture again. Drawn by the window into a copy of
  // the screen of its own: the game's surfaces stay as they are.
  void ShowPaused(bool on) {
    if (!primary_) return;
    presenter_.Reset();
    if (!on) {
      exposed_ = true;  // the next present shows the game's picture whole
      Present();
      return;
    }
    if (!pausedPicture_) pausedPicture_ = std::make_unique<Surface>(kScreenW, kScreenH);
    pausedPicture_->pixels = primary_->pixels;
    try {
      DeviceContext dc = GetDC(*pausedPicture_);
      SetTextColor(dc, 0x00FFFF);  // yellow on blue, as the game's help box
      SetBkColor(dc, 0xFF0000);
      const std::string text = "   Paused   ";
      int w = 0, h = 0;
      TextExtent(text, w, h);
      const int x = (kScreenW - w) / 2, y = (kScreenH - 3 * h) / 2;
      // The box is as wide as the word's line, three lines high (a line of spaces is narrower).
      const GdiHandle blue = plat::CreateSolidBrush(0xFF0000);
      plat::FillRect(dc, Rect{x, y, x + w, y + 3 * h}, blue);
      plat::DeleteObject(blue);
      TextOut(dc, x, y + h, text);
      ReleaseDC(*pausedPicture_, dc);
    } catch (const Error& e) {  // the pause holds without its word
      std::fprintf(stderr, "mosswarden: \"Paused\" cannot be drawn: %s\n", e.description.c_str());
    }
    if (!presenter_.Show(pausedPicture_->pixels.data(), 0, kScreenH))
      std::fprintf(stderr, "mosswarden: the window cannot be drawn: %s\n", SDL_GetError());
  }

  // Pauses or resumes every open audio device (the mixer's: the tune and the effects).
  void PauseAudio(bool pause) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    for (SDL_AudioDeviceID id = 1; id < 32; ++id) {
      const SDL_AudioStatus status = SDL_GetAudioDeviceStatus(id);
      if (pause && status == SDL_AUDIO_PLAYING) {
        SDL_PauseAudioDevice(id, 1);
        pausedAudio_.push_back(id);
      }
    }
    if (!pause) {
      for (SDL_AudioDeviceID id : pausedAudio_) SDL_PauseAudioDevice(id, 0);
      pausedAudio_.clear();
    }
  }

  // A change of the focus or of minimised: the pause's state follows, the journal notes it (with
  // the time away on the change that ends a stand-still).
  void FocusChange(FocusKind kind) {
    switch (kind) {
      case kFocusLost: away_.FocusLost(); break;
      case kFocusGained: away_.FocusGained(); break;
      case kMinimised: away_.Minimised(); break;
      case kRestored: away_.Restored(); break;
    }
    const uint32_t awayMs = standingStill_ && !away_.Away() ? away_.AwayFor(clock_.Ticks()) : 0;
    if (journal_) journal_->Focus(kind, awayMs);
  }

  uint32_t PlatformTicks() override { return Ticks(); }
  // The game's tick count: the clock less the time the game stood still while the player was away.
  uint32_t Ticks() const { return away_.Ticks(clock_.Ticks()); }

  void AfterScreenCopy() {
    if (MonotonicNs() - lastPresentNs_ >= refreshNs_) Present();
  }

  void Handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Alt+Enter and F12 are the window's; repeats arrive as further key downs.
        const int16_t vk = VirtualKeyOf(ev.key.keysym.sym);
        const int physical = static_cast<int>(ev.key.keysym.scancode);
        std::vector<KeyChange> changes;
        if (ev.type == SDL_KEYDOWN)
          Act(input_.KeyDown(vk, physical, (ev.key.keysym.mod & KMOD_ALT) != 0, ev.key.repeat != 0, changes));
        else
          input_.KeyUp(vk, physical, changes);
        Deliver(changes, ShiftState(ev.key.keysym.mod));
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: OpenPad(ev.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        std::vector<KeyChange> changes;
        input_.PadRemoved(ev.cdevice.which, changes);
        ClosePad(ev.cdevice.which);
        Deliver(changes, 0);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        std::vector<KeyChange> changes;
        Act(input_.PadButton(ev.cbutton.which, PadControlOf(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN,
                             changes));
        Deliver(changes, 0);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        if (ev.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && ev.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) break;
        std::vector<KeyChange> changes;
        input_.PadStick(ev.caxis.which, ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX, ev.caxis.value, changes);
        Deliver(changes, 0);
        break;
      }
      case SDL_MOUSEBUTTONUP: {
        int16_t button = ButtonMask(ev.button.button);
        // Picture pixels; a click on the bars lies outside 0..639 x 0..479 and is passed on.
        int px = 0, py = 0;
        presenter_.ToPicture(ev.button.x, ev.button.y, px, py);
        if (button != 0) MouseUp(button, ShiftState(static_cast<Uint16>(SDL_GetModState())), px, py);
        break;
      }
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) FocusChange(kFocusGained);
        if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) FocusChange(kMinimised);
        if (ev.window.event == SDL_WINDOWEVENT_RESTORED) FocusChange(kRestored);
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          FocusChange(kFocusLost);
          // Keys held now would never see their release: the game hears it here.
          std::vector<KeyChange> changes;
          input_.FocusLost(changes);
          Deliver(changes, 0);
        }
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) CloseFromOutside(0);
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
        if (ev.window.event == SDL_WINDOWEVENT_MOVED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          RememberWindow();
        break;
      case SDL_QUIT: CloseFromOutside(0); break;
      default: break;
    }
  }

  // A mouse release at picture pixel (px, py) to the game's handler, noted in the journal first.
  void MouseUp(int16_t button, int16_t shift, int px, int py) {
    const float x = static_cast<float>(px) * ScreenTwipsPerPixelX();
    const float y = static_cast<float>(py) * ScreenTwipsPerPixelY();
    if (journal_) journal_->MouseUp(button, shift, x, y);
    if (events.mouseUp) events.mouseUp(button, shift, x, y);
  }

  // Passes key changes to the game's key handlers, in order, each noted in the journal first.
  void Deliver(const std::vector<KeyChange>& changes, int16_t shift) {
    for (const KeyChange& c : changes) {
      if (journal_) journal_->Key(c.down, c.key, shift);
      auto& handler = c.down ? events.keyDown : events.keyUp;
      if (handler) handler(c.key, shift);
    }
  }

  // Does what the window keeps for itself.
  void Act(WindowAction action) {
    switch (action) {
      case WindowAction::ToggleFullScreen: ToggleFullScreen(); break;
      case WindowAction::Screenshot: Screenshot(); break;
      case WindowAction::TogglePause: paused_ = !paused_; break;
      case WindowAction::TitleClick:
        if (playing_) {  // the title is over: Start pauses
          paused_ = !paused_;
          break;
        }
        if (options_.startClickX >= 0 && options_.startClickY >= 0)
          MouseUp(1, 0, options_.startClickX, options_.startClickY);
        break;
      case WindowAction::None: break;
    }
  }

  // Full screen (a borderless topmost window over the display) to a window and back. The window
  // comes back where and as large as it was; the first time at the options' scale, if it fits.
  // Under a window manager full screen is the manager's (it covers the display and gives the window
  // back where it was); on a bare X server it is a borderless topmost window over the display.
  void ToggleFullScreen() {
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect bounds{0, 0, kScreenW, kScreenH};
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
    toggling_ = true;
    if (fullScreen_) {
      if (windowedW_ == 0) {
        SDL_Rect usable = bounds;
        SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable);
        const int scale = ClampScale(options_.scale, usable.w, usable.h);
        windowedW_ = kScreenW * scale;
        windowedH_ = kScreenH * scale;
        windowedX_ = usable.x + (usable.w - windowedW_) / 2;
        windowedY_ = usable.y + (usable.h - windowedH_) / 2;
      }
      if (managedFullScreen_) {
        // The manager puts the window back as it was; a move of ours now would be taken before the
        // frame is back, and land the window a title bar lower.
        SDL_SetWindowFullscreen(window_, 0);
      } else {
        SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowResizable(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowedW_, windowedH_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
      }
      managedFullScreen_ = false;
      placedKnown_ = false;  // the first place the window reports now is the program's
    } else {
      SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
      SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
      if (WindowManagerRuns(window_)) {
        managedFullScreen_ = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        if (!managedFullScreen_)
          std::fprintf(stderr,
                       "mosswarden: the window manager's full screen failed (%s); a borderless window is used\n",
                       SDL_GetError());
      }
      if (!managedFullScreen_) {
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
      }
      SDL_RaiseWindow(window_);
    }
    fullScreen_ = !fullScreen_;
    toggling_ = false;
    SDL_SetWindowGrab(window_, SDL_FALSE);  // the mouse stays free either way
    exposed_ = true;
    if (remembered_) {
      remembered_->saved.windowed = !fullScreen_;
      Remember();
    }
  }

  // The player moved or resized the window: its place and scale are remembered.
  // (Where the program itself put it, at the start or on coming back from full screen, is not the
  // player's choice: a scale or place from the command line is not saved.)
  void RememberWindow() {
    if (!remembered_ || fullScreen_ || toggling_) return;
    Settings& s = remembered_->saved;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    if (!placedKnown_) {
      placedKnown_ = true;
      placed_ = {x, y, w, h};
    }
    if (placed_ == Placement{x, y, w, h}) return;
    const bool resized = w != placed_.w || h != placed_.h;
    placed_ = {x, y, w, h};
    // The place of the window's frame, as a window manager places a new window by it.
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) != 0) top = left = 0;
    s.havePosition = true;
    s.x = x - left;
    s.y = y - top;
    if (resized) s.scale = std::clamp(std::min(w / kScreenW, h / kScreenH), 1, 16);  // a move keeps the scale
    Remember();
  }

  // The settings the player changed go to the file's writer (its own thread, at most once a second).
  void Remember() {
    if (remembered_) remembered_->Changed();
  }

  // F12: the screen as the player sees it, as PNG under the pictures folder; the path on stdout
  // once it is written. Encoded and written by the writer's worker: the frame goes on at once.
  void Screenshot() {
    if (primary_) shots_.Save(*primary_);
  }

  // A game controller plugged in (or there at start): opened until it goes.
  void OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (pads_.count(id) != 0) return;
    if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) {
      pads_[id] = pad;
      const char* name = SDL_GameControllerName(pad);
      std::fprintf(stderr, "mosswarden: gamepad connected: %s\n", name ? Printable(name).c_str() : "(unnamed)");
    }
  }

  void ClosePad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    SDL_GameControllerClose(it->second);
    pads_.erase(it);
  }

  SDL_Window* window_;
  Presenter presenter_;
  bool fullScreen_;
  int xfd_;                                             // the X connection, -1 when SDL runs on another driver
  XQueue xqueue_;                                       // the events Xlib holds for SDL's next pump
  Surface* primary_ = nullptr;                          // the game's primary while the display is ours
  bool exposed_ = false;                                // the window needs the picture again though it has not changed
  bool pumpNow_ = true;                                 // SDL's pump is due at the next PumpMessages
  Uint32 lastPump_ = 0;                                 // SDL_GetTicks of SDL's last pump
  bool waited_ = false;                                 // the last PumpMessages ended in a wait that saw no input
  int64_t lastPresentNs_ = 0;                           // the monotonic clock at the last present
  int64_t refreshNs_ = 1000000000 / kDefaultRefreshHz;  // the display's refresh interval
  MsClock clock_;                                       // the tick count
  WindowOptions options_;                               // the command line's, for the whole run
  PlayerInput input_;                                   // the keys the game holds, from the keyboard and the pads
  AwayPause away_;                                      // the pause while the player is away
  bool standingStill_ = false;                          // inside StandStill
  bool paused_ = false;                                 // the player's pause (the Pause key, a pad's Start in play)
  bool playing_ = false;                                // a frame of play has ended: the title is over
  std::unique_ptr<Surface> pausedPicture_;              // the screen with "Paused" over it
  std::vector<SDL_AudioDeviceID> pausedAudio_;          // the devices StandStill paused
  std::unique_ptr<JournalPlayer> replay_;               // the journal played instead of the player's input
  bool replayStopped_ = false;                          // Q, Esc or a close stopped the replay
  std::map<SDL_JoystickID, SDL_GameController*> pads_;  // the open gamepads, by instance id
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;  // the window's, while full screen
  bool managedFullScreen_ = false;  // full screen is the window manager's (else a borderless window)
  bool toggling_ = false;           // a switch is under way: its moves are not the player's
  bool placedKnown_ = false;        // placed_ holds where the program last put the window
  Placement placed_;
  std::unique_ptr<Remembered> remembered_;  // the settings file, or none (nothing is remembered)
  // The screenshots, saved off the game's thread; each path (or the failure) is said when written.
  ScreenshotWriter shots_{[](const std::string& path, const std::string& error) {
    if (error.empty()) {
      std::printf("%s\n", path.c_str());
      std::fflush(stdout);
    } else {
      std::fprintf(stderr, "mosswarden: no screenshot: %s\n", error.c_str());
    }
  }};
};

}  // namespace

int BoxProcessMain(const char* icon, const char* title, const char* text) {
#ifdef _WIN32
  // Windows shows its boxes on a thread of the game's (ShowBoxOnThread); this stays for the option.
  const Uint32 flags = std::strcmp(icon, "warning") == 0 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0 ? 0 : 1;
#else
  // Ended by the game, or by the parent-death signal when the game dies: the whole group goes,
  // with the process SDL forks to draw the box.
  struct sigaction sa {};
  sa.sa_handler = EndBoxGroup;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  const Uint32 flags = std::strcmp(icon, "warning") == 0 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, title, text, nullptr) != 0) {
    std::fprintf(stderr, "mosswarden: the message box could not be shown: %s\n", SDL_GetError());
    return 1;
  }
  return 0;
#endif
}

// SDL from a successful SDL_Init to its SDL_Quit, and a window to its SDL_DestroyWindow, while the
// factory makes the window: a failure on the way frees what was made, in that order (the window
// first). What the SdlPlatform takes over is released from them.
namespace {
struct SdlQuitter {
  bool armed = true;
  ~SdlQuitter() {
    if (armed) SDL_Quit();
  }
};
struct WindowDestroyer {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using WindowOwner = std::unique_ptr<SDL_Window, WindowDestroyer>;
}  // namespace

Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions& options,
                                                       std::unique_ptr<Remembered> remembered) {
  const std::string noDisplay =
      "no display: the DISPLAY variable is not set (or the X server cannot be reached); "
      "run under X, or use --headless";
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // The window's own surface on X11 shared memory: a GL framebuffer on a software GL costs more.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The mouse is never held by the window, not even while a button is down.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "0");
  // Buttons by position: south is "A" on every pad, Nintendo's included.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
#ifdef _WIN32
  SDL_SetWindowsMessageHook(OnWindowsMessage, nullptr);
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    return Failure{noDisplay + " (" + SDL_GetError() + ")"};
  }
  SdlQuitter sdl;  // from here every failure quits SDL again, after the window is destroyed
  // Without a display SDL falls back to an invisible driver: refuse that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    return Failure{noDisplay + " (SDL's video driver is " + (driver ? driver : "none") + ")"};
  }

  // A window of the options' scale (never larger than the display's usable area, without the
  // panels), centred in it unless the window's remembered place still holds it whole. `tell`: a
  // lowered scale is told on standard error.
  auto normalWindow = [&options](bool tell) {
    SDL_Rect usable{0, 0, kScreenW, kScreenH};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int wanted = options.scale < 1 ? 1 : options.scale;
    const int scale = ClampScale(wanted, usable.w, usable.h);
    if (scale != wanted && tell)
      std::fprintf(stderr,
                   "mosswarden: a window of scale %d (%dx%d) does not fit the screen's %dx%d; scale %d is used\n",
                   wanted, kScreenW * wanted, kScreenH * wanted, usable.w, usable.h, scale);
    const int w = kScreenW * scale, h = kScreenH * scale;
    int x = usable.x + (usable.w - w) / 2, y = usable.y + (usable.h - h) / 2;
    if (options.havePosition && options.x >= usable.x && options.y >= usable.y &&
        options.x + w <= usable.x + usable.w && options.y + h <= usable.y + usable.h) {
      x = options.x;
      y = options.y;
    }
    return WindowOwner(SDL_CreateWindow(kProgramTitle, x, y, w, h,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
  };
  WindowOwner window;
  bool managedFullScreen = false;
  if (options.windowed) {
    window = normalWindow(true);
  } else {
    // Under a window manager, the manager's full screen, as Alt+Enter gives it: it lets another
    // window come above when that takes the focus, and Alt+Enter gives the normal window back. The
    // window is made normal first, so that the manager knows the size to give back.
    window = normalWindow(false);
    if (window && WindowManagerRuns(window.get())) {
      managedFullScreen = SDL_SetWindowFullscreen(window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
      if (!managedFullScreen)
        std::fprintf(stderr, "mosswarden: the window manager's full screen failed (%s); a borderless window is used\n",
                     SDL_GetError());
    }
    if (!managedFullScreen) {
      window.reset();
      // A bare X server: a borderless topmost window over the display. Not SDL_WINDOW_FULLSCREEN_DESKTOP:
      // without a window manager it stays 640x480.
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return Failure{std::string("cannot read the desktop's size: ") + SDL_GetError()};
      }
      window = WindowOwner(SDL_CreateWindow(
          kProgramTitle, 0, 0, mode.w, mode.h,
          SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
    }
  }
  if (!window) {
    return Failure{std::string("cannot open the window: ") + SDL_GetError()};
  }
  if (!SDL_GetWindowSurface(window.get())) {
    return Failure{std::string("cannot set up drawing to the window: ") + SDL_GetError()};
  }
  SDL_SetWindowMinimumSize(window.get(), kScreenW, kScreenH);
  // Gamepads are welcome but not needed: without the subsystem the keyboard plays.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "mosswarden: no gamepads (%s)\n", SDL_GetError());
  auto platform = std::make_unique<SdlPlatform>(window.get(), options, std::move(remembered), managedFullScreen);
  // The platform owns them now: its destructor destroys the window and quits SDL.
  window.release();
  sdl.armed = false;
  return std::unique_ptr<Platform>(std::move(platform));
}

Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions& options) {
  return CreateWindowPlatform(options, nullptr);
}

Result<std::unique_ptr<Platform>> CreateWindowReplay(const WindowOptions& options, const Journal& journal,
                                                     const std::string& name, bool otherData) {
  Result<std::unique_ptr<Platform>> p = CreateWindowPlatform(options);
  if (p) static_cast<SdlPlatform*>(p->get())->StartReplay(journal, name, otherData);
  return p;
}

void WindowAtEnd(Platform& window, bool& fullScreen, int& scale) {
  static_cast<SdlPlatform&>(window).AtEnd(fullScreen, scale);
}

int FinishWindowReplay(Platform& platform, int status) {
  return static_cast<SdlPlatform&>(platform).FinishReplay(status);
}

}  // namespace plat
