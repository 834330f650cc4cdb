// The program's end page after a game in the window: one line saying how the game ended, Play
// again and Quit, in a small window of its own drawn in the game's colours (yellow on blue).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/surface.h"
#ifndef _WIN32
#include <X11/Xlib.h>  // last: its macros (None, Status, ...) would rename the game's own names
#endif

namespace plat {
namespace {

constexpr int kPageW = 400, kPageH = 140;
constexpr uint16_t kBlue = 0x001F, kYellow = 0xFFE0, kWhite = 0xFFFF;
constexpr int kButtonTop = 84, kButtonBottom = 116, kButtonW = 140;
constexpr int kButtonLeft[2] = {40, kPageW - 40 - kButtonW};  // Play again, Quit
const char* const kButtonText[2] = {"Play again", "Quit"};

void Fill(Surface& s, int left, int top, int right, int bottom, uint16_t colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, s.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, s.width); ++x)
      s.pixels[static_cast<size_t>(y) * s.width + x] = colour;
}

// A frame `width` pixels wide just inside the rectangle.
void Frame(Surface& s, int left, int top, int right, int bottom, int width, uint16_t colour) {
  Fill(s, left, top, right, top + width, colour);
  Fill(s, left, bottom - width, right, bottom, colour);
  Fill(s, left, top, left + width, bottom, colour);
  Fill(s, right - width, top, right, bottom, colour);
}

void Text(Surface& s, int centreX, int top, const std::string& text, uint32_t colour) {
  int w = 0, h = 0;
  TextExtent(text, w, h);
  DeviceContext dc = GetDC(s);
  SetTextColor(dc, colour);
  SetBkColor(dc, 0xFF0000);  // blue
  TextOut(dc, centreX - w / 2, top, text);
  ReleaseDC(s, dc);
}

// The page with button `selected` (0 Play again, 1 Quit) marked: its frame and text yellow.
void Draw(Surface& page, const std::string& line, int selected) {
  Fill(page, 0, 0, kPageW, kPageH, kBlue);
  Frame(page, 0, 0, kPageW, kPageH, 2, kWhite);
  Text(page, kPageW / 2, 32, line, 0x00FFFF);
  for (int b = 0; b < 2; ++b) {
    const bool on = b == selected;
    Frame(page, kButtonLeft[b], kButtonTop, kButtonLeft[b] + kButtonW, kButtonBottom, on ? 3 : 1,
          on ? kYellow : kWhite);
    Text(page, kButtonLeft[b] + kButtonW / 2, kButtonTop + 8, kButtonText[b], on ? 0x00FFFF : 0xFFFFFF);
  }
}

// The button under page pixel (x, y): 0, 1, or -1 for none.
int ButtonAt(int x, int y) {
  for (int b = 0; b < 2; ++b)
    if (x >= kButtonLeft[b] && x < kButtonLeft[b] + kButtonW && y >= kButtonTop && y < kButtonBottom) return b;
  return -1;
}

#ifndef _WIN32
// While the page is up and its display closes, an X error about a window that is already gone
// (the page's own, once destroyed) is noted and let pass: Xlib's default would end the program
// with status 1 after the player has chosen. Every other error goes on to the handler before.
XErrorHandler previousXErrors = nullptr;
int PageXError(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) {
    std::fprintf(stderr, "mosswarden: the X server no longer knows window 0x%lx (request %d); going on\n",
                 static_cast<unsigned long>(e->resourceid), static_cast<int>(e->request_code));
    return 0;
  }
  return previousXErrors ? previousXErrors(d, e) : 0;
}
// Holds PageXError for its lifetime, put in before SDL opens the page's display.
struct PageXErrors {
  PageXErrors() { previousXErrors = XSetErrorHandler(PageXError); }
  ~PageXErrors() { XSetErrorHandler(previousXErrors); }
  PageXErrors(const PageXErrors&) = delete;
  PageXErrors& operator=(const PageXErrors&) = delete;
};
#else
struct PageXErrors {};
#endif

}  // namespace

EndChoice ShowEndPage(const std::string& line) {
  [[maybe_unused]] const PageXErrors xErrors{};
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "mosswarden: no end page: %s\n", SDL_GetError());
    return EndChoice::Quit;
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // the pad's A and B; the keyboard does without
  SDL_Rect usable{0, 0, kPageW, kPageH};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = usable.w >= 2 * kPageW && usable.h >= 2 * kPageH ? 2 : 1;
  SDL_Window* window = SDL_CreateWindow("Moss Warden: game over", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kPageW * scale, kPageH * scale, 0);
  if (!window) {
    std::fprintf(stderr, "mosswarden: no end page: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return EndChoice::Quit;
  }
  std::vector<SDL_GameController*> pads;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i))
      if (SDL_GameController* pad = SDL_GameControllerOpen(i)) pads.push_back(pad);
  SDL_RaiseWindow(window);

  Surface page(kPageW, kPageH);
  int selected = 0;
  bool redraw = true;
  int chosen = -1;
  while (chosen < 0) {
    if (redraw) {
      try {
        Draw(page, line, selected);
      } catch (const Error& e) {  // without its text the page still answers its keys
        std::fprintf(stderr, "mosswarden: the end page's text cannot be drawn: %s\n", e.description.c_str());
      }
      SDL_Surface* window_surface = SDL_GetWindowSurface(window);
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(page.pixels.data(), kPageW, kPageH, 16, kPageW * 2,
                                                             SDL_PIXELFORMAT_RGB565);
      if (window_surface && from) {
        SDL_BlitScaled(from, nullptr, window_surface, nullptr);
        SDL_UpdateWindowSurface(window);
      }
      if (from) SDL_FreeSurface(from);
      redraw = false;
    }
    SDL_Event ev;
    if (!SDL_WaitEventTimeout(&ev, 1000)) continue;  // woken by input; a look round every second
    switch (ev.type) {
      case SDL_QUIT: chosen = 1; break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) chosen = 1;
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) redraw = true;
        break;
      case SDL_KEYDOWN:
        switch (ev.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE: chosen = selected; break;
          case SDLK_ESCAPE:
          case SDLK_q: chosen = 1; break;
          case SDLK_LEFT:
          case SDLK_RIGHT:
          case SDLK_TAB:
            selected = 1 - selected;
            redraw = true;
            break;
          default: break;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which)) pads.push_back(pad);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A) chosen = selected;
        if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_B) chosen = 1;
        if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ||
            ev.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
          selected = 1 - selected;
          redraw = true;
        }
        break;
      case SDL_MOUSEMOTION:
        if (const int b = ButtonAt(ev.motion.x / scale, ev.motion.y / scale); b >= 0 && b != selected) {
          selected = b;
          redraw = true;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT)
          if (const int b = ButtonAt(ev.button.x / scale, ev.button.y / scale); b >= 0) chosen = b;
        break;
      default: break;
    }
  }
  for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
  return chosen == 0 ? EndChoice::PlayAgain : EndChoice::Quit;
}

}  // namespace plat
