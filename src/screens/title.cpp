// The title screen: the picture shown before play, and the mouse release that starts the game
// from one of its three buttons.
#include "display/display.h"
#include "game/common.h"
#include "game/values.h"
#include "screens/drawing.h"
#include "screens/screens.h"
#include "sound/sound.h"

namespace mw {
namespace {

// The three buttons painted in the title picture, in screen pixels, bounds inclusive. Each one
// starts the game.
struct HotZone {
  int16_t left, right, top, bottom;
};
constexpr HotZone kHotZones[] = {
    {77, 219, 396, 429},   // left
    {253, 395, 396, 429},  // middle
    {427, 569, 396, 429},  // right
};

bool InHotZone(int16_t px, int16_t py) {
  for (const HotZone& z : kHotZones)
    if (px >= z.left && px <= z.right && py >= z.top && py <= z.bottom) return true;
  return false;
}

}  // namespace

void ShowTitle(Game& g) {
  Guarded(g, "ShowTitle Test Error", [&](DrawingHold&) {
    // The title picture takes WorkSurface's place; the 704x544 surface is released here.
    const std::string path = AppFile(g, "\\Title.bmp");
    try {
      g.WorkSurface = LoadBitmapSurface(g, path);
    } catch (const plat::Error& e) {
      ReportLoadFailure(g, path, e.description);
      throw;
    }
    plat::BltFast(*g.Primary, 0, 0, *g.WorkSurface, {0, 0, kScreenW, kScreenH}, screens::kOpaque);
  });
}

void Form_MouseUp(Game& g, int16_t /*button*/, int16_t /*shift*/, float x, float y) {
  if (g.GameMode != kModeTitle) return;
  Guarded(g, "Form_MouseUp ERROR", [&](DrawingHold&) {
    // The screen's factors are read at each event; any button counts.
    const int16_t px = Round16(x / plat::ScreenTwipsPerPixelX());
    const int16_t py = Round16(y / plat::ScreenTwipsPerPixelY());
    if (!InHotZone(px, py)) return;
    PlayEffect(g, Effect::Button);
    g.WorkSurface.reset();
    g.WorkSurface = CreateOffscreenSurface(g, 704, 544);
    g.Running = kTrue;
  });
}

}  // namespace mw
