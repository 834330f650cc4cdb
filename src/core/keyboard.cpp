// The game window's key handlers: held-key flags, Q's two actions, and G and K raising their
// counters with the status bar redrawn at once.
#include "core/core.h"
#include "screens/screens.h"

namespace mw {
namespace {

constexpr int16_t kKeyA = 'A', kKeyS = 'S', kKeyI = 'I', kKeyQ = 'Q', kKeyZ = 'Z', kKeyG = 'G', kKeyK = 'K';

// The held-key flag of a key, or null for keys without one.
int16_t* FlagOf(Game& g, int16_t key) {
  switch (key) {
    case plat::kVkDown: return &g.DownPressed;
    case plat::kVkUp: return &g.UpPressed;
    case plat::kVkLeft: return &g.LeftPressed;
    case plat::kVkRight: return &g.RightPressed;
    case kKeyA: return &g.APressed;
    case kKeyS: return &g.SPressed;
    case kKeyI: return &g.IPressed;
    case plat::kVkF1: return &g.F1Pressed;
    case plat::kVkEscape: return &g.EscPressed;
    case kKeyZ: return &g.ZPressed;
    default: return nullptr;
  }
}

// The counters stop at 32767: the handlers have no error handler, so an overflow here must not
// end the game.
void RaiseCounter(Game& g, int16_t& counter) {
  if (counter < INT16_MAX) ++counter;
  ShowStatus(g, *g.Primary, 0);
}

}  // namespace

void Form_KeyDown(Game& g, int16_t key, int16_t /*shift*/) {
  if (int16_t* flag = FlagOf(g, key)) {
    *flag = kTrue;
  } else if (key == kKeyQ) {
    // The game loop says how the game ended when it stops for this: a Q that went down at the
    // title (or stuck there) did not end a game that the death spin ends later.
    g.Running = kFalse;
  } else if (key == kKeyG) {
    RaiseCounter(g, g.Gems);
  } else if (key == kKeyK) {
    RaiseCounter(g, g.Keys);
  }
}

void Form_KeyUp(Game& g, int16_t key, int16_t /*shift*/) {
  if (int16_t* flag = FlagOf(g, key)) {
    *flag = kFalse;
    if (key == kKeyA) g.SwordFrames = 0;
  } else if (key == kKeyQ) {
    g.plat.NoteEnd("Quit: Q was pressed");
    g.plat.Close();
  }
}

}  // namespace mw
