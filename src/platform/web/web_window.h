// The browser's window (a canvas on the page, the HTML5 keyboard and mouse, the page's clock and
// in-page boxes) and the browser's scripted window (the headless window's virtual clock and
// scripted events, shown on the canvas). Browser build only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace plat {

// (The real window in the page, CreateWebPlatform: platform/backend.h.)

// The page is told the game's mode (as `read` gives it) whenever it changes, at the next show.
void WatchGameMode(std::function<int()> read);

// The headless window for a scripted run in the page: the same virtual clock, script and boxes as
// `--headless`, so that a run's screens and state match the desktop's exactly; it shows the screen
// on the canvas and yields to the browser every 30 virtual ms.
class WebScriptPlatform : public HeadlessPlatform {
 public:
  void Present() override;
  void PumpMessages() override;
  void Idle() override;

 private:
  void MaybeYield();
  uint32_t lastYield_ = 0;
};

// Puts `s` on the page's canvas now (RGB565 through the desktop's colour expansion).
void ShowOnCanvas(const Surface& s);

}  // namespace plat
