// The game window's life cycle: the player's start values, the load, activate and timer events,
// and the one teardown that every close runs.
#include "actors/actors.h"
#include "core/core.h"
#include "display/display.h"
#include "game/values.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "world/world.h"

namespace mw {

void InitPlayer(Game& g) {
  g.ScreenTileX = 0;
  g.ScreenTileY = 0;
  g.GuyX = 192;
  g.GuyY = 160;
  g.Facing = kFacingDown;
  g.MaxHP = 24;
  g.HP = 9;
  g.MaxMana = 50;
  g.Mana = 25;
  g.GuyHitBox = {10, 2, 38, 46};
  InitHitBoxes(g);
}

// No handler of its own: a failure here ends the program through the platform's report.
void Form_Load(Game& g) {
  g.ColourDepth = 16;
  // The window's style, topmost position and black background are the platform's full-screen
  // window; the sound device is opened here, before the display is taken.
  g.plat.Sound();
  LoadImageLists(g);
  DisplayStart(g);
  g.plat.Randomize();
}

void Form_Activate(Game& g) {
  try {
    g.plat.SetCurrentDirectory(g.plat.AppPath());
    InitPlayer(g);
    if (OpenMap(g, AppFile(g, "\\DemoMap.map")) != kFalse) {
      FillTileBuffer(g);
      FillFloorBuffer(g, g.ScreenTileX, g.ScreenTileY);
      g.PeopleCount = 10;
      GetPeople(g);
    }
    StartMusic(g);  // whether or not the map loaded
    g.plat.EnableTimer(true, 5);
  } catch (const plat::Error& e) {
    FailAndClose(g, e.description, "Form_Activate ERROR");
  }
}

void tmrMain_Timer(Game& g) {
  g.plat.EnableTimer(false);
  g.GameMode = kModeTitle;
  ShowTitle(g);
  g.plat.WaitForInput();  // the pumps may sleep until input comes
  while (g.Running == 0) g.plat.PumpMessages();
  g.GameMode = kModePlaying;
  ShowStatus(g, *g.Primary, 0);
  GameLoop(g);
}

void Form_QueryUnload(Game& g, int16_t reason) {
  if (reason == 1) return;  // the unload event that follows tears down
  Teardown(g);
  g.plat.End(g.plat.endStatus);  // 0, or 1 while an error box that ends the game was showing
}

void Form_Unload(Game& g) { Teardown(g); }

void Teardown(Game& g) {
  if (g.tornDown) return;
  g.tornDown = true;
  ++g.teardownCount;
  g.plat.Music().Command("Close");
  if (g.displayOpen) g.plat.RestoreDisplayMode();
  g.displayOpen = false;
  g.StatusSheet.reset();
  g.GuySheet.reset();
  g.WeaponSheet.reset();
  g.PeopleSheet.reset();
  g.TileStrip.reset();
  g.FloorBuffer.reset();
  g.WorkSurface.reset();
  g.Primary.reset();
  for (auto& slot : g.SoundBuffers) slot.reset();
}

void ConnectEvents(Game& g) {
  auto& ev = g.plat.events;
  ev.load = [&g] { Form_Load(g); };
  ev.activate = [&g] { Form_Activate(g); };
  ev.timer = [&g] { tmrMain_Timer(g); };
  ev.keyDown = [&g](int16_t k, int16_t s) { Form_KeyDown(g, k, s); };
  ev.keyUp = [&g](int16_t k, int16_t s) { Form_KeyUp(g, k, s); };
  ev.mouseUp = [&g](int16_t b, int16_t s, float x, float y) { Form_MouseUp(g, b, s, x, y); };
  ev.queryUnload = [&g](int16_t reason) { Form_QueryUnload(g, reason); };
  ev.unload = [&g] { Form_Unload(g); };
  ev.musicDone = [&g](int16_t code) { mmcMusic_Done(g, code); };
}

}  // namespace mw
