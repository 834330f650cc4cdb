// The game loop: one pass is one frame of play, from the overlays to the 30 ms wait, under one
// error handler that names the frame's section in its box.
#include <cmath>
#include <cstdlib>

#include "actors/actors.h"
#include "core/core.h"
#include "core/core_internal.h"
#include "game/values.h"
#include "screens/screens.h"
#include "world/world.h"

namespace mw {
namespace {

constexpr uint32_t kFrameMs = 30;

// The runtime's Str() of a whole-number marker: one leading blank for a value that is not negative.
std::string MarkerText(float marker) {
  long long v = std::llround(marker);
  return (v >= 0 ? " " : "") + std::to_string(v);
}

bool Blocked(const Game& g, int16_t col, int16_t row) {
  const std::string& tag = g.TileTags(g.MapTiles(col, row));
  return tag == "NoGo" || tag.empty();
}

// The map cell of a probe point (reference point plus `dx`, `dy`): the division by 32 rounds
// towards minus infinity, so -8 gives the cell left of or above the screen.
void ProbeCell(const Game& g, long long dx, long long dy, int16_t& col, int16_t& row) {
  int16_t px = I16(g.GuyX + kHeroRefX + dx);
  int16_t py = I16(g.GuyY + kHeroRefY + dy);
  col = I16(FloorDiv(px, kCellPx) + g.ScreenTileX);
  row = I16(FloorDiv(py, kCellPx) + g.ScreenTileY);
}

}  // namespace

void ChooseStep(Game& g) {
  if (g.LeftPressed) {
    g.StepX = -1, g.StepY = 0, g.Facing = kFacingLeft;
  } else if (g.RightPressed) {
    g.StepX = 1, g.StepY = 0, g.Facing = kFacingRight;
  } else if (g.UpPressed) {
    g.StepX = 0, g.StepY = -1, g.Facing = kFacingUp;
  } else if (g.DownPressed) {
    g.StepX = 0, g.StepY = 1, g.Facing = kFacingDown;
  } else {
    g.StepX = 0, g.StepY = 0;
  }
  // During a swing the hero turns, and the sword with him, but does not move.
  if (g.APressed == kTrue) g.StepX = 0, g.StepY = 0;
}

void TestProbes(Game& g) {
  int16_t col = 0, row = 0;
  // Probes 1 and 2 lie 16 pixels to either side of the line of travel, probe 3 on it; each sees
  // the step as the probes before it left it.
  for (int probe = 1; probe <= 3; ++probe) {
    long long side = probe == 3 ? 0 : (probe == 1 ? 16 : -16);
    long long dx = 24LL * g.StepX - side * std::abs(g.StepY);
    long long dy = 24LL * g.StepY + side * std::abs(g.StepX);
    ProbeCell(g, dx, dy, col, row);
    if (probe == 3) {
      g.LeadCol = col;
      g.LeadRow = row;
    }
    if (Blocked(g, col, row)) g.StepX = 0, g.StepY = 0;
  }
}

bool ScreenFlip(Game& g) {
  if (!(g.LeadCol > g.ScreenTileX + kScreenCols - 1 || g.LeadCol < g.ScreenTileX || g.LeadRow < g.ScreenTileY ||
        g.LeadRow > g.ScreenTileY + kScreenRows - 1))
    return false;
  g.ScreenTileX = I16(FloorDiv(g.LeadCol, kScreenCols) * kScreenCols);
  g.ScreenTileY = I16(FloorDiv(g.LeadRow, kScreenRows) * kScreenRows);
  FillFloorBuffer(g, g.ScreenTileX, g.ScreenTileY);
  g.GuyX = I16((g.LeadCol - g.ScreenTileX) * static_cast<long long>(kCellPx));
  g.GuyY = I16((g.LeadRow - g.ScreenTileY) * static_cast<long long>(kCellPx));
  return true;
}

uint32_t PlayFrame(Game& g) {
  g.BugSection = 0;
  ++g.FrameCount;
  if (g.IPressed) ShowInventory(g);
  if (g.F1Pressed) ShowHelp(g);
  const uint32_t frameStart = g.plat.GetTickCount();

  ChooseStep(g);
  TestProbes(g);
  CollectPickups(g);
  ScreenFlip(g);

  g.FramePhase = I16(g.FramePhase + 1);
  if (g.FramePhase == 1) MovePeople(g);

  if (g.StepX != 0 || g.StepY != 0) {
    g.WalkStep = I16(g.WalkStep + 1);
    if (g.WalkStep > 8) g.WalkStep = 1;
    g.GuyX = I16(g.GuyX + 8LL * g.StepX);
    g.GuyY = I16(g.GuyY + 8LL * g.StepY);
  }
  // Walk frames run through the four columns of the facing's row: 1, 2, 3, 0, ...
  int32_t left = (g.WalkStep % 4) * kSpritePx;
  int32_t top = I32((g.Facing - 1LL) * kSpritePx);
  plat::Rect hero{left, top, left + kSpritePx, top + kSpritePx};

  g.BugSection = 1;
  plat::BltFast(*g.WorkSurface, kWorkMargin, kWorkMargin, *g.FloorBuffer, {0, 0, kScreenW, kScreenH},
                plat::kBltFastWait);

  g.BugSection = 2;
  DrawPickups(g);

  g.BugSection = 3;
  PeoplePhase(g);

  g.BugSection = 4;
  SwordSection(g, hero);
  BoomerangSection(g);
  ContactPhase(g);
  plat::BltFast(*g.WorkSurface, I16(g.GuyX + kWorkMargin), I16(g.GuyY + kWorkMargin), *g.GuySheet, hero,
                plat::kBltFastWait | plat::kBltFastSrcColorKey);

  // No section of the frame runs under marker 5.
  g.BugSection = 6;
  if (g.ZPressed) {
    ShowStatBox(g);
    ShowStatus(g, *g.Primary, 0);
  }
  plat::BltFast(*g.Primary, 0, kStatusBarH, *g.WorkSurface,
                {kWorkMargin, kWorkMargin, kWorkMargin + kScreenW, kWorkMargin + kScreenH - kStatusBarH},
                plat::kBltFastWait);

  g.BugSection = 7;
  if (g.FramePhase >= 8) {
    CommitPeople(g);
    g.StepX = 0, g.StepY = 0, g.FramePhase = 0;
    // A pump, not a wait: no time passes for it, so a death spin starting next begins with the
    // frame's end, as it does in mid-cycle.
    g.plat.PumpPending();
  }
  if (!(g.HP > 0)) GameOver(g);
  g.plat.PumpMessages();
  return frameStart;
}

void GameLoop(Game& g) {
  try {
    for (;;) {
      const uint32_t frameStart = PlayFrame(g);
      // The 32-bit difference stays right when the tick count wraps during the frame. The pumps
      // may sleep until the frame's time is up, woken by any input.
      g.plat.WakeAt(frameStart + kFrameMs);
      while (static_cast<uint32_t>(g.plat.GetTickCount() - frameStart) < kFrameMs) g.plat.PumpMessages();
      g.plat.NoteFrame(StateChecksum(g));
      if (g.Running != kTrue) {
        // The frame's last pumps come after the death spin: a close from outside or Q's release
        // taken there ended the game and has said so already (the first note wins).
        g.plat.NoteEnd(g.HP > 0 ? "Quit: Q was pressed" : "Game over: the hero's life ran out");
        break;
      }
    }
  } catch (const plat::Error& e) {
    FailAndClose(g, "BugSection=" + MarkerText(g.BugSection) + "\r\n" + e.description, "tmrMain_Timer ERROR");
  }
  g.plat.Close();
}

}  // namespace mw
